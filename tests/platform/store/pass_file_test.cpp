/*
 * Checks that a pass survives the trip into JSON text and back, that bad text is refused with a
 * short reason, and that a pass file on disk is replaced whole. The tests share one sample pass.
 * The table of refusals edits the sample's good text, so its rows depend on the exact spelling and
 * key order that PassText gives. One parameterised test runs the rows, reading the bad text into a
 * marked pass and looking for the expected words in the message.
 */
#include "../../support/temp_folder.h"
#include "platform/core/files.h"
#include "platform/store/pass_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

// The values hang together: seven frame lengths make frame indices 0 to 6 valid, and the last
// input sits in frame 6. Rows of the table below search for these values in the text, such as
// 180000 or a step of 16, so changing one here means changing its row too.
platform::PassData SamplePass()
{
    platform::PassData pass;
    pass.game = "0.1.0";
    pass.content = "00ff00ff00ff00ff";
    pass.scene = "race_1";
    pass.car = "hatch";
    pass.carIndex = 0;
    pass.driver = "Player123456";
    // The last word has all 64 bits set. A JSON number read as a double keeps 53 of them; the text
    // carries the words as strings of 16 hex digits instead.
    pass.seed = {1, 2, 3, 0xffffffffffffffffull};
    // One third has no exact binary form, so it compares equal after reading only if the text
    // holds enough digits.
    pass.setup = {{"hatchTurboStage", false, 3, 0.0f},
                  {"hatchfront bumper", false, 1, 0.0f},
                  {"hatchGear1Ratio", true, 0, 1.0f / 3.0f}};
    // A length of 0 and a repeated length are both valid. 180000 is the longest frame accepted:
    // the LongFrame row adds 1 and is refused.
    pass.frames = {0, 12000, 12000, 11999, 12001, 0, 180000};
    // The second and third input share step 2. Equal steps are in order; a step lower than the one
    // before it is not.
    pass.inputs = {{1, 0, platform::PassInputKind::GasDown, platform::PassInputPhase::Events},
                   {3, 2, platform::PassInputKind::GasUp, platform::PassInputPhase::Hooks},
                   {3, 2, platform::PassInputKind::ShiftUp, platform::PassInputPhase::Hooks},
                   {6, 4, platform::PassInputKind::NitrousOn, platform::PassInputPhase::Events}};
    pass.finishStep = 16;
    pass.time = 11.96f;
    pass.trap = 182.6035f;
    pass.splits.ft60 = 2.1f;
    pass.splits.eighthSpeed = 151.475f;
    return pass;
}

// Every field and every kind of value comes back as it went: floats to the bit, the setup's
// ints before its floats (the order the game records them in).
TEST(PassFile, APassReadsBackAsItWasWritten)
{
    platform::PassData pass = SamplePass();
    // False sorts before true, which puts the ints first. Within a kind the keys go by character
    // code, so hatchTurboStage comes before hatchfront bumper, capital T being lower than small f.
    std::sort(pass.setup.begin(), pass.setup.end(), [](const auto& a, const auto& b) {
        return std::tie(a.isFloat, a.key) < std::tie(b.isFloat, b.key);
    });
    platform::PassData read;
    std::string problem;
    ASSERT_TRUE(platform::ReadPass(platform::PassText(pass), read, problem)) << problem;
    EXPECT_TRUE(read == pass);
    EXPECT_FALSE(read.splits.ft330);

    // The sample is written with proLaunch false, so the round above could not show a reader that
    // drops the flag. This one can.
    pass.proLaunch = true;
    pass.redLight = true;
    ASSERT_TRUE(platform::ReadPass(platform::PassText(pass), read, problem)) << problem;
    EXPECT_TRUE(read == pass);
}

// A pass kept before the file said how the race started reads as one that started at the
// green, without a red light.
TEST(PassFile, APassWithoutItsStartReadsAsOneThatLeftAtTheGreen)
{
    platform::PassData pass = SamplePass();
    pass.proLaunch = true;
    pass.redLight = true;
    std::string text = platform::PassText(pass);
    // The comma goes with its field, in front of proLaunch and behind redLight, so that what
    // remains is still valid JSON.
    for (const std::string field : {",\"proLaunch\":true", "\"redLight\":true,"}) {
        const std::size_t at = text.find(field);
        ASSERT_NE(at, std::string::npos) << field << " in " << text;
        text.erase(at, field.size());
    }
    platform::PassData read;
    std::string problem;
    ASSERT_TRUE(platform::ReadPass(text, read, problem)) << problem;
    // Both flags were true when written, so false can only come from the default for a missing
    // field. The finish step shows that the fields around the gap are still read.
    EXPECT_FALSE(read.proLaunch);
    EXPECT_FALSE(read.redLight);
    EXPECT_EQ(read.finishStep, pass.finishStep);
}

