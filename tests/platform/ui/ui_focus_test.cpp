#include "platform/ui/ui_system.h"

#include "platform/content/registry.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::Button;
using platform::InputEvent;
using platform::Key;
using platform::KeyEvent;
using platform::Object;
using platform::PadButton;
using platform::UIControl;
using platform::Vec2;

constexpr platform::Ticks kFrame = platform::kTicksPerSecond / 60;

// Records the clicks of the controls by name.
class Clicks : public platform::Component
{
public:
    std::vector<std::string> calls;
    void Click(std::string name) { calls.push_back(name); }
    void Slide(float value) { calls.push_back("slide " + platform::FormatFloat(value)); }
    void Submit(std::string text) { calls.push_back("submit " + text); }
};

// A screen of controls laid out on a 1280 × 720 canvas at one output pixel per reference pixel,
// each by its bottom left corner:
//
//     a (100, 500)   b (400, 500)   c (700, 500)
//     d (100, 200)   e (400, 200)
//                                   f (700, 100)
class Focus : public ::testing::Test
{
public:
    Focus()
    {
        log.SetQuiet(true);
        platform::RegisterUIComponents(registry);
        registry.Register<Clicks>("clicks")
            .Operation("Click", &Clicks::Click)
            .Operation("Slide", &Clicks::Slide)
            .Operation("Submit", &Clicks::Submit);
        world = std::make_unique<platform::World>(log, 1);
        ui = std::make_unique<platform::UISystem>(*world);
        canvasObject = &world->CreateObject("UI");
        canvasObject->AddComponent<platform::Canvas>();
        clicks = static_cast<Clicks*>(
            &canvasObject->AttachComponent(registry.Find("clicks")->Make(), "clicks"));
        for (const auto& [name, at] : std::vector<std::pair<std::string, Vec2>>{{"a", {100, 500}},
                                                                                {"b", {400, 500}},
                                                                                {"c", {700, 500}},
                                                                                {"d", {100, 200}},
                                                                                {"e", {400, 200}},
                                                                                {"f", {700, 100}}})
            controls[name] = &AddButton(name, at, canvasObject);
        Frame();
    }
    ~Focus() override { world.reset(); }

    Object& Element(const std::string& name, Vec2 at, Vec2 size, Object* parent)
    {
        Object& o = world->CreateObject(name, parent);
        auto& rect = o.AddComponent<platform::UIRect>();
        rect.anchor = {0, 0};
        rect.pivot = {0, 0};
        rect.size = size;
        o.SetLocalPosition({at.x, at.y, 0.0f});
        return o;
    }
    Button& AddButton(const std::string& name, Vec2 at, Object* parent)
    {
        Button& button = Element(name, at, {200, 100}, parent).AddComponent<Button>();
        button.onClick = {Bind("Click", name)};
        return button;
    }
    platform::UIBinding Bind(const std::string& operation, platform::OperationArg arg = {})
    {
        return {canvasObject, "clicks", registry.Find("clicks")->FindOperation(operation),
                std::move(arg)};
    }
    void Send(std::vector<InputEvent> events)
    {
        ui->HandleEvents(events);
        Frame();
    }
    void Tap(Key key)
    {
        Send({KeyEvent{key, true, false}});
        Send({KeyEvent{key, false, false}});
    }
    void Pad(PadButton button)
    {
        Send({platform::PadButtonEvent{1, button, true}});
        Send({platform::PadButtonEvent{1, button, false}});
    }
    void Frame()
    {
        world->RunFrame(kFrame);
        world->EndFrame();
    }
    // The focused control's object name, "" when the ring is not shown.
    std::string Shown() const
    {
        return ui->FocusShown() ? ui->FocusedControl()->Owner().Name() : "";
    }
    // Brings the ring up on `name`: a click there (which the ring does not show), then an
    // arrow, which shows the ring where the focus is without moving it.
    void FocusOn(const std::string& name)
    {
        const Vec2 at =
            controls.at(name)->Owner().Get<platform::UIRect>()->ScreenPivot() + Vec2{100, 50};
        const float y = static_cast<float>(ui->ScreenSize().height) - at.y;
        Send({platform::MouseButtonEvent{platform::MouseButton::Left, true, at.x, y, false},
              platform::MouseButtonEvent{platform::MouseButton::Left, false, at.x, y, false}});
        Tap(Key::Up);
        clicks->calls.clear();
    }

