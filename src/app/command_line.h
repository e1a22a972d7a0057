#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

/// Exit code of a run whose command line could not be understood.
constexpr int kExitBadOptions = 2;

/// What the command line asks of one run of the game.
struct Options
{
    /// --help: print HelpText() and exit 0.
    bool help = false;
    /// --version: print VersionText() and exit 0.
    bool version = false;
    /// --headless: no window (offscreen renderer, null audio, fixed clock). Also set by
    /// --scenario and --strip.
    bool headless = false;
    /// --profile PATH: the profile file to use instead of the per-user default; empty: default.
    std::string profile;
    /// --seed N: seed of the game's random source; empty: see SeedFor.
    std::optional<std::uint64_t> seed;
    /// --scenario FILE: run this script headless and exit with its result; empty: none.
    std::string scenario;
    /// --screenshot FILE: save the last frame drawn as a PNG when the run ends; empty: none.
    std::string screenshot;
    /// --scene NAME: start in this scene instead of scene 0 of the list; empty: scene 0.
    std::string scene;
    /// --frames N: run N frames (1 or more), then exit; empty: run until the game ends.
    std::optional<std::int64_t> frames;
    /// --strip CAR: a headless quarter-mile run of the car template CAR; empty: none.
    std::string strip;
    /// --replay FILE: replay the pass file FILE headless, print one line and exit (0 the same
    /// finish step, 1 another, 2 a file that cannot be used); empty: none.
    std::string replay;
    /// --export-pass CAR FILE: write the best pass of the car template CAR, kept beside the
    /// profile, to the file FILE and exit (0 written, 1 none kept or not written); empty: none.
    std::string exportCar;
    std::string exportFile;
    /// --import-pass FILE: keep the pass file FILE beside the profile, a race on the race map,
    /// and exit (0 kept, 1 the game's content not found, 2 refused); empty: none.
    std::string importPass;
    /// --race-port N: the UDP port a networked race is hosted on and joined to (1 to 65535);
    /// empty: the game's own.
    std::optional<std::uint16_t> racePort;
    /// --content DIR: the content folder to use instead of the one found by itself (see
    /// ContentCandidates); empty: the DRAGRACE_CONTENT variable, else the one found.
    std::string content;
    /// --settings FILE: the settings file to use instead of the per-user one; empty: the
    /// per-user file, or none at all (the defaults, kept in memory) in a scripted run.
    std::string settings;
    /// --time-start: print once the first screen after the boot scene takes input, then quit.
    bool timeStart = false;
    /// --window: with --scenario, the run shows in a window (a page's canvas in a browser):
    /// every frame is drawn and presented, one after the other without waiting for the screen.
    /// The clock stays fixed and the sound silent, so the run is the same as without.
    bool window = false;
};

/// Reads the program's arguments (argv[0] is the program and is skipped) into `options`.
/// Accepts "--name value" and "--name=value". False on the first bad argument, with `error`
/// set to one line for the player, e.g. "--seed: expected a whole number from 0 to
/// 18446744073709551615, got -3"; the program then prints it and exits with kExitBadOptions.
bool ParseCommandLine(int argc, char** argv, Options& options, std::string& error);

/// The text --version prints: the program's name and version.
std::string VersionText();

/// The text --help prints: usage, every option with its value and meaning, and exit codes.
std::string HelpText();

/// The seed a run uses: the one given with --seed, else 1 in a headless run (so that it
/// repeats), else `timeSeed` (the caller's time-based value).
std::uint64_t SeedFor(const Options& options, std::uint64_t timeSeed);

}