// One row of the refusal table. The name becomes part of the test's name, so it must be unique and
// hold nothing but letters and digits.
struct Hostile
{
    const char* name;
    // Makes the text of a hostile pass from the text of a good one.
    std::function<std::string(const std::string&)> make;
    // What its one line says.
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Hostile. Without it a failing row would be printed as raw bytes.
void PrintTo(const Hostile& h, std::ostream* os)
{
    *os << h.name;
}

// Changes the first match alone, so `from` must be a text whose first match is the intended one: a
// step of 2 first turns up in the second input, hence the expected place inputs/1/step.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // A `from` that is not found fails the test, since the row would otherwise hand over a good
    // text. It is EXPECT because ASSERT does not compile in a function that returns a value.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class HostilePass : public testing::TestWithParam<Hostile>
{};

// A hostile or broken file is refused with one line that says why, and the pass it was read
// into is left as it was.
TEST_P(HostilePass, IsRefusedWithOneLine)
{
    const std::string good = platform::PassText(SamplePass());
    const std::string text = GetParam().make(good);
    platform::PassData pass = SamplePass();
    // The text says "hatch", so a reader that filled in fields before it met the fault would
    // overwrite this mark.
    pass.car = "untouched";
    std::string problem;
    EXPECT_FALSE(platform::ReadPass(text, pass, problem));
    EXPECT_EQ(pass.car, "untouched");
    EXPECT_NE(problem.find(GetParam().says), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    // The bound keeps long input, such as 70000 characters of padding, from being quoted back in
    // the message.
    EXPECT_LT(problem.size(), 200u) << problem;
}

// Places in the expected messages count from 0: frames/4 is the fifth frame and inputs/3 the
// fourth input.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePass,
    testing::Values(
        Hostile{"NotJson", [](const std::string&) { return std::string("GIF89a"); }, "not JSON"},
        Hostile{"Truncated", [](const std::string& t) { return t.substr(0, t.size() / 2); },
                "not JSON"},
        Hostile{"Empty", [](const std::string&) { return std::string(); }, "not JSON"},
        Hostile{"Oversized",
                [](const std::string& t) {
                    // The text stays well-formed JSON; 70000 characters of padding alone exceed
                    // the 65536 bytes of 64 KiB.
                    return Replace(t, "\"driver\":\"Player123456\"",
                                   "\"pad\":\"" + std::string(70000, 'x') + "\",\"driver\":\"\"");
                },
                "larger than 64 KiB"},
        Hostile{"DeepNesting",
                [](const std::string& t) {
                    // The brackets balance and add about 10000 characters, well under the size
                    // limit, so depth is the one thing left to refuse.
                    return Replace(t, "\"driver\"",
                                   "\"deep\":" + std::string(5000, '[') + std::string(5000, ']') +
                                       ",\"driver\"");
                },
                "nested deeper"},
        Hostile{
            "HugeNumber",
            [](const std::string& t) { return Replace(t, "\"carIndex\":0", "\"carIndex\":1e999"); },
            "too large"},
        Hostile{"HugeWholeNumber",
                [](const std::string& t) {
                    // This is ten times the largest unsigned 64-bit number, so it fits no
                    // whole-number type the step could use.
                    return Replace(t, "\"step\":16", "\"step\":184467440737095516150");
                },
                "finish/step"},
        Hostile{"StartOfAnotherKind",
                [](const std::string& t) {
                    // Leaving the field out is accepted, as tested above; giving it a value of
                    // another kind is not.
                    return Replace(t, "\"proLaunch\":false", "\"proLaunch\":\"yes\"");
                },
                "field \"proLaunch\": expected true or false"},
        Hostile{"WrongKind",
                [](const std::string& t) {
                    // The old list moves under another key so that the text still parses and the
                    // kind of "frames" decides.
                    return Replace(t, "\"frames\":[", "\"frames\":{\"a\":1},\"was\":[");
                },
                "field \"frames\": expected a list"},
        Hostile{
            "TextForNumber",
            [](const std::string& t) { return Replace(t, "\"carIndex\":0", "\"carIndex\":\"0\""); },
            "carIndex"},
        Hostile{"FractionalStep",
                [](const std::string& t) { return Replace(t, "\"step\":16", "\"step\":16.5"); },
                "finish/step"},
        Hostile{"NegativeStep",
                [](const std::string& t) { return Replace(t, "\"step\":2", "\"step\":-2"); },
                "inputs/1/step"},
        Hostile{"NegativeFrameLength",
                [](const std::string& t) { return Replace(t, "12001", "-12001"); }, "frames/4"},
        Hostile{"LongFrame", [](const std::string& t) { return Replace(t, "180000", "180001"); },
                "frames/6"},
        Hostile{"StepsOutOfOrder",
                [](const std::string& t) {
                    // The fourth input goes from step 4 to step 1, behind the step 2 of the input
                    // before it.
                    return Replace(
                        t, "{\"at\":\"events\",\"frame\":6,\"input\":\"nitrous-on\",\"step\":4}",
                        "{\"at\":\"events\",\"frame\":6,\"input\":\"nitrous-on\",\"step\":1}");
                },
                "go back in time"},
        Hostile{"InputBeyondTheFrames",
                [](const std::string& t) { return Replace(t, "\"frame\":6", "\"frame\":7"); },
                "inputs/3/frame"},
        Hostile{"TenThousandInputs",
                [](const std::string& t) {
                    // Ten thousand empty objects take about 30000 characters, so the size limit
                    // does not answer first. Being empty they are no valid inputs either, which
                    // means the count has to be checked before the entries are read.
                    std::string inputs;
                    for (int i = 0; i < 10000; ++i)
                        inputs += std::string(i ? "," : "") + "{}";
                    return Replace(t, "\"inputs\":[", "\"inputs\":[" + inputs + ",");
                },
                "more than 2000 inputs"},
        Hostile{"UnknownInput",
                [](const std::string& t) { return Replace(t, "nitrous-on", "warp"); },
                "inputs/3/input"},
        Hostile{"MissingField",
                [](const std::string& t) { return Replace(t, "\"seed\":", "\"sead\":"); },
                "\"seed\" is missing"},
        Hostile{"ZeroSeed",
                [](const std::string& t) {
                    return Replace(t,
                                   "\"seed\":[\"0000000000000001\",\"0000000000000002\","
                                   "\"0000000000000003\",\"ffffffffffffffff\"]",
                                   "\"seed\":[\"0000000000000000\",\"0000000000000000\","
                                   "\"0000000000000000\",\"0000000000000000\"]");
                },
                "never all zero"},
        Hostile{"AnotherVersion",
                [](const std::string& t) { return Replace(t, "\"version\":1", "\"version\":2"); },
                "version 2 is not this game's 1"},
        Hostile{"NotAnObject", [](const std::string&) { return std::string("[1,2,3]"); },
                "expected a JSON object"},
        Hostile{"ControlCharacterInName",
                [](const std::string& t) { return Replace(t, "\"hatch\"", "\"ha\\nch\""); },
                "field \"car\""},
        Hostile{
            "TimeOutOfRange",
            [](const std::string& t) { return Replace(t, "\"time\":", "\"time\":1e9,\"was\":"); },
            "finish/time"}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// A pass file is written whole or not at all: the temporary file beside it is gone once it is
// renamed over the old one, and a file too large for a pass is not written.
TEST(PassFile, AWrittenFileReplacesTheOldOneWhole)
{
    const testsupport::TempFolder folder("dragrace_pass_write");
    // The "passes" folder does not exist yet, so the first write has to create it.
    const std::filesystem::path file = folder.Path() / "passes" / "last.json";
    std::string problem;
    platform::PassData pass = SamplePass();
    ASSERT_TRUE(platform::WritePassFile(file, pass, problem)) << problem;
    // 10.5 is exact in binary and differs from the first time, so reading it back shows that the
    // second write took the file's place.
    pass.time = 10.5f;
    ASSERT_TRUE(platform::WritePassFile(file, pass, problem)) << problem;
    platform::PassData read;
    ASSERT_TRUE(platform::ReadPassFile(file, read, problem)) << problem;
    EXPECT_EQ(read.time, 10.5f);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(file.parent_path()))
        ++files;
    EXPECT_EQ(files, 1u);

    platform::PassData huge = SamplePass();
    // The number of frames is at its limit and not over it. At seven characters a frame, it is the
    // length of the text that refuses the pass.
    huge.frames.assign(platform::kMaxPassFrames, 123456);
    EXPECT_FALSE(platform::WritePassFile(file, huge, problem));
    EXPECT_NE(problem.find("larger than"), std::string::npos) << problem;
    ASSERT_TRUE(platform::ReadPassFile(file, read, problem)) << problem;
    EXPECT_EQ(read.time, 10.5f);

    // A folder where the file should be is no pass.
    std::filesystem::create_directories(folder.Path() / "dir.json");
    EXPECT_FALSE(platform::ReadPassFile(folder.Path() / "dir.json", read, problem));
    EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
}

}