    platform::Log log;
    platform::ComponentRegistry registry;
    std::unique_ptr<platform::World> world;
    std::unique_ptr<platform::UISystem> ui;
    Object* canvasObject = nullptr;
    Clicks* clicks = nullptr;
    std::map<std::string, Button*> controls;
};

struct SteerCase
{
    const char* from;
    Key key;
    const char* to;
};

void PrintTo(const SteerCase& c, std::ostream* os)
{
    *os << c.from << " " << platform::KeyName(c.key) << " -> " << c.to;
}

const SteerCase kSteers[] =
    {
        {"a", Key::Right, "b"}, {"b", Key::Right, "c"},
        {"c", Key::Right, "c"}, // nothing further: the focus stays
        {"a", Key::Down, "d"},  {"b", Key::Down, "e"},
        {"c", Key::Down, "f"},  {"e", Key::Right, "f"},
        {"e", Key::Up, "b"},    {"f", Key::Up, "c"},
        {"f", Key::Left, "e"},  {"d", Key::Left, "d"},
        {"a", Key::Tab, "b"},   {"c", Key::Tab, "d"},
        {"f", Key::Tab, "a"}, // round from the last to the first
};

class FocusSteer : public Focus, public ::testing::WithParamInterface<SteerCase>
{};

TEST_P(FocusSteer, GoesToTheNearestControlThatWayOrInReadingOrder)
{
    const SteerCase& c = GetParam();
    FocusOn(c.from);
    ASSERT_EQ(Shown(), c.from);
    Tap(c.key);
    EXPECT_EQ(Shown(), c.to);
    EXPECT_TRUE(clicks->calls.empty()) << "steering presses nothing";
}

INSTANTIATE_TEST_SUITE_P(Table, FocusSteer, ::testing::ValuesIn(kSteers), [](const auto& info) {
    return std::string(info.param.from) + std::string(platform::KeyName(info.param.key)) +
           info.param.to;
});

TEST_F(Focus, ShiftTabGoesBackAndTheFirstSteerOnlyShowsTheRing)
{
    EXPECT_EQ(Shown(), "");
    Tap(Key::Tab);
    EXPECT_EQ(Shown(), "a") << "the top left first";
    Send({KeyEvent{Key::LeftShift, true, false}});
    Tap(Key::Tab);
    EXPECT_EQ(Shown(), "f");
    Tap(Key::Tab);
    EXPECT_EQ(Shown(), "e");
    Send({KeyEvent{Key::LeftShift, false, false}});
    Tap(Key::Tab);
    EXPECT_EQ(Shown(), "f");
}

// Only what a press could reach takes the focus: not a control held down (a pedal), one that
// is not interactable, one hidden, nor one under the shade of a dialog, whose own controls
// take the focus instead; and the dialog gone, the screen's controls take it again.
TEST_F(Focus, TakesOnlyTheControlsAPressCouldReach)
{
    Button& pedal = AddButton("pedal", {1000, 100}, canvasObject);
    pedal.onClick.clear();
    pedal.onPress = {Bind("Click", std::string("pedal"))};
    AddButton("off", {1000, 300}, canvasObject).interactable = false;
    AddButton("hidden", {1000, 500}, canvasObject).Owner().SetActive(false);
    Frame();
    std::vector<std::string> visited;
    Tap(Key::Tab);
    for (int i = 0; i < 8; ++i) {
        visited.push_back(Shown());
        Tap(Key::Tab);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "a", "b"}));

    Object& dialog = world->CreateObject("Dialog");
    dialog.AddComponent<platform::Canvas>().order = 5;
    Object& shade = Element("shade", {-100, -100}, {2000, 2000}, &dialog);
    shade.AddComponent<Button>().interactable = false;
    AddButton("ok", {540, 300}, &dialog);
    Frame();
    EXPECT_EQ(Shown(), "ok") << "the focus on c went under the shade";
    Tap(Key::Tab);
    Tap(Key::Left);
    EXPECT_EQ(Shown(), "ok") << "nothing under the shade is reached";
    dialog.SetActive(false);
    Frame();
    EXPECT_EQ(Shown(), "c") << "back where it was before the dialog";
}

