/*
 * Carries out the commands of a scenario script, each described by one entry in a table: its name,
 * usage, number of arguments, rules for them and the function that runs it. A script's line is
 * looked up with FindCommand and checked with CheckCommandArguments, and the run functions then
 * parse the same text again without looking at the result. A run function returns an empty string
 * on success, otherwise an "expected ..., got ..." text. Fingers, mouse, the open press and frame
 * timing live in the Context between commands. Scripted input is queued in the display, so the
 * game hears it in the next frame that runs.
 */
#include "app/scenario_commands.h"
#include "app/strip_worker.h"

#include "platform/ads/adverts.h"
#include "platform/audio/audio_components.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
#include "platform/core/log.h"
#include "platform/core/std_compat.h"
#include "platform/core/web_address.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/http/http_fetcher.h"
#include "platform/input/input.h"
#include "platform/net/transport.h"
#include "platform/store/pass_file.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"
#include "race/club.h"
#include "race/pass_recorder.h"
#include "race/shared_passes.h"
#include "race/telemetry_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <typeindex>
#include <utility>

namespace app::scenario_detail {

namespace {

// Bounds that keep every count and duration far from overflowing the clock's tick counter.
constexpr std::int64_t kMaxCount = 1'000'000'000;
constexpr double kMaxSeconds = 1'000'000.0;
// `~=` without a tolerance: equal within this fraction of the larger magnitude.
constexpr double kRelativeTolerance = 1e-4;

// The whole text has to be the number: "12x" stops at the x and fails, as does a value too large
// for T. For whole numbers from_chars takes neither leading spaces nor a plus sign.
template <class T> bool ParseExact(std::string_view text, T& out)
{
    if constexpr (std::is_floating_point_v<T>) {
        return platform::ReadNumber(text, out);
    } else {
        if (text.empty())
            return false;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
    }
}

// Infinity and NaN are turned away: neither can be turned into clock ticks, and NaN would fail
// every comparison it meets.
bool ParseFinite(std::string_view text, double& out)
{
    return ParseExact(text, out) && std::isfinite(out);
}

// Zero is a count too: `frames 0` runs nothing and passes.
bool IsCount(std::string_view t)
{
    std::int64_t n = 0;
    return ParseExact(t, n) && n >= 0 && n <= kMaxCount;
}

// Fractions are allowed, and the upper bound keeps the later conversion to ticks in range.
bool IsSeconds(std::string_view t)
{
    double s = 0.0;
    return ParseFinite(t, s) && s >= 0.0 && s <= kMaxSeconds;
}

// Takes the full unsigned 64-bit range, which a signed count could not hold.
bool IsSeed(std::string_view t)
{
    std::uint64_t n = 0;
    return !t.empty() && t.front() != '-' && ParseExact(t, n);
}

bool IsInt(std::string_view t)
{
    int n = 0;
    return ParseExact(t, n);
}

// Parsed as a float and not as a double, since the commands that use this rule read the text back
// as a float.
bool IsFloat(std::string_view t)
{
    float f = 0.0f;
    return ParseExact(t, f) && std::isfinite(f);
}

// A negative tolerance could never be met, as the difference compared with it is an absolute
// value.
bool IsTolerance(std::string_view t)
{
    double d = 0.0;
    return ParseFinite(t, d) && d >= 0.0;
}

// Only these two spellings pass. The run functions just compare with "true", so a "yes" let
// through here would count as false.
bool IsBool(std::string_view t)
{
    return t == "true" || t == "false";
}

// Holds deals with != and ~= itself, and Ordered takes whatever it does not name as >=. A new
// operator has to be added there as well as here.
constexpr std::string_view kOps[] = {"==", "!=", "<", "<=", ">", ">=", "~="};

bool IsOp(std::string_view t)
{
    return std::find(std::begin(kOps), std::end(kOps), t) != std::end(kOps);
}

// KeyValue and RunKeySet treat whatever is neither int nor float as a string, so this rule is what
// stops a misspelt kind.
bool IsKind(std::string_view t)
{
    return t == "int" || t == "float" || t == "string";
}

// Asks only that there is some text. Whether an object or component of that name exists can be
// known only when the command runs, after scenes have been loaded.
bool IsName(std::string_view t)
{
    return !t.empty();
}

bool IsKeyName(std::string_view t)
{
    return platform::KeyFromName(t).has_value();
}

bool IsPadButtonName(std::string_view t)
{
    return platform::PadButtonFromName(t).has_value();
}

bool IsPadAxisName(std::string_view t)
{
    return platform::PadAxisFromName(t).has_value();
}

// NaN fails both comparisons, so the range check turns it away without a test of its own.
bool IsAxisValue(std::string_view t)
{
    float f = 0.0f;
    return ParseExact(t, f) && f >= -1.0f && f <= 1.0f;
}

// Starts at 1, unlike IsCount, because `drag` divides by the number.
bool IsFrameCount(std::string_view t)
{
    std::int64_t n = 0;
    return ParseExact(t, n) && n >= 1 && n <= kMaxCount;
}

}

namespace {

// Gives "1 argument", but "0 arguments" and "2 arguments".
std::string Arguments(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

}

// Checks in three stages: the number of arguments, each argument by its own rule, then the
// command's check over them together. The later stages may index up to minArgs because the first
// has passed.
std::string CheckCommandArguments(const CommandInfo& info, const Args& args)
{
    if (args.size() < info.minArgs || args.size() > info.maxArgs) {
        // Reads "2 arguments or more" for `within`, "1 argument" for `load` and "5 or 6 arguments"
        // for `expect`. The last form fits a range of two neighbouring counts; a command taking 1
        // to 3 would need other words.
        std::string count = info.maxArgs == kAny ? Arguments(info.minArgs) + " or more"
                            : info.minArgs == info.maxArgs
                                ? Arguments(info.minArgs)
                                : std::to_string(info.minArgs) + " or " + Arguments(info.maxArgs);
        return "expected " + count + " (" + std::string(info.usage) + "), got " +
               std::to_string(args.size());
    }
    // Rules for optional arguments that were not given are skipped, and arguments beyond the last
    // rule, such as TOL, are left to the command's check.
    for (std::size_t i = 0; i < info.rules.size() && i < args.size(); ++i) {
        const ArgRule& rule = info.rules[i];
        if (!rule.valid(args[i]))
            return "expected " + std::string(rule.name) + " to be " + std::string(rule.expected) +
                   ", got " + Quote(args[i]);
    }
    // Most commands need no joint check and have a null one.
    return info.check ? info.check(args) : "";
}

// Writes a text as a script would have to, so that messages show where an argument begins and
// ends. A plain word stays bare, an empty text becomes "", and a"b becomes "a\"b".
std::string Quote(std::string_view text)
{
    const bool bare = !text.empty() && text.find_first_of(" \t\"#\\") == std::string_view::npos;
    if (bare)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

namespace {

// A value printed by a field or a key as numbers: "12.5" is one, "0 1.5 0" (a position) three;
// empty when any part is not a finite number.
std::vector<double> AsNumbers(std::string_view text)
{
    // One bad part empties the whole list, so a text such as "12 km" is compared as text and not
    // by its first number.
    std::vector<double> numbers;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        double d = 0.0;
        // With no space left, find gives npos and substr takes all the rest, which is the last
        // number.
        if (!ParseFinite(text.substr(0, space), d))
            return {};
        numbers.push_back(d);
        if (space == std::string_view::npos)
            break;
        text.remove_prefix(space + 1);
        // A space at the end means the text is no plain list, so "1 2 " counts as text.
        if (text.empty())
            return {};
    }
    return numbers;
}

// Used for numbers and for texts. The last line serves >=, so callers must have dealt with != and
// ~= before.
template <class T> bool Ordered(const T& a, std::string_view op, const T& b)
{
    if (op == "==")
        return a == b;
    if (op == "<")
        return a < b;
    if (op == "<=")
        return a <= b;
    if (op == ">")
        return a > b;
    return a >= b;
}

// With no tolerance, 1000 and 1000.05 are near: they differ by 0.05 and about 0.1 is allowed. Near
// zero the allowance shrinks with the values: 0.001 against 0 allows only 0.0000001 and fails, so
// comparing with 0 needs a TOL.
bool Near(double a, double b, std::optional<double> tolerance)
{
    const double allowed =
        tolerance ? *tolerance : kRelativeTolerance * std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= allowed;
}

// `actual OP expected`. Two lists of as many numbers compare number by number (every pair must
// hold; `!=` holds when some pair differs); anything else compares as text, where `~=` never
// holds.
bool Holds(std::string_view actual, std::string_view op, std::string_view expected,
           std::optional<double> tolerance)
{
    // Negates the whole comparison. Testing != pair by pair would ask every pair to differ, and "1
    // 2" against "1 3" would wrongly count as equal.
    if (op == "!=")
        return !Holds(actual, "==", expected, tolerance);
    const std::vector<double> a = AsNumbers(actual);
    const std::vector<double> b = AsNumbers(expected);
    // Numbers and texts order differently: 9 < 10 holds as numbers, but "9" < "10 m" does not,
    // because the character 9 comes after 1.
    if (a.empty() || a.size() != b.size())
        return op != "~=" && Ordered(actual, op, expected);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The given tolerance applies to each pair on its own, not to the distance between two
        // points.
        const bool pairHolds = op == "~=" ? Near(a[i], b[i], tolerance) : Ordered(a[i], op, b[i]);
        if (!pairHolds)
            return false;
    }
    return true;
}

// Rules shared by several commands. The first text names the argument in the message, as in the
// usage line; the last completes "expected PATH to be ...".
const ArgRule kPath{"PATH", IsName, "an object path"};
const ArgRule kComponent{"COMPONENT", IsName, "a component type"};
const ArgRule kOp{"OP", IsOp, "one of == != < <= > >= ~="};
const ArgRule kKind{"KIND", IsKind, "int, float or string"};
const ArgRule kKey{"KEY", IsName, "a profile key"};
const ArgRule kCount{"N", IsCount, "a whole number from 0 to 1000000000"};
const ArgRule kKeyName{"KEY", IsKeyName,
                       "a key name (LeftShift, LeftControl, Escape, Space, Return, A to Z, 0 to 9 "
                       "...)"};
const ArgRule kX{"X", IsFloat, "a number of pixels"};
const ArgRule kY{"Y", IsFloat, "a number of pixels"};
const ArgRule kFingerId{"ID", IsCount, "a finger id from 0 to 1000000000"};
const ArgRule kPadButton{"BUTTON", IsPadButtonName,
                         "a pad button (A, B, X, Y, Back, Start, LeftShoulder, DpadUp ...)"};

// VALUE stands right after OP and TOL after that, so the position of OP is all a command has to
// give. The argument count has been checked, so VALUE exists.
std::string CheckComparison(const Args& args, std::size_t opIndex)
{
    const std::string& op = args[opIndex];
    if (args.size() > opIndex + 2) {
        if (op != "~=")
            return "expected nothing after VALUE unless OP is ~=, got " + Quote(args[opIndex + 2]);
        if (!IsTolerance(args[opIndex + 2]))
            return "expected TOL to be a number 0 or more, got " + Quote(args[opIndex + 2]);
    }
    // Against a text ~= would fail whatever the game does, so the script is refused before it
    // runs.
    if (op == "~=" && AsNumbers(args[opIndex + 1]).empty())
        return "expected VALUE to be a number (or numbers) for ~=, got " + Quote(args[opIndex + 1]);
    return "";
}

// No value means that no TOL was written, and Near then falls back to its relative tolerance; a
// TOL of 0 is different and asks for exact equality.
std::optional<double> Tolerance(const Args& args, std::size_t opIndex)
{
    double tolerance = 0.0;
    if (args.size() > opIndex + 2 && ParseFinite(args[opIndex + 2], tolerance))
        return tolerance;
    return std::nullopt;
}

// Joins the arguments from `from` up to but not including `to`, quoted again so that a message
// shows them as a script would write them.
std::string Join(const Args& args, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to && i < args.size(); ++i)
        text += (i == from ? "" : " ") + Quote(args[i]);
    return text;
}

// Finds the component of a registered type on the object at a path.
struct Target
{
    // Filled by FindTarget; both pointers are set when it returns an empty text. The component
    // belongs to its object, so a Target is meant for the command at hand and not to be kept
    // across frames.
    const platform::ComponentType* type = nullptr;
    platform::Component* component = nullptr;
};

// Looks up the type before the object, so a misspelt component is reported as such even when the
// path is wrong too.
std::string FindTarget(Context& c, const std::string& path, const std::string& typeName,
                       Target& target)
{
    target.type = c.host.Registry().Find(typeName);
    if (!target.type)
        return "expected a registered component type, got " + Quote(typeName);
    platform::Object* object = c.host.GetWorld().FindByPath(path);
    if (!object)
        return "expected an object at " + Quote(path) + ", got none";
    // Collects the named components passed on the way, so that the failure can say what the object
    // does have.
    std::string present;
    for (const auto& component : object->Components()) {
        // Components made in code rather than from content carry no type name: match them by
        // their C++ type.
        platform::Component& candidate = *component;
        // The first match is taken; with two components of one type on an object, the later one
        // cannot be reached from a script.
        if (candidate.TypeName() == typeName ||
            std::type_index(typeid(candidate)) == target.type->Type()) {
            target.component = &candidate;
            return "";
        }
        if (!component->TypeName().empty())
            present += (present.empty() ? "" : " ") + component->TypeName();
    }
    return "expected a " + Quote(typeName) + " component on " + Quote(path) + ", got " +
           (present.empty() ? "none" : present);
}

// Lists what could have been written instead of an unknown operation or field, or "none" for a
// type that has no such entries.
template <class Info> std::string NamesOf(const std::vector<Info>& infos)
{
    std::string names;
    for (const Info& info : infos)
        names += (names.empty() ? "" : " ") + info.name;
    return names.empty() ? "none" : names;
}

// Words for the message about a missing argument. The cases are written out with no default, so a
// compiler can warn when a kind is added.
std::string KindText(platform::ArgKind kind)
{
    switch (kind) {
    case platform::ArgKind::Bool:
        return "true or false";
    case platform::ArgKind::Int:
        return "a whole number";
    case platform::ArgKind::Float:
        return "a number";
    case platform::ArgKind::String:
        return "a text";
    case platform::ArgKind::None:
        break;
    }
    return "nothing";
}

// Turns the optional fourth argument of `call` into the type its operation takes. This waits until
// the command runs, because the kind is known only once the operation has been found.
std::string ReadArgument(platform::ArgKind kind, const Args& args, const std::string& where,
                         platform::OperationArg& arg)
{
    const bool given = args.size() > 3;
    const std::string got = given ? Quote(args[3]) : "none";
    // An operation without an argument refuses one, so a stray word in the script does not go
    // unnoticed.
    if (kind == platform::ArgKind::None) {
        if (given)
            return "expected no argument for " + where + ", got " + got;
        return "";
    }
    if (!given)
        return "expected an argument for " + where + " (" + KindText(kind) + "), got none";
    const std::string& text = args[3];
    switch (kind) {
    case platform::ArgKind::Bool:
        if (!IsBool(text))
            return "expected true or false for " + where + ", got " + got;
        // Stores a bool, not the text, since the operation reads the type its kind names.
        arg = text == "true";
        break;
    case platform::ArgKind::Int: {
        int value = 0;
        if (!ParseExact(text, value))
            return "expected a whole number from -2147483648 to 2147483647 for " + where +
                   ", got " + got;
        arg = value;
        break;
    }
    case platform::ArgKind::Float: {
        float value = 0.0f;
        if (!ParseExact(text, value) || !std::isfinite(value))
            return "expected a finite number for " + where + ", got " + got;
        arg = value;
        break;
    }
    // None has returned above and stands here only to complete the switch.
    case platform::ArgKind::String:
    case platform::ArgKind::None:
        arg = text;
        break;
    }
    return "";
}

// Finds the component, the operation and the argument in that order, and calls only when all three
// are right, so a failed `call` has changed nothing. The operation runs at once, between frames.
std::string RunCall(Context& c, const Args& args)
{
    Target target;
    if (std::string failure = FindTarget(c, args[0], args[1], target); !failure.empty())
        return failure;
    const platform::OperationInfo* operation = target.type->FindOperation(args[2]);
    if (!operation)
        return "expected an operation of " + args[1] + " (" + NamesOf(target.type->Operations()) +
               "), got " + Quote(args[2]);
    platform::OperationArg arg;
    if (std::string failure = ReadArgument(operation->arg, args, args[1] + "." + args[2], arg);
        !failure.empty())
        return failure;
    operation->call(*target.component, arg);
    return "";
}

// Shared by `print` and `expect`, so what one shows is the very text the other compares. `value`
// is written only on success.
std::string ReadField(Context& c, const Args& args, std::string& value)
{
    Target target;
    if (std::string failure = FindTarget(c, args[0], args[1], target); !failure.empty())
        return failure;
    const platform::FieldInfo* field = target.type->FindField(args[2]);
    if (!field)
        return "expected a field of " + args[1] + " (" + NamesOf(target.type->Fields()) +
               "), got " + Quote(args[2]);
    value = field->print(*target.component);
    return "";
}

std::string RunPrint(Context& c, const Args& args)
{
    std::string value;
    if (std::string failure = ReadField(c, args, value); !failure.empty())
        return failure;
    // Flushed with each line, so the output is complete up to the command where a run stops.
    c.out << Join(args, 0, 3) << " = " << value << std::endl;
    return "";
}

// OP is argument 3, VALUE 4 and TOL 5; the failure repeats the whole expectation and adds the
// value found.
std::string RunExpect(Context& c, const Args& args)
{
    std::string value;
    if (std::string failure = ReadField(c, args, value); !failure.empty())
        return failure;
    if (Holds(value, args[3], args[4], Tolerance(args, 3)))
        return "";
    return "expected " + Join(args, 0, args.size()) + ", got " + Quote(value);
}

// The kind chooses the getter, so a key should be read by the kind it was set with. Floats are
// printed with FormatFloat, and Holds then compares them as numbers.
std::string KeyValue(platform::ProfileStore& store, const std::string& kind, const std::string& key)
{
    if (kind == "int")
        return std::to_string(store.GetInt(key));
    if (kind == "float")
        return platform::FormatFloat(store.GetFloat(key));
    return store.GetString(key);
}

// A string takes any text, even an empty one, so just the two number kinds are checked.
std::string CheckKeySet(const Args& args)
{
    const std::string& kind = args[0];
    const std::string& value = args[2];
    if (kind == "int" && !IsInt(value))
        return "expected VALUE to be a whole number from -2147483648 to 2147483647, got " +
               Quote(value);
    if (kind == "float" && !IsFloat(value))
        return "expected VALUE to be a finite number, got " + Quote(value);
    return "";
}

// The results of parsing are not looked at, because CheckKeySet has accepted the text as the same
// type.
std::string RunKeySet(Context& c, const Args& args)
{
    platform::ProfileStore& store = c.host.Store();
    if (args[0] == "int") {
        int value = 0;
        ParseExact(args[2], value);
        store.SetInt(args[1], value);
    } else if (args[0] == "float") {
        float value = 0.0f;
        ParseExact(args[2], value);
        store.SetFloat(args[1], value);
    } else {
        store.SetString(args[1], args[2]);
    }
    return "";
}

std::string RunKeyPrint(Context& c, const Args& args)
{
    c.out << args[0] << " " << Quote(args[1]) << " = " << KeyValue(c.host.Store(), args[0], args[1])
          << std::endl;
    return "";
}

// OP is argument 2 here, one place earlier than in `expect`, as a key needs no component or field.
std::string RunKeyExpect(Context& c, const Args& args)
{
    const std::string value = KeyValue(c.host.Store(), args[0], args[1]);
    if (Holds(value, args[2], args[3], Tolerance(args, 2)))
        return "";
    return "expected key " + Join(args, 0, args.size()) + ", got " + Quote(value);
}

// Runs one frame of the game, timed once `frame-times start` has run.
void Frame(Context& c)
{
    // Without timing the frame runs bare, so a run that does not ask for figures does not pay for
    // the clock calls and the growing list.
    if (!c.frameTimes) {
        c.host.RunFrame();
        return;
    }
    // Read before the frame, so that the sample carries the game time at which the frame began.
    const platform::Ticks gameTime = c.host.GetWorld().GetClock().FrameTime();
    const auto start = std::chrono::steady_clock::now();
    c.host.RunFrame();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Leaves out the time spent waiting: 16.7 ms on the clock with 12.0 ms of waiting count as 4.7
    // ms of work. The two are measured separately, so the difference could fall just below zero
    // and is held at 0.
    c.frameTimes->push_back({std::max(0.0, ms - c.host.LastFrameWaitMs()),
                             platform::TicksToSeconds(gameTime - c.frameTimesFrom)});
}

// For text that a rule has accepted; anything else would read as 0.
std::int64_t Count(const std::string& text)
{
    std::int64_t n = 0;
    ParseExact(text, n);
    return n;
}

// Runs frames until `done` says so. The very first frame of a run lasts no time; two frames in
// a row that do not move the game clock would loop for ever, so they fail the command instead.
template <class Done> std::string RunFramesUntil(Context& c, Done done)
{
    // `done` is asked before the first frame, so a target already reached, as in `steps 0`, runs
    // no frame. An interruption also ends with an empty text and is left for the caller to see
    // through the host.
    platform::Clock& clock = c.host.GetWorld().GetClock();
    int still = 0;
    while (!done(clock) && !c.host.Interrupted()) {
        const platform::Ticks before = clock.FrameTime();
        Frame(c);
        // Counts frames in a row: a still frame, a moving one and a still one give 1, 0, 1 and go
        // on. The limit of 2 lets the first frame of a run through.
        still = clock.FrameTime() == before ? still + 1 : 0;
        if (still >= 2) {
            // An advert over the game is a likely reason for a clock that stands still, so the
            // message names it.
            const auto* ads = c.host.GetWorld().FindService<platform::AdvertService>();
            return std::string("expected the game clock to advance in a frame, got no change") +
                   (ads && ads->Covering() ? ": an advert covers the game" : "");
        }
    }
    return "";
}

// Counts frames and not time, so it also works while the game clock stands still, where `steps`
// and `seconds` would fail.
std::string RunFrames(Context& c, const Args& args)
{
    const std::int64_t frames = Count(args[0]);
    for (std::int64_t i = 0; i < frames && !c.host.Interrupted(); ++i)
        Frame(c);
    return "";
}

// The target is an absolute step count. If one frame carries several steps the count can pass it,
// hence the test for at least that many.
std::string RunSteps(Context& c, const Args& args)
{
    const std::int64_t target = c.host.GetWorld().GetClock().StepCount() + Count(args[0]);
    return RunFramesUntil(c,
                          [target](const platform::Clock& k) { return k.StepCount() >= target; });
}

// Frames are run whole, so the command ends at the first frame that reaches the time, which may be
// a little past it.
std::string RunSeconds(Context& c, const Args& args)
{
    double seconds = 0.0;
    ParseFinite(args[0], seconds);
    const platform::Ticks target =
        c.host.GetWorld().GetClock().FrameTime() + platform::SecondsToTicks(seconds);
    return RunFramesUntil(c,
                          [target](const platform::Clock& k) { return k.FrameTime() >= target; });
}

// The scene is loaded before the command returns, so the next command can already look at its
// objects. A failure lists each content problem on an indented line of its own.
std::string RunLoad(Context& c, const Args& args)
{
    platform::ContentProblems problems;
    if (c.host.Scenes().LoadNow(args[0], problems))
        return "";
    std::string failure = "expected scene " + Quote(args[0]) + " to load, got " +
                          std::to_string(problems.lines.size()) + " problem" +
                          (problems.lines.size() == 1 ? "" : "s");
    for (const std::string& line : problems.lines)
        failure += "\n  " + line;
    return failure;
}

std::string RunExists(Context& c, const Args& args)
{
    if (c.host.GetWorld().FindByPath(args[0]))
        return "";
    return "expected an object at " + Quote(args[0]) + ", got none";
}

std::string RunExpectMissing(Context& c, const Args& args)
{
    if (!c.host.GetWorld().FindByPath(args[0]))
        return "";
    return "expected no object at " + Quote(args[0]) + ", got one";
}

// A missing object fails for `false` as well: hidden and absent are different answers, and
// `expect-missing` asks for the second.
std::string RunExpectActive(Context& c, const Args& args)
{
    const platform::Object* object = c.host.GetWorld().FindByPath(args[0]);
    if (!object)
        return "expected an object at " + Quote(args[0]) + ", got none";
    const bool active = object->Active();
    if (active == (args[1] == "true"))
        return "";
    return "expected " + Quote(args[0]) + " active " + args[1] + ", got " +
           (active ? "true" : "false");
}

// Needs both the object and its AudioSource, so `false` means a silent source and not a missing
// one.
std::string RunExpectPlaying(Context& c, const Args& args)
{
    const platform::Object* object = c.host.GetWorld().FindByPath(args[0]);
    if (!object)
        return "expected an object at " + Quote(args[0]) + ", got none";
    const auto* source = object->Get<platform::AudioSource>();
    if (!source)
        return "expected an AudioSource on " + Quote(args[0]) + ", got none";
    const bool playing = source->IsPlaying();
    if (playing == (args[1] == "true"))
        return "";
    return "expected " + Quote(args[0]) + " playing " + args[1] + ", got " +
           (playing ? "true" : "false");
}

// The arguments are joined with single spaces and without quotes, as the text is meant for reading
// and not for a script.
std::string RunEcho(Context& c, const Args& args)
{
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i)
        text += (i == 0 ? "" : " ") + args[i];
    c.out << text << std::endl;
    return "";
}

