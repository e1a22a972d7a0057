#include "../support/headless_game.h"
#include "app/replay.h"
#include "app/services.h"
#include "platform/audio/audio_components.h"
#include "platform/core/files.h"
#include "platform/store/pass_file.h"
#include "profile/keys.h"
#include "race/pass_recorder.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace platform {

// A pass as a failing check shows it: the car, the claim and the inputs.
void PrintTo(const PassData& pass, std::ostream* os)
{
    *os << pass.car << " finishing at step " << pass.finishStep << " in " << pass.time << " s, "
        << pass.frames.size() << " frames, inputs:";
    for (const PassInput& input : pass.inputs)
        *os << " " << PassInputName(input.kind) << "@" << input.frame << "/" << input.step << "/"
            << PassPhaseName(input.phase);
}

}

namespace {

constexpr const char* kCars[] = {"hatch", "coupe", "muscle", "gt", "super"};

// How one test race is set up and driven.
struct RaceCase
{
    int car = 0;
    bool upgraded = false;
    bool nitrous = false;
    // The player drives with the keyboard (inputs in the frame's hooks) or the touch controls
    // (inputs with the frame's events).
    bool keys = false;
};

std::string CaseName(const RaceCase& c)
{
    return std::string(kCars[c.car]) + (c.upgraded ? " upgraded" : " stock") +
           (c.nitrous ? " with nitrous" : "") + (c.keys ? " on keys" : " by touch");
}

void SetUp(platform::ProfileStore& store, const RaceCase& c)
{
    const std::string car = kCars[c.car];
    store.SetInt(profile::kCar, c.car);
    store.SetInt(profile::kNetwork, 0);
    for (const profile::EngineStage& stage : profile::kEngineStages) {
        int level = 0;
        if (c.upgraded)
            level =
                stage.effect == profile::StageEffect::Nitrous ? (c.nitrous ? 3 : 0) : 2 + c.car % 3;
        store.SetInt(profile::StageKey(car, stage), level);
    }
    if (c.upgraded) {
        store.SetInt(profile::RimsKey(car), 1);
        store.SetInt(profile::PartKey(car, profile::kBodyParts[0]), 1);
        store.SetInt(profile::MaxRPMKey(car), 0);
        profile::SaveColor(store, car, profile::Paint::Body, {0.8f, 0.1f, 0.2f, 1.0f});
    }
}

// Drives one race on race_1 as a player would: revs from a second in, lets go at the green,
// shifts near the limiter, holds nitrous from second gear; returns the pass the race recorded.
std::optional<platform::PassData> Drive(testsupport::HeadlessGame& game, const RaceCase& c)
{
    SetUp(game.Store(), c);
    game.Run(std::string("touch-device ") + (c.keys ? "false" : "true") + "\nload race_1\n");
    race::PassRecorder& recorder = game.app->Services().Passes();
    const std::optional<platform::PassData> before = recorder.Last();
    auto* hud = game.At("HUD").Get<race::race_hud>();
    const std::string gas = c.keys ? "key-%s Up\n" : "%s HUD/GasButton\n";
    auto send = [&game](const std::string& pattern, const char* what) {
        char line[64];
        std::snprintf(line, sizeof line, pattern.c_str(), what);
        game.Run(line);
    };
    bool revving = false;
    bool nitrous = false;
    int shiftHeld = 0;
    for (int frame = 0; frame < 60 * 40 && !hud->Finish; ++frame) {
        game.Frames(1);
        vehicle::car* player = hud->car ? hud->car->Get<vehicle::car>() : nullptr;
        if (!player)
            continue;
        if (!hud->Started && !revving && frame > 60) {
            send(gas, c.keys ? "down" : "press");
            revving = true;
        } else if (hud->Started && revving) {
            // The rev control lets go of the gas as it hides at the green; the key is let go.
            if (c.keys)
                send(gas, "up");
            revving = false;
        }
        if (shiftHeld > 0 && --shiftHeld == 0 && c.keys)
            game.Run("key-up Right\n");
        const float limiter = static_cast<float>(player->MaxRPM) / 7000.0f;
        const float pitch = player->EngineSound ? player->EngineSound->pitch : 0.0f;
        if (hud->Started && !player->Clutch && shiftHeld == 0 && player->Speed > 20.0f &&
            player->g < static_cast<int>(player->Gears.size()) - 1 && pitch > limiter * 0.97f) {
            game.Run(c.keys ? "key-down Right\n" : "click HUD/ShiftButton\n");
            shiftHeld = 2;
        }
        if (c.nitrous && !nitrous && player->g >= 1) {
            game.Run(c.keys ? "key-down N\n" : "touch-down 130 122 1\n");
            nitrous = true;
        }
    }
    // The nitrous control lets go of a finger as it hides with the bottle empty.
    if (nitrous && (c.keys || game.At("HUD/NitroButton").Active()))
        game.Run(c.keys ? "key-up N\n" : "touch-up 1\n");
    game.Frames(2);
    EXPECT_TRUE(hud->Finish) << CaseName(c) << ": the race did not finish";
    if (!recorder.Last() || (before && *recorder.Last() == *before))
        return std::nullopt;
    return recorder.Last();
}

std::vector<RaceCase> AllCases()
{
    std::vector<RaceCase> cases;
    for (int car = 0; car < 5; ++car) {
        cases.push_back({car, false, false, car % 2 == 0});
        cases.push_back({car, true, false, car % 2 == 1});
        cases.push_back({car, true, true, car % 2 == 0});
    }
    return cases;
}

// Every car, stock and upgraded, with and without nitrous, on keys and by touch, raced one
// after the other in one game: each pass replays to its recorded finish step on one replayer
// that has replayed the others, again after the file is written and read back, and on a
// replayer of its own.
TEST(PassReplay, EveryCarsPassReplaysToItsFinishStepAfterOtherRaces)
{
    testsupport::HeadlessGame game("garage", {}, 7);
    ASSERT_TRUE(game.started) << game.LogText();
    std::vector<platform::PassData> passes;
    for (const RaceCase& c : AllCases()) {
        std::optional<platform::PassData> pass = Drive(game, c);
        ASSERT_TRUE(pass) << CaseName(c) << ": no pass recorded";
        EXPECT_EQ(pass->car, kCars[c.car]);
        EXPECT_LE(platform::PassText(*pass).size(), platform::kMaxPassBytes);
        bool usedNitrous = false;
        for (const platform::PassInput& input : pass->inputs)
            usedNitrous = usedNitrous || input.kind == platform::PassInputKind::NitrousOn;
        EXPECT_EQ(usedNitrous, c.nitrous) << CaseName(c);
        // The keyboard's inputs come in the frame's hooks; the touch controls' with the frame's
        // events, but for a control the UI lets go of as it hides, after the frame's steps.
        bool events = false;
        for (const platform::PassInput& input : pass->inputs)
            events = events || input.phase == platform::PassInputPhase::Events;
        EXPECT_EQ(events, !c.keys) << CaseName(c) << ": " << testing::PrintToString(*pass);
        passes.push_back(*pass);
    }

    app::Replayer replayer;
    ASSERT_TRUE(replayer.Ready()) << replayer.Problem();
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const app::ReplayResult result = replayer.Replay(passes[i]);
        EXPECT_TRUE(result.Reproduces(passes[i]))
            << CaseName(AllCases()[i]) << ": " << result.problem << " replayed step "
            << result.finishStep << ", recorded " << passes[i].finishStep;
        EXPECT_EQ(result.time, passes[i].time) << CaseName(AllCases()[i]);
        EXPECT_EQ(result.trap, passes[i].trap) << CaseName(AllCases()[i]);
    }