// Return, Space or a pad's A press the focused button as a finger would: it is held while the
// key is down, and its click runs as the key comes up; the mouse puts the ring away.
TEST_F(Focus, AKeyPressesTheFocusedButtonAndTheMousePutsTheRingAway)
{
    FocusOn("e");
    const std::uint64_t before = ui->LookVersion();
    Send({KeyEvent{Key::Return, true, false}});
    EXPECT_TRUE(controls["e"]->Held());
    EXPECT_TRUE(clicks->calls.empty());
    Send({KeyEvent{Key::Return, true, true}, KeyEvent{Key::Return, false, false}});
    EXPECT_FALSE(controls["e"]->Held());
    EXPECT_EQ(clicks->calls, (std::vector<std::string>{"e"}));
    EXPECT_GT(ui->LookVersion(), before) << "the press and its release are drawn";
    Tap(Key::Space);
    Pad(PadButton::A);
    EXPECT_EQ(clicks->calls, (std::vector<std::string>{"e", "e", "e"}));

    const std::uint64_t shown = ui->LookVersion();
    Send({platform::FingerEvent{platform::FingerPhase::Down, 3, 10, 10, 0, 0},
          platform::FingerEvent{platform::FingerPhase::Up, 3, 10, 10, 0, 0}});
    EXPECT_EQ(Shown(), "");
    EXPECT_GT(ui->LookVersion(), shown) << "the ring going is drawn";
    // Return with the ring away presses nothing, and a key held down does not bring it up.
    Tap(Key::Return);
    Send({KeyEvent{Key::Down, true, true}});
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(clicks->calls.size(), 3u);
}

// A screen closed by its own button and opened again: the focus follows to the nearest control
// of the screen that opens, and comes back to the control it left.
TEST_F(Focus, ComesBackToTheControlAScreenLeftIt)
{
    Object& shop = world->CreateObject("Shop", canvasObject);
    shop.SetActive(false);
    AddButton("buy", {1000, 80}, &shop);
    AddButton("back", {20, 600}, &shop);
    FocusOn("f");
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        canvasObject->FindChild(name)->SetActive(false);
    shop.SetActive(true);
    Frame();
    EXPECT_EQ(Shown(), "buy") << "nearest where f was";
    Tap(Key::Up);
    EXPECT_EQ(Shown(), "back");
    shop.SetActive(false);
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        canvasObject->FindChild(name)->SetActive(true);
    Frame();
    EXPECT_EQ(Shown(), "f");
    shop.Destroy();
    Frame();
    EXPECT_EQ(Shown(), "f");
}

// A screen's first focus is where the ring comes up at first and where it goes when the screen
// opens, before the nearest control; a screen come back to still finds the control it left.
TEST_F(Focus, StartsOnTheScreensFirstFocus)
{
    controls["e"]->firstFocus = true;
    Frame();
    Tap(Key::Tab);
    EXPECT_EQ(Shown(), "e") << "not the top left";

    Object& shop = world->CreateObject("Shop", canvasObject);
    shop.SetActive(false);
    AddButton("buy", {1000, 80}, &shop).firstFocus = true;
    AddButton("back", {20, 600}, &shop);
    FocusOn("a");
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        canvasObject->FindChild(name)->SetActive(false);
    shop.SetActive(true);
    Frame();
    EXPECT_EQ(Shown(), "buy") << "not back, the nearest where a was";
    Tap(Key::Up);
    ASSERT_EQ(Shown(), "back");
    shop.SetActive(false);
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        canvasObject->FindChild(name)->SetActive(true);
    Frame();
    EXPECT_EQ(Shown(), "a");
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        canvasObject->FindChild(name)->SetActive(false);
    shop.SetActive(true);
    Frame();
    EXPECT_EQ(Shown(), "back") << "where it left the shop";
}

// The focus does not follow the place it had in the scene before: a new scene starts at its
// first focus, or else at its top left control.
TEST_F(Focus, ANewSceneStartsAfresh)
{
    FocusOn("f");
    for (const bool marked : {false, true}) {
        world->ClearScene();
        canvasObject = &world->CreateObject("UI");
        canvasObject->AddComponent<platform::Canvas>();
        clicks = static_cast<Clicks*>(
            &canvasObject->AttachComponent(registry.Find("clicks")->Make(), "clicks"));
        AddButton("near", {700, 80}, canvasObject);
        AddButton("top", {100, 500}, canvasObject);
        AddButton("middle", {400, 300}, canvasObject).firstFocus = marked;
        Frame();
        EXPECT_EQ(Shown(), marked ? "middle" : "top") << "not near where f was";
        Tap(Key::Right);
        ASSERT_EQ(Shown(), marked ? "near" : "middle");
    }
}

