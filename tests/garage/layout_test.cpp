// Every screen of the garage on the screens players have: a desktop window of 4:3 and of 16:9,
// a wide phone and a small phone. Each control shown lies wholly on the screen, takes a tap at
// its centre, and covers no other control, nor the panels that are always there.
#include "../support/garage_game.h"
#include "app/strip_worker.h"
#include "garage/main_menu.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "shell/settings_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::GarageGame;

struct Screen
{
    int width;
    int height;
};

void PrintTo(const Screen& s, std::ostream* os)
{
    *os << s.width << "x" << s.height;
}

const Screen kScreens[] = {{800, 600}, {1280, 720}, {2400, 1080}, {640, 360}};

struct Mode
{
    const char* name;
    std::function<void(garage::main_menu&)> enter;
};

const Mode kModes[] = {
    {"main menu", [](garage::main_menu&) {}},
    {"showroom", [](garage::main_menu& m) { m.GoGarage(); }},
    {"race map", [](garage::main_menu& m) { m.OpenMap(); }},
    // The longest name and line of each ladder on the card.
    {"airfield ladder",
     [](garage::main_menu& m) {
         m.OpenLadder("race_1");
         m.PickRival(10);
     }},
    {"harbour ladder",
     [](garage::main_menu& m) {
         m.OpenLadder("race_2");
         m.PickRival(4);
     }},
    {"harbour boss",
     [](garage::main_menu& m) {
         m.OpenLadder("race_2");
         m.PickRival(10);
     }},
    {"local race", [](garage::main_menu& m) { m.GoLocalRace(); }},
    {"body kit", [](garage::main_menu& m) { m.BodyTuning(); }},
    {"part selection",
     [](garage::main_menu& m) {
         m.BodyTuning();
         m.SetTuningPart("hood");
     }},
    {"engine", [](garage::main_menu& m) { m.GoEngine(); }},
    {"engine stage",
     [](garage::main_menu& m) {
         m.GoEngine();
         m.GoStages("NitrousStage");
     }},
    {"clutch stage",
     [](garage::main_menu& m) {
         m.GoEngine();
         m.GoStages("ClutchStage");
     }},
    {"gearbox", [](garage::main_menu& m) { m.GoSetup(); }},
    {"paint", [](garage::main_menu& m) { m.GoBodyPaint(); }},
    {"rims", [](garage::main_menu& m) { m.GoRims(); }},
    {"decals", [](garage::main_menu& m) { m.GoDecals(); }},
};

// A shown thing on the screen: its path and the output pixels it covers (y down).
struct Box
{
    std::string path;
    platform::RectPx rect;
};

bool Overlap(const platform::RectPx& a, const platform::RectPx& b)
{
    // Rectangles that only touch do not overlap; half a pixel is rounding.
    constexpr float kSlack = 0.5f;
    return a.x + a.w > b.x + kSlack && b.x + b.w > a.x + kSlack && a.y + a.h > b.y + kSlack &&
           b.y + b.h > a.y + kSlack;
}

std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << b.path << " (" << b.rect.x << ", " << b.rect.y << ", " << b.rect.w << " x "
              << b.rect.h << ")";
}

// The controls a player can press under `object`: shown, laid out, and answering presses (a
// shade that only stops presses is not one).
void Controls(const platform::Object& object, const std::string& path, std::vector<Box>& out)
{
    if (!object.Active())
        return;
    const auto* rect = object.Get<platform::UIRect>();
    const auto* button = object.Get<platform::Button>();
    const bool control = (button && button->interactable) || object.Get<platform::Slider>() ||
                         object.Get<platform::TextField>();
    if (control && rect && rect->Placed()) {
        out.push_back({path, rect->ScreenRect()});
        return; // a control's parts belong to it
    }
    for (const platform::Object* child : object.Children())
        Controls(*child, path + "/" + child->Name(), out);
}

