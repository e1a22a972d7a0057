/*
 * Checks how profile::Key joins a car name with an optional part, index and suffix into one string
 * without separators. The table holds keys already built, each beside the literal it must equal.
 * One parameterised test compares the pair in each row.
 */
#include "profile/keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct KeyCase
{
    const char* name;
    std::string key;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing row with it.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name << ": \"" << c.key << "\", expected \"" << c.expected << "\"";
}

// Globals in one file are initialised in order of definition, so this must stay above kKeys, which
// reads it.
const std::string kCoupe = "coupe";

const KeyCase kKeys[] = {
    {"OwnershipIsTheCarNameAlone", profile::Key("coupe"), "coupe"},
    {"DecalPositionHasNoSeparators", profile::Key("coupe", "Decal", 3, "PosX"), "coupeDecal3PosX"},
    {"GearNumberStartsTheRatioKey", profile::Key("coupe", "Gear", 1, "Ratio"), "coupeGear1Ratio"},
    {"IndexZeroIsWritten", profile::Key("coupe", "Rims", 0), "coupeRims0"},
    {"TwoDigitIndexHasNoLeadingZero", profile::Key("coupe", "Decal", 10, "Scale"),
     "coupeDecal10Scale"},
    {"LargestIndex", profile::Key("coupe", "Decal", 2147483647), "coupeDecal2147483647"},
    {"PartNameKeepsItsSpace", profile::Key("coupe", profile::kPartNames[0]), "coupefront bumper"},
    {"BoughtPartVariant", profile::Key("coupe", profile::kPartNames[7], 2), "coupetail light2"},
    {"StageKey", profile::Key("coupe", profile::kStageNames[10]), "coupeTiresStage"},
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

// Row names become test names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, KeyComposition, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}
