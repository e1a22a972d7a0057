#pragma once

#include "sfxgen/sound.h"

namespace sfxgen {

/// "song_1.wav": a synth-wave drive in A minor at 116 beats per minute, 40 bars (about 83 s),
/// mono at kSongRate, peak −12 dBFS, looped.
Sound MakeSong1();

/// "song_2.wav": a swung garage funk in E dorian at 96 beats per minute, 40 bars (100 s),
/// mono at kSongRate, peak −12 dBFS, looped.
Sound MakeSong2();

/// "song_3.wav": a chiptune rock run in D major at 128 beats per minute, 48 bars (90 s),
/// mono at kSongRate, peak −12 dBFS, looped.
Sound MakeSong3();

}