// The shown labels under `object` whose text is wider or taller than their rectangle, with the
// size the text takes.
void Overflowing(const platform::Object& object, const std::string& path,
                 platform::Display& display, std::vector<std::string>& out)
{
    if (!object.Active())
        return;
    const auto* label = object.Get<platform::Label>();
    const auto* rect = object.Get<platform::UIRect>();
    if (label && rect && rect->Placed() && !label->wrap && !label->text.empty() &&
        rect->size.y > 0.0f) {
        const platform::RectPx box = rect->ScreenRect();
        const float scale = box.h / rect->size.y;
        const int px = static_cast<int>(std::lround(static_cast<float>(label->fontSize) * scale));
        const platform::Vec2 taken = display.MeasureText(label->text, px, label->bold);
        // A pixel of rounding either way.
        if (taken.x > box.w + 1.0f || taken.y > box.h + 1.0f)
            out.push_back(path + " \"" + label->text + "\" takes " + std::to_string(taken.x) +
                          " x " + std::to_string(taken.y) + " in " + std::to_string(box.w) + " x " +
                          std::to_string(box.h));
    }
    for (const platform::Object* child : object.Children())
        Overflowing(*child, path + "/" + child->Name(), display, out);
}

// The sliders shown under `object` whose knob, at either end of the range, covers another part
// of the slider's row (its caption, its value box, a top speed).
void KnobsInTheWay(platform::Object& object, const std::string& path, platform::UISystem& ui,
                   std::vector<std::string>& out)
{
    if (!object.Active())
        return;
    auto* slider = object.Get<platform::Slider>();
    platform::Object* handle = object.FindChild("Handle");
    if (slider && handle) {
        const float was = slider->value;
        for (const float end : {slider->minValue, slider->maxValue}) {
            slider->SetValueWithoutNotify(end);
            ui.Layout();
            const platform::RectPx knob = handle->Get<platform::UIRect>()->ScreenRect();
            for (platform::Object* part : object.Children()) {
                const auto* rect = part->Get<platform::UIRect>();
                if (part == handle || part->Name() == "track" || part->Name() == "Fill" ||
                    !part->Active() || !rect || !rect->Placed())
                    continue;
                if (Overlap(knob, rect->ScreenRect()))
                    out.push_back(path + "'s knob at " + std::to_string(end) + " covers " +
                                  part->Name());
            }
        }
        slider->SetValueWithoutNotify(was);
        ui.Layout();
        return;
    }
    for (platform::Object* child : object.Children())
        KnobsInTheWay(*child, path + "/" + child->Name(), ui, out);
}

class GarageLayout : public ::testing::TestWithParam<Screen>
{};

