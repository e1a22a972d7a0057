/*
 * Drives a scene manager through real files and real frames to pin down when a scene change takes
 * effect. The fixture writes a list of three scenes, loads and checks them, and offers a helper
 * that runs one frame. A requested load waits for the end of a frame, a background load has to be
 * read first and then switches at a frame's end, and an immediate load needs no frame. The tests
 * watch the current scene, the world's objects, the clock's step count and the log. Where a scene
 * file is changed on purpose, a second loader and manager read it afresh over the same world.
 */
#include "../../support/temp_folder.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using platform::ContentProblems;

class Scenes : public ::testing::Test
{
protected:
    Scenes() : world(log, 1)
    {
        log.SetQuiet(true);
        root = testsupport::NewTempFolder("dragrace_scenes");
        std::filesystem::create_directories(root / "scenes");
        // The order of this list gives the scenes their indices: boot is 0, garage 1 and race_1 2.
        Write("scenes/scenes.json", R"({"scenes": ["boot", "garage", "race_1"]})");
        Write("scenes/boot.json", R"({"objects": [{"name": "Boot"}]})");
        Write("scenes/garage.json", R"({"objects": [{"name": "Stand"}, {"name": "Shutter"}]})");
        Write("scenes/race_1.json", R"({"objects": [{"name": "Strip"}], "background": [0, 0, 1]})");
        loader = std::make_unique<platform::ContentLoader>(registry, std::vector{root});
        scenes = std::make_unique<platform::SceneManager>(world, *loader);
        ContentProblems problems;
        EXPECT_TRUE(scenes->LoadList("scenes/scenes.json", problems));
        // Checking here reads the scenes through the fixture's loader, so a test that alters a
        // file afterwards needs a loader of its own.
        EXPECT_TRUE(scenes->CheckAll(problems));
    }
    ~Scenes() override
    {
        // The manager is destroyed before its folder is removed, and before the loader and the
        // world it was given.
        scenes.reset();
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(root / path) << text;
    }
    // One frame at 60 frames per second. The poll comes after the frame's end, so a background
    // reading that it finds complete is switched to at the end of the next frame, not of this one.
    void Frame()
    {
        world.RunFrame(platform::kTicksPerSecond / 60);
        world.EndFrame();
        scenes->Poll();
    }

    platform::Log log;
    platform::World world;
    platform::ComponentRegistry registry;
    std::filesystem::path root;
    std::unique_ptr<platform::ContentLoader> loader;
    std::unique_ptr<platform::SceneManager> scenes;
};

TEST_F(Scenes, LoadsByIndexAndNameAtTheEndOfTheFrameAndReloads)
{
    ContentProblems problems;
    ASSERT_TRUE(scenes->LoadNow("boot", problems));
    EXPECT_EQ(scenes->CurrentIndex(), 0);
    platform::Object* boot = world.FindByName("Boot");
    ASSERT_TRUE(boot);
    // Boot now outlives the scene that made it, and is still counted in the last check of this
    // test.
    boot->KeepAcrossScenes();

    scenes->Load(1);
    EXPECT_TRUE(world.FindByName("Boot")) << "a load waits for the end of the frame";
    EXPECT_FALSE(world.FindByName("Stand"));
    Frame();
    EXPECT_EQ(scenes->CurrentName(), "garage");
    EXPECT_TRUE(world.FindByName("Stand"));
    EXPECT_EQ(world.FindByName("Boot"), boot) << "kept across scenes";

    platform::Object* stand = world.FindByName("Stand");
    // Renaming the object marks it: if the reload merely kept the old objects, "Moved" would still
    // be found.
    stand->SetName("Moved");
    scenes->Reload();
    Frame();
    EXPECT_TRUE(world.FindByName("Stand"));
    EXPECT_FALSE(world.FindByName("Moved")) << "a reload makes the scene anew";

    scenes->Load(std::string("race_1"));
    Frame();
    EXPECT_EQ(scenes->CurrentIndex(), 2);
    EXPECT_FALSE(world.FindByName("Stand"));
    // The two are Strip from race_1 and the kept Boot.
    EXPECT_EQ(world.ObjectCount(), 2u);
}

TEST_F(Scenes, UnknownScenesChangeNothingAndSayWhy)
{
    ContentProblems problems;
    ASSERT_TRUE(scenes->LoadNow("garage", problems));
    // Valid indices run from 0 to 2, so 7 is refused, as is the unknown name below.
    scenes->Load(7);
    scenes->Load(std::string("nowhere"));
    Frame();
    EXPECT_EQ(scenes->CurrentName(), "garage");
    EXPECT_TRUE(world.FindByName("Stand"));
    // Lines are kept although the log is quiet, and the two refusals must be its first two lines,
    // in the order of the calls.
    ASSERT_GE(log.Lines().size(), 2u);
    EXPECT_NE(log.Lines()[0].find("no scene number 7"), std::string::npos);
    EXPECT_NE(log.Lines()[1].find("nowhere"), std::string::npos);
}