// Looks for the text anywhere in a line, with upper and lower case told apart. All the lines the
// log holds count, so a match from before this command passes too.
std::string RunLogExpect(Context& c, const Args& args)
{
    const std::vector<std::string> lines = c.host.GetWorld().GetLog().Lines();
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(args[0]) != std::string::npos;
    });
    if (found)
        return "";
    return "expected a log line containing " + Quote(args[0]) + ", got none in " +
           std::to_string(lines.size()) + " line" + (lines.size() == 1 ? "" : "s");
}

// Restarts the world's random numbers from this point, so what follows can be repeated. It belongs
// after whatever else draws from them.
std::string RunSeed(Context& c, const Args& args)
{
    std::uint64_t seed = 0;
    ParseExact(args[0], seed);
    c.host.GetWorld().GetRandom().Seed(seed);
    return "";
}

// Shows the page without a press on any control. The quarter must have been run, since before that
// the trace has no finish to show.
std::string RunTelemetryOpen(Context& c, const Args&)
{
    race::telemetry_page* page = nullptr;
    for (race::telemetry_page* p : c.host.GetWorld().ComponentsOf<race::telemetry_page>())
        page = p;
    if (!page)
        return "expected a race with a telemetry page, got none";
    if (!page->Trace().quarter)
        return "expected a finished run to show the telemetry of, got a run still under way";
    page->Show();
    return "";
}

