/*
 * Turns a recorded pass into JSON text and back, and keeps passes on disk from a background
 * thread. Reading runs in stages: a size limit, a streaming check of depth and list lengths, the
 * building of the document, then a field-by-field reading that stops at its first problem; the
 * caller's pass is replaced only when the whole reading succeeded. Writing goes to a temporary
 * file that is synced and renamed over the target, so a reader finds either the old file or the
 * complete new one. The shelf queues passes under a mutex and one worker takes them in order,
 * writing the last pass and, when it is faster, the car's best; without threads (Emscripten) the
 * write happens inside the call.
 */
#include "platform/store/pass_file.h"

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace platform {
namespace {

using Json = nlohmann::json;

// The root object, the set-up's, the splits' and an input's are the deepest a pass nests.
constexpr std::size_t kMaxDepth = 4;
// No array or object of a pass holds more than its frames.
constexpr std::size_t kMaxElements = kMaxPassFrames;
// Upper bounds for the finish: the seconds limit applies to the time and the timed splits, the
// speed limit to the trap and the eighth's speed.
constexpr double kMaxSeconds = 600.0;
constexpr double kMaxKmh = 2000.0;

// The position of a name is the numeric value of its PassInputKind: the reader casts the index to
// the enum and PassInputName indexes with the enum. Reordering one without the other would change
// the meaning of kept passes.
constexpr std::string_view kInputNames[] = {"gas-down",   "gas-up",     "shift-up",
                                            "shift-down", "nitrous-on", "nitrous-off"};
// Indexed by PassInputPhase in the same two-way manner as the input names, so the order must
// follow the enum.
constexpr std::string_view kPhaseNames[] = {"events", "hooks"};

// Walks the text as the parser will and stops at the first place that is not JSON, nests
// deeper than a pass does or holds more elements than a pass can: the document is built only
// from a text that passed.
class BoundsCheck final : public nlohmann::json_sax<Json>
{
public:
    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    // A key is limited by length only; the value that follows it is what adds to the object's
    // count.
    bool key(string_t& name) override
    {
        if (name.size() > kMaxPassNameBytes)
            return Stop("a key longer than " + std::to_string(kMaxPassNameBytes) + " bytes");
        return true;
    }
    // Called by the parser for malformed text. Error 406 is the library's out-of-range number,
    // which is valid JSON grammar but does not fit a double, so it gets a message of its own.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override
    {
        if (m_problem.empty())
            m_problem =
                error.id == 406
                    ? "not JSON: a number too large to read near byte " + std::to_string(position)
                    : "not JSON: it stops making sense at byte " + std::to_string(position);
        return false;
    }

    const std::string& Problem() const { return m_problem; }

private:
    // Records the reason and returns false, which makes the parser stop at once; callers return
    // its result directly.
    bool Stop(const std::string& why)
    {
        m_problem = "not a pass: " + why;
        return false;
    }
    // Counts one element in the innermost open list or object. The root value has no container
    // around it and is not counted. Exactly kMaxElements elements pass; the next one stops the
    // parse.
    bool Value()
    {
        if (!m_counts.empty() && ++m_counts.back() > kMaxElements)
            return Stop("more than " + std::to_string(kMaxElements) + " values in one list");
        return true;
    }
    // A nested container is first counted as an element of its parent, then gets a counter of its
    // own. The depth is tested before the push, so with a limit of 4 the fourth level opens and
    // the fifth is refused.
    bool Open()
    {
        if (!Value())
            return false;
        if (m_counts.size() >= kMaxDepth)
            return Stop("lists or objects nested deeper than " + std::to_string(kMaxDepth));
        m_counts.push_back(0);
        return true;
    }
    bool Close()
    {
        m_counts.pop_back();
        return true;
    }

    // One element count for each container still open, innermost last; its size is the current
    // nesting depth.
    std::vector<std::size_t> m_counts;
    std::string m_problem;
};

// Puts a value into an error message in a short form. Lists and objects are named by kind only, so
// a huge one is never dumped; strings and other values are cut after 24 bytes and marked with
// "...".
std::string Describe(const Json& j)
{
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        return Quoted(s.size() > 24 ? s.substr(0, 24) + "..." : s);
    }
    if (j.is_object())
        return "an object";
    if (j.is_array())
        return "a list";
    std::string text = j.dump();
    if (text.size() > 24)
        text = text.substr(0, 24) + "...";
    return text;
}

// The reading of one document: the first problem wins, each named by the field it is in.
class Reader
{
public:
    // Keeps a reference, not a copy: the document must outlive the reader, and the pointers that
    // Field and Kind return point into it.
    explicit Reader(const Json& root) : m_root(root) {}

    bool Failed() const { return !m_problem.empty(); }
    const std::string& Problem() const { return m_problem; }

    // Finds a member and returns null when it is missing or when an earlier problem is already
    // recorded. `at` is the path prefix with its trailing slash: "finish/" and "time" give the
    // message for "finish/time".
    const Json* Field(const Json& object, const char* name, const std::string& at)
    {
        if (Failed())
            return nullptr;
        const auto it = object.find(name);
        if (it == object.end()) {
            m_problem = "field \"" + at + name + "\" is missing";
            return nullptr;
        }
        return &*it;
    }
    // Records a mismatch only if nothing failed before, so a later consequence of the first
    // problem cannot hide it.
    void Expected(const std::string& field, const std::string& what, const Json& got)
    {
        if (!Failed())
            m_problem = "field \"" + field + "\": expected " + what + ", got " + Describe(got);
    }

    std::int64_t Whole(const Json& object, const char* name, std::int64_t lo, std::int64_t hi,
                       const std::string& at = {})
    {
        const Json* j = Field(object, name, at);
        return j ? WholeOf(*j, at + name, lo, hi) : 0;
    }
    // Accepts only values the parser stored as integers, so 5.0 is refused like a string. A
    // refused value reads as 0, and the caller learns of it through Failed().
    std::int64_t WholeOf(const Json& j, const std::string& field, std::int64_t lo, std::int64_t hi)
    {
        if (Failed())
            return 0;
        std::int64_t v = 0;
        bool ok = false;
        // Unsigned has to be tested first, because is_number_integer() is true for unsigned values
        // too. 9223372036854775808 is one above the signed maximum: it fails here instead of
        // wrapping to a negative number.
        if (j.is_number_unsigned()) {
            const std::uint64_t u = j.get<std::uint64_t>();
            ok = u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            v = ok ? static_cast<std::int64_t>(u) : 0;
        } else if (j.is_number_integer()) {
            v = j.get<std::int64_t>();
            ok = true;
        }
        if (!ok || v < lo || v > hi) {
            Expected(field,
                     "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi), j);
            return 0;
        }
        return v;
    }
    float Real(const Json& object, const char* name, double lo, double hi,
               const std::string& at = {})
    {
        const Json* j = Field(object, name, at);
        return j ? RealOf(*j, at + name, lo, hi) : 0.0f;
    }
    float RealOf(const Json& j, const std::string& field, double lo, double hi)
    {
        if (Failed())
            return 0.0f;
        // A value that is not a number becomes NaN, which fails both comparisons of the negated
        // range test below, so one test covers a wrong type and a wrong range.
        const double v = j.is_number() ? j.get<double>() : std::nan("");
        const float f = static_cast<float>(v);
        if (!(v >= lo && v <= hi) || !std::isfinite(f)) {
            char range[80];
            std::snprintf(range, sizeof range, "a number from %g to %g", lo, hi);
            Expected(field, range, j);
            return 0.0f;
        }
        return f;
    }
    std::string Text(const Json& object, const char* name, std::size_t maxBytes, bool nameLike,
                     bool mayBeEmpty, const std::string& at = {})
    {
        const Json* j = Field(object, name, at);
        if (!j)
            return {};
        return TextOf(*j, at + name, maxBytes, nameLike, mayBeEmpty);
    }
    // Checks the length in bytes, then each byte. A name-like text allows alphanumerics and
    // underscores; other text refuses only control bytes (below 0x20, and 0x7f), so the bytes of
    // multi-byte UTF-8 characters pass.
    std::string TextOf(const Json& j, const std::string& field, std::size_t maxBytes, bool nameLike,
                       bool mayBeEmpty)
    {
        if (Failed())
            return {};
        const std::string what =
            std::string(nameLike ? "a name of letters, digits and _" : "a printable text") +
            " of " + (mayBeEmpty ? "0" : "1") + " to " + std::to_string(maxBytes) + " bytes";
        if (!j.is_string()) {
            Expected(field, what, j);
            return {};
        }
        const std::string& s = j.get_ref<const std::string&>();
        bool ok = s.size() <= maxBytes && (mayBeEmpty || !s.empty());
        for (const char c : s) {
            // The character functions need a non-negative value; a plain char holding a byte above
            // 0x7f may be negative.
            const auto u = static_cast<unsigned char>(c);
            if (nameLike ? !(std::isalnum(u) || c == '_') : u < 0x20 || u == 0x7f)
                ok = false;
        }
        if (!ok) {
            Expected(field, what, j);
            return {};
        }
        return s;
    }
    // Reads exactly 16 lower-case digits, the form Hex writes. Each digit shifts in 4 bits, so 16
    // of them fill the 64 bits without losing one: "00000000000000ff" gives 255.
    std::uint64_t Hex64(const Json& j, const std::string& field)
    {
        if (Failed())
            return 0;
        const std::string what = "16 hexadecimal digits";
        if (!j.is_string() || j.get_ref<const std::string&>().size() != 16) {
            Expected(field, what, j);
            return 0;
        }
        std::uint64_t v = 0;
        for (const char c : j.get_ref<const std::string&>()) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) {
                Expected(field, what + " (lower case)", j);
                return 0;
            }
            v = v << 4 | static_cast<std::uint64_t>(d);
        }
        return v;
    }
    // A field added to the layout after passes were kept: missing, it reads as false.
    bool Flag(const Json& object, const char* name, const std::string& at = {})
    {
        const auto it = object.find(name);
        if (Failed() || it == object.end())
            return false;
        if (!it->is_boolean()) {
            Expected(at + name, "true or false", *it);
            return false;
        }
        return it->get<bool>();
    }
    // Like Field, but also requires a list (`array` true) or an object. One null check in the
    // caller thus covers an earlier failure, a missing field and a wrong type.
    const Json* Kind(const Json& object, const char* name, bool array, const std::string& at = {})
    {
        const Json* j = Field(object, name, at);
        if (j && (array ? !j->is_array() : !j->is_object())) {
            Expected(at + name, array ? "a list" : "an object", *j);
            return nullptr;
        }
        return j;
    }

    // Reads straight through without testing after each field: once a problem is recorded, the
    // helpers return zero, empty or null and leave it in place. What has been filled into `pass`
    // by then is partial, and must be used only if Failed() is false.
    void Read(PassData& pass)
    {
        if (!m_root.is_object()) {
            m_problem = "not a pass: expected a JSON object, got " + Describe(m_root);
            return;
        }
        // The version comes before the other fields, so a pass of another layout is reported as
        // such and not as a missing or malformed field. The wide range lets an unfamiliar version
        // number reach that message.
        pass.version = static_cast<int>(Whole(m_root, "version", 0, 1000000));
        if (!Failed() && pass.version != kPassVersion) {
            m_problem = "version " + std::to_string(pass.version) + " is not this game's " +
                        std::to_string(kPassVersion);
            return;
        }
        pass.game = Text(m_root, "game", kMaxPassNameBytes, false, true);
        if (const Json* content = Field(m_root, "content", {})) {
            // Called for its check alone: the number is dropped and the original text is kept once
            // it proved to be 16 digits.
            Hex64(*content, "content");
            if (!Failed())
                pass.content = content->get<std::string>();
        }
        pass.scene = Text(m_root, "scene", kMaxPassNameBytes, true, false);
        pass.car = Text(m_root, "car", kMaxPassNameBytes, true, false);
        pass.carIndex = static_cast<int>(Whole(m_root, "carIndex", 0, 255));
        pass.driver = Text(m_root, "driver", kMaxPassNameBytes, false, true);
        ReadSeed(pass);
        ReadSetup(pass);
        pass.proLaunch = Flag(m_root, "proLaunch");
        // Frames must be read before inputs, whose frame numbers are checked against the number of
        // frames read.
        ReadFrames(pass);
        ReadInputs(pass);
        ReadFinish(pass);
    }

private:
    void ReadSeed(PassData& pass)
    {
        const Json* seed = Kind(m_root, "seed", true);
        if (!seed)
            return;
        if (seed->size() != pass.seed.size()) {
            Expected("seed", "a list of four 16-digit hexadecimal words", *seed);
            return;
        }
        // Stays true only while each word read so far is zero. A failed word also reads as 0,
        // which is why Failed() is tested before the all-zero message is set.
        bool zero = true;
        for (std::size_t i = 0; i < pass.seed.size(); ++i) {
            pass.seed[i] = Hex64((*seed)[i], "seed/" + std::to_string(i));
            zero = zero && pass.seed[i] == 0;
        }
        if (!Failed() && zero)
            m_problem = "field \"seed\": a random source's state is never all zero";
    }

    void ReadSetup(PassData& pass)
    {
        const Json* setup = Kind(m_root, "setup", false);
        const Json* ints = setup ? Kind(*setup, "ints", false, "setup/") : nullptr;
        const Json* floats = setup ? Kind(*setup, "floats", false, "setup/") : nullptr;
        if (!ints || !floats)
            return;
        // The limit is on integers and floats together, not on each group.
        if (ints->size() + floats->size() > kMaxPassSetupValues) {
            m_problem = "field \"setup\": more than " + std::to_string(kMaxPassSetupValues) +
                        " profile values";
            return;
        }
        pass.setup.clear();
        // Integers are added first, then floats, each group in the order the JSON object iterates,
        // so the order of `pass.setup` need not be the order in which its values were once
        // written.
        for (const auto& [isFloat, values] : {std::pair{false, ints}, std::pair{true, floats}}) {
            for (auto it = values->begin(); it != values->end() && !Failed(); ++it) {
                const std::string field =
                    std::string("setup/") + (isFloat ? "floats/" : "ints/") + it.key();
                PassSetupValue value;
                // The key is wrapped as a JSON string so that it goes through the same length and
                // character checks as a text value; an empty key is refused.
                value.key = TextOf(Json(it.key()), field, kMaxPassNameBytes, false, false);
                value.isFloat = isFloat;
                if (isFloat)
                    value.floatValue = RealOf(it.value(), field, -1e30, 1e30);
                else
                    value.intValue =
                        static_cast<int>(WholeOf(it.value(), field, std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max()));
                pass.setup.push_back(std::move(value));
            }
        }
    }

    void ReadFrames(PassData& pass)
    {
        const Json* frames = Kind(m_root, "frames", true);
        if (!frames)
            return;
        // A pass needs at least one frame. On failure the count is passed as the value found, so
        // the message for an empty list ends in "got 0" instead of "got a list".
        if (frames->empty() || frames->size() > kMaxPassFrames) {
            Expected("frames", "1 to " + std::to_string(kMaxPassFrames) + " frame lengths",
                     Json(frames->size()));
            return;
        }
        pass.frames.clear();
        pass.frames.reserve(frames->size());
        for (std::size_t i = 0; i < frames->size() && !Failed(); ++i)
            pass.frames.push_back(
                WholeOf((*frames)[i], "frames/" + std::to_string(i), 0, kMaxFrameTicks));
    }

    void ReadInputs(PassData& pass)
    {
        const Json* inputs = Kind(m_root, "inputs", true);
        if (!inputs)
            return;
        if (inputs->size() > kMaxPassInputs) {
            m_problem = "field \"inputs\": more than " + std::to_string(kMaxPassInputs) +
                        " inputs (" + std::to_string(inputs->size()) + ")";
            return;
        }
        pass.inputs.clear();
        // ReadFrames refuses an empty list and its failure makes Kind return null above, so there
        // is at least one frame here: 300 frames allow frame numbers 0 to 299.
        const auto lastFrame = static_cast<std::int64_t>(pass.frames.size()) - 1;
        // Every frame holds at most a quarter of a second: a step for each 14400 ticks.
        const std::int64_t maxStep =
            static_cast<std::int64_t>(kMaxPassFrames) * (kMaxFrameTicks / kStepTicks + 1);
        for (std::size_t i = 0; i < inputs->size() && !Failed(); ++i) {
            const Json& j = (*inputs)[i];
            const std::string at = "inputs/" + std::to_string(i) + "/";
            if (!j.is_object()) {
                Expected("inputs/" + std::to_string(i), "an object", j);
                return;
            }
            PassInput input;
            input.frame = Whole(j, "frame", 0, std::max<std::int64_t>(lastFrame, 0), at);
            input.step = Whole(j, "step", 0, maxStep, at);
            const std::string kind = Text(j, "input", 16, false, false, at);
            const std::string phase = Text(j, "at", 16, false, false, at);
            // Leaves before the name lookups: after a failure both texts may be empty, and the
            // lookups would be searching for nothing.
            if (Failed())
                return;
            const auto k = std::find(std::begin(kInputNames), std::end(kInputNames), kind);
            const auto p = std::find(std::begin(kPhaseNames), std::end(kPhaseNames), phase);
            if (k == std::end(kInputNames)) {
                Expected(at + "input",
                         "gas-down, gas-up, shift-up, shift-down, nitrous-on or "
                         "nitrous-off",
                         j["input"]);
                return;
            }
            if (p == std::end(kPhaseNames)) {
                Expected(at + "at", "events or hooks", j["at"]);
                return;
            }
            input.kind = static_cast<PassInputKind>(k - std::begin(kInputNames));
            input.phase = static_cast<PassInputPhase>(p - std::begin(kPhaseNames));
            // Inputs must be in time order, and equal frames and steps are allowed. After frame
            // 10, step 40, another input at frame 10, step 40 passes, while frame 11, step 39 is
            // refused: neither number may fall.
            if (!pass.inputs.empty()) {
                const PassInput& before = pass.inputs.back();
                if (input.frame < before.frame || input.step < before.step) {
                    m_problem = "field \"" + at + "\": inputs go back in time (frame " +
                                std::to_string(input.frame) + ", step " +
                                std::to_string(input.step) + " after frame " +
                                std::to_string(before.frame) + ", step " +
                                std::to_string(before.step) + ")";
                    return;
                }
            }
            pass.inputs.push_back(input);
        }
    }

    void ReadFinish(PassData& pass)
    {
        const Json* finish = Kind(m_root, "finish", false);
        if (!finish)
            return;
        const std::int64_t maxStep =
            static_cast<std::int64_t>(kMaxPassFrames) * (kMaxFrameTicks / kStepTicks + 1);
        pass.finishStep = Whole(*finish, "step", 0, maxStep, "finish/");
        pass.time = Real(*finish, "time", 0.0, kMaxSeconds, "finish/");
        pass.trap = Real(*finish, "trap", 0.0, kMaxKmh, "finish/");
        pass.redLight = Flag(*finish, "redLight", "finish/");
        const Json* splits = Kind(*finish, "splits", false, "finish/");
        if (!splits)
            return;
        // Pairs each JSON name with the member it fills, so one loop handles them. A new split
        // needs an entry here and a matching call in PassText.
        const std::pair<const char*, std::optional<float> PassSplits::*> fields[] = {
            {"ft60", &PassSplits::ft60},     {"ft330", &PassSplits::ft330},
            {"eighth", &PassSplits::eighth}, {"eighthSpeed", &PassSplits::eighthSpeed},
            {"ft1000", &PassSplits::ft1000},
        };
        for (const auto& [name, member] : fields) {
            const auto it = splits->find(name);
            // A split that is absent or null means it was not measured, and is no error; PassText
            // writes such a split as null.
            if (it == splits->end() || it->is_null()) {
                pass.splits.*member = std::nullopt;
                continue;
            }
            const bool speed = std::string_view(name) == "eighthSpeed";
            pass.splits.*member = RealOf(*it, std::string("finish/splits/") + name, 0.0,
                                         speed ? kMaxKmh : kMaxSeconds);
        }
    }

    // Borrowed from the caller of the constructor.
    const Json& m_root;
    // Empty until the first problem; Failed() is nothing more than this test, so a message set
    // here must not be empty.
    std::string m_problem;
};

