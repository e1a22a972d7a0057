/*
 * Builds profile keys by joining a car, strip or rival name to fixed words and indices, and reads
 * and writes paint colours under such keys. The key functions go through Key, which calls
 * AppendKeyPart once for each part. The words are a storage format: with a changed spelling,
 * values already saved are no longer found. CarSetupKeys calls the same key functions, so its list
 * follows their spelling.
 */
#include "profile/keys.h"

#include "platform/store/profile_store.h"

#include <cassert>
#include <charconv>

namespace profile {
namespace {

std::string_view ChannelName(ColorChannel channel)
{
    switch (channel) {
    case ColorChannel::R:
        return "R";
    case ColorChannel::G:
        return "G";
    case ColorChannel::B:
        return "B";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the switch has no
    // default.
    return "R";
}

std::string_view ValueName(DecalValue value)
{
    switch (value) {
    case DecalValue::PosX:
        return "PosX";
    case DecalValue::PosY:
        return "PosY";
    case DecalValue::Scale:
        return "Scale";
    case DecalValue::Rotate:
        return "Rotate";
    }
    return "PosX";
}

std::string ColorKey(std::string_view car, Paint paint, ColorChannel channel)
{
    return paint == Paint::Body ? BodyColorKey(car, channel) : NeonColorKey(car, channel);
}

}

void AppendKeyPart(std::string& key, std::string_view text)
{
    key += text;
}

void AppendKeyPart(std::string& key, int index)
{
    assert(index >= 0 && "indices in profile keys are never negative");
    char digits[16];
    // to_chars writes no terminating zero, so the end pointer it returns marks how much to append.
    // Sixteen characters hold any 32-bit int, which needs at most ten digits and a sign.
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    key.append(digits, end);
}

std::string StageKey(std::string_view car, const EngineStage& stage)
{
    return Key(car, stage.key);
}

std::string PartKey(std::string_view car, const BodyPart& part)
{
    return Key(car, part.name);
}

std::string PartBoughtKey(std::string_view car, const BodyPart& part, int variant)
{
    return Key(car, part.name, variant);
}

std::string RimsKey(std::string_view car)
{
    return Key(car, "Rims");
}

std::string RimBoughtKey(std::string_view car, int rim)
{
    // Shares its word with RimsKey; only the index after it tells a bought mark from the fitted
    // rim.
    return Key(car, "Rims", rim);
}

std::string BodyColorKey(std::string_view car, ColorChannel channel)
{
    return Key(car, "BodyColor", ChannelName(channel));
}

std::string NeonColorKey(std::string_view car, ColorChannel channel)
{
    return Key(car, "NeonColor", ChannelName(channel));
}

std::string NewColorKey(std::string_view car)
{
    return Key(car, "NewColor");
}

platform::Color SavedColor(const platform::ProfileStore& store, std::string_view car, Paint paint)
{
    // Alpha is not stored, so it is filled in as 1.
    return {store.GetFloat(ColorKey(car, paint, ColorChannel::R)),
            store.GetFloat(ColorKey(car, paint, ColorChannel::G)),
            store.GetFloat(ColorKey(car, paint, ColorChannel::B)), 1.0f};
}

void SaveColor(platform::ProfileStore& store, std::string_view car, Paint paint,
               platform::Color color)
{
    // `color.a` is dropped here: a half-transparent colour reads back opaque through SavedColor.
    store.SetFloat(ColorKey(car, paint, ColorChannel::R), color.r);
    store.SetFloat(ColorKey(car, paint, ColorChannel::G), color.g);
    store.SetFloat(ColorKey(car, paint, ColorChannel::B), color.b);
}

std::string DecalKey(std::string_view car, int index)
{
    return Key(car, "Decal", index);
}

std::string DecalKey(std::string_view car, std::string_view objectName)
{
    // The text is appended unchanged, so "3" gives the same key as index 3, while "03" would give
    // a different one.
    return Key(car, "Decal", objectName);
}

std::string DecalKey(std::string_view car, int index, DecalValue value)
{
    return Key(car, "Decal", index, ValueName(value));
}

std::string GearRatioKey(std::string_view car, int gear)
{
    return Key(car, "Gear", gear, "Ratio");
}

std::string MaxRPMKey(std::string_view car)
{
    return Key(car, "MaxRPM");
}

std::vector<SetupKey> CarSetupKeys(std::string_view car, int gears, int decals)
{
    // With 6 gears and 2 decals the list has 44 keys: 11 stages, the rev limit, 6 gears, 8 parts,
    // the rim, the first-paint mark, 6 colour channels and 5 for each decal.
    std::vector<SetupKey> keys;
    for (const EngineStage& stage : kEngineStages)
        keys.push_back({StageKey(car, stage), false});
    keys.push_back({MaxRPMKey(car), false});
    for (int n = 1; n <= gears; ++n)
        keys.push_back({GearRatioKey(car, n), true});
    // Only what is fitted is listed; the bought marks of parts and rims are left out.
    for (const BodyPart& part : kBodyParts)
        keys.push_back({PartKey(car, part), false});
    keys.push_back({RimsKey(car), false});
    keys.push_back({NewColorKey(car), false});
    for (const ColorChannel channel : {ColorChannel::R, ColorChannel::G, ColorChannel::B}) {
        keys.push_back({BodyColorKey(car, channel), true});
        keys.push_back({NeonColorKey(car, channel), true});
    }
    for (int i = 0; i < decals; ++i) {
        // The on/off key comes first, then its four values, and they are listed whether or not the
        // decal is on the car.
        keys.push_back({DecalKey(car, i), false});
        for (const DecalValue value :
             {DecalValue::PosX, DecalValue::PosY, DecalValue::Scale, DecalValue::Rotate})
            keys.push_back({DecalKey(car, i, value), true});
    }
    return keys;
}

std::string StageTableText()
{
    std::string text;
    // One line for each kind, such as "AirStage 0 2". The effect is written as its enumerator's
    // number, so reordering StageEffect or the table changes the text, while captions and prices
    // do not.
    for (const EngineStage& stage : kEngineStages)
        text += std::string(stage.key) + ' ' + std::to_string(static_cast<int>(stage.effect)) +
                ' ' + std::to_string(stage.step) + '\n';
    return text;
}

std::string LadderBeatenKey(std::string_view strip)
{
    return Key(strip, "LadderBeaten");
}

std::string RivalBestTimeKey(std::string_view rival)
{
    // The suffix is the one used for a car's own best time, so a rival template sharing a car's
    // name would share its record.
    return Key(rival, kBestTime);
}

}
