// Every screen of the garage on the screens players have: a desktop window of 4:3 and of 16:9,
// a wide phone and a small phone. Each control shown lies wholly on the screen, takes a tap at
// its centre, and covers no other control, nor the panels that are always there.
#include "../support/garage_game.h"
#include "garage/main_menu.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "shell/settings_panel.h"

#include <gtest/gtest.h>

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
         m.GoStages("NitroStage");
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

class GarageLayout : public ::testing::TestWithParam<Screen>
{};

TEST_P(GarageLayout, EveryControlIsOnTheScreenTappableAndClearOfTheOthers)
{
    const Screen screen = GetParam();
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt("NewGame", 1);
        store.SetInt("hatch", 1);
        store.SetInt("Cash", 12450);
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

        while (!menu.MenuBool)
            menu.Back();
        game.Steps(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, GarageLayout, ::testing::ValuesIn(kScreens), [](const auto& i) {
    return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
});

}
