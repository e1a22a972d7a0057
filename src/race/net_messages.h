#pragma once

#include "platform/core/math.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace race {

/// The version of the messages below, shown in the network handshake: any change to a message
/// raises it, so that two games that would misread each other refuse to race.
constexpr std::uint16_t kNetProtocol = 1;

/// The messages one player's game sends the other's during a networked race. On the wire each
/// is one kind byte and fixed fields, little-endian; indices are 16 bits, floats IEEE 754
/// single precision. Positions are relative to the sender's own start point, so that the
/// receiver can put the car on its opponent's lane.
enum class NetKind : std::uint8_t
{
    Hello = 1,
    Tuning,
    Colors,
    Decal,
    State,
    Start,
    Ping,
    Pong,
};

/// First of all, once: the sender's car (index into the race director's `cars`) and the stake
/// its player set, dollars.
struct NetHello
{
    int car = 0;
    int stake = 0;
};

/// Once: the sender's body kit and rim, as `SyncTuning` takes them.
struct NetTuning
{
    int f = 0;
    int r = 0;
    int s = 0;
    int w = 0;
    int h = 0;
    int t = 0;
    int rim = 0;
    bool drag = false;
};

/// Once: body and underglow colours, red, green and blue from 0 to 1, as `SyncColors` takes
/// them.
struct NetColors
{
    platform::Vec3 body;
    platform::Vec3 neon;
};

/// Once per decal on the sender's car, as `SyncDecal` takes it: the decal image's index, its
/// position on the car's decal holder (world units), scale and rotation (degrees).
struct NetDecal
{
    int index = 0;
    platform::Vec2 pos;
    float scale = 1.0f;
    float rot = 0.0f;
};

/// Every fixed step: the sender's car at the sender's step `step`.
struct NetState
{
    /// The sender's fixed-step count; each state's is larger than the last one's.
    std::uint32_t step = 0;
    /// Steps since the sender's race clock started (0 before the start).
    std::uint32_t race = 0;
    /// The race step at which the sender's car crossed the finish; 0 until it has.
    std::uint32_t finish = 0;
    /// The car body's position relative to the sender's start point, world units.
    platform::Vec2 position;
    /// The body's rotation, degrees, counter-clockwise.
    float angle = 0.0f;
    /// The body's velocity, world units per second.
    platform::Vec2 velocity;
    /// Engine-note pitch (1.0 stands for 7000 rpm).
    float pitch = 0.0f;
    /// Effects the car started since the last state: backfire runs, blow-off hisses, nitrous
    /// flames.
    std::uint8_t backFires = 0;
    std::uint8_t blowOffs = 0;
    std::uint8_t nitrous = 0;
};

/// Host to joiner, once: start the race now, for the stake both agreed, dollars.
struct NetStart
{
    int stake = 0;
};

/// A ping carries the sender's step; the pong sends the same step back, so that the sender
/// measures the round trip in steps.
struct NetPing
{
    std::uint32_t step = 0;
};
struct NetPong
{
    std::uint32_t step = 0;
};

using NetMessage =
    std::variant<NetHello, NetTuning, NetColors, NetDecal, NetState, NetStart, NetPing, NetPong>;

/// The sane ranges of the messages' numbers, beyond which a message is refused.
namespace net_limits {
/// A state's position relative to the start line: a little behind it to well past the finish
/// and its braking room, world units.
constexpr float kMinX = -100.0f;
constexpr float kMaxX = 2000.0f;
constexpr float kMaxAbsY = 50.0f;
/// Degrees: ten turns either way.
constexpr float kMaxAbsAngle = 3600.0f;
/// World units per second in each direction: far above any car's top speed.
constexpr float kMaxAbsVelocity = 300.0f;
/// Engine-note pitch.
constexpr float kMaxPitch = 4.0f;
/// Effects one car starts within one step.
constexpr int kMaxEffects = 8;
/// A decal's offset on its car, world units; its scale; its rotation, degrees.
constexpr float kMaxAbsDecalOffset = 20.0f;
constexpr float kMaxDecalScale = 20.0f;
constexpr float kMaxAbsDecalRotation = 36000.0f;
}

/// What a received message is checked against.
struct NetLimits
{
    /// Templates in the race director's `cars`.
    int cars = 0;
    /// Known once the other player's car is made: its lists.
    bool carKnown = false;
    /// Variants of the parts SyncTuning fits, in its argument order: front bumper, rear bumper,
    /// sideskirt, wing, hood, trunk.
    std::array<int, 6> variants{};
    /// Rim variants on each wheel (the wheel's children but the drag-tire overlay).
    int rims = 0;
    /// Decal images the car offers.
    int decals = 0;
};

/// The bytes of `message`; at most platform::kMaxMessageBytes.
std::vector<std::uint8_t> Encode(const NetMessage& message);

/// Reads one message from the other player: a message of a known kind, of exactly its size,
/// every index within its list and every number finite and within its range. Otherwise
/// nothing, with `why` set to one line for the log ("rim index 40 outside 0 to 5").
std::optional<NetMessage> Decode(std::span<const std::uint8_t> bytes, const NetLimits& limits,
                                 std::string& why);

}