// A button drawn as unavailable (its shade shown) is passed over by the arrows and Tab and when
// the focus is placed; the focus already on it when it dims stays there until steered away.
TEST_F(Focus, PassesOverAControlDrawnUnavailable)
{
    for (const char* name : {"b", "d"}) {
        controls[name]->shade = "dim";
        Element("dim", {0, 0}, {200, 100}, &controls[name]->Owner());
    }
    controls["d"]->firstFocus = true;
    Frame();
    Tap(Key::Tab);
    EXPECT_EQ(Shown(), "a") << "the first focus is dimmed";
    Tap(Key::Right);
    EXPECT_EQ(Shown(), "c");
    std::vector<std::string> visited;
    for (int i = 0; i < 5; ++i) {
        visited.push_back(Shown());
        Tap(Key::Tab);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"c", "e", "f", "a", "c"}));

    Object& shade = *controls["b"]->Owner().FindChild("dim");
    shade.SetActive(false);
    Frame();
    FocusOn("b");
    shade.SetActive(true);
    Frame();
    EXPECT_EQ(Shown(), "b") << "dimmed under the focus";
    Tap(Key::Return);
    EXPECT_EQ(clicks->calls, (std::vector<std::string>{"b"}));
    Tap(Key::Right);
    Tap(Key::Left);
    EXPECT_EQ(Shown(), "a") << "it cannot come back to b";
}

TEST_F(Focus, LeftAndRightMoveAFocusedSliderByAStep)
{
    Object& volume = Element("volume", {1000, 500}, {200, 40}, canvasObject);
    auto& slider = volume.AddComponent<platform::Slider>();
    slider.value = 0.5f;
    slider.onChange = {Bind("Slide")};
    FocusOn("c");
    Tap(Key::Right);
    ASSERT_EQ(Shown(), "volume");
    Tap(Key::Right);
    Tap(Key::Right);
    Pad(PadButton::DpadLeft);
    EXPECT_FLOAT_EQ(slider.value, 0.55f);
    EXPECT_EQ(clicks->calls, (std::vector<std::string>{"slide 0.55", "slide 0.6", "slide 0.55"}));
    Tap(Key::Down);
    EXPECT_EQ(Shown(), "f") << "Up and Down leave it";
}

// Return on a focused field starts the typing, and only the next Return submits it; the
// typing takes Space and the arrows across, and Down leaves the field.
TEST_F(Focus, ReturnStartsTypingInAFieldAndTheNextReturnSubmits)
{
    Object& address = Element("address", {1000, 500}, {200, 60}, canvasObject);
    auto& field = address.AddComponent<platform::TextField>();
    field.onSubmit = {Bind("Submit")};
    FocusOn("c");
    Tap(Key::Right);
    ASSERT_EQ(Shown(), "address");
    Tap(Key::Return);
    EXPECT_TRUE(field.Focused());
    EXPECT_TRUE(clicks->calls.empty()) << "the Return that starts the typing submits nothing";
    Send({KeyEvent{Key::Space, true, false}, platform::TextInputEvent{"10 0"},
          KeyEvent{Key::Space, false, false}, KeyEvent{Key::Left, true, false}});
    EXPECT_EQ(field.text, "10 0");
    EXPECT_EQ(Shown(), "address");
    Tap(Key::Return);
    EXPECT_EQ(clicks->calls, (std::vector<std::string>{"submit 10 0"}));
    EXPECT_FALSE(field.Focused());
    Tap(Key::Return);
    Tap(Key::Down);
    EXPECT_FALSE(field.Focused());
    EXPECT_EQ(Shown(), "f");
}

// The stick steers once each time it is pushed past half way, not on every move of it.
TEST_F(Focus, APadsDpadAndStickSteer)
{
    Pad(PadButton::DpadDown);
    EXPECT_EQ(Shown(), "a") << "the first push shows the ring";
    Pad(PadButton::DpadRight);
    EXPECT_EQ(Shown(), "b");
    using platform::PadAxis;
    using platform::PadAxisEvent;
    Send({PadAxisEvent{1, PadAxis::LeftY, 0.6f}, PadAxisEvent{1, PadAxis::LeftY, 1.0f},
          PadAxisEvent{1, PadAxis::LeftY, 0.4f}});
    EXPECT_EQ(Shown(), "e") << "pushed down once";
    Send({PadAxisEvent{1, PadAxis::LeftY, 0.0f}, PadAxisEvent{1, PadAxis::LeftX, 1.0f}});
    EXPECT_EQ(Shown(), "f");
    Send({PadAxisEvent{1, PadAxis::LeftX, 0.0f}, PadAxisEvent{1, PadAxis::LeftY, -0.9f}});
    EXPECT_EQ(Shown(), "c");
}

}