TEST_P(GarageLayout, EveryControlIsOnTheScreenTappableAndClearOfTheOthers)
{
    const Screen screen = GetParam();
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt("NewGame", 1);
        store.SetInt("hatch", 1);
        store.SetInt("Cash", 12450);
        store.SetInt("hatchClutchStage", 1); // "Shift Time: 0.375 sec"
    });
    ASSERT_TRUE(game.started);
    game.app->GetInput().SetTouchDevice(true);
    if (auto* help = game.At("KeyboardHelp").Get<shell::keyboard_help>())
        help->Close();
    game.app->GetDisplay()->SetSize(screen.width, screen.height);
    auto* ui = game.World().FindService<platform::UISystem>();
    ASSERT_NE(ui, nullptr);
    const auto W = static_cast<float>(screen.width);
    const auto H = static_cast<float>(screen.height);

    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        garage::main_menu& menu = game.Menu();
        mode.enter(menu);
        game.Steps(1);
        // The quarter-mile times the screen asked for come in, and with them its longest texts.
        if (auto* times = game.World().FindService<app::StripWorker>()) {
            ASSERT_TRUE(times->Settle(60.0));
            game.Steps(1);
        }
        ui->Layout();

        std::vector<Box> controls;
        Controls(game.At("UI"), "UI", controls);
        EXPECT_FALSE(controls.empty());
        // What is always on the screen with them: the cash line, and the car information or
        // the screen's title at the top.
        std::vector<Box> panels;
        for (const char* path : {"UI/Cash", "UI/CarInfo", "UI/MapMenu/title", "UI/Body/title",
                                 "UI/Engine/title", "UI/PaintTab/title", "UI/RimsTab/title",
                                 "UI/Setup/title", "UI/DecalsTab/title", "UI/SelectTab/title"})
            if (platform::Object* o = game.World().FindByPath(path); o && o->Active())
                panels.push_back({path, o->Get<platform::UIRect>()->ScreenRect()});

        for (std::size_t i = 0; i < controls.size(); ++i) {
            const Box& c = controls[i];
            EXPECT_TRUE(c.rect.x >= -0.5f && c.rect.y >= -0.5f && c.rect.x + c.rect.w <= W + 0.5f &&
                        c.rect.y + c.rect.h <= H + 0.5f)
                << c << " leaves the screen";
            const platform::Vec2 centre{c.rect.x + c.rect.w * 0.5f,
                                        H - (c.rect.y + c.rect.h * 0.5f)};
            const platform::UIControl* hit = ui->ControlAt(centre);
            const platform::UIControl* own = game.At(c.path).Get<platform::UIControl>();
            EXPECT_EQ(hit, own) << "a tap on the centre of " << c << " goes elsewhere";
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(Overlap(c.rect, controls[j].rect)) << c << " overlaps " << controls[j];
            for (const Box& p : panels)
                EXPECT_FALSE(Overlap(c.rect, p.rect)) << c << " overlaps " << p;
        }
        for (std::size_t i = 0; i < panels.size(); ++i)
            for (std::size_t j = i + 1; j < panels.size(); ++j)
                EXPECT_FALSE(Overlap(panels[i].rect, panels[j].rect))
                    << panels[i] << " overlaps " << panels[j];

        std::vector<std::string> problems;
        Overflowing(game.At("UI"), "UI", *game.app->GetDisplay(), problems);
        KnobsInTheWay(game.At("UI"), "UI", *ui, problems);
        for (const std::string& problem : problems)
            ADD_FAILURE() << problem;

        while (!menu.MenuBool)
            menu.Back();
        game.Steps(1);
    }
}

TEST_P(GarageLayout, TheSettingsPanelLeavesTheTopPanelsWholeAndItsTextsFit)
{
    const Screen screen = GetParam();
    GarageGame game;
    ASSERT_TRUE(game.started);
    if (auto* help = game.At("KeyboardHelp").Get<shell::keyboard_help>())
        help->Close();
    game.app->GetDisplay()->SetSize(screen.width, screen.height);
    game.At("Settings").Get<shell::settings_panel>()->Open();
    game.Steps(1);
    auto* ui = game.World().FindService<platform::UISystem>();
    ASSERT_NE(ui, nullptr);
    ui->Layout();
    const platform::RectPx card =
        game.At("Settings/panel/card").Get<platform::UIRect>()->ScreenRect();
    EXPECT_TRUE(card.y >= 0.0f && card.y + card.h <= static_cast<float>(screen.height))
        << "the card lies on the screen: " << card.x << ", " << card.y << " " << card.w << " x "
        << card.h;
    for (const char* path : {"UI/CarInfo", "UI/Cash"}) {
        const platform::RectPx top = game.At(path).Get<platform::UIRect>()->ScreenRect();
        EXPECT_FALSE(Overlap(card, top)) << "the card covers " << path;
    }
    std::vector<std::string> problems;
    Overflowing(game.At("Settings"), "Settings", *game.app->GetDisplay(), problems);
    KnobsInTheWay(game.At("Settings"), "Settings", *ui, problems);
    for (const std::string& problem : problems)
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Screens, GarageLayout, ::testing::ValuesIn(kScreens), [](const auto& i) {
    return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
});

}
