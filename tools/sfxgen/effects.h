#pragma once

#include "sfxgen/sound.h"

namespace sfxgen {

/// Turbo whistle: a narrow-band tone near 1.6 kHz with a slow wobble, looped (2 s); the game
/// raises its pitch up to 3.0 with the boost.
Sound MakeTurbo();

/// Blow-off valve: 0.4 s of band-passed hiss with a fast attack and a falling, decaying band.
Sound MakeBlowOff();

/// Backfire: a sharp low pop followed by a crackle tail, 0.4 s.
Sound MakeBackfire();

/// Tire squeal: band-passed noise under a wavering screech tone, looped (1.5 s).
Sound MakeSkid();

/// UI click: a soft 25 ms tick.
Sound MakeClick();

/// UI confirmation tone: a soft 0.18 s ping.
Sound MakeTone();

/// Purchase chime: two bell notes a fourth apart, 0.75 s.
Sound MakeCash();

/// Start-light beep: a short 784 Hz beep, 0.15 s.
Sound MakeBeep();

/// Start-light go: an octave above the beep and longer, 0.5 s.
Sound MakeGo();

/// A pure 440 Hz sine at −6 dBFS, exactly 1 s, looped: the reference clip of the audio tests.
Sound MakeTone440();

}
