#include "../support/headless_game.h"
#include "../support/key_driver.h"
#include "app/services.h"
#include "platform/audio/audio_components.h"
#include "platform/store/pass_file.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "race/pass_recorder.h"
#include "race/race_hud.h"
#include "race/replayed_car.h"
#include "race/shared_passes.h"
#include "vehicle/car.h"

#include "app/app.h"
#include "platform/core/files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kCars[] = {"hatch", "coupe", "muscle", "gt", "super"};

void SetUpCar(platform::ProfileStore& store, int car, bool upgraded, bool nitrous)
{
    store.SetInt(profile::kCar, car);
    store.SetInt(profile::kNetwork, 0);
    store.SetString(profile::kRacePass, "");
    for (const profile::EngineStage& stage : profile::kEngineStages) {
        int level = 0;
        if (upgraded)
            level = stage.effect == profile::StageEffect::Nitrous ? (nitrous ? 3 : 0) : 2 + car % 3;
        store.SetInt(profile::StageKey(kCars[car], stage), level);
    }
    profile::SaveColor(store, kCars[car], profile::Paint::Body, {0.2f, 0.5f, 0.9f, 1.0f});
}

// Revs before the green, shifts near the limiter, holds nitrous from second gear: the pass
// the race recorded.
std::optional<platform::PassData> Record(testsupport::HeadlessGame& game, int car, bool upgraded,
                                         bool nitrous)
{
    SetUpCar(game.Store(), car, upgraded, nitrous);
    game.Run("touch-device false\nload race_1\n");
    testsupport::DriveToTheFinishByKeys(game, nitrous);
    game.Frames(2);
    return game.app->Services().Passes().Last();
}

// Passes of every car, stock and upgraded, with and without nitrous, each raced as the
// opponent by another car that never leaves the line: the replayed car crosses the line at
// the pass's finish step with the pass's time, in the far lane, and the race pays nothing.
TEST(ReplayedOpponent, CrossesTheLineAtThePassesFinishStep)
{
    testsupport::HeadlessGame game("garage", {}, 11);
    ASSERT_TRUE(game.started) << game.LogText();
    race::SharedPasses& shared = game.app->Services().Shared();
    struct Case
    {
        int car;
        bool upgraded;
        bool nitrous;
    };
    for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true},
                         Case{3, false, false}, Case{4, true, true}}) {
        const std::string name = std::string(kCars[c.car]) + (c.upgraded ? " upgraded" : "") +
                                 (c.nitrous ? " with nitrous" : "");
        const std::optional<platform::PassData> pass = Record(game, c.car, c.upgraded, c.nitrous);
        ASSERT_TRUE(pass) << name;
        std::string problem;
        std::string id;
        ASSERT_TRUE(shared.Import(platform::PassText(*pass), problem, &id)) << problem;

        // Another car, on the player's own set-up, races it and stays at the line.
        SetUpCar(game.Store(), (c.car + 2) % 5, !c.upgraded, false);
        game.Store().SetString(profile::kRacePass, id);
        game.Run("load race_1\n");
        game.Frames(2);
        race::replayed_car* replayed = nullptr;
        for (race::replayed_car* r :
             game.app->Services().World().ComponentsOf<race::replayed_car>())
            replayed = r;
        ASSERT_NE(replayed, nullptr) << name;
        ASSERT_NE(replayed->Car(), nullptr) << name;
        EXPECT_EQ(replayed->Car()->Tag(), "bot") << name;
        EXPECT_EQ(game.Store().GetInt(profile::kPrize), 0) << name;
        for (int frame = 0; frame < 60 * 40 && replayed->FinishStep() < 0; ++frame)
            game.Frames(1);
        EXPECT_EQ(replayed->FinishStep(), pass->finishStep) << name;
        EXPECT_EQ(replayed->Time(), pass->time) << name;
        // Drawn in the far lane, above the player's.
        const auto* hud = game.At("HUD").Get<race::race_hud>();
        EXPECT_GT(replayed->Car()->Position().y, hud->car->Position().y + 0.3f) << name;
        game.Store().SetString(profile::kRacePass, "");
    }
}

