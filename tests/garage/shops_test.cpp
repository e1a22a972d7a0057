// The garage's shops played through the garage itself: the body kit and its picking, the
// engine stages, paint, rims, the gearbox and the decal editor with its drags.
#include "garage/main_menu.h"

#include "../support/garage_game.h"
#include "platform/content/settings.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"
#include "platform/input/input.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::GarageGame;

// Browsing the hoods plays this clip even when an arrow is pressed at an end of the list, where
// nothing changes, so a test that hears it learns that the press was taken and not that the
// variant moved.
constexpr const char* kTone = "sounds/tone.wav";
// Opening an engine stage card is expected to leave this clip playing. Where a test wants silence
// it compares ClipPlaying with an empty string instead.
constexpr const char* kClick = "sounds/click.wav";

// A resumed game in the stock hatch with `cash` dollars; `prepare` may write more keys.
GarageGame Hatch(int cash, const std::function<void(platform::ProfileStore&)>& prepare = {})
{
    // The callback holds its own copies of cash and prepare, so it does not depend on the
    // arguments of Hatch outliving the call.
    return GarageGame([cash, prepare](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt("hatch", 1);
        store.SetInt(profile::kCash, cash);
        // An empty std::function throws when called, hence the check for the default argument. It
        // runs after the three keys above, so a test may overwrite them as well as add its own.
        if (prepare)
            prepare(store);
    });
}

// Gives the live component of the car now on the stand, not a copy, so a reference taken once at
// the start of a test sees later previews and purchases. Both steps are dereferenced unchecked:
// the menu must be showing a car.
vehicle::car& Shown(GarageGame& game)
{
    return *game.Menu().car->Get<vehicle::car>();
}

// Reads the tint from the sprite that is drawn, so the paint tests check what the player sees and
// not the slider values held by the menu.
platform::Color BodyColor(GarageGame& game)
{
    return game.Menu().car->Get<platform::Sprite>()->color;
}

// The underglow is the sprite of the car's Shadow object, separate from the body's sprite. That is
// why the paint tests can expect one to change while the other keeps its saved colour.
platform::Color NeonColor(GarageGame& game)
{
    return Shown(game).Shadow->Get<platform::Sprite>()->color;
}

// Compares channel by channel with a small tolerance, since hues inside a sector give fractions
// such as 1 - 0.5 / 60 that need not round alike. Alpha is compared too, because an invalid hue is
// told from black by its alpha of 0. The text in what tells apart several checks within one test.
void ExpectColor(platform::Color actual, platform::Color expected, const char* what)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

// The player's fingers and mouse, through the display's event queue as the window system
// delivers them: points are pixels of the output from the bottom left, y up.
class Hands
{
public:
    // Keeps a reference to the game, so the game must be declared first and outlive the hands.
    explicit Hands(GarageGame& game) : m_game(game) {}

    // Remembers where the finger landed, because later moves are given as offsets from it and the
    // release is sent from the last place reached.
    void TouchDown(platform::Vec2 at)
    {
        m_finger = at;
        Send(platform::FingerEvent{platform::FingerPhase::Down, 0, at.x, Flip(at.y), 0, 0});
    }
    // Takes an offset, not a position, and adds it to the remembered point before sending. The
    // position is flipped against the height, while the offset only changes sign: on a 720 pixel
    // high output a finger at y 230 moved up by 6 is sent as y 484 with a movement of -6.
    void TouchMove(platform::Vec2 by)
    {
        m_finger = m_finger + by;
        Send(platform::FingerEvent{platform::FingerPhase::Motion, 0, m_finger.x, Flip(m_finger.y),
                                   by.x, -by.y});
    }
    void TouchUp()
    {
        Send(platform::FingerEvent{platform::FingerPhase::Up, 0, m_finger.x, Flip(m_finger.y), 0,
                                   0});
    }
    // Unlike TouchMove this takes an absolute point. The movement has to be worked out before
    // m_pointer is overwritten, or it would come out as zero.
    void MouseTo(platform::Vec2 at)
    {
        const platform::Vec2 by = at - m_pointer;
        m_pointer = at;
        Send(platform::MouseMoveEvent{at.x, Flip(at.y), by.x, -by.y, false});
    }
    // The button event carries the last point given to MouseTo, so a test moves the pointer first
    // and presses afterwards.
    void MouseButton(bool down)
    {
        Send(platform::MouseButtonEvent{platform::MouseButton::Left, down, m_pointer.x,
                                        Flip(m_pointer.y), false});
    }
    // Where the garage camera shows a world point.
    platform::Vec2 ScreenOf(platform::Vec2 world)
    {
        return platform::Camera::Main(m_game.World())->WorldToScreen(world);
    }
    // Lets the drag tests confirm the scale that their expected distances were worked out with.
    float PixelsPerUnit() { return platform::Camera::Main(m_game.World())->PixelsPerUnit(); }

private:
    // Turns a height measured from the bottom into one measured from the top, as events carry it:
    // 230 becomes 490 on a 720 pixel high output. The size is asked for on each call, so it stays
    // right after a test resizes the display.
    float Flip(float y)
    {
        return static_cast<float>(m_game.app->GetDisplay()->OutputSize().height) - y;
    }
    // Pushing only queues the event; the tests run frames or steps afterwards to have it handled.
    // Several events pushed before the next frame therefore all fall within that one frame.
    void Send(const platform::InputEvent& event) { m_game.app->GetDisplay()->PushEvent(event); }

    GarageGame& m_game;
    platform::Vec2 m_finger;
    platform::Vec2 m_pointer;
};

// The body kit.

TEST(BodyKit, AVariantIsBoughtOnceAndFittedAgainForNothing)
{
    // The balance traces the purchases: 1000 falls to 900 for hood 2, to 800 for hood 0, and stays
    // at 800 when hood 2 is fitted a second time.
    GarageGame game = Hatch(1000);
    garage::main_menu& menu = game.Menu();
    vehicle::car& car = Shown(game);
    menu.BodyTuning();
    EXPECT_EQ(menu.price, 100);
    EXPECT_TRUE(game.At("hatch/parts").ActiveSelf()) << "the pickable regions answer taps";
    menu.SetTuningPart("hood");
    EXPECT_FALSE(game.At("hatch/parts").ActiveSelf());
    EXPECT_TRUE(menu.SelectMode);
    EXPECT_FALSE(menu.BodyBool);
    // No hood has been saved, and a key that was not written reads as 0, so browsing starts at the
    // first variant.
    EXPECT_EQ(menu.p, 0);
    EXPECT_TRUE(game.At("UI/SelectTab/part_price").ActiveSelf()) << "variant 0 is not bought yet";

    menu.PrevPart();
    EXPECT_EQ(menu.p, 0) << "no wrapping round at the first variant";
    EXPECT_EQ(game.ClipPlaying(), kTone);
    // One press more than the list allows: from 0 the index goes to 1, then 2, and the third press
    // leaves it at 2.
    menu.NextPart();
    menu.NextPart();
    menu.NextPart();
    EXPECT_EQ(menu.p, 2) << "the hatch has three hoods";
    EXPECT_TRUE(car.hoods[2]->ActiveSelf());
    EXPECT_FALSE(car.hoods[0]->ActiveSelf());
    EXPECT_EQ(game.ClipPlaying(), kTone) << "the tone plays at the end of the list too";
    EXPECT_EQ(game.Store().GetInt("hatchhood"), 0) << "a preview writes nothing";

    menu.BuyPart();
    EXPECT_EQ(game.Cash(), 900);
    // A purchase writes two keys. The name with the index appended marks that variant as owned,
    // and the name without it holds the index of the fitted variant. Ownership thus survives
    // fitting another hood later.
    EXPECT_EQ(game.Store().GetInt("hatchhood2"), 1);
    EXPECT_EQ(game.Store().GetInt("hatchhood"), 2);
    EXPECT_EQ(game.Text("UI/Cash/Bank"), "900$");
    EXPECT_TRUE(menu.BodyBool) << "back in the body kit";
    EXPECT_EQ(menu.TuningPart, "");
    EXPECT_TRUE(car.hoods[2]->ActiveSelf()) << "the bought hood is fitted";

    menu.SetTuningPart("hood");
    EXPECT_EQ(menu.p, 2);
    EXPECT_FALSE(game.At("UI/SelectTab/part_price").ActiveSelf());
    // Stepping from 2 back to 0 brings the price up again: variant 0 is the one fitted on a new
    // car, but it has no ownership key until it is paid for.
    menu.PrevPart();
    menu.PrevPart();
    EXPECT_TRUE(game.At("UI/SelectTab/part_price").ActiveSelf());
    menu.BuyPart();
    EXPECT_EQ(game.Cash(), 800) << "variant 0 costs the same as any other";
    // The last purchase fitted hood 0, so the list opens there and two presses are needed to reach
    // the owned hood 2.
    menu.SetTuningPart("hood");
    menu.NextPart();
    menu.NextPart();
    menu.BuyPart();
    EXPECT_EQ(game.Cash(), 800) << "a variant bought before is fitted for nothing";
    EXPECT_EQ(game.Store().GetInt("hatchhood"), 2);
    EXPECT_EQ(game.Store().GetInt("coupehood2"), 0) << "purchases are the car's own";
}