std::string Hex(std::uint64_t v)
{
    // Sixteen digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

// Writes all of `text` to `fd`; false on the first failure.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // One write may take fewer bytes than asked for, so the loop continues from `done`. An
        // interrupted call is repeated; a result of 0 counts as a failure, since going on could
        // loop forever.
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}

// The enum is used as an index without a range check, so the value must be one of the named kinds.
std::string_view PassInputName(PassInputKind kind)
{
    return kInputNames[static_cast<std::size_t>(kind)];
}

std::string_view PassPhaseName(PassInputPhase phase)
{
    return kPhaseNames[static_cast<std::size_t>(phase)];
}

// On failure `problem` says why and `pass` keeps its former content.
bool ReadPass(std::string_view text, PassData& pass, std::string& problem)
{
    // The cheapest test comes first, before a byte of the text is parsed.
    if (text.size() > kMaxPassBytes) {
        problem = "the pass is larger than " + SizeText(kMaxPassBytes);
        return false;
    }
    BoundsCheck bounds;
    // Walks the text without building anything, so too deep or too long a document is refused
    // before memory is spent on its tree.
    if (!Json::sax_parse(text, &bounds) || !bounds.Problem().empty()) {
        problem = bounds.Problem().empty() ? "not JSON" : bounds.Problem();
        return false;
    }
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        problem = "not JSON";
        return false;
    }
    // Filled in a local so that a failure halfway never leaves the caller with a mixture of two
    // passes.
    PassData read;
    Reader reader(root);
    reader.Read(read);
    if (reader.Failed()) {
        problem = reader.Problem();
        return false;
    }
    pass = std::move(read);
    return true;
}