bool IsConnectionEvent(std::string_view t)
{
    return platform::ConnectionEventFromName(t).has_value();
}

// Raises the event on the transport by hand, so a script can play through a lost or refused
// connection without another game. The name has passed IsConnectionEvent, which is why it is
// dereferenced untested.
std::string RunConnection(Context& c, const Args& args)
{
    auto* transport = c.host.GetWorld().FindService<platform::Transport>();
    if (!transport)
        return "expected a transport to raise the event, got none";
    transport->Raise(*platform::ConnectionEventFromName(args[0]));
    return "";
}

// Null when the world has no transport; each caller answers that with a message of its own.
platform::Transport* TransportOf(Context& c)
{
    return c.host.GetWorld().FindService<platform::Transport>();
}

// Hosts on the transport's own race port, the same one `join` uses, so two games meet when their
// ports agree.
std::string RunHost(Context& c, const Args&)
{
    platform::Transport* transport = TransportOf(c);
    if (!transport)
        return "expected a transport to host with, got none";
    if (transport->Host(transport->RacePort()))
        return "";
    return "expected to host a race, got \"" + transport->LastError() + "\"";
}

std::string RunJoin(Context& c, const Args& args)
{
    platform::Transport* transport = TransportOf(c);
    if (!transport)
        return "expected a transport to join with, got none";
    if (transport->Join(args[0], transport->RacePort()))
        return "";
    return "expected to join " + Quote(args[0]) + ", got \"" + transport->LastError() + "\"";
}

// Bytes from 0x80 up are refused whether char is signed or not: they are either below 0x20 or
// above 0x7E. The message in the table spells out the length limit and has to follow
// kMaxGameVersionBytes.
bool IsGameVersion(std::string_view t)
{
    return !t.empty() && t.size() <= platform::kMaxGameVersionBytes &&
           std::all_of(t.begin(), t.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; });
}

// Keeps the protocol as it is and changes the version alone, so a script can pose as another
// release of the game.
std::string RunGameVersion(Context& c, const Args& args)
{
    platform::Transport* transport = TransportOf(c);
    if (!transport)
        return "expected a transport to announce the version, got none";
    transport->SetIdentity(transport->Protocol(), args[0]);
    return "";
}

// `false` also passes on a host that cannot keep to the clock, since running freely is what such a
// host does anyway.
std::string RunRealTime(Context& c, const Args& args)
{
    if (c.host.SetRealTime(args[0] == "true"))
        return "";
    return "expected a game that can keep to the wall clock, got one that cannot";
}