    // Written, read back as a file and replayed on a fresh replayer: the same step.
    const testsupport::TempFolder folder("dragrace_pass_files");
    for (std::size_t i = 0; i < passes.size(); i += 4) {
        const std::filesystem::path file = folder.Path() / ("pass" + std::to_string(i) + ".json");
        std::string problem;
        ASSERT_TRUE(platform::WritePassFile(file, passes[i], problem)) << problem;
        platform::PassData read;
        ASSERT_TRUE(platform::ReadPassFile(file, read, problem)) << problem;
        EXPECT_EQ(read, passes[i]);
        app::Replayer fresh;
        EXPECT_TRUE(fresh.Replay(read).Reproduces(passes[i])) << CaseName(AllCases()[i]);
    }
}

// The game keeps the last pass and each car's best in passes/ beside the profile; a slower
// pass replaces the last but not the best, and a game started again finds the best there.
TEST(PassReplay, TheLastAndTheBestPassAreKeptBesideTheProfile)
{
    std::filesystem::path passes;
    platform::PassData best;
    {
        testsupport::HeadlessGame game("garage", {}, 3);
        ASSERT_TRUE(game.started);
        passes = game.folder.Path() / "passes";
        const std::optional<platform::PassData> quick = Drive(game, {0, true, false, true});
        ASSERT_TRUE(quick);
        best = *quick;
        // The same car without its upgrades is slower.
        const std::optional<platform::PassData> slow = Drive(game, {0, false, false, true});
        ASSERT_TRUE(slow);
        ASSERT_GT(slow->time, quick->time);
        game.app->Services().Passes().Flush();
        platform::PassData last;
        platform::PassData kept;
        std::string problem;
        ASSERT_TRUE(platform::ReadPassFile(passes / "last.json", last, problem)) << problem;
        ASSERT_TRUE(platform::ReadPassFile(passes / "best-hatch.json", kept, problem)) << problem;
        EXPECT_EQ(last, *slow);
        EXPECT_EQ(kept, *quick);
        // Nothing but the two passes: every temporary file was renamed.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(passes))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"best-hatch.json", "last.json"}));
        const std::string again = game.folder.Path().string();
        game.app.reset();
        app::Options options;
        options.headless = true;
        options.scene = "garage";
        options.profile = again + "/profile.db";
        app::App second(options);
        second.GetLog().SetQuiet(true);
        ASSERT_TRUE(second.Start());
        const std::optional<platform::PassData> found = second.Services().Passes().Best("hatch");
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, best);
        EXPECT_FALSE(second.Services().Passes().Best("coupe"));
    }
}

