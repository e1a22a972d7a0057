#pragma once

#include "sfxgen/sound.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sfxgen {

/// Engine speed every engine note stands for, rpm: the game plays a note at pitch 1.0 for it.
inline constexpr double kNoteRpm = 7000.0;

/// Firing frequency of a four-stroke engine, Hz: every cylinder fires once per two turns.
double FiringHz(int cylinders, double rpm);

/// A resonance of the exhaust or the engine bay.
struct Resonance
{
    double freq; ///< centre, Hz
    double q;    ///< quality factor: bandwidth is freq / q
    double gain; ///< level of the resonant band relative to the direct pulse sound
};

/// Everything that gives one engine its voice. Times are in seconds, angles in crank degrees
/// (one engine cycle is 720°), levels relative to the rms of the exhaust pulse sound.
struct EngineDef
{
    std::string file;                  ///< output file name
    int cylinders = 4;                 ///< number of cylinders
    std::vector<double> firingAngles;  ///< crank angle of each firing of one cycle, as heard
    std::vector<double> firingGains;   ///< loudness of each firing as heard (bank, pipe length)
    double pulseRise = 0.0001;         ///< rise time of one exhaust pulse, s
    double pulseDecay = 0.0005;        ///< decay time of one exhaust pulse, s
    double gainJitter = 0.1;           ///< cycle-to-cycle spread of combustion strength, fraction
    double angleJitter = 1.0;          ///< cycle-to-cycle spread of firing time, crank degrees
    double surge = 0.05;               ///< depth of the slow swell of combustion strength, fraction
    double pipeResonance = 0.0;        ///< lowest quarter-wave resonance of the pipe, Hz (0: none)
    double pipeFeedback = 0.0;         ///< share of the pulse the pipe end reflects, 0 to 1
    std::vector<Resonance> resonances; ///< exhaust and body resonances
    double lowPass = 8000.0;           ///< muffler roll-off, Hz
    double exhaustNoise = 0.2;         ///< turbulent noise riding on each pulse
    double noiseFreq = 2000.0;         ///< centre of the exhaust noise band, Hz
    double noiseQ = 0.8;               ///< quality factor of the exhaust noise band
    double whoosh = 0.0;               ///< steady air noise of a turbocharger
    double whooshFreq = 4000.0;        ///< centre of the air noise band, Hz
    double intake = 0.1;               ///< intake roar, pulsing with the intake strokes
    double intakeFreq = 600.0;         ///< centre of the intake roar band, Hz
    double mechanical = 0.05;          ///< valve-train ticking
    double drive = 0.0;                ///< saturation of the loudest pulses (0: clean, 2: raspy)
    int cycles = 90;                   ///< loop length in engine cycles at kNoteRpm
    std::uint64_t seed = 1;            ///< seed of every random choice in the note
};

/// The looped engine note of `def` at kNoteRpm, mono at kEffectRate, peak −3 dBFS. The loop holds
/// def.cycles whole engine cycles, and every random choice repeats with the loop, so its end
/// runs seamlessly into its start.
Sound MakeEngineNote(const EngineDef& def);

/// The six engines of the game: i4, i4 turbo, V6, cross-plane V8, V10 and V12, by file name.
std::vector<EngineDef> GameEngines();

}