// The commands `within` may wait for: the ones that only look.
constexpr std::string_view kWaitable[] = {"expect",         "key-expect",    "exists",
                                          "expect-missing", "expect-active", "expect-playing",
                                          "log-expect",     "text-expect"};

// A waited command is run again before every frame, so one that acts would act many times; that is
// why the list holds only commands that look. `within` is not on it and cannot be nested. A name
// added to the list has to be added to the message too.
std::string CheckWithin(const Args& args)
{
    const CommandInfo* inner = FindCommand(args[1]);
    if (!inner ||
        std::find(std::begin(kWaitable), std::end(kWaitable), args[1]) == std::end(kWaitable))
        return "expected COMMAND to be one of expect, key-expect, exists, expect-missing, "
               "expect-active, expect-playing, log-expect or text-expect, got " +
               Quote(args[1]);
    // The inner command's own rules are applied to what follows its name, so its mistakes are also
    // found before the script runs.
    const std::string problem = CheckCommandArguments(*inner, Args(args.begin() + 2, args.end()));
    return problem.empty() ? "" : std::string(inner->name) + ": " + problem;
}

// Tries the inner command, runs a frame and tries again until it passes or the game time is up.
// `within 0` looks exactly once. The seconds are game time, so a run faster than the clock does
// not wait for them.
std::string RunWithin(Context& c, const Args& args)
{
    double seconds = 0.0;
    ParseFinite(args[0], seconds);
    const CommandInfo& inner = *FindCommand(args[1]);
    const Args innerArgs(args.begin() + 2, args.end());
    const platform::Ticks end =
        c.host.GetWorld().GetClock().FrameTime() + platform::SecondsToTicks(seconds);
    std::string failure;
    const std::string stuck = RunFramesUntil(c, [&](const platform::Clock& k) {
        // Overwritten at each try, so on a timeout the message tells what was found last and not
        // first.
        failure = inner.run(c, innerArgs);
        return failure.empty() || k.FrameTime() >= end;
    });
    // A frozen clock is reported before the inner failure, as it is the reason the wait could not
    // end. When the inner command has passed, the text returned here is empty.
    if (!stuck.empty() || failure.empty())
        return stuck;
    return "after " + args[0] + " seconds, " + failure;
}

// Used after IsFloat or IsAxisValue has accepted the text; on its own it would turn a bad one into
// 0.
float ToFloat(const std::string& text)
{
    float value = 0.0f;
    ParseExact(text, value);
    return value;
}

// The shortest text that reads back as the same float, as fields print.
std::string Number(float value)
{
    return platform::ShortestText(value);
}

// Writes points in the script's own coordinates, so a message can be compared with what the script
// says.
std::string PointText(platform::Vec2 point)
{
    return Number(point.x) + " " + Number(point.y);
}

const std::string kNoDisplay = "expected a display to take the input, got none";

// Puts an event into the display's queue, to be read by the next frame as the player's input.
std::string Send(Context& c, const platform::InputEvent& event)
{
    // The event only waits in the queue here. Nothing in the game changes until a frame runs,
    // which is why a command that sends input is followed by `frames` or `within` before an
    // expectation.
    platform::Display* display = c.host.GetDisplay();
    if (!display)
        return kNoDisplay;
    if (!display->PushEvent(event))
        return "expected the event queue to take " + platform::Describe(event) + ", got a refusal";
    return "";
}

// Reads the screen point at args[at], args[at + 1] and checks that it is on the output.
std::string ScreenPoint(Context& c, const Args& args, std::size_t at, platform::Vec2& point)
{
    const platform::Display* display = c.host.GetDisplay();
    if (!display)
        return kNoDisplay;
    // Checked when the command runs and not when the script is read, because `screen-size` may
    // have changed the output in between. Points on the edges are allowed, x equal to the width
    // included.
    point = {ToFloat(args[at]), ToFloat(args[at + 1])};
    const platform::PixelSize size = display->OutputSize();
    if (point.x < 0.0f || point.y < 0.0f || point.x > static_cast<float>(size.width) ||
        point.y > static_cast<float>(size.height))
        return "expected a point on the screen (x 0 to " + std::to_string(size.width) +
               ", y 0 to " + std::to_string(size.height) + "), got " + PointText(point);
    return "";
}

// Events count pixels from the top of the output, y down; scripts from the bottom, y up.
float EventY(Context& c, float screenY)
{
    // On an output 720 pixels high, a script's y of 100 becomes 620. The display is used untested,
    // so callers make sure first that there is one.
    return static_cast<float>(c.host.GetDisplay()->OutputSize().height) - screenY;
}

// Takes the point and the movement with y up. The movement only changes its sign, as a difference
// does not depend on where y starts.
std::string SendFinger(Context& c, platform::FingerPhase phase, std::int64_t id,
                       platform::Vec2 point, platform::Vec2 delta)
{
    if (!c.host.GetDisplay())
        return kNoDisplay;
    return Send(c,
                platform::FingerEvent{phase, id, point.x, EventY(c, point.y), delta.x, -delta.y});
}

std::string FingerName(std::int64_t id)
{
    return "finger " + std::to_string(id);
}

// A finger is put on the list only after its event was taken, so the list agrees with what the
// game will hear. Points are kept there in script coordinates.
std::string TouchDown(Context& c, std::int64_t id, platform::Vec2 point)
{
    if (const auto it = c.fingers.find(id); it != c.fingers.end())
        return "expected " + FingerName(id) + " to be up, got it down at " + PointText(it->second);
    if (std::string failure = SendFinger(c, platform::FingerPhase::Down, id, point, {});
        !failure.empty())
        return failure;
    c.fingers[id] = point;
    return "";
}

// The movement is counted from the finger's last place, so moves in one frame add up to the whole
// way.
std::string TouchMove(Context& c, std::int64_t id, platform::Vec2 point)
{
    const auto it = c.fingers.find(id);
    if (it == c.fingers.end())
        return "expected " + FingerName(id) + " to be down, got it up";
    if (std::string failure =
            SendFinger(c, platform::FingerPhase::Motion, id, point, point - it->second);
        !failure.empty())
        return failure;
    it->second = point;
    return "";
}

// Lifts the finger where it last was: `touch-up` takes no point, and a release elsewhere needs a
// `touch-move` first.
std::string TouchUp(Context& c, std::int64_t id)
{
    const auto it = c.fingers.find(id);
    if (it == c.fingers.end())
        return "expected " + FingerName(id) + " to be down, got it up";
    if (std::string failure = SendFinger(c, platform::FingerPhase::Up, id, it->second, {});
        !failure.empty())
        return failure;
    c.fingers.erase(it);
    return "";
}

// Without an ID the finger is 0, the one `drag`, `press` and `advert-close` use as well, so these
// cannot be mixed while it is down.
std::int64_t FingerId(const Args& args, std::size_t at)
{
    return args.size() > at ? Count(args[at]) : 0;
}

std::string RunTouchDown(Context& c, const Args& args)
{
    platform::Vec2 point;
    if (std::string failure = ScreenPoint(c, args, 0, point); !failure.empty())
        return failure;
    return TouchDown(c, FingerId(args, 2), point);
}

std::string RunTouchMove(Context& c, const Args& args)
{
    platform::Vec2 point;
    if (std::string failure = ScreenPoint(c, args, 0, point); !failure.empty())
        return failure;
    return TouchMove(c, FingerId(args, 2), point);
}

std::string RunTouchUp(Context& c, const Args& args)
{
    return TouchUp(c, FingerId(args, 0));
}

// The first move of a run starts from where the input service has the pointer; later ones start
// from the script's last point. The point is kept only once the event was taken.
std::string MouseMove(Context& c, platform::Vec2 point)
{
    if (!c.host.GetDisplay())
        return kNoDisplay;
    const platform::Vec2 from = c.mouse.value_or(c.host.GetInput().PointerPosition());
    const platform::Vec2 delta = point - from;
    if (std::string failure = Send(
            c, platform::MouseMoveEvent{point.x, EventY(c, point.y), delta.x, -delta.y, false});
        !failure.empty())
        return failure;
    c.mouse = point;
    return "";
}

// Needs c.mouse to be set. MouseDown ensures it by moving there first, and MouseUp runs only after
// a MouseDown.
std::string SendMouseButton(Context& c, bool down)
{
    return Send(c, platform::MouseButtonEvent{platform::MouseButton::Left, down, c.mouse->x,
                                              EventY(c, c.mouse->y), false});
}

// When nothing has moved the mouse yet, c.mouse is empty and differs from every point, so the
// first press always sends a move. A held button means c.mouse has a value, which the message
// prints.
std::string MouseDown(Context& c, platform::Vec2 point)
{
    if (c.mouseHeld)
        return "expected the mouse button to be up, got it down at " + PointText(*c.mouse);
    // A real pointer goes to the point before its button goes down there.
    if (c.mouse != point)
        if (std::string failure = MouseMove(c, point); !failure.empty())
            return failure;
    if (std::string failure = SendMouseButton(c, true); !failure.empty())
        return failure;
    c.mouseHeld = true;
    return "";
}

// The button is released at the pointer's last point, so `mouse-move` before it decides where the
// press ends.
std::string MouseUp(Context& c)
{
    if (!c.mouseHeld)
        return "expected the mouse button to be down, got it up";
    if (std::string failure = SendMouseButton(c, false); !failure.empty())
        return failure;
    c.mouseHeld = false;
    return "";
}

std::string RunMouseDown(Context& c, const Args& args)
{
    platform::Vec2 point;
    if (std::string failure = ScreenPoint(c, args, 0, point); !failure.empty())
        return failure;
    return MouseDown(c, point);
}

std::string RunMouseMove(Context& c, const Args& args)
{
    platform::Vec2 point;
    if (std::string failure = ScreenPoint(c, args, 0, point); !failure.empty())
        return failure;
    return MouseMove(c, point);
}

std::string RunMouseUp(Context& c, const Args&)
{
    return MouseUp(c);
}

