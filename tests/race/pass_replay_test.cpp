#include "../support/headless_game.h"
#include "app/replay.h"
#include "app/services.h"
#include "platform/audio/audio_components.h"
#include "platform/content/settings.h"
#include "platform/core/files.h"
#include "platform/physics/physics_components.h"
#include "platform/store/pass_file.h"
#include "profile/keys.h"
#include "race/pass_ghost.h"
#include "race/pass_recorder.h"
#include "race/race_hud.h"
#include "race/replayed_car.h"
#include "race/shared_passes.h"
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
#include <thread>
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
    // With the pro launch on, the frames after the green the rev control is let go in; a
    // negative count lets go that many frames before the green (a red light).
    bool proLaunch = false;
    int reaction = 0;
};

// The green comes on in the 241st frame of race_1.
constexpr int kGreenFrame = 240;
// Where a finger on the rev control goes down on the 1280 pixels wide screen.
constexpr int kGasFingerX = 1150;

std::string CaseName(const RaceCase& c)
{
    return std::string(kCars[c.car]) + (c.upgraded ? " upgraded" : " stock") +
           (c.nitrous ? " with nitrous" : "") + (c.keys ? " on keys" : " by touch") +
           (c.proLaunch
                ? ", pro launch let go " + std::to_string(c.reaction) + " frames after the green"
                : "");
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

// Drives one race on race_1 as a player would: revs from a second in, lets go at the green
// (with the pro launch, when the case says), shifts near the limiter, holds nitrous from second
// gear; returns the pass the race recorded.
std::optional<platform::PassData> Drive(testsupport::HeadlessGame& game, const RaceCase& c)
{
    SetUp(game.Store(), c);
    game.app->GetSettings().Change(
        [&c](platform::SettingsValues& v) { v.proLaunch = c.proLaunch; });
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
    // A staged car that left (a red light too) is not revved again.
    bool launched = false;
    for (int frame = 0; frame < 60 * 40 && !hud->Finish; ++frame) {
        game.Frames(1);
        vehicle::car* player = hud->car ? hud->car->Get<vehicle::car>() : nullptr;
        if (!player)
            continue;
        if (!hud->Started && !revving && !launched && frame > 60 && c.proLaunch) {
            // The rev control held past the green and let go (before it: a red light), in one
            // script: a finger lasts as long as the script that put it down.
            const int hold = kGreenFrame + c.reaction - frame;
            const std::string frames = "frames " + std::to_string(hold) + "\n";
            game.Run(c.keys ? "key-down Up\n" + frames + "key-up Up\n"
                            : "touch-down " + std::to_string(kGasFingerX) + " 122 2\n" + frames +
                                  "touch-up 2\n");
            frame += hold;
            launched = true;
        } else if (!hud->Started && !revving && frame > 60 && !c.proLaunch) {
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

// Whom a test race is against.
enum class Opponent
{
    // The director's opponent of the seed.
    Random,
    // The first rival of the strip's ladder.
    Rival,
    // The car of a pass imported before (the case before this one).
    Imported,
};

struct StartCase
{
    const char* what;
    RaceCase race;
    Opponent opponent = Opponent::Random;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.what << " (" << CaseName(c.race) << ")";
}

class PassStarts : public testing::TestWithParam<StartCase>
{};

// A pass replays to its finish step whatever the start and the opponent: with the pro launch
// (the car staged, leaving as the rev control is let go after a real reaction), in a red light,
// against a ladder rival and against an imported pass. A pro launch replays so headless, as the
// ghost of the car's best (level with the player who drives it again at every line) and as the
// opponent of a race against it; a red light is no car's best.
TEST_P(PassStarts, ThePassReplaysToItsFinishStep)
{
    const StartCase& c = GetParam();
    testsupport::HeadlessGame game("garage", {}, 9);
    ASSERT_TRUE(game.started) << game.LogText();
    race::SharedPasses& shared = game.app->Services().Shared();
    if (c.opponent == Opponent::Imported) {
        const std::optional<platform::PassData> other = Drive(game, {3, true, false, true});
        ASSERT_TRUE(other);
        std::string problem;
        std::string id;
        ASSERT_TRUE(shared.Import(platform::PassText(*other), problem, &id)) << problem;
        game.Store().SetString(profile::kRacePass, id);
    }
    game.Store().SetInt(profile::kLadderRung, c.opponent == Opponent::Rival ? 1 : 0);
    const std::optional<platform::PassData> pass = Drive(game, c.race);
    ASSERT_TRUE(pass);
    auto* hud = game.At("HUD").Get<race::race_hud>();
    ASSERT_NE(hud->bot.Get(), nullptr);
    EXPECT_EQ(!game.World().ComponentsOf<race::replayed_car>().empty(),
              c.opponent == Opponent::Imported);
    const bool redLight = c.race.proLaunch && c.race.reaction < 0;
    EXPECT_EQ(pass->proLaunch, c.race.proLaunch);
    EXPECT_EQ(pass->redLight, redLight);
    EXPECT_EQ(hud->RedLight(), redLight);
    game.Store().SetString(profile::kRacePass, "");
    game.Store().SetInt(profile::kLadderRung, 0);

    // Headless, after the file is written and read back.
    std::string problem;
    platform::PassData read;
    ASSERT_TRUE(platform::ReadPass(platform::PassText(*pass), read, problem)) << problem;
    EXPECT_EQ(read, *pass);
    app::Replayer replayer;
    const app::ReplayResult result = replayer.Replay(read);
    EXPECT_TRUE(result.Reproduces(*pass)) << result.problem << " replayed step "
                                          << result.finishStep << ", recorded " << pass->finishStep;
    EXPECT_EQ(result.time, pass->time);
    EXPECT_EQ(result.redLight, redLight);

    const std::optional<platform::PassData> best =
        game.app->Services().Passes().Best(kCars[c.race.car]);
    EXPECT_EQ(best.has_value(), !redLight);
    if (!c.race.proLaunch || redLight)
        return;
    EXPECT_EQ(*best, *pass);

    // As the ghost: the player driving the same again is level with it at every line.
    game.app->GetSettings().Change([](platform::SettingsValues& v) { v.raceBestPass = true; });
    ASSERT_TRUE(Drive(game, c.race));
    platform::Object* ghost = game.World().FindByName("ghost");
    ASSERT_NE(ghost, nullptr);
    const auto* follower = ghost->Get<race::pass_ghost>();
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(follower->gaps, 4);
    EXPECT_EQ(follower->gap, 0.0f);
    game.app->GetSettings().Change([](platform::SettingsValues& v) { v.raceBestPass = false; });

    // As the opponent of another car that stays at the line.
    std::string id;
    ASSERT_TRUE(shared.Import(platform::PassText(*pass), problem, &id)) << problem;
    ::SetUp(game.Store(), {(c.race.car + 1) % 5});
    game.Store().SetString(profile::kRacePass, id);
    game.Run("load race_1\n");
    game.Frames(2);
    race::replayed_car* replayed = nullptr;
    for (race::replayed_car* r : game.World().ComponentsOf<race::replayed_car>())
        replayed = r;
    ASSERT_NE(replayed, nullptr);
    for (int frame = 0; frame < 60 * 40 && replayed->FinishStep() < 0; ++frame)
        game.Frames(1);
    EXPECT_EQ(replayed->FinishStep(), pass->finishStep);
    EXPECT_EQ(replayed->Time(), pass->time);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, PassStarts,
    testing::Values(StartCase{"a pro launch by touch", {0, true, true, false, true, 12}},
                    StartCase{"a pro launch on the rev key", {2, true, false, true, true, 10}},
                    StartCase{"a red light", {1, false, false, false, true, -40}},
                    StartCase{"a ladder rival", {0, true, true, false}, Opponent::Rival},
                    StartCase{"a pro launch against a ladder rival",
                              {4, true, false, true, true, 15},
                              Opponent::Rival},
                    StartCase{"an imported pass", {1, true, true, true}, Opponent::Imported}));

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

// A club's verifier replays passes on several threads at once, a replayer each: every replay
// reaches the recorded step, as one alone does.
TEST(PassReplay, ReplayersOnSeveralThreadsAtOnceAgree)
{
    testsupport::HeadlessGame game("garage", {}, 11);
    ASSERT_TRUE(game.started);
    std::vector<platform::PassData> passes;
    for (const RaceCase& c : {RaceCase{2, true, true, true}, RaceCase{4, false, false, false}}) {
        std::optional<platform::PassData> pass = Drive(game, c);
        ASSERT_TRUE(pass) << CaseName(c);
        passes.push_back(*pass);
    }
    constexpr int kThreads = 4;
    std::vector<int> reproduced(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&passes, &reproduced, t] {
            app::Replayer replayer;
            for (int round = 0; round < 3; ++round)
                for (const platform::PassData& pass : passes)
                    reproduced[static_cast<std::size_t>(t)] +=
                        replayer.Replay(pass).Reproduces(pass) ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(reproduced[static_cast<std::size_t>(t)], 6) << "thread " << t;
}

// What the race is with the ghost of the best pass and without it: the same opponent, the same
// race to the finish, the same result and payout. The ghost is no car of the race: tagged
// "ghost" on its own layer, without a body, and the HUD binds the player and the opponent.
TEST(PassGhost, TheGhostChangesNothingOfTheRace)
{
    struct Seen
    {
        float botX = 0.0f;
        float botSpeed = 0.0f;
        float timer = 0.0f;
        bool win = false;
        int cash = 0;
        int prize = 0;
        std::int64_t finishStep = 0;
    };
    std::vector<Seen> seen;
    for (const bool ghost : {false, true}) {
        testsupport::HeadlessGame game("garage", {}, 13);
        ASSERT_TRUE(game.started);
        ASSERT_TRUE(Drive(game, {0, true, true, false}));
        game.app->GetSettings().Change(
            [ghost](platform::SettingsValues& v) { v.raceBestPass = ghost; });
        const std::optional<platform::PassData> pass = Drive(game, {0, true, true, false});
        ASSERT_TRUE(pass);
        auto* hud = game.At("HUD").Get<race::race_hud>();
        platform::Object* made = game.World().FindByName("ghost");
        EXPECT_EQ(made != nullptr, ghost);
        if (made) {
            EXPECT_EQ(made->Tag(), "ghost");
            EXPECT_EQ(made->Layer(), race::kGhostLayer);
            EXPECT_EQ(made->Get<platform::RigidBody>(), nullptr);
            EXPECT_NE(hud->car.Get(), made);
            EXPECT_NE(hud->bot.Get(), made);
            EXPECT_EQ(game.World().FindByTag("Player"), hud->car.Get());
            // The same inputs as the best pass: level with it at every line.
            auto* follower = made->Get<race::pass_ghost>();
            ASSERT_NE(follower, nullptr);
            EXPECT_EQ(follower->gaps, 4);
            EXPECT_EQ(follower->gap, 0.0f);
        }
        seen.push_back({hud->bot->Position().x, hud->bot->Get<vehicle::car>()->Speed, hud->timer,
                        hud->Win, game.Store().GetInt(profile::kCash),
                        game.Store().GetInt(profile::kPrize), pass->finishStep});
    }
    EXPECT_EQ(seen[0].botX, seen[1].botX);
    EXPECT_EQ(seen[0].botSpeed, seen[1].botSpeed);
    EXPECT_EQ(seen[0].timer, seen[1].timer);
    EXPECT_EQ(seen[0].win, seen[1].win);
    EXPECT_EQ(seen[0].cash, seen[1].cash);
    EXPECT_EQ(seen[0].prize, seen[1].prize);
    EXPECT_EQ(seen[0].finishStep, seen[1].finishStep);
}

}
