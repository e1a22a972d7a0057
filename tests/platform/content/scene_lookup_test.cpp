/*
 * Looks up objects and their components by path under a parent object, and checks both what is
 * returned and what is written to the log. The fixture writes a small scene to a temporary folder,
 * loads it through a real content loader and scene manager, and keeps the scene's top object as
 * the parent to search from. Each test then makes a lookup from the world alone and compares the
 * log's warnings with the exact list it expects. A failed lookup gives null and a warning naming
 * the scene and the full path, unless the parent itself was null.
 */
#include "platform/content/scene_lookup.h"

#include "../../support/temp_folder.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/ui/widgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A world showing the scene "shop" of a list of one, whose "Panel" holds "card/buy" (with no
// Label) and "price" (with one).
class Lookup : public ::testing::Test
{
protected:
    Lookup() : folder("dragrace_lookup"), world(log, 1)
    {
        log.SetQuiet(true);
        platform::RegisterUIComponents(registry);
        std::filesystem::create_directories(folder.Path() / "scenes");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the loader is asked for it.
        std::ofstream(folder.Path() / "scenes" / "scenes.json") << R"({"scenes": ["shop"]})";
        std::ofstream(folder.Path() / "scenes" / "shop.json") << R"({"objects": [
            {"name": "Panel", "children": [
                {"name": "card", "children": [{"name": "buy"}]},
                {"name": "price", "components": [{"type": "Label"}]}]}]})";
        loader = std::make_unique<platform::ContentLoader>(registry, std::vector{folder.Path()});
        scenes = std::make_unique<platform::SceneManager>(world, *loader);
        // The tests hand a lookup only the world, so the manager is registered there as a service.
        world.SetService(scenes.get());
        platform::ContentProblems problems;
        EXPECT_TRUE(scenes->LoadList("scenes/scenes.json", problems));
        // LoadNow makes the scene at once, without a frame being run, so the panel can be found
        // straight after.
        EXPECT_TRUE(scenes->LoadNow("shop", problems));
        panel = world.FindByName("Panel");
        EXPECT_TRUE(panel);
    }
    // The manager goes while the world and the loader it was given still exist.
    ~Lookup() override { scenes.reset(); }

    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> found;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        for (const std::string& line : log.Lines())
            if (line.rfind("warning: ", 0) == 0)
                found.push_back(line);
        return found;
    }

    // Members are built in this order: the world is given the log, so the log has to be declared
    // before it.
    testsupport::TempFolder folder;
    platform::Log log;
    platform::World world;
    platform::ComponentRegistry registry;
    std::unique_ptr<platform::ContentLoader> loader;
    std::unique_ptr<platform::SceneManager> scenes;
    platform::Object* panel = nullptr;
};

TEST_F(Lookup, FindsWhatIsThereSilently)
{
    platform::SceneLookup lookup(world);
    platform::Object* buy = lookup.Find(panel, "card/buy");
    ASSERT_TRUE(buy);
    EXPECT_EQ(buy->Path(), "Panel/card/buy");
    platform::Label* price = lookup.Get<platform::Label>(panel, "price", "Label");
    ASSERT_TRUE(price);
    // The label must belong to "price" itself, not to the panel the search began from.
    EXPECT_EQ(&price->Owner(), panel->FindChild("price"));
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
}

TEST_F(Lookup, NamesWhatIsMissingAndItsSceneInOneLineEach)
{
    platform::SceneLookup lookup(world);
    EXPECT_EQ(lookup.Find(panel, "card/sell"), nullptr);
    // "card/buy" exists but carries no Label, so the warning names the component; "tag" below does
    // not exist at all, so its warning names the object.
    EXPECT_EQ(lookup.Get<platform::Label>(panel, "card/buy", "Label"), nullptr);
    EXPECT_EQ(lookup.Get<platform::Label>(panel, "tag", "Label"), nullptr);
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"warning: scene \"shop\" has no object \"Panel/card/sell\"",
                                        "warning: scene \"shop\" has no Label \"Panel/card/buy\"",
                                        "warning: scene \"shop\" has no object \"Panel/tag\""}));
}

TEST_F(Lookup, SaysNothingMoreUnderAnObjectAlreadyMissing)
{
    platform::SceneLookup lookup(world);
    // This gives null, which is then passed as the parent twice. Both calls give null without a
    // word, so three failed lookups leave one warning.
    platform::Object* chart = lookup.Find(panel, "chart");
    EXPECT_EQ(lookup.Find(chart, "plot"), nullptr);
    EXPECT_EQ(lookup.Get<platform::Label>(chart, "axis", "Label"), nullptr);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"warning: scene \"shop\" has no object \"Panel/chart\""});
}

}