// Must stay in step with Reader::Read: the same names, the same nesting and the same hexadecimal
// form for the seed.
std::string PassText(const PassData& pass)
{
    Json root = Json::object();
    root["version"] = pass.version;
    root["game"] = pass.game;
    root["content"] = pass.content;
    root["scene"] = pass.scene;
    root["car"] = pass.car;
    root["carIndex"] = pass.carIndex;
    root["driver"] = pass.driver;
    Json seed = Json::array();
    for (const std::uint64_t word : pass.seed)
        seed.push_back(Hex(word));
    root["seed"] = seed;
    Json ints = Json::object();
    Json floats = Json::object();
    for (const PassSetupValue& value : pass.setup) {
        // A float goes out as the double it is, which the reader narrows to the same float.
        if (value.isFloat)
            floats[value.key] = static_cast<double>(value.floatValue);
        else
            ints[value.key] = value.intValue;
    }
    root["setup"] = {{"ints", ints}, {"floats", floats}};
    root["proLaunch"] = pass.proLaunch;
    root["frames"] = pass.frames;
    Json inputs = Json::array();
    for (const PassInput& input : pass.inputs)
        inputs.push_back({{"frame", input.frame},
                          {"step", input.step},
                          {"input", PassInputName(input.kind)},
                          {"at", PassPhaseName(input.phase)}});
    root["inputs"] = inputs;
    Json splits = Json::object();
    // Writes the member even when there is no value, as null, which ReadFinish turns back into an
    // empty optional.
    auto split = [&splits](const char* name, const std::optional<float>& v) {
        splits[name] = v ? Json(static_cast<double>(*v)) : Json(nullptr);
    };
    split("ft60", pass.splits.ft60);
    split("ft330", pass.splits.ft330);
    split("eighth", pass.splits.eighth);
    split("eighthSpeed", pass.splits.eighthSpeed);
    split("ft1000", pass.splits.ft1000);
    root["finish"] = {{"step", pass.finishStep},
                      {"time", static_cast<double>(pass.time)},
                      {"trap", static_cast<double>(pass.trap)},
                      {"splits", splits},
                      {"redLight", pass.redLight}};
    return root.dump() + "\n";
}