// Both end points are checked before the finger goes down, so a drag that leaves the screen does
// not leave a finger on it. One frame shows the press and one follows each step.
std::string RunDrag(Context& c, const Args& args)
{
    platform::Vec2 from;
    platform::Vec2 to;
    if (std::string failure = ScreenPoint(c, args, 0, from); !failure.empty())
        return failure;
    if (std::string failure = ScreenPoint(c, args, 2, to); !failure.empty())
        return failure;
    const std::int64_t steps = Count(args[4]);
    if (std::string failure = TouchDown(c, 0, from); !failure.empty())
        return failure;
    Frame(c);
    for (std::int64_t i = 1; i <= steps && !c.host.Interrupted(); ++i) {
        // For `drag 0 0 100 0 4` the finger goes through 25, 50, 75 and 100. The division is done
        // in double, as a float cannot hold every whole number up to the allowed count.
        const float t = static_cast<float>(static_cast<double>(i) / static_cast<double>(steps));
        // The last step lands exactly on the end point, whatever the rounding on the way.
        const platform::Vec2 point = i == steps ? to
                                                : platform::Vec2{platform::Lerp(from.x, to.x, t),
                                                                 platform::Lerp(from.y, to.y, t)};
        if (std::string failure = TouchMove(c, 0, point); !failure.empty())
            return failure;
        Frame(c);
    }
    // Reached after an interruption too, so the finger does not stay down. The lift itself is
    // heard in the next frame.
    return TouchUp(c, 0);
}

// The fallback serves only to make the function complete, as IsKeyName has found the name already.
platform::Key KeyOf(const std::string& name)
{
    return platform::KeyFromName(name).value_or(platform::Key::Unknown);
}

// Held keys are not tracked as fingers are, so a second `key-down` is simply sent again, and the
// script has to pair it with `key-up` itself.
std::string RunKeyDown(Context& c, const Args& args)
{
    return Send(c, platform::KeyEvent{KeyOf(args[0]), true, false});
}

std::string RunKeyUp(Context& c, const Args& args)
{
    return Send(c, platform::KeyEvent{KeyOf(args[0]), false, false});
}

// The frame in between puts down and up into different frames, so code that looks at the key once
// a frame can see it held. The release waits for the next frame.
std::string RunKeyTap(Context& c, const Args& args)
{
    if (std::string failure = RunKeyDown(c, args); !failure.empty())
        return failure;
    Frame(c);
    return RunKeyUp(c, args);
}

// The simulated pad's buttons and axes are set through the display, which plugged it in.
std::string SetPad(Context& c, const std::function<bool(platform::Display&)>& set)
{
    // A false answer from `set` is read as no simulated pad being plugged in.
    platform::Display* display = c.host.GetDisplay();
    if (!display)
        return kNoDisplay;
    if (!set(*display))
        return "expected a simulated pad (pad-attach), got none";
    return "";
}

std::string RunPadAttach(Context& c, const Args&)
{
    platform::Display* display = c.host.GetDisplay();
    if (!display)
        return kNoDisplay;
    if (!display->AttachVirtualPad())
        return "expected a simulated pad plugged in, got: " + display->LastError();
    return "";
}

std::string RunPadDetach(Context& c, const Args&)
{
    return SetPad(c, [](platform::Display& d) { return d.DetachVirtualPad(); });
}

// The fallback to A is not reached from a script, as IsPadButtonName has accepted the name before.
platform::PadButton PadButtonOf(const std::string& name)
{
    return platform::PadButtonFromName(name).value_or(platform::PadButton::A);
}

std::string RunPadDown(Context& c, const Args& args)
{
    const platform::PadButton button = PadButtonOf(args[0]);
    return SetPad(c,
                  [button](platform::Display& d) { return d.SetVirtualPadButton(button, true); });
}

std::string RunPadUp(Context& c, const Args& args)
{
    const platform::PadButton button = PadButtonOf(args[0]);
    return SetPad(c,
                  [button](platform::Display& d) { return d.SetVirtualPadButton(button, false); });
}

// As with `key-tap`, one frame runs while the button is down, so the game can see it held.
std::string RunPadTap(Context& c, const Args& args)
{
    if (std::string failure = RunPadDown(c, args); !failure.empty())
        return failure;
    Frame(c);
    return RunPadUp(c, args);
}

// The axis is set once and not put back here, so a script that lets go of the stick has to send 0
// itself.
std::string RunPadAxis(Context& c, const Args& args)
{
    const platform::PadAxis axis =
        platform::PadAxisFromName(args[0]).value_or(platform::PadAxis::LeftX);
    const float value = ToFloat(args[1]);
    return SetPad(c,
                  [axis, value](platform::Display& d) { return d.SetVirtualPadAxis(axis, value); });
}

std::string RunType(Context& c, const Args& args)
{
    platform::Display* display = c.host.GetDisplay();
    if (!display)
        return kNoDisplay;
    // A keyboard types nothing while text input is off (the game turns it on when a text field
    // takes the focus); a script that types means the player typed, so it turns it on.
    display->StartTextInput();
    // The whole text goes in as one event, not letter by letter.
    return Send(c, platform::TextInputEvent{args[0]});
}

// Decides more than the game's own layout: `press`, `click` and `advert-close` use a finger on a
// touch device and the mouse otherwise.
std::string RunTouchDevice(Context& c, const Args& args)
{
    c.host.GetInput().SetTouchDevice(args[0] == "true");
    return "";
}

// A control's object and the control a press on it reaches: its own, or its nearest parent's.
struct ControlTarget
{
    platform::Object* object = nullptr;
    platform::UIRect* rect = nullptr;
    const platform::UIControl* control = nullptr;
};

// Keeps the named object's rectangle but the nearest control from there upwards, so the path of a
// label inside a button presses the button at the label's centre.
std::string FindControl(Context& c, const std::string& path, ControlTarget& target)
{
    target.object = c.host.GetWorld().FindByPath(path);
    if (!target.object)
        return "expected an object at " + Quote(path) + ", got none";
    target.rect = target.object->Get<platform::UIRect>();
    if (!target.rect)
        return "expected a UIRect on " + Quote(path) + ", got none";
    for (const platform::Object* o = target.object; o && !target.control; o = o->Parent())
        target.control = o->Get<platform::UIControl>();
    if (!target.control)
        return "expected a control (Button, Slider, TextField) at " + Quote(path) + ", got none";
    if (!target.object->Active())
        return "expected " + Quote(path) + " to be shown, got it hidden";
    // The rectangles are as of the last layout; a control the script just showed is placed now,
    // as the next frame's routing would place it.
    if (auto* ui = c.host.GetWorld().FindService<platform::UISystem>())
        ui->Layout();
    // An object can be active and still have no place on the screen, and then there would be no
    // point to press.
    if (!target.rect->Placed())
        return "expected " + Quote(path) + " to be on a shown canvas, got it placed nowhere";
    return "";
}

// The middle of two opposite corners, which holds for a turned rectangle too: (100, 50) and (300,
// 90) give (200, 70).
platform::Vec2 Centre(const platform::UIRect& rect)
{
    const std::array<platform::Vec2, 4> corners = rect.ScreenCorners();
    return (corners[0] + corners[2]) * 0.5f;
}

// Goes through a real pointer event and does not call the control, so the press takes the same way
// as the player's. What could swallow it is checked first, so a failure names the reason.
std::string Press(Context& c, const std::string& path)
{
    ControlTarget target;
    if (std::string failure = FindControl(c, path, target); !failure.empty())
        return failure;
    if (const auto* ads = c.host.GetWorld().FindService<platform::AdvertService>();
        ads && ads->Covering())
        return "expected " + Quote(path) + " to take a press, got an advert covering the game";
    const platform::Vec2 at = Centre(*target.rect);
    const auto* ui = c.host.GetWorld().FindService<platform::UISystem>();
    const platform::UIControl* onTop = ui ? ui->ControlAt(at) : nullptr;
    // The topmost control at that point has to be the very one the path leads to; one lying over
    // it fails the command just as it would stop the player.
    if (onTop != target.control)
        return "expected " + Quote(path) + " to take a press at " + PointText(at) + ", got " +
               (onTop ? "it covered by " + Quote(onTop->Owner().Path()) : "no control there");
    const bool mouse = !c.host.GetInput().IsTouchDevice();
    if (std::string failure = mouse ? MouseDown(c, at) : TouchDown(c, 0, at); !failure.empty())
        return failure;
    // Remembered for Release, which has to lift what was pressed even if `touch-device` changed in
    // between. Having a value also marks that a press is open.
    c.pressByMouse = mouse;
    return "";
}

// Looks the control up again, because the frames since the press may have moved it, and lifts the
// pointer where it is now.
std::string Release(Context& c, const std::string& path)
{
    if (!c.pressByMouse)
        return "expected a press to release, got none";
    ControlTarget target;
    if (std::string failure = FindControl(c, path, target); !failure.empty())
        return failure;
    const platform::Vec2 at = Centre(*target.rect);
    const bool mouse = *c.pressByMouse;
    const auto finger = c.fingers.find(0);
    // Empty when the finger has been lifted by `touch-up` meanwhile. It then differs from every
    // point, and the move that follows fails with the message that the finger is up.
    const std::optional<platform::Vec2> now =
        mouse ? c.mouse
              : (finger == c.fingers.end() ? std::nullopt : std::optional(finger->second));
    // A pointer elsewhere goes to the control before it lifts, as a finger that slid there would.
    if (now != at)
        if (std::string failure = mouse ? MouseMove(c, at) : TouchMove(c, 0, at); !failure.empty())
            return failure;
    if (std::string failure = mouse ? MouseUp(c) : TouchUp(c, 0); !failure.empty())
        return failure;
    // Cleared last, so a release that failed can be tried again.
    c.pressByMouse.reset();
    return "";
}

bool IsAdvertState(std::string_view t)
{
    return t == "loaded" || t == "covering";
}