// A pass of another content version is refused with its reason, a bad file with one line, and
// neither is kept.
TEST(ReplayedOpponent, RefusesPassesOfOtherContentAndBadFiles)
{
    testsupport::HeadlessGame game("garage", {}, 3);
    ASSERT_TRUE(game.started) << game.LogText();
    race::SharedPasses& shared = game.app->Services().Shared();
    const std::optional<platform::PassData> pass = Record(game, 0, false, false);
    ASSERT_TRUE(pass);
    platform::PassData other = *pass;
    other.content = "0123456789abcdef";
    std::string problem;
    EXPECT_FALSE(shared.Import(platform::PassText(other), problem));
    EXPECT_NE(problem.find("content version 0123456789abcdef"), std::string::npos) << problem;
    EXPECT_FALSE(shared.Import("{\"version\": 1", problem));
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    EXPECT_TRUE(shared.Passes().empty());
    EXPECT_EQ(race::SharedPassLabel(*pass).rfind("RACE ", 0), 0u);
}

std::string Text(testsupport::HeadlessGame& game, const std::string& path)
{
    const auto* label = game.At(path).Get<platform::Label>();
    return label ? label->text : "no label at " + path;
}

// Where the platform has a file picker of its own (a browser's page), the map's IMPORT opens it
// and reads no documents folder, and the file the player chose there is imported as a file of
// the documents folder is: kept as a race on the map, refused with one line, not kept twice.
TEST(SharePass, MapImportsTheFileChosenInThePlatformsPicker)
{
    testsupport::HeadlessGame game("garage", {}, 5);
    ASSERT_TRUE(game.started) << game.LogText();
    const std::optional<platform::PassData> pass = Record(game, 0, false, false);
    ASSERT_TRUE(pass);
    race::SharedPasses& shared = game.app->Services().Shared();
    // A documents folder with a pass in it, which the picker's IMPORT must not look in.
    const std::filesystem::path documents = game.folder.Path() / "documents";
    std::string problem;
    ASSERT_TRUE(platform::WritePassFile(documents / "old.json", *pass, problem)) << problem;
    shared.SetDocuments(documents);
    int opened = 0;
    shared.SetPicker([&opened] { ++opened; });

    game.Run("touch-device true\nload garage\nframes 3\nclick UI/Menu/race\nframes 2\n"
             "click UI/Map/map/shared/import\nframes 1\n");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(shared.Passes().empty());
    EXPECT_FALSE(game.At("UI/Map/map/shared/pass1").ActiveSelf());

    const std::filesystem::path chosen = game.folder.Path() / "picked-file";
    platform::PassData other = *pass;
    other.content = "0123456789abcdef";
    struct Choice
    {
        std::string text;
        const char* name;
        const char* said;
        std::size_t kept;
    };
    const Choice choices[] = {
        {"{\"version\": 1", "bad.json", "bad.json: ", 0},
        {platform::PassText(other), "other.json",
         "other.json: the pass was recorded on content version 0123456789abcdef", 0},
        {platform::PassText(*pass), "Ana's hatch.json", "Imported Ana's hatch.json", 1},
        {platform::PassText(*pass), "again.json", "again.json is imported already", 1},
    };
    for (const Choice& c : choices) {
        {
            std::ofstream file(chosen, std::ios::binary | std::ios::trunc);
            file << c.text;
        }
        shared.Picked({chosen, c.name});
        game.Frames(1);
        const std::string said = Text(game, "UI/Map/map/shared/status/text");
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << c.name << ": " << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
        EXPECT_EQ(shared.Passes().size(), c.kept) << c.name;
    }
    EXPECT_TRUE(game.At("UI/Map/map/shared/pass1").ActiveSelf());
    EXPECT_FALSE(game.At("UI/Map/map/shared/pass2").ActiveSelf());
    EXPECT_EQ(Text(game, "UI/Map/map/shared/pass1/caption"), race::SharedPassLabel(*pass));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(shared.TakePicked());
}

