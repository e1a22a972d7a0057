#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ComponentRegistry;
class Display;
class Input;
class ProfileStore;
class SceneManager;
class World;
}

namespace app {

/// Exit codes of a scenario run: every command passed, an expectation failed, the script could
/// not be read or has a syntax error (then nothing ran).
constexpr int kScenarioPassed = 0;
constexpr int kScenarioFailed = 1;
constexpr int kScenarioBadScript = 2;
/// The host was interrupted (ScenarioHost::Interrupted) before the last command ended.
constexpr int kScenarioInterrupted = 3;

/// What a scenario script drives: the app implements it over its real services, tests over a
/// small world of their own.
class ScenarioHost
{
public:
    virtual ~ScenarioHost() = default;
    virtual platform::World& GetWorld() = 0;
    virtual platform::SceneManager& Scenes() = 0;
    virtual const platform::ComponentRegistry& Registry() = 0;
    virtual platform::ProfileStore& Store() = 0;
    /// The display whose event queue RunFrame polls: scripted input is pushed into it, so that
    /// it reaches the game by the same path as the player's, and screenshots are read from it.
    /// Null for a host without one; commands that need it then fail.
    virtual platform::Display* GetDisplay() = 0;
    /// The input service RunFrame feeds with the display's events.
    virtual platform::Input& GetInput() = 0;
    /// Runs one whole frame at the target frame rate (input, hooks, routines, steps, draw, end
    /// of frame) and returns.
    virtual void RunFrame() = 0;
    /// Makes sure the display holds a picture of the current frame (a headless host may skip
    /// drawing frames nobody looks at); called before a screenshot.
    virtual void DrawCurrentFrame() {}
    /// From now on each frame lasts at least its game time on the wall clock (true), or runs
    /// as fast as it can (false, the start of every run). False when the host cannot.
    virtual bool SetRealTime(bool realTime) { return !realTime; }
    /// The real time, in milliseconds, that the last RunFrame spent waiting for the wall clock
    /// (a real-time run sleeping off what is left of its frame) rather than working.
    virtual double LastFrameWaitMs() const { return 0.0; }
    /// Something outside the script (SIGINT, SIGTERM) has asked the game to stop: the script
    /// stops at the end of the frame it is in.
    virtual bool Interrupted() const { return false; }
};

/// One command of a script as written: its name and its arguments with quotes and escapes
/// already removed.
struct ScenarioCommand
{
    /// Line of the script, from 1.
    int line = 0;
    std::string name;
    std::vector<std::string> args;
};

/// A script whose every line has been checked: the commands exist and have the arguments they
/// need. Running it can still fail (a missing object, a failed expectation).
struct Scenario
{
    /// The script's name in messages, as the player gave it.
    std::string file;
    std::vector<ScenarioCommand> commands;
};

/// Parses the text of a script named `file`. On a syntax error returns false and adds one line
/// per bad line to `errors`: "FILE:LINE: expected ..., got ...". Never throws.
bool ParseScenario(std::string_view text, const std::string& file, Scenario& scenario,
                   std::vector<std::string>& errors);

/// Reads and parses the script at `path` (named as given in messages). False with errors when
/// the file cannot be read or does not parse.
bool LoadScenario(const std::filesystem::path& path, Scenario& scenario,
                  std::vector<std::string>& errors);

/// Runs the commands in order against `host`. Prints go to `out`; the first failed
/// expectation writes "FILE:LINE: expected ..., got ..." to `err` and stops the run. Returns
/// kScenarioPassed (after printing "scenario FILE: N commands, all passed" to `out`) or
/// kScenarioFailed; or kScenarioInterrupted, after "FILE:LINE: interrupted" to `err`, when the
/// host is interrupted. Scripted input goes through host.GetDisplay()'s event queue; each run
/// starts with none of the script's fingers down and its mouse button up.
int RunScenario(const Scenario& scenario, ScenarioHost& host, std::ostream& out, std::ostream& err);

/// Reads, parses and runs the script at `path`: syntax errors go to `err` and nothing runs
/// (kScenarioBadScript); otherwise as RunScenario.
int RunScenarioFile(const std::filesystem::path& path, ScenarioHost& host, std::ostream& out,
                    std::ostream& err);

/// The names of every command a script may use, in the order docs/scenarios.md lists them.
std::vector<std::string> ScenarioCommandNames();

}