TEST(BodyKit, AStoredVariantPastTheListIsBrowsedFromTheLastOne)
{
    // An edited save, or a list that shrank: the hatch has three hoods.
    GarageGame game =
        Hatch(1000, [](platform::ProfileStore& store) { store.SetInt("hatchhood", 7); });
    garage::main_menu& menu = game.Menu();
    vehicle::car& car = Shown(game);
    // Looks up the shade drawn over an arrow. The lookup may give null, and an arrow without a
    // shade object counts as not dimmed.
    auto dimmed = [&](const char* arrow) {
        platform::Object* shade =
            game.World().FindByPath(std::string("UI/SelectTab/") + arrow + "/dim");
        return shade && shade->ActiveSelf();
    };
    menu.BodyTuning();
    menu.SetTuningPart("hood");
    // The saved index 7 is held to the last valid one: three hoods have the indices 0 to 2. The
    // index, the hood on the car and the dimmed arrow must all agree on 2, otherwise the first
    // press of an arrow would seem to do nothing.
    EXPECT_EQ(menu.p, 2) << "the last hood, shown on the car";
    EXPECT_TRUE(car.hoods[2]->ActiveSelf());
    EXPECT_TRUE(dimmed("next"));
    EXPECT_FALSE(dimmed("prev"));
    menu.PrevPart();
    EXPECT_EQ(menu.p, 1);
    EXPECT_TRUE(car.hoods[1]->ActiveSelf());
    menu.PrevPart();
    EXPECT_TRUE(dimmed("prev")) << "the first hood";
    EXPECT_FALSE(dimmed("next"));
    // Back from 0 to 2, so that the purchase is made at an index that was browsed to within the
    // list.
    menu.NextPart();
    menu.NextPart();
    menu.BuyPart();
    EXPECT_EQ(game.Cash(), 900) << "FIT buys the hood the car shows";
    EXPECT_EQ(game.Store().GetInt("hatchhood2"), 1);
    EXPECT_EQ(game.Store().GetInt("hatchhood"), 2);
    // No ownership may be recorded for an index that has no hood, even though 7 was the saved
    // choice when the shop opened.
    EXPECT_EQ(game.Store().GetInt("hatchhood7"), 0);

    // Written straight into the store while the body kit is open: SetTuningPart has to read the
    // saved index afresh when it opens the part, rather than rely on what it found the first time.
    game.Store().SetInt("hatchhood", 7);
    menu.SetTuningPart("hood");
    menu.NextPart();
    EXPECT_EQ(menu.p, 2) << "next from past the list comes back to the last hood too";
}

TEST(BodyKit, WithoutTheMoneyThePreviewStaysAndBackFitsTheSavedParts)
{
    // One dollar short of the 100 that a body part costs, so the purchase fails at the very edge.
    GarageGame game = Hatch(99);
    garage::main_menu& menu = game.Menu();
    vehicle::car& car = Shown(game);
    menu.BodyTuning();
    menu.SetTuningPart("wing");
    menu.NextPart();
    menu.BuyPart();
    EXPECT_EQ(game.Cash(), 99);
    EXPECT_TRUE(menu.SelectMode);
    EXPECT_TRUE(car.wings[1]->ActiveSelf()) << "the preview stays on the car";
    EXPECT_EQ(game.Store().GetInt("hatchwing1"), 0);
    // Back closes the part and returns to the body kit. The fitted index was not written by the
    // failed purchase, so refitting from the store brings back wing 0.
    menu.Back();
    EXPECT_TRUE(car.wings[0]->ActiveSelf());
    EXPECT_FALSE(car.wings[1]->ActiveSelf());
    EXPECT_TRUE(menu.BodyBool);
}

// A stage or part name that is not in the profile's tables: one warning, and the shop stays
// as it was, with no panel opened, no click and no key written.
struct UnknownNameCase
{
    // Becomes part of the test's name, so it may hold letters and digits but no spaces.
    const char* name;
    // Opens the shop the ordinary way. It is kept apart from open so that the test can note the
    // shop's state between the two.
    std::function<void(garage::main_menu&)> enterShop;
    // Passes the unknown name and then also tries to buy. The purchase must find no stage or part
    // chosen, and so take no money and add no second warning.
    std::function<void(garage::main_menu&)> open;
    // The whole log line, since the test compares complete lines and not fragments.
    const char* warning;
};

// GoogleTest finds this overload through the type's namespace and uses it to describe a failing
// case; without it the struct would be printed as raw bytes.
void PrintTo(const UnknownNameCase& c, std::ostream* os)
{
    *os << c.name;
}

const UnknownNameCase kUnknownNames[] = {
    {"StageNamedAsNoKey", [](garage::main_menu& m) { m.GoEngine(); },
     [](garage::main_menu& m) {
         // Close to the real key NitrousStage, which shows that a name has to match exactly and is
         // not completed or guessed.
         m.GoStages("NitroStage");
         m.UpStage();
     },
     "warning: the engine shop has no stage \"NitroStage\""},
    {"PartTheCarsDoNotHave", [](garage::main_menu& m) { m.BodyTuning(); },
     [](garage::main_menu& m) {
         m.SetTuningPart("roof");
         m.BuyPart();
     },
     "warning: the body shop has no part \"roof\""},
};

class UnknownName : public ::testing::TestWithParam<UnknownNameCase>
{};

TEST_P(UnknownName, WarnsOnceAndChangesNothing)
{
    const UnknownNameCase& c = GetParam();
    GarageGame game = Hatch(10000);
    garage::main_menu& menu = game.Menu();
    c.enterShop(menu);
    game.Steps(1);
    // Silences whatever entering the shop set off, so that the check for an empty clip further
    // down concerns the unknown name alone.
    game.Clicks().Stop();
    // The two cases start from different shops, so the panel flags are remembered here and
    // compared afterwards instead of being written into the table.
    const bool engine = menu.EngineBool;
    const bool body = menu.BodyBool;
    c.open(menu);
    game.Steps(1);
    EXPECT_FALSE(menu.StagesMode);
    EXPECT_FALSE(menu.SelectMode);
    EXPECT_EQ(menu.EngineBool, engine);
    EXPECT_EQ(menu.BodyBool, body);
    EXPECT_TRUE(menu.StagePart.empty());
    EXPECT_TRUE(menu.TuningPart.empty());
    EXPECT_EQ(game.Cash(), 10000);
    EXPECT_EQ(game.ClipPlaying(), "");
    const std::vector<std::string> lines = game.app->GetLog().Lines();
    // Counts equal lines and wants exactly one: zero would mean the name was ignored without a
    // word, and two that the purchase attempt warned again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.warning)), 1) << c.warning;
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownName, ::testing::ValuesIn(kUnknownNames),
                         [](const auto& i) { return std::string(i.param.name); });

// Picking: what lies under a tap or a click in the body kit.
struct PickCase
{
    const char* name;
    // Where the tap lands, in the car's own frame.
    platform::Vec2 onCar;
    // True sends a left click, false a finger press. Both have to lead to the same pick.
    bool mouse;
    // An untagged collider laid over the point, nearer the viewer.
    bool covered;
    // The part picked, "" for none.
    const char* picked;
};

void PrintTo(const PickCase& c, std::ostream* os)
{
    *os << c.name;
}

// The covered row uses the same point as the hood row, so the collider laid on top is the sole
// reason for its different result. The body row lands on the car but outside the tagged regions,
// and the empty row lies well above the car. Part names may contain a space, as the head light
// shows.
const PickCase kPicks[] = {
    {"HoodByTouch", {2.89f, -0.16f}, false, false, "hood"},
    {"WingByMouse", {-3.22f, 0.95f}, true, false, "wing"},
    {"HeadLight", {3.97f, -0.46f}, false, false, "head light"},
    {"TheBodyItself", {0.5f, -0.9f}, false, false, ""},
    {"EmptySpace", {0.0f, 4.0f}, true, false, ""},
    {"ARegionUnderAnotherCollider", {2.89f, -0.16f}, false, true, ""},
};

class BodyKitPicking : public ::testing::TestWithParam<PickCase>
{};

TEST_P(BodyKitPicking, OnlyTheColliderTheQueryReportsAndOnlyWhenTaggedPart)
{
    const PickCase& c = GetParam();
    GarageGame game = Hatch(1000);
    garage::main_menu& menu = game.Menu();
    Hands hands(game);
    game.Frames(60); // the car settles on its springs
    // Worked out after the car has settled, because the point is fixed to the car and would miss
    // its region if the body still moved on the springs.
    const platform::Vec2 world = game.Menu().car->TransformPoint(c.onCar);
    if (c.covered) {
        platform::Object& cover = game.World().CreateObject("cover");
        // Centres a box of one unit on the tapped point. The z of -1 brings it in front of the
        // regions, so a query that reports the front collider finds the cover and not the hood.
        cover.SetPosition({world.x, world.y, -1.0f});
        cover.AddComponent<platform::BoxCollider>().size = {1.0f, 1.0f};
    }
    menu.BodyTuning();
    // One step with the body kit open before the press, so opening the shop and picking are not
    // tested in the same instant. The test for short taps covers the tighter timings.
    game.Steps(1);
    const platform::Vec2 at = hands.ScreenOf(world);
    if (c.mouse) {
        hands.MouseTo(at);
        hands.MouseButton(true);
    } else {
        hands.TouchDown(at);
    }
    game.Steps(2);
    EXPECT_EQ(menu.TuningPart, c.picked);
    // Exactly one of the two panels is open after the tap: a pick swaps the body kit for the
    // part's list, and a miss leaves the body kit as it was.
    EXPECT_EQ(menu.SelectMode, std::string(c.picked) != "");
    EXPECT_EQ(menu.BodyBool, std::string(c.picked) == "");
    std::string upper = c.picked;
    // The title shows the part's name in capitals. The cast to unsigned char is needed because
    // toupper is undefined for negative values, which a plain char may hold.
    for (char& letter : upper)
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    EXPECT_EQ(game.Text("UI/SelectTab/title/SelectedPartName"), upper);
}