// dragrace --replay: 0 for a pass that finishes at its step, 1 for one whose claim is another
// step, 2 for a file that cannot be used, each with one line.
TEST(PassReplay, TheReplayOptionSaysWhetherThePassHolds)
{
    testsupport::HeadlessGame game("garage", {}, 5);
    ASSERT_TRUE(game.started);
    const std::optional<platform::PassData> pass = Drive(game, {1, true, true, false});
    ASSERT_TRUE(pass);
    const testsupport::TempFolder folder("dragrace_replay_option");
    auto run = [&folder](const platform::PassData& p, std::string& out) {
        std::string problem;
        const std::filesystem::path file = folder.Path() / "pass.json";
        EXPECT_TRUE(platform::WritePassFile(file, p, problem)) << problem;
        const std::filesystem::path output = folder.Path() / "out.txt";
        const std::string command = std::string(DRAGRACE_DRAGRACE_BIN) + " --replay " +
                                    file.string() + " >" + output.string() + " 2>&1";
        const int status = std::system(command.c_str());
        std::string why;
        platform::ReadFile(output, out, 4096, why);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    EXPECT_EQ(run(*pass, out), 0) << out;
    EXPECT_NE(out.find("coupe: replayed"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    platform::PassData claim = *pass;
    claim.finishStep -= 3;
    EXPECT_EQ(run(claim, out), 1) << out;
    EXPECT_NE(out.find("another finish step"), std::string::npos) << out;

    platform::PassData other = *pass;
    other.content = "0123456789abcdef";
    EXPECT_EQ(run(other, out), 2) << out;
    EXPECT_NE(out.find("content version"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    platform::PassData foreign = *pass;
    foreign.setup.push_back({"CashBonus", false, 5, 0.0f});
    EXPECT_EQ(run(foreign, out), 2) << out;
}

}
