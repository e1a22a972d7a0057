/*
 * Packs race messages into compact byte strings and turns received bytes back into checked
 * messages. Encode picks a branch by message type and has a Writer put down a kind byte and then
 * the fields; Decode walks the same layout with a Reader, which has no bounds checks of its own.
 * Decode therefore compares the length with SizeOf before the first read, and passes the values
 * that have limits through a Checker, whose first complaint becomes the caller's `why`. A change
 * of layout has to be made in Encode, in Decode and in the size constants together.
 */
#include "race/net_messages.h"

#include "platform/core/std_compat.h"
#include "platform/net/transport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace race {
namespace {

using namespace net_limits;

// Builds one message, low byte first and without padding. Take moves the buffer out, so it is the
// last call on a Writer.
class Writer
{
public:
    explicit Writer(NetKind kind) { m_bytes.push_back(static_cast<std::uint8_t>(kind)); }
    void U8(std::uint8_t v) { m_bytes.push_back(v); }
    // Only the low 16 bits are sent, so `v` must lie in 0 to 65535 to arrive unchanged: 300
    // (0x012C) goes out as 2C 01.
    void U16(int v)
    {
        const auto u = static_cast<std::uint16_t>(v);
        m_bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        m_bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    // Sends the bit pattern, so NaN and infinity travel too; it is Decode's range checks that
    // refuse them.
    void F32(float v) { U32(platform::BitCast<std::uint32_t>(v)); }
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads fields in order from a message whose size was checked first.
class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint8_t U8() { return m_bytes[m_at++]; }
    int U16()
    {
        // Both bytes widen to int, so the result is 0 to 65535 and never negative.
        const int v = m_bytes[m_at] | (m_bytes[m_at + 1] << 8);
        m_at += 2;
        return v;
    }
    std::uint32_t U32()
    {
        // Each byte is widened to 32 unsigned bits before its shift, which keeps the top byte out
        // of an int's sign bit.
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(m_bytes[m_at + static_cast<std::size_t>(i)]) << (8 * i);
        m_at += 4;
        return v;
    }
    int I32() { return static_cast<int>(U32()); }
    float F32() { return platform::BitCast<float>(U32()); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 1; // past the kind byte
};

// Bytes of each kind, its kind byte included.
constexpr std::size_t kHelloBytes = 1 + 2 + 4;
// Seven two-byte indices and the drag-tire flag: 16 bytes.
constexpr std::size_t kTuningBytes = 1 + 7 * 2 + 1;
constexpr std::size_t kColorsBytes = 1 + 6 * 4;
constexpr std::size_t kDecalBytes = 1 + 2 + 4 * 4;
// Three step counters, six floats and three effect counts: 40 bytes.
constexpr std::size_t kStateBytes = 1 + 3 * 4 + 6 * 4 + 3;
// Shared by Start, whose four bytes are the stake, and by Ping and Pong, whose four bytes are a
// step.
constexpr std::size_t kStepBytes = 1 + 4;

// State is the largest kind, so this one check covers the others as well.
static_assert(kStateBytes <= platform::kMaxMessageBytes);

std::optional<std::size_t> SizeOf(std::uint8_t kind)
{
    switch (static_cast<NetKind>(kind)) {
    case NetKind::Hello:
        return kHelloBytes;
    case NetKind::Tuning:
        return kTuningBytes;
    case NetKind::Colors:
        return kColorsBytes;
    case NetKind::Decal:
        return kDecalBytes;
    case NetKind::State:
        return kStateBytes;
    case NetKind::Start:
    case NetKind::Ping:
    case NetKind::Pong:
        return kStepBytes;
    }
    // Reached for a byte that names no kind; Decode reports it as unknown.
    return std::nullopt;
}

// Collects the first problem of a message; every check after it is skipped.
class Checker
{
public:
    explicit Checker(std::string& why) : m_why(why) {}
    bool Ok() const { return m_ok; }

    // Tests only the upper bound, because indices come from U16. With a count of 3, index 2 passes
    // and 3 fails.
    void Index(const char* what, int index, int count)
    {
        // A list with no entry still shows "variant 0" (nothing), so 0 is always allowed.
        if (m_ok && index != 0 && index >= count)
            Fail(std::string(what) + " index " + std::to_string(index) + " outside 0 to " +
                 std::to_string(std::max(count - 1, 0)));
    }
    // Both ends are allowed. The condition negates what is acceptable, so NaN fails along with
    // values outside the limits.
    void Range(const char* what, float v, float lo, float hi)
    {
        if (m_ok && !(std::isfinite(v) && v >= lo && v <= hi))
            Fail(std::string(what) + " " + Text(v) + " outside " + Text(lo) + " to " + Text(hi));
    }
    // Like Range, but `lo` itself is refused: a decal scale of exactly 0 fails.
    void Above(const char* what, float v, float lo, float hi)
    {
        if (m_ok && !(std::isfinite(v) && v > lo && v <= hi))
            Fail(std::string(what) + " " + Text(v) + " outside " + Text(lo) + " (excluded) to " +
                 Text(hi));
    }
    // Counts are read from single bytes, so they need no lower limit.
    void Count(const char* what, int v, int hi)
    {
        if (m_ok && v > hi)
            Fail(std::to_string(v) + " " + what + " in one step, above " + std::to_string(hi));
    }
    // Only the first call writes the reason; later ones leave it alone, and nothing sets m_ok back
    // to true.
    void Fail(std::string why)
    {
        if (m_ok)
            m_why = std::move(why);
        m_ok = false;
    }

private:
    static std::string Text(float v)
    {
        // Spelled out here because printf's text for NaN differs between C libraries.
        if (std::isnan(v))
            return "nan";
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
        return buffer;
    }
    // The caller's string, written only on failure, so after a good message it still holds what it
    // held before.
    std::string& m_why;
    bool m_ok = true;
};

void CheckColor(Checker& c, const char* what, platform::Vec3 v)
{
    c.Range(what, v.x, 0.0f, 1.0f);
    c.Range(what, v.y, 0.0f, 1.0f);
    c.Range(what, v.z, 0.0f, 1.0f);
}

}

std::vector<std::uint8_t> Encode(const NetMessage& message)
{
    // The generic lambda is instantiated once per message type, and `if constexpr` compiles only
    // the matching branch, so each branch may use fields the other types lack.
    return std::visit(
        [](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, NetHello>) {
                Writer w(NetKind::Hello);
                w.U16(m.car);
                w.I32(m.stake);
                return w.Take();
            } else if constexpr (std::is_same_v<T, NetTuning>) {
                Writer w(NetKind::Tuning);
                // This order is the wire order; Decode's index and name tables repeat it.
                for (int index : {m.f, m.r, m.s, m.w, m.h, m.t, m.rim})
                    w.U16(index);
                w.U8(m.drag ? 1 : 0);
                return w.Take();
            } else if constexpr (std::is_same_v<T, NetColors>) {
                Writer w(NetKind::Colors);
                for (float v : {m.body.x, m.body.y, m.body.z, m.neon.x, m.neon.y, m.neon.z})
                    w.F32(v);
                return w.Take();
            } else if constexpr (std::is_same_v<T, NetDecal>) {
                Writer w(NetKind::Decal);
                w.U16(m.index);
                for (float v : {m.pos.x, m.pos.y, m.scale, m.rot})
                    w.F32(v);
                return w.Take();
            } else if constexpr (std::is_same_v<T, NetState>) {
                Writer w(NetKind::State);
                w.U32(m.step);
                w.U32(m.race);
                w.U32(m.finish);
                for (float v :
                     {m.position.x, m.position.y, m.angle, m.velocity.x, m.velocity.y, m.pitch})
                    w.F32(v);
                w.U8(m.backFires);
                w.U8(m.blowOffs);
                w.U8(m.nitrous);
                return w.Take();
            } else if constexpr (std::is_same_v<T, NetStart>) {
                Writer w(NetKind::Start);
                w.I32(m.stake);
                return w.Take();
            } else if constexpr (std::is_same_v<T, NetPing>) {
                Writer w(NetKind::Ping);
                w.U32(m.step);
                return w.Take();
            } else {
                // Takes whatever type no branch above names, so a new message type needs its own
                // branch before this one.
                Writer w(NetKind::Pong);
                w.U32(m.step);
                return w.Take();
            }
        },
        message);
}

std::optional<NetMessage> Decode(std::span<const std::uint8_t> bytes, const NetLimits& limits,
                                 std::string& why)
{
    // Has to come first, since the kind is read from bytes[0].
    if (bytes.empty()) {
        why = "an empty message";
        return std::nullopt;
    }
    const std::optional<std::size_t> size = SizeOf(bytes[0]);
    if (!size) {
        why = "a message of unknown kind " + std::to_string(bytes[0]);
        return std::nullopt;
    }
    // Longer messages are refused as well as shorter ones, so no trailing bytes go unnoticed.
    if (bytes.size() != *size) {
        why = "a message of kind " + std::to_string(bytes[0]) + " with " +
              std::to_string(bytes.size()) + " bytes instead of " + std::to_string(*size);
        return std::nullopt;
    }
    Reader in(bytes);
    Checker check(why);
    const auto kind = static_cast<NetKind>(bytes[0]);
    const bool needsCar =
        kind == NetKind::Tuning || kind == NetKind::Decal || kind == NetKind::Colors;
    // Variant and decal limits depend on the car, so looks are refused until it is known. Colours
    // are held to the same order although their own limits are fixed.
    if (needsCar && !limits.carKnown) {
        why = "the looks of a car that has not been named yet";
        return std::nullopt;
    }
    NetMessage message;
    switch (kind) {
    case NetKind::Hello: {
        NetHello m;
        m.car = in.U16();
        m.stake = in.I32();
        check.Index("car", m.car, limits.cars);
        // The signed read lets a negative stake show up as such; 0 is accepted.
        if (m.stake < 0)
            check.Fail("a stake of " + std::to_string(m.stake) + " dollars");
        message = m;
        break;
    }
    case NetKind::Tuning: {
        NetTuning m;
        // Position i has to mean the same part here, in `names` and in limits.variants: 3 is the
        // wing, 4 the hood and 5 the trunk.
        int* indices[] = {&m.f, &m.r, &m.s, &m.w, &m.h, &m.t};
        const char* names[] = {"front bumper", "rear bumper", "sideskirt", "wing", "hood", "trunk"};
        for (std::size_t i = 0; i < 6; ++i) {
            *indices[i] = in.U16();
            check.Index(names[i], *indices[i], limits.variants[i]);
        }
        m.rim = in.U16();
        check.Index("rim", m.rim, limits.rims);
        const std::uint8_t drag = in.U8();
        // Other values are refused rather than taken as true.
        if (drag > 1)
            check.Fail("drag-tire flag " + std::to_string(drag) + " neither 0 nor 1");
        m.drag = drag == 1;
        message = m;
        break;
    }
    case NetKind::Colors: {
        NetColors m;
        // Braces evaluate their elements from left to right, so the reads fill x, y and z in wire
        // order; function arguments would give no such guarantee.
        m.body = {in.F32(), in.F32(), in.F32()};
        m.neon = {in.F32(), in.F32(), in.F32()};
        CheckColor(check, "body colour channel", m.body);
        CheckColor(check, "neon colour channel", m.neon);
        message = m;
        break;
    }
    case NetKind::Decal: {
        NetDecal m;
        m.index = in.U16();
        m.pos = {in.F32(), in.F32()};
        m.scale = in.F32();
        m.rot = in.F32();
        check.Index("decal", m.index, limits.decals);
        // Index accepts 0 even for an empty list, so a car without decals needs this extra test.
        if (check.Ok() && limits.decals == 0)
            check.Fail("a decal for a car that offers none");
        check.Range("decal x", m.pos.x, -kMaxAbsDecalOffset, kMaxAbsDecalOffset);
        check.Range("decal y", m.pos.y, -kMaxAbsDecalOffset, kMaxAbsDecalOffset);
        check.Above("decal scale", m.scale, 0.0f, kMaxDecalScale);
        check.Range("decal rotation", m.rot, -kMaxAbsDecalRotation, kMaxAbsDecalRotation);
        message = m;
        break;
    }
    case NetKind::State: {
        NetState m;
        m.step = in.U32();
        m.race = in.U32();
        m.finish = in.U32();
        m.position = {in.F32(), in.F32()};
        m.angle = in.F32();
        m.velocity = {in.F32(), in.F32()};
        m.pitch = in.F32();
        m.backFires = in.U8();
        m.blowOffs = in.U8();
        m.nitrous = in.U8();
        // The steps must satisfy finish <= race <= step. Step 500 with race 300 and finish 0
        // passes; race 600 at step 500 does not.
        if (m.race > m.step || m.finish > m.race)
            check.Fail("a state at step " + std::to_string(m.step) + " with race step " +
                       std::to_string(m.race) + " and finish step " + std::to_string(m.finish));
        check.Range("car x", m.position.x, kMinX, kMaxX);
        check.Range("car y", m.position.y, -kMaxAbsY, kMaxAbsY);
        check.Range("car angle", m.angle, -kMaxAbsAngle, kMaxAbsAngle);
        check.Range("car x velocity", m.velocity.x, -kMaxAbsVelocity, kMaxAbsVelocity);
        check.Range("car y velocity", m.velocity.y, -kMaxAbsVelocity, kMaxAbsVelocity);
        check.Range("engine pitch", m.pitch, 0.0f, kMaxPitch);
        check.Count("backfires", m.backFires, kMaxEffects);
        check.Count("blow-off hisses", m.blowOffs, kMaxEffects);
        check.Count("nitrous flames", m.nitrous, kMaxEffects);
        message = m;
        break;
    }
    case NetKind::Start: {
        NetStart m;
        m.stake = in.I32();
        if (m.stake < 0)
            check.Fail("a stake of " + std::to_string(m.stake) + " dollars");
        message = m;
        break;
    }
    case NetKind::Ping:
        // Any step value is accepted, as no limit applies to it.
        message = NetPing{in.U32()};
        break;
    case NetKind::Pong:
        message = NetPong{in.U32()};
        break;
    }
    // The cases read all their fields even after a failed check, so the verdict falls here and a
    // message with any bad field is dropped whole.
    if (!check.Ok())
        return std::nullopt;
    return message;
}

}