// A failure to read the file is reported with the file's name in front; a problem in its content
// is passed on as ReadPass worded it.
bool ReadPassFile(const std::filesystem::path& path, PassData& pass, std::string& problem)
{
    std::string text;
    std::string why;
    if (!ReadFile(path, text, kMaxPassBytes, why)) {
        problem = path.filename().string() + ": " + why;
        return false;
    }
    return ReadPass(text, pass, problem);
}

bool WritePassFile(const std::filesystem::path& path, const PassData& pass, std::string& problem)
{
    const std::string text = PassText(pass);
    // The same limit as for reading, so a file too large to be read back is never put in place of
    // a readable one.
    if (text.size() > kMaxPassBytes) {
        problem = "the pass is larger than " + SizeText(kMaxPassBytes);
        return false;
    }
    std::error_code ec;
    // A bare file name has no parent path; "." stands in for it, since the folder is opened again
    // below to be synced.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::filesystem::create_directories(folder, ec);
    // A name of this process's own: two games writing one pass at once write two files.
    std::filesystem::path temporary = path;
    // The suffix is added to the full path, which keeps the temporary file in the target's folder:
    // rename replaces a file in one step only within a single file system.
    temporary += "." + std::to_string(::getpid()) + ".new";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        problem = "cannot write " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    // The data has to reach the disk before the rename. In the other order, a crash could leave
    // the final name on a file whose content was never stored.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Saved at once, because close() may overwrite errno.
    const int error = errno;
    // close() stands on the left of the && so that it runs even after a failed write and the
    // descriptor is not leaked.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
        // The rename itself reaches the disk with the folder.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }
    // If `ok` is still true, the rename was the step that failed and errno is its own; otherwise
    // the number saved before close() is used.
    problem = "cannot write " + path.string() + ": " + std::strerror(ok ? errno : error);
    ::unlink(temporary.c_str());
    return false;
}