// Waits in place without running frames, so game time does not pass; what the advert brings about
// in the game shows in the frames after it.
std::string RunAdvertWait(Context& c, const Args&)
{
    auto* ads = c.host.GetWorld().FindService<platform::AdvertService>();
    if (!ads)
        return "expected an advert service, got none";
    if (!ads->Settle(10.0))
        return "expected the advert service to finish its work within 10 s, got it still busy";
    return "";
}

// The times are worked out beside the game, so a script has to wait for them before it expects
// figures on the screen. No frame runs here.
std::string RunFiguresWait(Context& c, const Args&)
{
    auto* times = c.host.GetWorld().FindService<StripWorker>();
    if (!times)
        return "expected the quarter-mile times, got none";
    if (!times->Settle(30.0))
        return "expected every quarter-mile time asked for within 30 s, got some still running";
    return "";
}

std::string RunClubWait(Context& c, const Args&)
{
    auto* http = c.host.GetWorld().FindService<platform::HttpFetcher>();
    if (!http)
        return "expected the club's requests, got no HTTP client";
    if (!http->WaitAll(30.0))
        return "expected every request to the club answered within 30 s, got some still out";
    // Gives the game one frame to act on the answers before the next command looks at it.
    Frame(c);
    return "";
}

// Does in one command what takes several steps in the game: fetches the pass, waits for the
// answer, has the club prepare the race and loads its scene. The order matters, as PrepareRace
// names a scene only for a pass that has arrived.
std::string RunClubRace(Context& c, const Args& args)
{
    platform::World& world = c.host.GetWorld();
    auto* club = world.FindService<race::Club>();
    auto* http = world.FindService<platform::HttpFetcher>();
    if (!club || !http)
        return "expected the club, got none";
    // Cannot overflow: IsPassId allows at most 15 digits, well within a 64-bit number.
    club->FetchPass(std::stoll(args[0]));
    if (!http->WaitAll(30.0))
        return "expected the club's pass " + args[0] + " within 30 s, got no answer";
    const std::string scene = club->PrepareRace();
    // An answer is not yet a pass; an empty scene name tells that the club had none to give.
    if (scene.empty())
        return "expected the club's pass " + args[0] + " downloaded, got none (see the log)";
    Args load{scene};
    return RunLoad(c, load);
}

// Any STATE but `loaded` is read as covering, which holds because IsAdvertState allows just the
// two.
std::string RunAdvertExpect(Context& c, const Args& args)
{
    const auto* ads = c.host.GetWorld().FindService<platform::AdvertService>();
    if (!ads)
        return "expected an advert service, got none";
    const bool state = args[0] == "loaded" ? ads->IsLoaded() : ads->Covering();
    const bool wanted = args[1] == "true";
    if (state == wanted)
        return "";
    return "expected advert " + args[0] + " " + args[1] + ", got " + (state ? "true" : "false");
}

// Does not go through Press, which refuses while an advert covers the game. The press, a frame and
// the release are sent to the middle of the close control.
std::string RunAdvertClose(Context& c, const Args&)
{
    const auto* ads = c.host.GetWorld().FindService<platform::AdvertService>();
    const std::optional<platform::RectPx> close = ads ? ads->CloseControl() : std::nullopt;
    if (!close)
        return "expected an advert whose close control can be pressed, got " +
               std::string(ads && ads->Covering() ? "its countdown still running" : "no advert");
    if (!c.host.GetDisplay())
        return kNoDisplay;
    const auto height = static_cast<float>(c.host.GetDisplay()->OutputSize().height);
    // The close control counts y from the top, the script's functions from the bottom. At a height
    // of 720, a control at x 600, y 10, 40 wide and 20 high is pressed at (620, 700).
    const platform::Vec2 at{close->x + close->w * 0.5f, height - (close->y + close->h * 0.5f)};
    const bool mouse = !c.host.GetInput().IsTouchDevice();
    if (std::string failure = mouse ? MouseDown(c, at) : TouchDown(c, 0, at); !failure.empty())
        return failure;
    Frame(c);
    return mouse ? MouseUp(c) : TouchUp(c, 0);
}

// A new setting has to be added here, in CheckSettingSet and in RunSettingSet; the last two take
// any name they do not know as a volume.
bool IsSettingName(std::string_view t)
{
    return t == "adverts" || t == "speedUnits" || t == "masterVolume" || t == "musicVolume" ||
           t == "effectsVolume" || t == "keyboardHelpSeen" || t == "proLaunch" ||
           t == "raceBestPass" || t == "clubAddress" || t == "clubSend";
}

// Fifteen digits always fit a 64-bit number. A leading 0 is refused, so each id has one spelling
// and 0 itself is no id.
bool IsPassId(std::string_view t)
{
    return !t.empty() && t.size() <= 15 &&
           std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
           t.front() != '0';
}

// The names not tested before the end are the three volumes, so the range from 0 to 1 applies to
// them.
std::string CheckSettingSet(const Args& args)
{
    const std::string& name = args[0];
    const std::string& value = args[1];
    if (name == "clubAddress")
        return platform::IsWebAddress(value)
                   ? ""
                   : "expected VALUE to be an http or https address, got " + Quote(value);
    if (name == "adverts" || name == "keyboardHelpSeen" || name == "proLaunch" ||
        name == "raceBestPass" || name == "clubSend")
        return IsBool(value) ? "" : "expected VALUE to be true or false, got " + Quote(value);
    if (name == "speedUnits")
        return value == "km/h" || value == "mph"
                   ? ""
                   : "expected VALUE to be km/h or mph, got " + Quote(value);
    double volume = 0.0;
    return ParseFinite(value, volume) && volume >= 0.0 && volume <= 1.0
               ? ""
               : "expected VALUE to be a volume from 0 to 1, got " + Quote(value);
}

std::string RunSettingSet(Context& c, const Args& args)
{
    platform::Settings& settings = c.host.GetWorld().Service<platform::Settings>();
    const std::string name = args[0];
    const std::string value = args[1];
    // The value is written inside Change and not straight into the settings, so the change goes
    // the way the service provides for.
    settings.Change([&name, &value](platform::SettingsValues& v) {
        double number = 0.0;
        // For a setting that is no number this fails and leaves 0, which the branches for such
        // settings do not use.
        ParseFinite(value, number);
        if (name == "adverts")
            v.adverts = value == "true";
        else if (name == "keyboardHelpSeen")
            v.keyboardHelpSeen = value == "true";
        else if (name == "proLaunch")
            v.proLaunch = value == "true";
        else if (name == "raceBestPass")
            v.raceBestPass = value == "true";
        else if (name == "clubSend")
            v.clubSend = value == "true";
        else if (name == "clubAddress")
            v.clubAddress = value;
        else if (name == "speedUnits")
            v.speedUnits = value;
        else if (name == "masterVolume")
            v.masterVolume = static_cast<float>(number);
        else if (name == "musicVolume")
            v.musicVolume = static_cast<float>(number);
        else
            v.effectsVolume = static_cast<float>(number);
    });
    return "";
}

// Works only where the world's opener is the one that notes pages; with another, or none, the cast
// gives null and the command fails.
std::string RunBrowserExpect(Context& c, const Args& args)
{
    const auto* browser = dynamic_cast<const platform::NotingUrlOpener*>(
        c.host.GetWorld().FindService<platform::UrlOpener>());
    if (!browser)
        return "expected a run that notes the web pages it opens, got none";
    // Compares with the last page alone, so two pages opened in a row have to be checked one after
    // the other.
    if (!browser->opened.empty() && browser->opened.back() == args[0])
        return "";
    return "expected the browser to be asked for " + Quote(args[0]) + " last, got " +
           (browser->opened.empty() ? std::string("no page") : Quote(browser->opened.back()));
}

std::string RunPress(Context& c, const Args& args)
{
    return Press(c, args[0]);
}

std::string RunRelease(Context& c, const Args& args)
{
    return Release(c, args[0]);
}

// One frame runs between press and release. The release is still in the queue when the command
// ends, so what the click causes shows only after another frame.
std::string RunClick(Context& c, const Args& args)
{
    if (std::string failure = Press(c, args[0]); !failure.empty())
        return failure;
    Frame(c);
    return Release(c, args[0]);
}

// Sets the slider as if by the player but without a pointer, so something lying over it does not
// stop the command. It must still be shown.
std::string RunSlide(Context& c, const Args& args)
{
    platform::Object* object = c.host.GetWorld().FindByPath(args[0]);
    if (!object)
        return "expected an object at " + Quote(args[0]) + ", got none";
    platform::Slider* slider = object->Get<platform::Slider>();
    if (!slider)
        return "expected a Slider on " + Quote(args[0]) + ", got none";
    if (!object->Active())
        return "expected " + Quote(args[0]) + " to be shown, got it hidden";
    slider->SetValueFromPlayer(ToFloat(args[1]));
    return "";
}

// Shared by `text-print` and `text-expect`. The label has to be on the object itself; neither
// parents nor children are searched.
std::string FindLabel(Context& c, const std::string& path, const platform::Label*& label)
{
    const platform::Object* object = c.host.GetWorld().FindByPath(path);
    if (!object)
        return "expected an object at " + Quote(path) + ", got none";
    label = object->Get<platform::Label>();
    if (!label)
        return "expected a Label on " + Quote(path) + ", got none";
    return "";
}

// "PATH shown", "PATH hidden" (the keys' ring is put away) or "none".
std::string FocusText(Context& c)
{
    // The path is the control's own, which may be a parent of the one a script names. A world
    // without a UI system reads as "none".
    const auto* ui = c.host.GetWorld().FindService<platform::UISystem>();
    const platform::UIControl* control = ui ? ui->FocusedControl() : nullptr;
    if (!control)
        return "none";
    return control->Owner().Path() + (ui->FocusShown() ? " shown" : " hidden");
}

std::string RunFocusPrint(Context& c, const Args&)
{
    c.out << "focus = " << FocusText(c) << std::endl;
    return "";
}

