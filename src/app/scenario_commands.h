#pragma once

// The commands of scenario scripts: what each one takes and does. The parser and the runner in
// scenario.cpp look them up here.

#include "app/scenario.h"

#include "platform/core/clock.h"
#include "platform/core/math.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace app::scenario_detail {

/// One frame timed by `frame-times`.
struct FrameTime
{
    /// The real time of the frame's own work, milliseconds: from its input to the end of its
    /// drawing, without the wait of a real-time run.
    double workMs = 0.0;
    /// The game time from `frame-times start` to the frame's start, seconds.
    double sinceStart = 0.0;
};

/// A frame over this many milliseconds of work leaves less than a third of a 60 Hz frame free.
constexpr double kLongFrameMs = 12.0;

/// The line `frame-times print` prints for `frames`, with its newline.
std::string FrameTimesLine(const std::vector<FrameTime>& frames);

struct Context
{
    ScenarioHost& host;
    std::ostream& out;
    // Where the script's fingers are, from their down to their up, by finger id: screen pixels
    // from the bottom left, y up.
    std::map<std::int64_t, platform::Vec2> fingers{};
    // Where the script last put the mouse pointer (same pixels); before that, where the game
    // last saw it.
    std::optional<platform::Vec2> mouse{};
    bool mouseHeld = false;
    // How the last `press` still held went down: with the mouse (true) or finger 0.
    std::optional<bool> pressByMouse{};
    // Each frame timed since `frame-times start`; nothing is kept before it.
    std::optional<std::vector<FrameTime>> frameTimes{};
    // The game clock at `frame-times start`.
    platform::Ticks frameTimesFrom = 0;
};

using Args = std::vector<std::string>;
// Runs one command; returns "" when it passed, else what failed: "expected ..., got ...".
using Run = std::string (*)(Context& context, const Args& args);
// Checks what the argument rules cannot see alone (one argument depends on another); returns
// "" or the syntax error.
using Check = std::string (*)(const Args& args);

struct ArgRule
{
    std::string_view name;
    bool (*valid)(std::string_view);
    std::string_view expected;
};

struct CommandInfo
{
    std::string_view name;
    // How the command is written, for messages: "frames N".
    std::string_view usage;
    std::size_t minArgs;
    std::size_t maxArgs;
    // Rules for the leading arguments; arguments past them may be any text.
    std::vector<ArgRule> rules;
    Check check;
    Run run;
};

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

/// Every command, in the order docs/scenarios.md describes them.
const std::vector<CommandInfo>& Commands();
/// The command called `name`, or nullptr.
const CommandInfo* FindCommand(std::string_view name);
/// A text as a script would have to write it: bare when it is one plain token, else quoted.
std::string Quote(std::string_view text);
/// Checks `args` against what `info` takes; "" or the syntax error.
std::string CheckCommandArguments(const CommandInfo& info, const Args& args);

}