PassShelf::PassShelf(std::filesystem::path folder) : m_folder(std::move(folder))
{
#ifndef __EMSCRIPTEN__
    // Started in the constructor's body, when the members have been initialized, because Run uses
    // the mutex and the queue immediately.
    m_thread = std::thread([this] { Run(); });
#endif
}

// Blocks until the worker has written what is still queued: Run returns only when it finds the
// queue empty.
PassShelf::~PassShelf()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that the change cannot fall between the worker's test of its
        // condition and its going to sleep, where the wake-up would be lost.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// With threads, this only copies the pass into the queue, and the caller does not wait for the
// disk. The outcome shows later through Written() and Problem().
void PassShelf::Keep(const PassData& pass)
{
#ifdef __EMSCRIPTEN__
    Write(pass);
#else
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(pass);
    }
    m_wake.notify_one();
#endif
}

// Waits for both an empty queue and an idle worker: the pass being written has already left the
// queue, so the queue alone would report done too early. Without threads nothing is ever queued
// and it returns at once.
void PassShelf::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void PassShelf::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // The queue is tested, not m_stop, so passes queued before the stop are still written.
        if (m_queue.empty())
            return; // stopped with nothing left to write
        PassData pass = std::move(m_queue.front());
        m_queue.pop_front();
        // Set under the same lock as the removal from the queue, so Flush never sees an empty
        // queue and an idle worker while a pass is in hand.
        m_busy = true;
        // Released for the disk work, so Keep is not held up by it, and because Write locks this
        // mutex itself at its end; holding it here would deadlock.
        lock.unlock();
        Write(pass);
        lock.lock();
        m_busy = false;
        m_done.notify_all();
    }
}