INSTANTIATE_TEST_SUITE_P(Table, BodyKitPicking, ::testing::ValuesIn(kPicks),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(BodyKit, PickingWaitsForTheBodyKit)
{
    GarageGame game = Hatch(1000);
    garage::main_menu& menu = game.Menu();
    Hands hands(game);
    // Aims at the middle of a real pick region while the main menu is still open. The same tap
    // would pick the hood in the body kit, so a miss here comes from the menu's state and not from
    // the aim.
    hands.TouchDown(hands.ScreenOf(game.At("hatch/parts/hood").Position().XY()));
    game.Steps(2);
    EXPECT_TRUE(menu.MenuBool) << "the main menu takes no taps on the car";
    EXPECT_FALSE(menu.SelectMode);
}

// A tap or a click shorter than a frame (down and up within it) picks as a held one does, in
// whichever frame it falls: one frame in six at 60 frames a second has no fixed step.
TEST(BodyKit, ATapShorterThanAFramePicksInAnyFrame)
{
    for (const bool mouse : {false, true}) {
        // At 60 frames a second with a sixth of the frames lacking a step there are 50 steps a
        // second, and the pattern repeats after six frames. The offsets 0 to 5 therefore place the
        // tap in each position of the pattern, including the frame without a step.
        for (int frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE(std::string(mouse ? "click" : "tap") + " after " + std::to_string(frame) +
                         " frames");
            // A new game for each pass, because a successful pick leaves the body kit and would
            // change the starting point of the next one.
            GarageGame game = Hatch(1000);
            garage::main_menu& menu = game.Menu();
            Hands hands(game);
            game.Frames(60);
            menu.BodyTuning();
            game.Frames(frame);
            const platform::Vec2 at =
                hands.ScreenOf(menu.car->TransformPoint(platform::Vec2{2.89f, -0.16f}));
            if (mouse) {
                hands.MouseTo(at);
                hands.MouseButton(true);
                // Pressed and released with no frame in between: by the time a step runs the
                // button is up again, so code that looked only at the held state would miss the
                // click.
                hands.MouseButton(false);
            } else {
                hands.TouchDown(at);
                hands.TouchUp();
            }
            game.Steps(2);
            EXPECT_EQ(menu.TuningPart, "hood");
            EXPECT_TRUE(menu.SelectMode);
        }
    }
}

// The engine stages: every kind at stage 0 and at stage 5.
struct StageCase
{
    // The name given to GoStages and, with the car's name in front, the key under which the stage
    // is saved.
    const char* key;
    int stage;
    const char* title;
    // What the next stage costs: the kind's base price times the stage plus one. At stage 5 this
    // still comes out as six times the base, but the card hides it.
    int price;
    int step;
    // Most kinds show the gain of one stage, the same at stage 0 and stage 5. The clutch, nitrous
    // and tires lines show the present total instead.
    const char* hp;
    bool priceShown;
    bool hpShown;
};

void PrintTo(const StageCase& c, std::ostream* os)
{
    *os << c.key << " at " << c.stage;
}

const StageCase kStages[] = {
    {"AirStage", 0, "AIR FILTER", 50, 2, "+2 hp", true, true},
    {"AirStage", 5, "AIR FILTER", 300, 2, "+2 hp", false, false},
    {"ExhaustStage", 0, "EXHAUST", 80, 3, "+3 hp", true, true},
    {"ExhaustStage", 5, "EXHAUST", 480, 3, "+3 hp", false, false},
    {"ECUStage", 0, "ECU", 120, 4, "+4 hp", true, true},
    {"ECUStage", 5, "ECU", 720, 4, "+4 hp", false, false},
    {"IntakeStage", 0, "INTAKE", 70, 2, "+2 hp", true, true},
    {"IntakeStage", 5, "INTAKE", 420, 2, "+2 hp", false, false},
    {"HeadStage", 0, "CYLINDER HEAD", 90, 3, "+3 hp", true, true},
    {"HeadStage", 5, "CYLINDER HEAD", 540, 3, "+3 hp", false, false},
    {"PistonsStage", 0, "PISTONS", 130, 3, "+3 hp", true, true},
    {"PistonsStage", 5, "PISTONS", 780, 3, "+3 hp", false, false},
    {"TurboStage", 0, "TURBO", 620, 45, "+45 hp", true, true},
    {"TurboStage", 5, "TURBO", 3720, 45, "+45 hp", false, false},
    {"CamshaftsStage", 0, "CAMSHAFTS", 150, 5, "+5 hp", true, true},
    {"CamshaftsStage", 5, "CAMSHAFTS", 900, 5, "+5 hp", false, false},
    {"ClutchStage", 0, "CLUTCH", 165, 1, "Shift Time: 0.400 sec", true, true},
    {"ClutchStage", 5, "CLUTCH", 990, 1, "Shift Time: 0.275 sec", false, true},
    {"NitrousStage", 0, "NITROUS", 200, 20, "+0 hp", true, true},
    {"NitrousStage", 5, "NITROUS", 1200, 20, "+100 hp", false, true},
    {"TiresStage", 0, "TIRES", 240, 1, "Grip: 50.000", true, true},
    {"TiresStage", 5, "TIRES", 1440, 1, "Grip: 100.000", false, false},
};

class StageTable : public ::testing::TestWithParam<StageCase>
{};

TEST_P(StageTable, ShowsThePriceTheStepAndTheIndicators)
{
    const StageCase& c = GetParam();
    // The stage is put into the save before the game opens, so the card is tested at stage 5
    // without buying the way there.
    GarageGame game = Hatch(100000, [&c](platform::ProfileStore& store) {
        store.SetInt(std::string("hatch") + c.key, c.stage);
    });
    garage::main_menu& menu = game.Menu();
    menu.GoEngine();
    menu.GoStages(c.key);
    EXPECT_TRUE(menu.StagesMode);
    EXPECT_FALSE(menu.EngineBool);
    EXPECT_EQ(menu.stage, c.stage);
    EXPECT_EQ(menu.price, c.price);
    EXPECT_EQ(menu.up_hp, c.step);
    EXPECT_EQ(game.Text("UI/StagesTab/card/name"), c.title);
    EXPECT_EQ(game.Text("UI/StagesTab/card/price/stage_price"), std::to_string(c.price) + "$");
    EXPECT_EQ(game.Text("UI/StagesTab/card/hp/stage_hp"), c.hp);
    EXPECT_EQ(game.At("UI/StagesTab/card/price").ActiveSelf(), c.priceShown);
    EXPECT_EQ(game.At("UI/StagesTab/card/hp").ActiveSelf(), c.hpShown);
    // The loop counts from 0 while the indicator objects are numbered from 1. At stage 0 none is
    // lit and at stage 5 all five are.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(game.At("UI/StagesTab/card/stages/stage" + std::to_string(i + 1)).ActiveSelf(),
                  i < c.stage)
            << "indicator " << i;
    EXPECT_EQ(game.ClipPlaying(), kClick);

    // The top stage is the last one there is.
    const int cash = game.Cash();
    if (c.stage == 5) {
        menu.UpStage();
        EXPECT_EQ(game.Cash(), cash);
        EXPECT_EQ(game.Store().GetInt(std::string("hatch") + c.key), 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StageTable, ::testing::ValuesIn(kStages), [](const auto& i) {
    return std::string(i.param.key) + std::to_string(i.param.stage);
});

TEST(EngineStages, BuyingEveryStageCostsWhatTheTableSumsTo)
{
    // The base prices of the eleven kinds add up to 1915. Five stages cost 1 + 2 + 3 + 4 + 5 = 15
    // times the base, and 1915 x 15 = 28725. A change to one base price moves this sum by fifteen
    // times the change.
    constexpr int kAllStages = 28725;
    GarageGame game = Hatch(kAllStages);
    garage::main_menu& menu = game.Menu();
    menu.GoEngine();
    std::vector<std::string> shiftTimes;
    for (const profile::EngineStage& kind : profile::kEngineStages) {
        const std::string_view key = kind.key;
        menu.GoStages(std::string(key));
        for (int i = 0; i < 5; ++i) {
            menu.UpStage();
            // The text is read after each purchase, so the first entry is stage 1 and the 0.400
            // seconds of stage 0 does not appear in the list.
            if (key == "ClutchStage")
                shiftTimes.push_back(game.Text("UI/StagesTab/card/hp/stage_hp"));
        }
        EXPECT_EQ(game.Store().GetInt("hatch" + std::string(key)), 5) << key;
        menu.Back();
        EXPECT_TRUE(menu.EngineBool) << "back on the engine panel";
        EXPECT_EQ(menu.price, 0);
    }
    EXPECT_EQ(game.Cash(), 0) << "the last stage takes exactly the balance that was left";
    EXPECT_EQ(shiftTimes,
              (std::vector<std::string>{"Shift Time: 0.375 sec", "Shift Time: 0.350 sec",
                                        "Shift Time: 0.325 sec", "Shift Time: 0.300 sec",
                                        "Shift Time: 0.275 sec"}));
    const vehicle::car& car = Shown(game);
    // The stock 120 hp plus five times the steps of the eight kinds that add power: 2 + 3 + 4 + 2
    // + 3 + 3 + 45 + 5 = 67, and 67 x 5 = 335. Clutch, nitrous and tires add nothing to HP; their
    // effect is seen in other fields.
    EXPECT_FLOAT_EQ(car.HP, 120.0f + 335.0f);
    EXPECT_FLOAT_EQ(car.ShiftTime, 0.275f);
    EXPECT_FLOAT_EQ(car.bar, 2.0f);
    EXPECT_EQ(car.nitroPower, 100);
    EXPECT_EQ(game.Text("UI/CarInfo/car_info"), "CAR: HATCH - 455HP");
}

TEST(EngineStages, ABuyNeedsTheWholePriceAndASaleShowsThePriceOfTheStageSold)
{
    GarageGame game =
        Hatch(49, [](platform::ProfileStore& store) { store.SetInt("hatchAirStage", 3); });
    garage::main_menu& menu = game.Menu();
    menu.GoEngine();
    menu.GoStages("AirStage");
    // From stage 3 the next air filter stage costs 50 x 4 = 200. The 49 dollars would not even pay
    // for the first stage.
    EXPECT_EQ(menu.price, 200);
    menu.UpStage();
    EXPECT_EQ(game.Store().GetInt("hatchAirStage"), 3) << "49$ buys no stage";
    EXPECT_EQ(game.Cash(), 49);

    menu.DownStage();
    EXPECT_EQ(game.Store().GetInt("hatchAirStage"), 2);
    EXPECT_EQ(game.Cash(), 49) << "a stage sold pays nothing back";
    // At stage 2 the next purchase is stage 3, which costs 50 x 3 = 150. The price of buying again
    // and the price of the stage just sold are therefore the same number.
    EXPECT_EQ(game.Text("UI/StagesTab/card/price/stage_price"), "150$")
        << "the price of the stage just sold";
    // The car is updated with the sale itself: 120 + 2 x 2 = 124, in the component and in the info
    // line alike.
    EXPECT_FLOAT_EQ(Shown(game).HP, 124.0f);
    EXPECT_EQ(game.Text("UI/CarInfo/car_info"), "CAR: HATCH - 124HP");
    EXPECT_TRUE(game.At("UI/StagesTab/card/stages/stage2").ActiveSelf());
    EXPECT_FALSE(game.At("UI/StagesTab/card/stages/stage3").ActiveSelf());
    menu.DownStage();
    menu.DownStage();
    // The two sales above bring the stage to 0. These frames let their sound run out, so a clip
    // heard afterwards could only come from the refused sale.
    game.Frames(30);
    menu.DownStage();
    EXPECT_EQ(game.Store().GetInt("hatchAirStage"), 0) << "nothing is sold below stage 0";
    EXPECT_EQ(game.ClipPlaying(), "") << "silently";

    // Another kind shows its own price and step.
    menu.Back();
    menu.GoStages("ECUStage");
    // Opening another kind must replace both the price and the step left behind by the air filter,
    // or the next purchase would charge for the wrong kind.
    EXPECT_EQ(menu.price, 120);
    EXPECT_EQ(game.Text("UI/StagesTab/card/hp/stage_hp"), "+4 hp");
}

TEST(EngineStages, BuyDimsAtTheTopStageAndRemovingSaysItPaysNothing)
{
    GarageGame game =
        Hatch(1000, [](platform::ProfileStore& store) { store.SetInt("hatchAirStage", 4); });
    garage::main_menu& menu = game.Menu();
    // Finds the shade over a button of the stage card. A control without a shade object counts as
    // not dimmed.
    auto dimmed = [&](const char* control) {
        platform::Object* shade =
            game.World().FindByPath(std::string("UI/StagesTab/card/") + control + "/dim");
        return shade && shade->ActiveSelf();
    };
    EXPECT_EQ(game.Text("UI/StagesTab/card/sell/caption"), "REMOVE (no refund)");
    menu.GoEngine();
    menu.GoStages("AirStage");
    EXPECT_FALSE(dimmed("buy"));
    EXPECT_FALSE(dimmed("sell"));
    // The step from stage 4 to 5 costs 50 x 5 = 250 of the 1000, so it succeeds and the card has
    // to dim the button right away without being reopened.
    menu.UpStage();
    EXPECT_TRUE(dimmed("buy")) << "nothing left to buy at stage 5";
    menu.Back();
    menu.GoStages("ECUStage");
    // The card is shared by all kinds, so the shade left on the buy button by the full air filter
    // has to be lifted for the next kind.
    EXPECT_FALSE(dimmed("buy"));
    EXPECT_TRUE(dimmed("sell")) << "nothing to take off at stage 0";
}

TEST(EngineStages, TheFourthTiresStageShowsDragTiresAtOnce)
{
    GarageGame game = Hatch(10000, [](platform::ProfileStore& store) {
        store.SetInt("hatchTiresStage", 3);
        store.SetInt("hatchRims", 2);
    });
    garage::main_menu& menu = game.Menu();
    vehicle::car& car = Shown(game);
    platform::Object& front = *car.F.GetObject();
    // A wheel's children are its rims in order, followed by the drag tires as the last one. Taking
    // the last index instead of a fixed number keeps this right if a rim is added.
    const std::size_t overlay = front.ChildCount() - 1;
    EXPECT_FALSE(car.DragTires);
    menu.GoEngine();
    menu.GoStages("TiresStage");
    menu.UpStage();
    EXPECT_TRUE(car.DragTires);
    EXPECT_TRUE(front.Child(overlay)->ActiveSelf());
    EXPECT_TRUE(car.R.GetObject()->Child(overlay)->ActiveSelf());
    EXPECT_TRUE(front.Child(2)->ActiveSelf()) << "on the fitted rim";
    auto& physics = game.World().Service<platform::PhysicsSystem>();
    // Friction is asked of the physics system itself, so setting the car's flag and showing the
    // overlay would not be enough: the tires' colliders have to change as well while the car
    // stands in the garage.
    EXPECT_NEAR(physics.Friction(car.f_tire), 22.6f, 1e-4f);
    EXPECT_FLOAT_EQ(physics.Friction(car.r_tire), 9.0f);
    // Back to stage 3, below the threshold, so the flag and the overlay must be undone as promptly
    // as they were set.
    menu.DownStage();
    EXPECT_FALSE(car.DragTires);
    EXPECT_FALSE(front.Child(overlay)->ActiveSelf());
}

// Paint: the hue sectors at their bounds, with saturation and value.
struct HueCase
{
    const char* name;
    // Degrees round the colour circle. The valid range is 0 to 360 with both ends included, and
    // both ends are red.
    float h;
    float s;
    float v;
    platform::Color color;
};

void PrintTo(const HueCase& c, std::ostream* os)
{
    *os << c.name << ": h " << c.h << " s " << c.s << " v " << c.v;
}

const HueCase kHues[] = {
    {"Red", 0.0f, 1.0f, 1.0f, {1, 0, 0, 1}},
    {"Orange", 30.0f, 1.0f, 1.0f, {1, 0.5f, 0, 1}},
    {"YellowInTheFirstSector", 60.0f, 1.0f, 1.0f, {1, 1, 0, 1}},
    {"JustPastYellow", 60.5f, 1.0f, 1.0f, {1.0f - 0.5f / 60.0f, 1, 0, 1}},
    {"Green", 120.0f, 1.0f, 1.0f, {0, 1, 0, 1}},
    {"Cyan", 180.0f, 1.0f, 1.0f, {0, 1, 1, 1}},
    {"Blue", 240.0f, 1.0f, 1.0f, {0, 0, 1, 1}},
    {"Magenta", 300.0f, 1.0f, 1.0f, {1, 0, 1, 1}},
    {"RedAgain", 360.0f, 1.0f, 1.0f, {1, 0, 0, 1}},
    {"NoValueIsBlack", 200.0f, 1.0f, 0.0f, {0, 0, 0, 1}},
    {"NoSaturationIsGrey", 200.0f, 0.0f, 0.4f, {0.4f, 0.4f, 0.4f, 1}},
    {"HalfSaturatedRed", 0.0f, 0.5f, 1.0f, {1, 0.5f, 0.5f, 1}},
    {"BelowZeroIsTransparent", -1.0f, 0.5f, 1.0f, {0.5f, 0.5f, 0.5f, 0}},
    {"Above360IsTransparent", 361.0f, 1.0f, 1.0f, {0, 0, 0, 0}},
    {"NotANumberIsTransparent", std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, {0, 0, 0, 0}},
};

class HueSectors : public ::testing::TestWithParam<HueCase>
{};

TEST_P(HueSectors, PaintThePartBeingPaintedAndLeaveTheOtherSaved)
{
    const HueCase& c = GetParam();
    GarageGame game = Hatch(1000, [](platform::ProfileStore& store) {
        store.SetInt("hatchNewColor", 1);
        store.SetFloat("hatchBodyColorR", 0.2f);
        store.SetFloat("hatchBodyColorG", 0.3f);
        store.SetFloat("hatchBodyColorB", 0.4f);
        // Only green is saved for the underglow. The other channels read as 0, which is why the
        // expected colour below is 0, 0.5, 0.
        store.SetFloat("hatchNeonColorG", 0.5f);
    });
    garage::main_menu& menu = game.Menu();
    menu.GoBodyPaint();
    // Saturation and value are set before the hue so that the last call works with all three
    // numbers of the case. The colour is checked only after that.
    menu.SetS(c.s);
    menu.SetV(c.v);
    menu.SetHUE(c.h);
    ExpectColor(BodyColor(game), c.color, "body");
    ExpectColor(NeonColor(game), {0, 0.5f, 0, 1}, "the underglow keeps its saved colour");
    ExpectColor(game.At("UI/PaintTab/choose/swatch").Get<platform::UIImage>()->color, c.color,
                "the swatch");

    menu.SetPaintPart("Neon");
    ExpectColor(BodyColor(game), c.color, "choosing a part changes nothing on the car");
    // Repeats the value already set. Moving any slider repaints with all three stored numbers, so
    // this is enough to bring the case's colour to the underglow, and at the same moment the
    // unsaved body colour is dropped.
    menu.SetV(c.v);
    ExpectColor(NeonColor(game), c.color, "underglow");
    ExpectColor(BodyColor(game), {0.2f, 0.3f, 0.4f, 1}, "the body is back to its saved colour");
}

INSTANTIATE_TEST_SUITE_P(Table, HueSectors, ::testing::ValuesIn(kHues),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Paint, SavingBuysWhatTheCarShows)
{
    GarageGame game = Hatch(200);
    garage::main_menu& menu = game.Menu();
    menu.GoBodyPaint();
    EXPECT_EQ(menu.paint_part, "Body");
    // The price field stays 0 in the paint shop although saving costs 100, so the cost can be seen
    // only in the balance.
    EXPECT_EQ(menu.price, 0);
    EXPECT_TRUE(game.At("UI/PaintTab/choose/parts/body/on").ActiveSelf());
    EXPECT_FALSE(game.At("UI/PaintTab/choose/parts/neon/on").ActiveSelf());
    // Saving before any slider moves buys the colour already saved.
    menu.SaveColor();
    EXPECT_EQ(game.Cash(), 100);
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchBodyColorR"), 1.0f);
    EXPECT_FALSE(menu.PaintMode);
    EXPECT_TRUE(menu.MenuBool);

    menu.GoBodyPaint();
    menu.SetPaintPart("Neon");
    EXPECT_TRUE(game.At("UI/PaintTab/choose/parts/neon/on").ActiveSelf());
    // Neither saturation nor value is touched, so this also shows that both start at full: 120
    // degrees then gives pure green, as the saved channels confirm.
    menu.SetHUE(120.0f);
    menu.SaveColor();
    EXPECT_EQ(game.Cash(), 0) << "exactly the price";
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchNeonColorR"), 0.0f);
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchNeonColorG"), 1.0f);
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchNeonColorB"), 0.0f);
    EXPECT_EQ(game.Text("UI/Cash/Bank"), "0$");
    ExpectColor(NeonColor(game), {0, 1, 0, 1}, "the bought underglow stays");

    // Sets the balance one dollar below the price directly in the store, and the next save attempt
    // has to read it from there.
    game.Store().SetInt(profile::kCash, 99);
    menu.GoBodyPaint();
    menu.SetHUE(240.0f);
    // Lets the sounds of opening the panel fade, so that the silence checked below belongs to the
    // refused purchase.
    game.Frames(30);
    menu.SaveColor();
    EXPECT_EQ(game.Cash(), 99);
    EXPECT_TRUE(menu.PaintMode) << "the panel stays open";
    ExpectColor(BodyColor(game), {0, 0, 1, 1}, "with the preview on the car");
    EXPECT_EQ(game.ClipPlaying(), "");
    menu.Back();
    // White is what the first purchase saved. The later purchase concerned the underglow, so it
    // did not alter the body's keys.
    ExpectColor(BodyColor(game), {1, 1, 1, 1}, "leaving drops the preview");
}

// Rims: the price tag and the free refit.
TEST(Rims, ARimIsBoughtOnceAndFittedAgainForNothing)
{
    // Enough for three rims at 600, of which two are bought: the balance goes 1800, 1200, 600 and
    // stays at 600 when rim 2 is fitted again.
    GarageGame game = Hatch(1800);
    garage::main_menu& menu = game.Menu();
    vehicle::car& car = Shown(game);
    platform::Object& front = *car.F.GetObject();
    menu.GoRims();
    EXPECT_EQ(menu.price, 600);
    EXPECT_EQ(menu.p, 0);
    EXPECT_TRUE(game.At("UI/RimsTab/rims_price").ActiveSelf()) << "rim 0 is not bought yet";
    menu.PrevRims();
    EXPECT_EQ(menu.p, 0);
    menu.NextRims();
    menu.NextRims();
    EXPECT_TRUE(front.Child(2)->ActiveSelf()) << "the preview is on both wheels";
    EXPECT_TRUE(car.R.GetObject()->Child(2)->ActiveSelf());
    EXPECT_FALSE(front.Child(0)->ActiveSelf());
    menu.BuyRims();
    EXPECT_EQ(game.Cash(), 1200);
    // Same scheme as the body parts: the bare key holds the fitted rim and the key with the index
    // marks it as owned.
    EXPECT_EQ(game.Store().GetInt("hatchRims"), 2);
    EXPECT_EQ(game.Store().GetInt("hatchRims2"), 1);
    EXPECT_FALSE(menu.RimsMode);
    EXPECT_TRUE(front.Child(2)->ActiveSelf());

    menu.GoRims();
    EXPECT_EQ(menu.p, 2);
    EXPECT_FALSE(game.At("UI/RimsTab/rims_price").ActiveSelf());
    menu.PrevRims();
    menu.PrevRims();
    EXPECT_TRUE(game.At("UI/RimsTab/rims_price").ActiveSelf());
    menu.BuyRims();
    EXPECT_EQ(game.Cash(), 600) << "rim 0 costs 600 too";
    menu.GoRims();
    menu.NextRims();
    menu.NextRims();
    menu.BuyRims();
    EXPECT_EQ(game.Cash(), 600) << "a rim bought before is fitted for nothing";
    EXPECT_EQ(game.Store().GetInt("hatchRims"), 2);

    // The hatch's wheels hold six rims and the drag tires: the arrow stops at rim 5.
    menu.GoRims();
    for (int i = 0; i < 6; ++i)
        menu.NextRims();
    // Rim 2 is fitted, so six presses would lead to 8. The index has to stop at 5, since the child
    // after the last rim is the drag tires and must not be offered as a rim.
    EXPECT_EQ(menu.p, 5);
    game.Store().SetInt(profile::kCash, 599);
    menu.BuyRims();
    EXPECT_TRUE(menu.RimsMode) << "599$ buys no rim";
    menu.Back();
    // The preview of rim 5 was not paid for, so leaving reads the fitted index from the store and
    // shows rim 2 again.
    EXPECT_TRUE(front.Child(2)->ActiveSelf()) << "the fitted rim again";
    EXPECT_FALSE(front.Child(5)->ActiveSelf());
}

// The gearbox.
TEST(Gearbox, ShowsTheGearingTheCarHoldsAndStoresEveryChangeAtOnce)
{
    // Stored settings 2.6 and 1.56 give top speeds of 60 and 100 km/h.
    GarageGame game = Hatch(0, [](platform::ProfileStore& store) {
        store.SetFloat("hatchGear1Ratio", 2.6f);
        store.SetFloat("hatchGear2Ratio", 1.56f);
        store.SetFloat("hatchGear3Ratio", 1.5f);
    });
    garage::main_menu& menu = game.Menu();
    const vehicle::car& car = Shown(game);
    // A copy, to prove later that changing settings in the panel leaves the gears of this car
    // untouched.
    const std::vector<float> gears = car.Gears;
    menu.GoSetup();
    EXPECT_TRUE(menu.SetupBool);
    EXPECT_EQ(menu.price, 0);
    auto value = [&](int n) {
        return game.Text("UI/Setup/gearbox/gear" + std::to_string(n) + "/value/text");
    };
    auto top = [&](int n) {
        return game.Text("UI/Setup/gearbox/gear" + std::to_string(n) + "/top");
    };
    auto slider = [&](const std::string& path) {
        return game.At("UI/Setup/" + path).Get<platform::Slider>()->value;
    };
    // Worked out from the settings in the save: the top speed is 156 divided by the setting, and
    // the panel shows 400 / (top speed x 2.6). For 2.6 that is 60 km/h and 400 / 156 = 2.564; for
    // 1.56 it is 100 km/h and 400 / 260 = 1.538. The number shown is thus slightly below the one
    // stored.
    EXPECT_EQ(value(1), "2.564");
    EXPECT_EQ(value(2), "1.538");
    EXPECT_EQ(value(3), "1.479") << "a setting of 1.5 loads as a top speed 0.98619 times as long";
    EXPECT_NEAR(slider("gearbox/gear1"), 400.0f / (60.0f * 2.6f), 1e-4f);
    EXPECT_EQ(top(1), "60 km/h");
    EXPECT_EQ(top(2), "100 km/h");
    // 156 / 1.5 = 104.
    EXPECT_EQ(top(3), "104 km/h");
    EXPECT_EQ(game.Text("UI/Setup/MaxRPM/value/text"), "7200 rpm");
    EXPECT_FLOAT_EQ(slider("MaxRPM"), 7200.0f);
    EXPECT_TRUE(game.At("UI/Setup/gearbox/gear5").ActiveSelf());
    EXPECT_FALSE(game.At("UI/Setup/gearbox/gear6").ActiveSelf()) << "the hatch has five gears";
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchGear3Ratio"), 1.5f) << "opening writes nothing";

    menu.Set2Gear(1.75f);
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchGear2Ratio"), 1.75f);
    // Right after a change the panel shows the setting as given, without the conversion used on
    // opening. The top speed beside it is 156 / 1.75 = 89.1, shown as 89.
    EXPECT_EQ(value(2), "1.750");
    EXPECT_EQ(top(2), "89 km/h") << "the top speed the next car will get";
    menu.Set6Gear(0.5f);
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchGear6Ratio"), 0.5f)
        << "stored, though no hatch reads it";
    menu.SetMaxRPM(7450.9f);
    EXPECT_EQ(game.Store().GetInt("hatchMaxRPM"), 7450) << "toward zero";
    EXPECT_EQ(game.Text("UI/Setup/MaxRPM/value/text"), "7450 rpm");
    EXPECT_EQ(car.Gears, gears) << "the car on the stand keeps its gearing";
    // The store already holds 7450, but this car was made with 7200 and keeps it. Changes reach
    // the next car that is made from the save.
    EXPECT_EQ(car.MaxRPM, 7200);

    menu.Back();
    menu.GoSetup();
    // Reopening takes the ratio from the car on the stand, hence 1.538 and not 1.750, while the
    // top speed is worked out from the stored setting and stays at 89.
    EXPECT_EQ(value(2), "1.538") << "the panel shows the car as it was made";
    EXPECT_EQ(top(2), "89 km/h");
}

TEST(Gearbox, TheChartDrawsTheSawToothOfTheStoredGearbox)
{
    GarageGame game = Hatch(0);
    garage::main_menu& menu = game.Menu();
    menu.GoSetup();
    const vehicle::car& car = Shown(game);
    const platform::Vec2 area = game.At("UI/Setup/chart/plot").Get<platform::UIRect>()->size;
    // The speed axis ends at the top gear's speed rounded up to the next multiple of 50, so the
    // hatch's 182.5 km/h gives an axis of 200.
    const float axis = std::ceil(car.Gears.back() / 50.0f) * 50.0f;
    // The return type is written out because a lambda would otherwise drop the reference and try
    // to return a copy of the object.
    auto line = [&](const std::string& name) -> platform::Object& {
        return game.At("UI/Setup/chart/plot/" + name);
    };
    // The rev limit, 7200 of the chart's 10000 rpm.
    EXPECT_NEAR(line("limit").LocalPosition().y, area.y * 0.72f, 1e-3f);
    for (int n = 1; n <= 5; ++n) {
        // Gears holds top speeds in order from the first gear, so gear n is found at n - 1 and the
        // gear below it at n - 2.
        const float top = car.Gears[static_cast<std::size_t>(n - 1)];
        platform::Object& rise = line("rise" + std::to_string(n));
        EXPECT_TRUE(rise.ActiveSelf()) << n;
        // Each rise ends on the limit at its gear's top speed and starts where the gear below
        // ran out.
        const float start = n == 1 ? 0.0f : car.Gears[static_cast<std::size_t>(n - 2)];
        EXPECT_NEAR(rise.LocalPosition().x, area.x * start / axis, 1e-2f) << n;
        // In one gear the revs grow in proportion to speed and reach the limit at its top speed.
        // At the speed where the gear below ran out they stand at start / top of the limit, which
        // puts the foot of the line at that share of 0.72 of the height. The first gear starts at
        // zero.
        EXPECT_NEAR(rise.LocalPosition().y, area.y * 0.72f * start / top, 1e-2f) << n;
        // A line is a bar turned about its starting point. Its far end is found from the length
        // and the angle, with the angle converted from degrees to radians for the cosine and sine.
        const float angle = rise.LocalRotation() / platform::kDegreesPerRadian;
        const float length = rise.Get<platform::UIRect>()->size.x;
        EXPECT_NEAR(rise.LocalPosition().x + length * std::cos(angle), area.x * top / axis, 1e-2f);
        EXPECT_NEAR(rise.LocalPosition().y + length * std::sin(angle), area.y * 0.72f, 1e-2f);
    }
    // A drop joins two neighbouring gears, so five gears have four drops.
    EXPECT_TRUE(line("drop4").ActiveSelf());
    EXPECT_FALSE(line("drop5").ActiveSelf()) << "no sixth gear to drop into";
    EXPECT_FALSE(line("rise6").ActiveSelf());
    EXPECT_FALSE(line("gear6").ActiveSelf());
    EXPECT_EQ(game.Text("UI/Setup/chart/speed4"), "200");

    menu.Set5Gear(0.6f); // a top speed of 260 km/h
    // 156 / 0.6 = 260, which rounds up to an axis of 300. The chart follows the stored gearbox at
    // once, unlike the car on the stand.
    EXPECT_EQ(game.Text("UI/Setup/chart/speed4"), "300");
    menu.SetMaxRPM(7600.0f);
    EXPECT_NEAR(line("limit").LocalPosition().y, area.y * 0.76f, 1e-3f);
    EXPECT_EQ(game.Text("UI/Setup/chart/rpm5"), "10k");
}

// Each car's rev-limit slider runs from its template's limit less 1500 to 500 more.
struct RevLimitCase
{
    const char* car;
    // Goes into the key that selects the shown car, so it has to match the position of the name
    // beside it. The test checks this before anything else.
    int index;
    int factory; // the template's rev limit, rpm
};

void PrintTo(const RevLimitCase& c, std::ostream* os)
{
    *os << c.car << " (" << c.factory << " rpm)";
}

const RevLimitCase kRevLimitCases[] = {
    {"hatch", 0, 7200}, {"coupe", 1, 8000}, {"muscle", 2, 6500},
    {"gt", 3, 7500},    {"super", 4, 9000},
};

class RevLimitRange : public ::testing::TestWithParam<RevLimitCase>
{};

TEST_P(RevLimitRange, TheSliderSpansTheCarsOwnLimits)
{
    const RevLimitCase& c = GetParam();
    // Builds the game by hand instead of through Hatch, since it must own and select a different
    // car for each case.
    GarageGame game([&c](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt(c.car, 1);
        store.SetInt(profile::kCar, c.index);
    });
    // Stops the case here if another car is on the stand, because the limits below would then be
    // compared with the wrong template.
    ASSERT_EQ(game.CarName(), c.car);
    game.Menu().GoSetup();
    const auto& slider = *game.At("UI/Setup/MaxRPM").Get<platform::Slider>();
    EXPECT_FLOAT_EQ(slider.minValue, static_cast<float>(c.factory - 1500));
    EXPECT_FLOAT_EQ(slider.maxValue, static_cast<float>(c.factory + 500));
    EXPECT_FLOAT_EQ(slider.value, static_cast<float>(c.factory));
    EXPECT_EQ(game.Text("UI/Setup/MaxRPM/value/text"), std::to_string(c.factory) + " rpm");
}

INSTANTIATE_TEST_SUITE_P(Cars, RevLimitRange, ::testing::ValuesIn(kRevLimitCases),
                         [](const auto& i) { return std::string(i.param.car); });

TEST(Gearbox, AStoredRevLimitOutsideTheCarsSpanIsHeldToIt)
{
    // The hatch's limit of 7200 allows 5700 to 7700. One stored value lies above the span and one
    // below, and each must end at the nearer bound.
    for (const auto& [stored, raced] : {std::pair{10000, 7700}, std::pair{3000, 5700}}) {
        SCOPED_TRACE(stored);
        GarageGame game = Hatch(
            0, [stored](platform::ProfileStore& store) { store.SetInt("hatchMaxRPM", stored); });
        EXPECT_EQ(Shown(game).MaxRPM, raced) << "the car races with the limit held to its span";
        game.Menu().GoSetup();
        EXPECT_FLOAT_EQ(game.At("UI/Setup/MaxRPM").Get<platform::Slider>()->value,
                        static_cast<float>(raced));
        EXPECT_EQ(game.Text("UI/Setup/MaxRPM/value/text"), std::to_string(raced) + " rpm");
        const float height = game.At("UI/Setup/chart/plot").Get<platform::UIRect>()->size.y;
        EXPECT_NEAR(game.At("UI/Setup/chart/plot/limit").LocalPosition().y,
                    height * static_cast<float>(raced) / 10000.0f, 1e-3f)
            << "the chart draws the limit the car races with";
        EXPECT_EQ(game.Store().GetInt("hatchMaxRPM"), stored)
            << "the save keeps it until the player sets another";
        // Setting the same out of range value through the panel gives the held value again, so the
        // limits apply to new input as well as to loading.
        game.Menu().SetMaxRPM(static_cast<float>(stored));
        EXPECT_EQ(game.Text("UI/Setup/MaxRPM/value/text"), std::to_string(raced) + " rpm");
    }
}

TEST(Gearbox, TopSpeedsFollowThePlayersSpeedUnits)
{
    GarageGame game = Hatch(0, [](platform::ProfileStore& store) {
        store.SetFloat("hatchGear2Ratio", 1.56f); // 100 km/h
    });
    // The unit is changed before the panel opens, and the texts are read after it has been filled.
    // 100 km/h is about 62.1 mph, shown as 62.
    game.World().FindService<platform::Settings>()->Change(
        [](platform::SettingsValues& v) { v.speedUnits = platform::kMilesPerHour; });
    game.Menu().GoSetup();
    EXPECT_EQ(game.Text("UI/Setup/gearbox/gear2/top"), "62 mph");
    EXPECT_EQ(game.Text("UI/Setup/chart/speed_axis"), "mph");
    // The hatch's fifth gear, 182.5 km/h, is 113 mph: the axis runs to 150 mph.
    EXPECT_EQ(game.Text("UI/Setup/chart/speed4"), "150");
}

// The decal editor.
TEST(Decals, APreviewIsBoughtWhereItIsAndTakenOffForNothing)
{
    // Exactly the price of one decal, so the purchase below leaves nothing.
    GarageGame game = Hatch(150);
    garage::main_menu& menu = game.Menu();
    platform::Object& holder = game.At("hatch/decals");
    menu.GoDecals();
    EXPECT_EQ(menu.p, 0);
    EXPECT_EQ(menu.decal_mode, 0);
    ASSERT_EQ(holder.ChildCount(), 1u);
    // This reference is kept to watch the first preview being replaced. Its Destroyed flag is read
    // in the same frame, before the object is gone for good.
    platform::Object& preview = *holder.Child(0);
    EXPECT_EQ(preview.Name(), "0");
    EXPECT_NEAR(preview.Position().x, game.Menu().car->Position().x, 1e-4f)
        << "made at the car's place";
    // Creating a preview writes its placement to the save at once, before anything is bought.
    // Browsing body parts, by contrast, writes nothing.
    EXPECT_NEAR(game.Store().GetFloat("hatchDecal0PosX"), preview.LocalPosition().x, 1e-6f);
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchDecal0Scale"), 1.0f);
    EXPECT_TRUE(game.At("UI/DecalsTab/buy").ActiveSelf());
    EXPECT_FALSE(game.At("UI/DecalsTab/remove").ActiveSelf());
    EXPECT_TRUE(game.At("UI/DecalsTab/decal_price").ActiveSelf());
    EXPECT_TRUE(game.At("UI/DecalsTab/modes/move/on").ActiveSelf());
    menu.SetDecalMode(2);
    EXPECT_TRUE(game.At("UI/DecalsTab/modes/rotate/on").ActiveSelf());
    EXPECT_FALSE(game.At("UI/DecalsTab/modes/move/on").ActiveSelf());

    // Browsing replaces an unbought preview.
    menu.NextDecal();
    EXPECT_TRUE(preview.Destroyed());
    menu.PrevDecal();
    // A destroyed object leaves its holder with the end of the frame, so the children are counted
    // after one has passed. The later counts wait for the same reason.
    game.Frames(1);
    ASSERT_EQ(holder.ChildCount(), 1u);
    // The first preview is gone with its frame: the new one is the holder's only child.
    holder.Child(0)->SetLocalPosition({1.5f, 0.25f, 0.0f});
    menu.BuyDecal();
    EXPECT_EQ(game.Cash(), 0) << "exactly the price";
    // This key alone marks the decal as bought; position and scale have keys of their own.
    EXPECT_EQ(game.Store().GetInt("hatchDecal0"), 1);
    EXPECT_FALSE(menu.DecalsMode);
    game.Frames(1);
    ASSERT_EQ(holder.ChildCount(), 1u) << "a bought decal stays on the car";

    // Shown again, a bought decal is edited where it is, with nothing written.
    game.Store().SetFloat("hatchDecal0PosX", 1.5f);
    menu.GoDecals();
    EXPECT_EQ(holder.ChildCount(), 1u);
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchDecal0PosX"), 1.5f);
    EXPECT_FALSE(game.At("UI/DecalsTab/buy").ActiveSelf());
    EXPECT_TRUE(game.At("UI/DecalsTab/remove").ActiveSelf());
    EXPECT_FALSE(game.At("UI/DecalsTab/decal_price").ActiveSelf());
    menu.BuyDecal();
    EXPECT_TRUE(menu.DecalsMode) << "buy does nothing for a decal bought";
    menu.NextDecal();
    game.Frames(1);
    // One child is the bought decal 0 and the other the preview of decal 1.
    EXPECT_EQ(holder.ChildCount(), 2u) << "browsing past a bought decal leaves it";
    game.Store().SetInt(profile::kCash, 149);
    menu.BuyDecal();
    EXPECT_EQ(game.Store().GetInt("hatchDecal1"), 0) << "149$ buys no decal";
    // Returns to decal 0 so that the removal concerns the bought decal and not the unpaid preview.
    menu.PrevDecal();

    menu.RemoveDecal();
    // Removal clears the ownership mark and leaves the placement keys alone. It is the next
    // preview that overwrites them, as the last check of this part shows.
    EXPECT_EQ(game.Store().GetInt("hatchDecal0"), 0);
    EXPECT_EQ(game.Cash(), 149) << "nothing is paid back";
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchDecal0PosX"), 1.5f) << "the placement stays";
    EXPECT_FALSE(menu.DecalsMode);
    game.Frames(1);
    EXPECT_EQ(holder.ChildCount(), 0u);
    menu.GoDecals();
    EXPECT_NE(game.Store().GetFloat("hatchDecal0PosX"), 1.5f)
        << "a new preview at the default placement";

    // The hatch offers ten decals: the arrow stops at decal 9.
    for (int i = 0; i < 12; ++i)
        menu.NextDecal();
    // Twelve presses from decal 0 would reach 12; ten decals have the indices 0 to 9.
    EXPECT_EQ(menu.p, 9);
    menu.Back();
    game.Frames(1);
    EXPECT_EQ(holder.ChildCount(), 0u) << "leaving takes the preview off";
}

// A decal dragged for `frames` frames of `by` pixels each, with the mouse or a finger, in the
// mode `mode`, from a decal placed at `at` (world) with the scale `scale`.
struct DragCase
{
    const char* name;
    // 0 moves, 1 scales and 2 rotates, the same numbers that SetDecalMode takes.
    int mode;
    bool touch;
    platform::Vec2 by;
    int frames;
    // The scale before the drag. Some cases start at or above the limit of 1.6, which a drag from
    // the ordinary size would not show.
    float scale;
    // The finger or the button lets go right after the last movement; otherwise it holds still
    // for a while first.
    bool letGo;
    // What the drag leaves: the decal's world x and y, its scale and its stored rotation.
    platform::Vec2 world;
    float scaleAfter;
    // Degrees as stored, where a turn below zero is counted down from 360.
    float rotation;
};

void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

// At 1280 x 720 the garage camera shows 53.33 pixels per world unit.
constexpr float kUnit = 720.0f / 13.5f;

// Pixels become units by dividing by 53.33: ten moves of 16 and 6 give 3 and 1.125 units. Twenty
// moves of 60 would be 22.5 units and stop at 5. Scaling adds the upward distance, so 12 pixels
// add 0.225, and 240 pixels down would go below zero but stop at 0.2. Turning gives ten degrees a
// unit: 48 pixels up make 9 degrees, and 160 down make -30, stored as 330.
const DragCase kDrags[] = {
    {"MoveFollowsTheFinger", 0, true, {16, 6}, 10, 1, false, {160 / kUnit, 60 / kUnit}, 1, 0},
    {"MoveFollowsThePointer", 0, false, {16, -6}, 10, 1, false, {160 / kUnit, -60 / kUnit}, 1, 0},
    {"MoveStopsAtTheRightEdge", 0, true, {60, 0}, 20, 1, false, {5.0f, 0}, 1, 0},
    {"MoveStopsAtTheTop", 0, false, {0, 30}, 10, 1, false, {0, 1.4f}, 1, 0},
    {"ScaleGrowsWithUpwardMovement", 1, true, {0, 1}, 12, 1, false, {0, 0}, 1 + 12 / kUnit, 0},
    {"ScaleOfExactly1_6StillGrows", 1, false, {0, 2}, 1, 1.6f, true, {0, 0}, 1.6f + 2 / kUnit, 0},
    {"ScaleAboveTheLimitFallsBackTo1_6", 1, true, {0, 1}, 12, 1.7f, false, {0, 0}, 1.6f, 0},
    {"ScaleStopsAtASmallPositiveScale", 1, true, {0, -20}, 12, 1, false, {0, 0}, 0.2f, 0},
    {"HorizontalDragLeavesTheScale", 1, false, {60, 0}, 12, 1, false, {0, 0}, 1, 0},
    {"RotateTurnsTenDegreesPerUnit", 2, true, {0, 4}, 12, 1, false, {0, 0}, 1, 480 / kUnit},
    {"RotateBelowZeroIsStoredFrom360Down", 2, false, {0, -16}, 10, 1, false, {0, 0}, 1, 330},
    {"HorizontalDragLeavesTheRotation", 2, true, {60, 0}, 12, 1, false, {0, 0}, 1, 0},
};

class DecalDrag : public ::testing::TestWithParam<DragCase>
{};

TEST_P(DecalDrag, MovesScalesAndTurnsByTheMovementInWorldUnitsWithinTheLimits)
{
    const DragCase& c = GetParam();
    GarageGame game = Hatch(0);
    garage::main_menu& menu = game.Menu();
    Hands hands(game);
    game.app->GetInput().SetTouchDevice(c.touch);
    game.Frames(90); // the car settles on its springs
    menu.GoDecals();
    menu.SetDecalMode(c.mode);
    platform::Object& decal = game.At("hatch/decals/0");
    // Puts the decal at the world's origin with no turn, so the expected positions in the table
    // are simply the distances dragged.
    decal.SetPosition({0.0f, 0.0f, decal.Position().z});
    decal.SetLocalScale({c.scale, c.scale, 1.0f});
    decal.SetLocalRotation(0.0f);
    // The expected values are computed with kUnit, so the case stops here if the camera shows a
    // different scale.
    ASSERT_FLOAT_EQ(hands.PixelsPerUnit(), kUnit);

    // Away from every control, below the car.
    const platform::Vec2 start{640.0f, 230.0f};
    if (c.touch) {
        hands.TouchDown(start);
    } else {
        // The pointer is brought to the start and a frame passes before the press, so the jump to
        // that place is not part of the drag.
        hands.MouseTo(start);
        game.Frames(1);
        hands.MouseButton(true);
    }
    game.Frames(1);
    for (int i = 0; i < c.frames; ++i) {
        if (c.touch)
            hands.TouchMove(c.by);
        else
            hands.MouseTo(start + c.by * static_cast<float>(i + 1));
        game.Frames(1);
    }
    // Matters for the scale that starts at exactly 1.6: two pixels take it to 1.6375, and with the
    // button released at once it stays there. Were it still held, the next steps would bring it
    // back to 1.6, as the case starting at 1.7 shows.
    if (c.letGo) {
        if (c.touch)
            hands.TouchUp();
        else
            hands.MouseButton(false);
    }
    // Held still for a step or two, what is past the largest scale comes back to it.
    game.Steps(2);

    EXPECT_NEAR(decal.Position().x, c.world.x, 2e-3f);
    EXPECT_NEAR(decal.Position().y, c.world.y, 2e-3f);
    EXPECT_NEAR(decal.LocalScale().x, c.scaleAfter, 1e-4f);
    EXPECT_NEAR(decal.LocalScale().y, c.scaleAfter, 1e-4f);
    platform::ProfileStore& store = game.Store();
    if (c.mode == 0) {
        // A move sets the decal's world z to 0, whatever depth it was given when it was made.
        EXPECT_FLOAT_EQ(decal.Position().z, 0.0f);
        // The save holds the position relative to the car's decal holder, so it is compared with
        // the local position and not with the world position checked above.
        EXPECT_FLOAT_EQ(store.GetFloat("hatchDecal0PosX"), decal.LocalPosition().x);
        EXPECT_FLOAT_EQ(store.GetFloat("hatchDecal0PosY"), decal.LocalPosition().y);
    }
    if (c.mode == 1) {
        EXPECT_FLOAT_EQ(store.GetFloat("hatchDecal0Scale"), decal.LocalScale().x);
    }
    if (c.mode == 2) {
        // Rotation is checked in the store, where it is wrapped: a turn of -30 degrees has to be
        // saved as 330.
        EXPECT_NEAR(store.GetFloat("hatchDecal0Rotate"), c.rotation, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DecalDrag, ::testing::ValuesIn(kDrags),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DecalDragging, EachBitOfMovementMovesTheDecalOnceWhateverTheFrameRate)
{
    for (const int rate : {60, 30, 144}) {
        GarageGame game = Hatch(0);
        garage::main_menu& menu = game.Menu();
        Hands hands(game);
        game.app->GetInput().SetTouchDevice(true);
        game.World().GetClock().SetTargetFrameRate(rate);
        game.Frames(90);
        menu.GoDecals();
        platform::Object& decal = game.At("hatch/decals/0");
        // The decal stays where the editor put it, so the test measures the distance from here and
        // needs no fixed position.
        const float x = decal.Position().x;
        hands.TouchDown({640.0f, 230.0f});
        game.Frames(1);
        // 7 frames of 8 pixels: at 30 frames a second some hold two steps, at 144 most none.
        for (int i = 0; i < 7; ++i) {
            hands.TouchMove({8.0f, 0.0f});
            game.Frames(1);
        }
        hands.TouchUp();
        // Movement is applied in fixed steps, and at 144 frames a second the last one may still be
        // waiting when the finger lifts. These frames give it a step to be applied in, and
        // movement applied twice would show up as well.
        game.Frames(3);
        // Seven moves of 8 pixels make 56 pixels, or 1.05 units, at all three rates.
        EXPECT_NEAR(decal.Position().x - x, 56.0f / kUnit, 1e-3f) << rate << " frames a second";
    }
}

// The pointer or the finger comes onto the decal and presses it within one frame, drags it 50
// pixels right and 20 up and lets go in the frame of its last move: the decal stays under it,
// at either size of the screen.
struct UnderPointerCase
{
    const char* name;
    int width;
    int height;
    bool touch;
};

void PrintTo(const UnderPointerCase& c, std::ostream* os)
{
    *os << c.name;
}

const UnderPointerCase kUnderPointer[] = {
    {"Pointer1280x720", 1280, 720, false},
    {"Finger1280x720", 1280, 720, true},
    {"Pointer844x390", 844, 390, false},
    {"Finger844x390", 844, 390, true},
};

class DecalUnderThePointer : public ::testing::TestWithParam<UnderPointerCase>
{};

TEST_P(DecalUnderThePointer, MovesWithThePointerFromItsPressToItsRelease)
{
    const UnderPointerCase& c = GetParam();
    GarageGame game = Hatch(0);
    garage::main_menu& menu = game.Menu();
    Hands hands(game);
    game.app->GetInput().SetTouchDevice(c.touch);
    // The size is set before the frames run and before any point is computed, because both the
    // camera's scale and the flip of y depend on it.
    game.app->GetDisplay()->SetSize(c.width, c.height);
    game.Frames(90); // the car settles on its springs
    menu.GoDecals();
    game.Frames(2);
    platform::Object& decal = game.At("hatch/decals/0");
    const platform::Vec2 grabbed = hands.ScreenOf(decal.Position().XY());
    // A place away from the decal where the pointer waits for a frame. The jump from here onto the
    // decal then falls into the same frame as the press and must not be counted as dragging.
    const platform::Vec2 offCar{grabbed.x * 0.3f, grabbed.y * 0.4f};
    hands.MouseTo(offCar);
    game.Frames(1);

    const platform::Vec2 step{10.0f, 4.0f};
    if (c.touch) {
        hands.TouchDown(grabbed);
        // The first of the five steps is sent together with the press, so the frame that starts
        // the drag already contains movement that belongs to it.
        hands.TouchMove(step);
    } else {
        hands.MouseTo(grabbed);
        hands.MouseButton(true);
        hands.MouseTo(grabbed + step);
    }
    game.Frames(1);
    // Steps two to five. No frame runs after the fifth, so the last movement and the release reach
    // the game together and that movement must still count.
    for (int i = 2; i <= 5; ++i) {
        if (c.touch)
            hands.TouchMove(step);
        else
            hands.MouseTo(grabbed + step * static_cast<float>(i));
        if (i < 5)
            game.Frames(1);
    }
    if (c.touch)
        hands.TouchUp();
    else
        hands.MouseButton(false);
    game.Frames(4);

    // Measured in pixels on the screen rather than world units, so the same 50 and 20 hold for
    // both sizes although their pixels cover different distances in the world.
    const platform::Vec2 now = hands.ScreenOf(decal.Position().XY());
    EXPECT_NEAR(now.x - grabbed.x, 50.0f, 0.05f);
    EXPECT_NEAR(now.y - grabbed.y, 20.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Table, DecalUnderThePointer, ::testing::ValuesIn(kUnderPointer),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DecalDragging, WithoutADecalADragWritesNothing)
{
    GarageGame game = Hatch(0);
    garage::main_menu& menu = game.Menu();
    Hands hands(game);
    menu.GoDecals();
    // Takes the preview off while the editor stays open, which leaves a drag with nothing to act
    // on.
    menu.ResetDecals();
    game.Frames(1);
    // A recognisable value placed after the preview wrote its own. If the drag below stored any
    // position, it would be replaced.
    game.Store().SetFloat("hatchDecal0PosX", 7.0f);
    hands.MouseTo({640.0f, 230.0f});
    hands.MouseButton(true);
    game.Frames(1);
    hands.MouseTo({700.0f, 260.0f});
    game.Frames(3);
    EXPECT_FLOAT_EQ(game.Store().GetFloat("hatchDecal0PosX"), 7.0f);
}

}
