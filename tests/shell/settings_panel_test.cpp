/*
 * Drives the settings panel and the first-run keyboard help as a player would, in a headless world
 * with a settings object made by the test. The panel tests follow a value from the settings to the
 * labels on Open, back into memory on each change, and to disk on Close. The help tests check when
 * its panel appears and that closing it is remembered. In both, the component's fields are wired
 * first and RunSetUps comes after, since the set-up works on those fields.
 */
#include "shell/settings_panel.h"

#include "../support/game_fixture.h"
#include "../support/temp_folder.h"
#include "platform/content/settings.h"
#include "platform/ui/widgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::Object;
using testsupport::GameWorld;

// The settings panel with its sliders and labels, over settings saved in a folder of the
// test's own.
class SettingsPanelTest : public ::testing::Test
{
protected:
    SettingsPanelTest()
        : folder(testsupport::NewTempFolder("dragrace_panel")),
          settings(platform::SettingsValues{}, folder / "settings.json", game.log)
    {
        platform::World& world = game.GetWorld();
        world.SetService(&settings);
        Object& o = world.CreateObject("Settings");
        // The panel is a child of the object that carries the component, so hiding it leaves the
        // component's own object active and able to open it again.
        panelObject = &world.CreateObject("panel", &o);
        panel = &o.AddComponent<shell::settings_panel>();
        panel->panel = panelObject;
        panel->music = &world.CreateObject("music", panelObject).AddComponent<platform::Slider>();
        panel->music_value =
            &world.CreateObject("musicValue", panelObject).AddComponent<platform::Label>();
        panel->units = &world.CreateObject("units", panelObject).AddComponent<platform::Label>();
        panel->adverts =
            &world.CreateObject("adverts", panelObject).AddComponent<platform::Label>();
        panel->proLaunch =
            &world.CreateObject("proLaunch", panelObject).AddComponent<platform::Label>();
        // Runs the pending set-up in a frame of no game time, once every widget pointer is filled
        // in.
        game.RunSetUps();
    }
    ~SettingsPanelTest() override { fs::remove_all(folder); }

    // The order matters: members are built from top to bottom, and the settings take both the log
    // of `game` and the path in `folder`.
    GameWorld game;
    fs::path folder;
    platform::Settings settings;
    Object* panelObject = nullptr;
    shell::settings_panel* panel = nullptr;
};

TEST_F(SettingsPanelTest, OpensFilledFromTheSettingsAndSavesWhenClosed)
{
    EXPECT_FALSE(panelObject->ActiveSelf()) << "hidden until opened";
    // Changed after the set-up has run, so the 30% seen below proves that Open reads the settings
    // afresh.
    settings.Change([](platform::SettingsValues& v) { v.musicVolume = 0.3f; });
    panel->Open();
    EXPECT_TRUE(panelObject->ActiveSelf());
    EXPECT_FLOAT_EQ(panel->music->value, 0.3f);
    EXPECT_EQ(panel->music_value->text, "30%") << "the volume beside its slider";
    EXPECT_EQ(panel->units->text, "KM/H");
    EXPECT_EQ(panel->adverts->text, "ON");
    EXPECT_EQ(panel->proLaunch->text, "OFF") << "the car leaves at the green by default";
    panel->SetMusicVolume(0.6f);
    EXPECT_EQ(panel->music_value->text, "60%") << "and as the slider moves";
    panel->NextSpeedUnits();
    panel->ToggleAdverts();
    panel->ToggleProLaunch();
    EXPECT_EQ(panel->units->text, "MPH");
    EXPECT_EQ(panel->adverts->text, "OFF");
    EXPECT_EQ(panel->proLaunch->text, "ON");
    // Each change is in the settings at once, while the file is still absent until Close.
    EXPECT_TRUE(settings.Values().proLaunch);
    EXPECT_FLOAT_EQ(settings.Values().musicVolume, 0.6f);
    EXPECT_EQ(settings.Values().speedUnits, platform::kMilesPerHour);
    EXPECT_FALSE(settings.Values().adverts);
    EXPECT_FALSE(fs::exists(folder / "settings.json")) << "saved when the panel closes";
    panel->Close();
    EXPECT_FALSE(panelObject->ActiveSelf());
    EXPECT_TRUE(fs::exists(folder / "settings.json"));
    EXPECT_FALSE(settings.Unsaved());
}

TEST_F(SettingsPanelTest, EscapeClosesTheOpenPanel)
{
    panel->Open();
    // The key is only queued here; the zero-length frame that follows delivers it, so closing
    // needs no game time.
    game.Press(platform::Key::Escape);
    game.RunSetUps();
    EXPECT_FALSE(panelObject->ActiveSelf());
}

struct HelpCase
{
    const char* name;
    bool touchDevice;
    bool seen;
    bool shown;
};
void PrintTo(const HelpCase& c, std::ostream* os)
{
    *os << c.name;
}
// Help is expected only when the device is not a touch device and the flag is unset.
const HelpCase kHelpCases[] = {
    {"FirstRunOnADesktop", false, false, true},
    {"SeenBefore", false, true, false},
    {"APhoneHasNoKeyboard", true, false, false},
};
class KeyboardHelp : public ::testing::TestWithParam<HelpCase>
{};

TEST_P(KeyboardHelp, ShowsTheFirstTimeOnADesktopAndIsRememberedOnceClosed)
{
    const HelpCase& c = GetParam();
    GameWorld game;
    platform::SettingsValues values;
    values.keyboardHelpSeen = c.seen;
    platform::Settings settings(values, {}, game.log);
    game.GetWorld().SetService(&settings);
    // Set before the frame that runs the set-up, as that frame settles whether the panel shows.
    game.input.SetTouchDevice(c.touchDevice);
    Object& o = game.GetWorld().CreateObject("Help");
    auto& help = o.AddComponent<shell::keyboard_help>();
    help.panel = &game.GetWorld().CreateObject("panel", &o);
    game.RunSetUps();
    EXPECT_EQ(help.panel->ActiveSelf(), c.shown);
    // With no panel on screen there is nothing to close, so these cases end here.
    if (!c.shown)
        return;
    game.Press(platform::Key::Space);
    game.RunSetUps();
    EXPECT_FALSE(help.panel->ActiveSelf());
    // This is the same flag that hides the help in the SeenBefore case, so closing it once keeps
    // it away when the settings are loaded again.
    EXPECT_TRUE(settings.Values().keyboardHelpSeen);
}
INSTANTIATE_TEST_SUITE_P(Table, KeyboardHelp, ::testing::ValuesIn(kHelpCases),
                         [](const auto& i) { return std::string(i.param.name); });

}