// Keeps the pass as the last one, then as the car's best if it beats the kept time. It must be
// called without holding m_mutex.
void PassShelf::Write(const PassData& pass)
{
    std::string problem;
    bool ok = WritePassFile(m_folder / kLastFile, pass, problem);
    // A red light left before the green: its time is no time the car made.
    if (ok && !pass.redLight) {
        const std::optional<PassData> best = Best(pass.car);
        // Only a strictly smaller time replaces the best: with 12.50 kept, 12.49 takes its place
        // and another 12.50 does not.
        if (!best || pass.time < best->time)
            ok = WritePassFile(m_folder / BestFile(pass.car), pass, problem);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts passes handled, including those that failed to be written; whether the latest one
    // succeeded is told by m_problem, which a success clears.
    ++m_written;
    m_problem = ok ? std::string{} : problem;
}

std::optional<PassData> PassShelf::BestIn(const std::filesystem::path& folder,
                                          const std::string& car)
{
    // The car becomes part of a file name, and a separator in it would lead to another folder.
    if (car.empty() || car.find_first_of("/\\") != std::string::npos)
        return std::nullopt;
    const std::filesystem::path file = folder / BestFile(car);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return std::nullopt;
    PassData kept;
    std::string problem;
    // The file's own car must match too, so a file copied or renamed to another car's name is not
    // taken for that car's best. An unreadable file gives the same empty result as a missing one.
    if (!ReadPassFile(file, kept, problem) || kept.car != car)
        return std::nullopt;
    return kept;
}

std::uint64_t PassShelf::Written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

// Returns a copy made under the lock, since the worker may replace the text at any moment.
std::string PassShelf::Problem() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_problem;
}

}