// `none` asks only that no ring is shown, so a control that keeps the focus with its ring put away
// passes. For a path the ring has to be shown and to be on the control FindControl leads to.
std::string RunFocusExpect(Context& c, const Args& args)
{
    const auto* ui = c.host.GetWorld().FindService<platform::UISystem>();
    if (!ui)
        return "expected a UI system, got none";
    const std::string now = FocusText(c);
    if (args[0] == "none")
        return ui->FocusShown() ? "expected no focus ring, got focus = " + now : "";
    // The same lookup as for a press, so a label inside a button stands for the button here too.
    ControlTarget target;
    if (std::string failure = FindControl(c, args[0], target); !failure.empty())
        return failure;
    if (!ui->FocusShown() || ui->FocusedControl() != target.control)
        return "expected the focus ring on " + target.control->Owner().Path() +
               ", got focus = " + now;
    return "";
}

std::string RunTextPrint(Context& c, const Args& args)
{
    const platform::Label* label = nullptr;
    if (std::string failure = FindLabel(c, args[0], label); !failure.empty())
        return failure;
    c.out << Quote(args[0]) << " text = " << label->text << std::endl;
    return "";
}

// A label that holds only a number is compared as one, so "12.50" == 12.5 holds; with a unit
// behind it the comparison is by text.
std::string RunTextExpect(Context& c, const Args& args)
{
    const platform::Label* label = nullptr;
    if (std::string failure = FindLabel(c, args[0], label); !failure.empty())
        return failure;
    if (Holds(label->text, args[1], args[2], Tolerance(args, 1)))
        return "";
    return "expected " + Quote(args[0]) + " text " + Join(args, 1, args.size()) + ", got " +
           Quote(label->text);
}

// Placement treats any space but "world" as local, so this rule is what catches a misspelt one.
bool IsSpace(std::string_view t)
{
    return t == "world" || t == "local";
}

bool IsQuantity(std::string_view t)
{
    return t == "position" || t == "rotation" || t == "scale";
}

// An object's placement as numbers, the way fields print them: a position or a scale as three
// numbers (x y z), a rotation in degrees counter-clockwise. World values are composed through
// the object's parents, local ones are relative to its parent.
std::string Placement(const platform::Object& object, std::string_view space,
                      std::string_view quantity)
{
    const bool world = space == "world";
    auto three = [](platform::Vec3 v) {
        return platform::FormatFloat(v.x) + " " + platform::FormatFloat(v.y) + " " +
               platform::FormatFloat(v.z);
    };
    if (quantity == "position")
        return three(world ? object.Position() : object.LocalPosition());
    if (quantity == "scale")
        return three(world ? object.Scale() : object.LocalScale());
    // What is neither position nor scale is the rotation, one number where the others have three.
    // An expectation with three numbers would be compared as text and fail.
    return platform::FormatFloat(world ? object.Rotation() : object.LocalRotation());
}

// Prints all six values, each in the words `transform-expect` takes, so a line can be turned into
// an expectation.
std::string RunTransformPrint(Context& c, const Args& args)
{
    const platform::Object* object = c.host.GetWorld().FindByPath(args[0]);
    if (!object)
        return "expected an object at " + Quote(args[0]) + ", got none";
    for (const char* space : {"world", "local"})
        for (const char* quantity : {"position", "rotation", "scale"})
            c.out << Quote(args[0]) << " " << space << " " << quantity << " = "
                  << Placement(*object, space, quantity) << std::endl;
    return "";
}

// OP is argument 3, as in `expect`. A position is given as one quoted argument, such as "0 1.5 0",
// and compared number by number.
std::string RunTransformExpect(Context& c, const Args& args)
{
    const platform::Object* object = c.host.GetWorld().FindByPath(args[0]);
    if (!object)
        return "expected an object at " + Quote(args[0]) + ", got none";
    const std::string value = Placement(*object, args[1], args[2]);
    if (Holds(value, args[3], args[4], Tolerance(args, 3)))
        return "";
    return "expected " + Join(args, 0, args.size()) + ", got " + Quote(value);
}

bool IsScreenSide(std::string_view t)
{
    int n = 0;
    return ParseExact(t, n) && n >= 1 && n <= 16384;
}

// The size is read back after setting it, because a window system may give another one, and points
// in the rest of the script depend on it.
std::string RunScreenSize(Context& c, const Args& args)
{
    platform::Display* display = c.host.GetDisplay();
    if (!display)
        return "expected a display to resize, got none";
    int width = 0;
    int height = 0;
    ParseExact(args[0], width);
    ParseExact(args[1], height);
    display->SetSize(width, height);
    const platform::PixelSize size = display->OutputSize();
    if (size.width == width && size.height == height)
        return "";
    return "expected the output to become " + args[0] + " x " + args[1] + " pixels, got " +
           std::to_string(size.width) + " x " + std::to_string(size.height);
}

// `start` drops whatever was timed before, so a script can start again after loading a scene.
std::string RunFrameTimes(Context& c, const Args& args)
{
    if (args[0] == "start") {
        c.frameTimes.emplace();
        c.frameTimesFrom = c.host.GetWorld().GetClock().FrameTime();
        return "";
    }
    if (!c.frameTimes)
        return "expected frame-times start before frame-times print, got none";
    // Taking the list out also ends the timing, so frames after this run untimed and a second
    // `print` needs a new `start`.
    c.out << FrameTimesLine(*std::exchange(c.frameTimes, std::nullopt));
    return "";
}

std::string RunScreenshot(Context& c, const Args& args)
{
    platform::Display* display = c.host.GetDisplay();
    if (!display)
        return "expected a display to take a screenshot of, got none";
    // Has to come first: a headless host may have skipped drawing, and the file would show an
    // older picture.
    c.host.DrawCurrentFrame();
    if (!display->SavePng(args[0]))
        return "expected the screenshot to be saved, got " + display->LastError();
    return "";
}

}

// Chooses the folder the shared passes use as the documents, so a script can work in one of its
// own.
std::string RunDocuments(Context& c, const Args& args)
{
    auto* shared = c.host.GetWorld().FindService<race::SharedPasses>();
    if (!shared)
        return "expected the imported passes, got none";
    shared->SetDocuments(args[0]);
    return "";
}

// Writes the recorder's best pass of the car, so a pass must have been recorded for it before.
std::string RunPassExport(Context& c, const Args& args)
{
    const auto* passes = c.host.GetWorld().FindService<race::PassRecorder>();
    if (!passes)
        return "expected the pass recorder, got none";
    const std::optional<platform::PassData> best = passes->Best(args[0]);
    if (!best)
        return "expected a best pass of the car " + args[0] + ", got none";
    std::string problem;
    if (!platform::WritePassFile(args[1], *best, problem))
        return "expected the pass written to " + args[1] + ", got " + problem;
    return "";
}

// Prints the id the pass was given, without which a script's reader could not tell which entry the
// file became.
std::string RunPassImport(Context& c, const Args& args)
{
    auto* shared = c.host.GetWorld().FindService<race::SharedPasses>();
    if (!shared)
        return "expected the imported passes, got none";
    std::string problem;
    std::string id;
    if (!shared->ImportFile(args[0], problem, &id))
        return "expected the pass imported, got " + problem;
    c.out << "imported " << args[0] << " as " << id << "\n";
    return "";
}

