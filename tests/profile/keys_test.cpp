/*
 * Checks that the profile key builders join a car name, a part name, an index and a value name
 * into one string with nothing put between them. A table holds keys already built by the calls
 * under test, next to the literal text they must equal, and one parameterized test compares the
 * two row by row. The builders therefore run while the table is initialized, before a test body
 * starts.
 */
#include "profile/keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct KeyCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Kept as a std::string so that the comparison with the expected literal goes by text and not
    // by pointer.
    std::string key;
    const char* expected;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name << ": \"" << c.key << "\", expected \"" << c.expected << "\"";
}

// Must stay above the table: objects in one source file are initialized in order, and the
// CarNameFromAString row reads this one.
const std::string kCoupe = "coupe";

// Rows that index kBodyParts and kEngineStages also pin the order of those lists: part 7 must be
// "tail light" and stage 10 "Tires", so reordering either list fails here.
const KeyCase kKeys[] = {
    {"OwnershipIsTheCarNameAlone", profile::Key("coupe"), "coupe"},
    {"DecalPositionHasNoSeparators", profile::Key("coupe", "Decal", 3, "PosX"), "coupeDecal3PosX"},
    {"GearNumberStartsTheRatioKey", profile::Key("coupe", "Gear", 1, "Ratio"), "coupeGear1Ratio"},
    {"IndexZeroIsWritten", profile::Key("coupe", "Rims", 0), "coupeRims0"},
    {"TwoDigitIndexHasNoLeadingZero", profile::Key("coupe", "Decal", 10, "Scale"),
     "coupeDecal10Scale"},
    {"LargestIndex", profile::Key("coupe", "Decal", 2147483647), "coupeDecal2147483647"},
    {"PartNameKeepsItsSpace", profile::PartKey("coupe", profile::kBodyParts[0]),
     "coupefront bumper"},
    {"BoughtPartVariant", profile::PartBoughtKey("coupe", profile::kBodyParts[7], 2),
     "coupetail light2"},
    {"StageKey", profile::StageKey("coupe", profile::kEngineStages[10]), "coupeTiresStage"},
    {"FirstStageKey", profile::StageKey("coupe", profile::kEngineStages[0]), "coupeAirStage"},
    {"RimFitted", profile::RimsKey("coupe"), "coupeRims"},
    {"RimBought", profile::RimBoughtKey("coupe", 3), "coupeRims3"},
    {"BodyColorRed", profile::BodyColorKey("coupe", profile::ColorChannel::R), "coupeBodyColorR"},
    {"BodyColorBlue", profile::BodyColorKey("coupe", profile::ColorChannel::B), "coupeBodyColorB"},
    {"NeonColorGreen", profile::NeonColorKey("coupe", profile::ColorChannel::G), "coupeNeonColorG"},
    {"NewColor", profile::NewColorKey("coupe"), "coupeNewColor"},
    {"DecalBought", profile::DecalKey("coupe", 3), "coupeDecal3"},
    {"DecalBoughtByItsObjectName", profile::DecalKey("coupe", std::string("12")), "coupeDecal12"},
    {"DecalPosY", profile::DecalKey("coupe", 3, profile::DecalValue::PosY), "coupeDecal3PosY"},
    {"DecalScale", profile::DecalKey("coupe", 0, profile::DecalValue::Scale), "coupeDecal0Scale"},
    {"DecalRotate", profile::DecalKey("coupe", 9, profile::DecalValue::Rotate),
     "coupeDecal9Rotate"},
    {"GearRatio", profile::GearRatioKey("coupe", 6), "coupeGear6Ratio"},
    {"RevLimit", profile::MaxRPMKey("coupe"), "coupeMaxRPM"},
    {"CarNameFromAString", profile::Key(kCoupe, "MaxRPM"), "coupeMaxRPM"},
    {"TextPartFromAString", profile::Key("coupe", std::string("NeonColorR")), "coupeNeonColorR"},
    {"IndexFromASize", profile::Key("coupe", "Decal", std::size_t{4}), "coupeDecal4"},
    {"BotCarHasItsOwnPrefix", profile::Key("coupe_bot", "Gear", 6, "Ratio"), "coupe_botGear6Ratio"},
};

class KeyComposition : public ::testing::TestWithParam<KeyCase>
{};

TEST_P(KeyComposition, JoinsThePartsAsTheSavedGameNamesThem)
{
    EXPECT_EQ(GetParam().key, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyComposition, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}
