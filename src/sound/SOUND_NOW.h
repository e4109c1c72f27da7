#pragma once

// State of the music player: PLAY once the music was started and not
// stopped since, FIN when none plays (never started, or stopped).
enum class SOUND_NOW { PLAY, FIN };