// Every command, in the order docs/scenarios.md describes them. A new command is one entry.
const std::vector<CommandInfo>& Commands()
{
    // Built at the first call and not changed afterwards, so pointers from FindCommand stay good
    // for the whole run. An entry reads: name, usage, fewest and most arguments, rules by
    // position, joint check, run function. Arguments past the last rule are looked at only by the
    // joint check, as VALUE and TOL are by CheckComparison.
    static const std::vector<CommandInfo> kCommands = {
        {"load", "load NAME", 1, 1, {{"NAME", IsName, "a scene name"}}, nullptr, RunLoad},
        {"frames", "frames N", 1, 1, {kCount}, nullptr, RunFrames},
        {"steps", "steps N", 1, 1, {kCount}, nullptr, RunSteps},
        {"seconds",
         "seconds S",
         1,
         1,
         {{"S", IsSeconds, "a number of seconds from 0 to 1000000"}},
         nullptr,
         RunSeconds},
        {"call",
         "call PATH COMPONENT OPERATION [ARG]",
         3,
         4,
         {kPath, kComponent, {"OPERATION", IsName, "an operation name"}},
         nullptr,
         RunCall},
        {"print",
         "print PATH COMPONENT FIELD",
         3,
         3,
         {kPath, kComponent, {"FIELD", IsName, "a field name"}},
         nullptr,
         RunPrint},
        {"expect",
         "expect PATH COMPONENT FIELD OP VALUE [TOL]",
         5,
         6,
         {kPath, kComponent, {"FIELD", IsName, "a field name"}, kOp},
         [](const Args& a) { return CheckComparison(a, 3); },
         RunExpect},
        {"key-set", "key-set KIND KEY VALUE", 3, 3, {kKind, kKey}, CheckKeySet, RunKeySet},
        {"key-print", "key-print KIND KEY", 2, 2, {kKind, kKey}, nullptr, RunKeyPrint},
        {"key-expect",
         "key-expect KIND KEY OP VALUE [TOL]",
         4,
         5,
         {kKind, kKey, kOp},
         [](const Args& a) { return CheckComparison(a, 2); },
         RunKeyExpect},
        {"exists", "exists PATH", 1, 1, {kPath}, nullptr, RunExists},
        {"expect-missing", "expect-missing PATH", 1, 1, {kPath}, nullptr, RunExpectMissing},
        {"expect-active",
         "expect-active PATH true|false",
         2,
         2,
         {kPath, {"STATE", IsBool, "true or false"}},
         nullptr,
         RunExpectActive},
        {"expect-playing",
         "expect-playing PATH true|false",
         2,
         2,
         {kPath, {"STATE", IsBool, "true or false"}},
         nullptr,
         RunExpectPlaying},
        {"echo", "echo TEXT...", 0, kAny, {}, nullptr, RunEcho},
        {"log-expect", "log-expect TEXT", 1, 1, {}, nullptr, RunLogExpect},
        {"seed",
         "seed N",
         1,
         1,
         {{"N", IsSeed, "a whole number from 0 to 18446744073709551615"}},
         nullptr,
         RunSeed},
        {"connection",
         "connection EVENT",
         1,
         1,
         {{"EVENT", IsConnectionEvent, "hosting, joined, connected, left, lost or refused"}},
         nullptr,
         RunConnection},
        {"telemetry-open", "telemetry-open", 0, 0, {}, nullptr, RunTelemetryOpen},
        {"host", "host", 0, 0, {}, nullptr, RunHost},
        {"join", "join ADDRESS", 1, 1, {{"ADDRESS", IsName, "an address"}}, nullptr, RunJoin},
        {"game-version",
         "game-version TEXT",
         1,
         1,
         {{"TEXT", IsGameVersion, "1 to 32 printable ASCII characters"}},
         nullptr,
         RunGameVersion},
        {"real-time",
         "real-time true|false",
         1,
         1,
         {{"STATE", IsBool, "true or false"}},
         nullptr,
         RunRealTime},
        {"within",
         "within S COMMAND ARGUMENTS...",
         2,
         kAny,
         {{"S", IsSeconds, "a number of seconds from 0 to 1000000"}},
         CheckWithin,
         RunWithin},
        {"touch-device",
         "touch-device true|false",
         1,
         1,
         {{"STATE", IsBool, "true or false"}},
         nullptr,
         RunTouchDevice},
        {"key-down", "key-down KEY", 1, 1, {kKeyName}, nullptr, RunKeyDown},
        {"key-up", "key-up KEY", 1, 1, {kKeyName}, nullptr, RunKeyUp},
        {"key-tap", "key-tap KEY", 1, 1, {kKeyName}, nullptr, RunKeyTap},
        {"type", "type TEXT", 1, 1, {}, nullptr, RunType},
        {"touch-down", "touch-down X Y [ID]", 2, 3, {kX, kY, kFingerId}, nullptr, RunTouchDown},
        {"touch-move", "touch-move X Y [ID]", 2, 3, {kX, kY, kFingerId}, nullptr, RunTouchMove},
        {"touch-up", "touch-up [ID]", 0, 1, {kFingerId}, nullptr, RunTouchUp},
        {"mouse-down", "mouse-down X Y", 2, 2, {kX, kY}, nullptr, RunMouseDown},
        {"mouse-move", "mouse-move X Y", 2, 2, {kX, kY}, nullptr, RunMouseMove},
        {"mouse-up", "mouse-up", 0, 0, {}, nullptr, RunMouseUp},
        {"drag",
         "drag X1 Y1 X2 Y2 FRAMES",
         5,
         5,
         {{"X1", IsFloat, "a number of pixels"},
          {"Y1", IsFloat, "a number of pixels"},
          {"X2", IsFloat, "a number of pixels"},
          {"Y2", IsFloat, "a number of pixels"},
          {"FRAMES", IsFrameCount, "a whole number from 1 to 1000000000"}},
         nullptr,
         RunDrag},
        {"pad-attach", "pad-attach", 0, 0, {}, nullptr, RunPadAttach},
        {"pad-detach", "pad-detach", 0, 0, {}, nullptr, RunPadDetach},
        {"pad-down", "pad-down BUTTON", 1, 1, {kPadButton}, nullptr, RunPadDown},
        {"pad-up", "pad-up BUTTON", 1, 1, {kPadButton}, nullptr, RunPadUp},
        {"pad-tap", "pad-tap BUTTON", 1, 1, {kPadButton}, nullptr, RunPadTap},
        {"pad-axis",
         "pad-axis AXIS VALUE",
         2,
         2,
         {{"AXIS", IsPadAxisName,
           "a pad axis (LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger)"},
          {"VALUE", IsAxisValue, "a number from -1 to 1"}},
         nullptr,
         RunPadAxis},
        {"press", "press PATH", 1, 1, {kPath}, nullptr, RunPress},
        {"release", "release PATH", 1, 1, {kPath}, nullptr, RunRelease},
        {"click", "click PATH", 1, 1, {kPath}, nullptr, RunClick},
        {"slide",
         "slide PATH VALUE",
         2,
         2,
         {kPath, {"VALUE", IsFloat, "a finite number"}},
         nullptr,
         RunSlide},
        {"text-print", "text-print PATH", 1, 1, {kPath}, nullptr, RunTextPrint},
        {"text-expect",
         "text-expect PATH OP VALUE [TOL]",
         3,
         4,
         {kPath, kOp},
         [](const Args& a) { return CheckComparison(a, 1); },
         RunTextExpect},
        {"focus-print", "focus-print", 0, 0, {}, nullptr, RunFocusPrint},
        {"focus-expect", "focus-expect PATH|none", 1, 1, {kPath}, nullptr, RunFocusExpect},
        {"transform-print", "transform-print PATH", 1, 1, {kPath}, nullptr, RunTransformPrint},
        {"transform-expect",
         "transform-expect PATH world|local position|rotation|scale OP VALUE [TOL]",
         5,
         6,
         {kPath,
          {"SPACE", IsSpace, "world or local"},
          {"QUANTITY", IsQuantity, "position, rotation or scale"},
          kOp},
         [](const Args& a) { return CheckComparison(a, 3); },
         RunTransformExpect},
        {"screen-size",
         "screen-size W H",
         2,
         2,
         {{"W", IsScreenSide, "a width from 1 to 16384 pixels"},
          {"H", IsScreenSide, "a height from 1 to 16384 pixels"}},
         nullptr,
         RunScreenSize},
        {"screenshot",
         "screenshot FILE",
         1,
         1,
         {{"FILE", IsName, "a file name"}},
         nullptr,
         RunScreenshot},
        {"frame-times",
         "frame-times start|print",
         1,
         1,
         {{"WHAT", [](std::string_view t) { return t == "start" || t == "print"; },
           "start or print"}},
         nullptr,
         RunFrameTimes},
        {"advert-wait", "advert-wait", 0, 0, {}, nullptr, RunAdvertWait},
        {"figures-wait", "figures-wait", 0, 0, {}, nullptr, RunFiguresWait},
        {"club-wait", "club-wait", 0, 0, {}, nullptr, RunClubWait},
        {"club-race",
         "club-race ID",
         1,
         1,
         {{"ID", IsPassId, "the id of a pass on the club"}},
         nullptr,
         RunClubRace},
        {"advert-expect",
         "advert-expect STATE true|false",
         2,
         2,
         {{"STATE", IsAdvertState, "loaded or covering"}, {"VALUE", IsBool, "true or false"}},
         nullptr,
         RunAdvertExpect},
        {"advert-close", "advert-close", 0, 0, {}, nullptr, RunAdvertClose},
        {"browser-expect", "browser-expect URL", 1, 1, {}, nullptr, RunBrowserExpect},
        {"setting-set",
         "setting-set NAME VALUE",
         2,
         2,
         {{"NAME", IsSettingName,
           "adverts, speedUnits, masterVolume, musicVolume, effectsVolume, keyboardHelpSeen, "
           "proLaunch, raceBestPass, clubAddress or clubSend"}},
         CheckSettingSet,
         RunSettingSet},
        {"documents",
         "documents FOLDER",
         1,
         1,
         {{"FOLDER", IsName, "a folder"}},
         nullptr,
         RunDocuments},
        {"pass-export",
         "pass-export CAR FILE",
         2,
         2,
         {{"CAR", IsName, "a car name"}, {"FILE", IsName, "a file name"}},
         nullptr,
         RunPassExport},
        {"pass-import",
         "pass-import FILE",
         1,
         1,
         {{"FILE", IsName, "a file name"}},
         nullptr,
         RunPassImport},
    };
    return kCommands;
}

// Sums up the timed frames in one line. Every frame counts for the median, mean and percentiles;
// the number of long frames alone leaves out the first second.
std::string FrameTimesLine(const std::vector<FrameTime>& frames)
{
    // An empty list has no median and no longest frame, and the lines below would read past its
    // end.
    if (frames.empty())
        return "frame times: 0 frames\n";
    int longFrames = 0;
    double sum = 0.0;
    std::vector<double> ms;
    for (const FrameTime& f : frames) {
        sum += f.workMs;
        ms.push_back(f.workMs);
        // The first second holds the scene's start: pictures and sounds made on first use.
        if (f.sinceStart >= 1.0 && f.workMs > kLongFrameMs)
            ++longFrames;
    }
    // The median, the percentiles and the longest frame are all read by position, which needs the
    // times in rising order.
    std::sort(ms.begin(), ms.end());
    // Takes a measured time and does not interpolate: of 200 frames the 95th percentile is the one
    // at index 190, and of 10 frames it is index 9, the longest.
    const auto percentile = [&ms](std::size_t p) {
        return ms[std::min(ms.size() - 1, ms.size() * p / 100)];
    };
    // The text is fixed but for its numbers, and snprintf cuts it off at this size instead of
    // writing past the end.
    char line[300];
    std::snprintf(line, sizeof line,
                  "frame times: %zu frames, median %.2f ms, mean %.2f ms, 95th percentile %.2f "
                  "ms, longest %.2f ms, 99th percentile %.2f ms, %d over %.0f ms after the first "
                  "second\n",
                  ms.size(), ms[ms.size() / 2], sum / static_cast<double>(ms.size()),
                  percentile(95), ms.back(), percentile(99), longFrames, kLongFrameMs);
    return line;
}

// Null for an unknown name, which both the reading of a script and CheckWithin have to test. The
// search is by exact spelling, with upper and lower case told apart.
const CommandInfo* FindCommand(std::string_view name)
{
    for (const CommandInfo& info : Commands())
        if (info.name == name)
            return &info;
    return nullptr;
}

}