// The program with `args`: its exit code, and what it printed on both streams in `out`.
int RunProgram(const std::string& args, const std::filesystem::path& folder, std::string& out)
{
    const std::filesystem::path output = folder / "out.txt";
    const std::string command =
        std::string(DRAGRACE_DRAGRACE_BIN) + " " + args + " >" + output.string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::string why;
    out.clear();
    platform::ReadFile(output, out, 4096, why);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> FileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// dragrace --export-pass writes a car's best pass out of one player's profile folder, and
// dragrace --import-pass keeps it beside another's, where that player's game finds it as a race;
// a car with no best pass, a bad file and a pass of another content version each give one
// line, their exit code, and change nothing.
TEST(SharePass, ExportAndImportOptionsMoveAPassBetweenProfiles)
{
    testsupport::HeadlessGame game("garage", {}, 7);
    ASSERT_TRUE(game.started) << game.LogText();
    const std::optional<platform::PassData> pass = Record(game, 1, true, false);
    ASSERT_TRUE(pass);
    const std::filesystem::path mine = game.folder.Path() / "profile.db";
    game.app.reset();

    const testsupport::TempFolder friendFolder("dragrace_share_friend");
    const std::filesystem::path theirs = friendFolder.Path() / "profile.db";
    const std::filesystem::path shared = friendFolder.Path() / "coupe pass.json";
    std::string out;
    ASSERT_EQ(
        RunProgram("--profile " + mine.string() + " --export-pass coupe '" + shared.string() + "'",
                   friendFolder.Path(), out),
        0)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("coupe: best pass ("), std::string::npos) << out;
    platform::PassData written;
    std::string problem;
    ASSERT_TRUE(platform::ReadPassFile(shared, written, problem)) << problem;
    EXPECT_EQ(written, *pass);

    EXPECT_EQ(RunProgram("--profile " + mine.string() + " --export-pass hatch " +
                             (friendFolder.Path() / "none.json").string(),
                         friendFolder.Path(), out),
              1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("no best pass of the car \"hatch\""), std::string::npos) << out;

    const std::string import = "--profile " + theirs.string() + " --import-pass ";
    ASSERT_EQ(RunProgram(import + "'" + shared.string() + "'", friendFolder.Path(), out), 0) << out;
    EXPECT_EQ(out, race::SharedPassLabel(*pass) + ": kept as imported-1, on the race map\n");
    // The same pass again is not kept twice.
    ASSERT_EQ(RunProgram(import + "'" + shared.string() + "'", friendFolder.Path(), out), 0) << out;
    const std::filesystem::path passes = friendFolder.Path() / "passes";
    EXPECT_EQ(FileNames(passes), std::vector<std::string>{"imported-1.json"});

    platform::PassData other = *pass;
    other.content = "0123456789abcdef";
    const std::filesystem::path otherFile = friendFolder.Path() / "other.json";
    ASSERT_TRUE(platform::WritePassFile(otherFile, other, problem)) << problem;
    const std::filesystem::path badFile = friendFolder.Path() / "bad.json";
    {
        std::ofstream bad(badFile);
        bad << "{\"version\": 1, \"car\": [\n";
    }
    struct Refusal
    {
        std::filesystem::path file;
        const char* reason;
    };
    for (const Refusal& r :
         {Refusal{otherFile, "content version 0123456789abcdef"}, Refusal{badFile, "bad.json: "},
          Refusal{friendFolder.Path() / "missing.json", "missing.json: "}}) {
        EXPECT_EQ(RunProgram(import + r.file.string(), friendFolder.Path(), out), 2)
            << r.file << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find(r.reason), std::string::npos) << out;
    }
    EXPECT_EQ(FileNames(passes), std::vector<std::string>{"imported-1.json"});

    // The friend's game has the race.
    app::Options options;
    options.headless = true;
    options.scene = "garage";
    options.profile = theirs.string();
    app::App second(options);
    second.GetLog().SetQuiet(true);
    ASSERT_TRUE(second.Start());
    const race::SharedPasses& kept = second.Services().Shared();
    ASSERT_EQ(kept.Passes().size(), 1u);
    EXPECT_EQ(kept.Passes().front().id, "imported-1");
    EXPECT_EQ(kept.Passes().front().pass, *pass);
}

}
