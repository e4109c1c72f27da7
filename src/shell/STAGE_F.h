#pragma once

// The scenes the controller walks through, in the order a play-through meets them.
enum class STAGE_F { LOADING, LOADING_OK, OPENING, TITLE, EVENT, ENDING, END };
