#pragma once

// The three pictures of a picture button: normal, pointer over, pressed.
enum class BUTTON_TYPE { DEF, OVER, DOWN };