TEST_F(Scenes, BackgroundLoadReportsProgressAndSwitchesAtAFrameEnd)
{
    ContentProblems problems;
    ASSERT_TRUE(scenes->LoadNow("garage", problems));
    scenes->LoadInBackground("race_1");
    EXPECT_TRUE(scenes->Loading());
    // The reading takes an unknown time, so frames are run until the switch is seen. The limit of
    // 600 turns, each sleeping at least a millisecond, makes a load that never ends fail the test
    // rather than hang it.
    for (int i = 0; i < 600 && scenes->CurrentName() != "race_1"; ++i) {
        EXPECT_GE(scenes->Progress(), 0.0f);
        EXPECT_LE(scenes->Progress(), 1.0f);
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(scenes->CurrentName(), "race_1");
    EXPECT_FALSE(scenes->Loading());
    EXPECT_FLOAT_EQ(scenes->Progress(), 1.0f);
    EXPECT_TRUE(world.FindByName("Strip"));
}

// Whatever ran before, a loaded scene's fixed steps come at the same frames after the load as
// at start-up: at 60 frames per second the first step runs in the third frame.
TEST_F(Scenes, ALoadStartsTheFixedStepsAfresh)
{
    // Steps counted since the load, after each of the six frames that follow it: none in the first
    // two, then one more per frame.
    const std::vector<std::int64_t> fromStartUp = {0, 0, 1, 2, 3, 4};
    // Different numbers of frames beforehand leave the clock at different points between steps; a
    // remainder carried over the load would shift the first step for some of them.
    for (const int framesBefore : {0, 1, 2, 3, 4}) {
        for (int i = 0; i < framesBefore; ++i)
            Frame();
        scenes->Load(std::string("race_1"));
        Frame();
        // Taken after the frame that performs the load, so steps run before it drop out of the
        // difference below.
        const std::int64_t atLoad = world.GetClock().StepCount();
        std::vector<std::int64_t> steps;
        for (std::size_t i = 0; i < fromStartUp.size(); ++i) {
            Frame();
            steps.push_back(world.GetClock().StepCount() - atLoad);
        }
        EXPECT_EQ(steps, fromStartUp) << "after " << framesBefore << " frames";
    }
}

TEST_F(Scenes, AWaitingPollFinishesTheBackgroundLoadInTheNextFrameWhateverTheDisk)
{
    ContentProblems problems;
    ASSERT_TRUE(scenes->LoadNow("garage", problems));
    scenes->LoadInBackground("race_1");
    world.RunFrame(platform::kTicksPerSecond / 60);
    world.EndFrame();
    // The argument makes the poll wait for the reading to finish, so one call is enough however
    // slow the disk is. The switch still needs the next EndFrame.
    scenes->Poll(true);
    EXPECT_FALSE(scenes->Loading()) << "the reading was waited for";
    EXPECT_EQ(scenes->CurrentName(), "garage") << "the switch waits for the end of a frame";
    world.RunFrame(platform::kTicksPerSecond / 60);
    world.EndFrame();
    EXPECT_EQ(scenes->CurrentName(), "race_1");
    EXPECT_TRUE(world.FindByName("Strip"));
}

// Without the start-up check (content checked before), each scene is read and checked by its
// first load, a broken one refused with its lines, and later loads make it from that reading.
TEST_F(Scenes, WithoutTheCheckEachSceneIsCheckedByItsFirstLoadAndReadOnce)
{
    Write("scenes/race_1.json", R"({"objects": [{"name": "Strip", "colour": 3}]})");
    // The fixture's loader has already read the sound version of this scene, so a fresh one is
    // needed to meet the broken text.
    platform::ContentLoader fresh(registry, std::vector{root});
    platform::SceneManager other(world, fresh);
    ContentProblems problems;
    ASSERT_TRUE(other.LoadList("scenes/scenes.json", problems));
    EXPECT_FALSE(other.LoadNow("race_1", problems));
    ASSERT_EQ(problems.lines.size(), 1u);
    EXPECT_NE(problems.lines[0].find("race_1.json:/objects/0/colour"), std::string::npos)
        << problems.lines[0];
    // Emptied so that the last check of the test speaks only of the loads that follow.
    problems = {};
    ASSERT_TRUE(other.LoadNow("garage", problems));
    // With the file gone, the second load of garage can succeed only from what the first one read.
    // Boot is loaded in between so that garage really has to be made again.
    std::filesystem::remove(root / "scenes/garage.json");
    ASSERT_TRUE(other.LoadNow("boot", problems));
    EXPECT_TRUE(other.LoadNow("garage", problems)) << "made again from its first reading";
    EXPECT_TRUE(world.FindByName("Shutter"));
    EXPECT_TRUE(problems.Empty());
}

TEST_F(Scenes, ABrokenSceneIsRefusedBeforeAnythingShows)
{
    Write("scenes/race_1.json", R"({"objects": [{"name": "Strip", "colour": 3}]})");
    platform::ContentLoader fresh(registry, std::vector{root});
    platform::SceneManager other(world, fresh);
    ContentProblems problems;
    // Reading the list succeeds although one of its scenes is broken; the fault comes to light in
    // CheckAll.
    ASSERT_TRUE(other.LoadList("scenes/scenes.json", problems));
    EXPECT_FALSE(other.CheckAll(problems));
    // The two sound scenes add nothing, and the broken one gives a single line with the path to
    // the key that is not known: the first object's "colour".
    ASSERT_EQ(problems.lines.size(), 1u);
    EXPECT_NE(problems.lines[0].find("race_1.json:/objects/0/colour"), std::string::npos)
        << problems.lines[0];
}

}
