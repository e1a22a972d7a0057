/*
 * Drives a World through frames of chosen length and checks what its objects, components and
 * routines do, then checks the arithmetic of Clock and the draws of Random by themselves. Recorder
 * components write their hooks and routine steps as lines into a shared Journal, and tests compare
 * those lines, in order, with what they expect. Game time moves by the ticks handed to RunFrame,
 * so nothing depends on real time; EndFrame then frees the objects marked for destruction. Tests
 * that look at the state between those two calls make them separately, the others use the
 * fixture's Frame. The journal is often cleared after the set-up, so that creation lines stay out
 * of the comparison.
 */
#include "platform/core/object_def.h"
#include "platform/core/world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using platform::Component;
using platform::Object;
using platform::Routine;
using platform::Wait;
using platform::World;

// One sixtieth of a second in whole ticks. A fixed step is 0.02 s, longer than this, so a single
// frame from a fresh clock owes no step and two frames owe one.
constexpr platform::Ticks kFrame = platform::kTicksPerSecond / 60;

struct Journal
{
    std::vector<std::string> lines;
    void Add(std::string s) { lines.push_back(std::move(s)); }
};

// Records every hook it sees, and runs a routine that notes each of its steps.
class Recorder : public Component
{
public:
    explicit Recorder(Journal& j, std::string name) : m_journal(j), m_name(std::move(name)) {}
    void OnCreate() override { m_journal.Add(m_name + ".create"); }
    void OnStart() override { m_journal.Add(m_name + ".start"); }
    void OnFrame() override { m_journal.Add(m_name + ".frame"); }
    void OnFixedStep() override { m_journal.Add(m_name + ".step"); }
    void OnLateFixedStep() override { m_journal.Add(m_name + ".late"); }

    // The label is taken by value because the coroutine outlives the call that made it: a
    // reference to the caller's temporary string would dangle after the first wait. The body also
    // uses m_name's owner through this, so a run may not resume once its Recorder is gone.
    Routine Steps(std::string label, float wait)
    {
        m_journal.Add(label + ".a");
        co_await Wait{wait};
        m_journal.Add(label + ".b");
        co_await Wait{wait};
        m_journal.Add(label + ".c");
    }

private:
    Journal& m_journal;
    std::string m_name;
};

class WorldTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so the log exists before the world takes
    // it and outlasts it. The journal is destroyed before the world, so a Recorder must not write
    // a line while the world is being torn down.
    WorldTest() : world(log, 7) { log.SetQuiet(true); }
    void Frame()
    {
        world.RunFrame(kFrame);
        world.EndFrame();
    }
    platform::Log log;
    World world;
    Journal journal;
};

TEST_F(WorldTest, RoutineRunsToItsFirstWaitInsideTheStartingCall)
{
    Object& o = world.CreateObject("car");
    auto& r = o.AddComponent<Recorder>(journal, "r");
    // Drops the line that OnCreate wrote when the component was attached, leaving what the start
    // of the routine adds.
    journal.lines.clear();
    r.StartRoutine(r.Steps("shift", 0.4f));
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"shift.a"}));
}

TEST_F(WorldTest, ShortWaitResumesOnTheNextFrame)
{
    Object& o = world.CreateObject("car");
    auto& r = o.AddComponent<Recorder>(journal, "r");
    Frame();
    journal.lines.clear();
    // The wait of 0.01 s is shorter than the frame of about 0.0167 s, so one frame is enough to
    // end it. The second wait begins when the first one ends, and is not served in that same frame
    // even though the frame is longer than the wait.
    r.StartRoutine(r.Steps("w", 0.01f));
    Frame();
    EXPECT_NE(std::find(journal.lines.begin(), journal.lines.end(), "w.b"), journal.lines.end());
    EXPECT_EQ(std::find(journal.lines.begin(), journal.lines.end(), "w.c"), journal.lines.end());
    // A wait of zero still gives up the frame.
    journal.lines.clear();
    r.StartRoutine(r.Steps("z", 0.0f));
    // Counts z.b by itself because the run labelled w is still alive and may add its own lines to
    // the journal.
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "z.b"), 0);
    Frame();
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "z.b"), 1);
}

TEST_F(WorldTest, TwoStartsOfOneRoutineAreIndependentRuns)
{
    Object& o = world.CreateObject("car");
    auto& r = o.AddComponent<Recorder>(journal, "r");
    r.StartRoutine(r.Steps("first", 0.4f));
    for (int i = 0; i < 12; ++i)
        Frame(); // 0.2 s
    r.StartRoutine(r.Steps("second", 0.4f));
    journal.lines.clear();
    for (int i = 0; i < 13; ++i)
        Frame(); // first resumes after 0.4 s, second not yet
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "first.b"), 1);
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "second.b"), 0);
    for (int i = 0; i < 12; ++i)
        Frame();
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "second.b"), 1);
    // Both runs are now in their second wait: first resumed at about 0.417 s and is not due again
    // before 0.8 s, so neither has ended.
    EXPECT_EQ(world.GetScheduler().RunCount(), 2u);
}

TEST_F(WorldTest, DestroyingTheOwnerEndsItsRunsAtTheEndOfTheFrame)
{
    Object& car = world.CreateObject("car");
    Object& wheel = world.CreateObject("wheel", &car);
    auto& r = car.AddComponent<Recorder>(journal, "r");
    Object& hud = world.CreateObject("hud");
    // A member routine of the car started on the HUD dies with the car too.
    hud.StartRoutine(r.Steps("onHud", 0.01f));
    r.StartRoutine(r.Steps("onCar", 0.01f));
    // The ids are copied now because the references to car and wheel dangle once EndFrame has
    // freed the objects.
    const auto carId = car.Id();
    const auto wheelId = wheel.Id();
    platform::ObjectRef ref(&car);

    // Destroy only marks the car; the wheel goes with it as its child. RunFrame and EndFrame are
    // called apart below to see the state before and after the freeing.
    car.Destroy();
    world.RunFrame(kFrame);
    // Marked objects keep working until the end of the frame.
    EXPECT_EQ(world.FindByName("car"), &car);
    EXPECT_TRUE(ref);
    world.EndFrame();
    EXPECT_EQ(world.FindById(carId), nullptr);
    EXPECT_EQ(world.FindById(wheelId), nullptr);
    EXPECT_FALSE(ref);
    // The HUD is still alive, yet the run started on it is gone as well, because its coroutine
    // belongs to the car's Recorder and would resume into freed memory.
    EXPECT_EQ(world.GetScheduler().RunCount(), 0u);
    journal.lines.clear();
    // Thirty frames are 0.5 s, far longer than the 0.01 s waits, so a run that had survived would
    // have written its next step by now.
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(WorldTest, HooksRunInTheirOrder)
{
    Object& o = world.CreateObject("a");
    o.AddComponent<Recorder>(journal, "a");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"a.create"}));
    // A frame of no length still runs the start and frame hooks, but owes no fixed step.
    world.RunFrame(0);
    world.EndFrame();
    world.RunFrame(3 * kFrame); // 0.05 s: two fixed steps owed
    world.EndFrame();
    // The frame hook runs once per frame, before the steps. The 0.05 s then hold two steps of 0.02
    // s, with 0.01 s left over, and each step is followed by its own late hook before the next
    // step begins.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"a.create", "a.start", "a.frame", "a.frame",
                                                       "a.step", "a.late", "a.step", "a.late"}));
}

// An engine facility's step, as the physics world step is.
class StepSystem : public platform::WorldSystem
{
public:
    explicit StepSystem(Journal& j) : m_journal(j) {}
    void FixedStep() override { m_journal.Add("physics"); }

private:
    Journal& m_journal;
};

// A reader made before the objects it reads (a HUD before the cars) still sees their step: the
// late hooks come after every component's step and the physics step, in the order of making.
TEST_F(WorldTest, LateStepHooksComeAfterEveryStepHookAndThePhysicsStep)
{
    StepSystem physics(journal); // outlives the world, which tells it of the objects it frees
    // The fixture's world would outlive the local physics system, so this test builds its own,
    // which is destroyed first.
    World stepped(log, 7);
    stepped.AddSystem(physics);
    stepped.CreateObject("hud").AddComponent<Recorder>(journal, "hud");
    stepped.CreateObject("car").AddComponent<Recorder>(journal, "car");
    // A frame of no length gets the start hooks over with, so they stay out of the list compared
    // below.
    stepped.RunFrame(0);
    stepped.EndFrame();
    journal.lines.clear();
    stepped.RunFrame(2 * kFrame); // one fixed step owed
    stepped.EndFrame();
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"hud.frame", "car.frame", "hud.step", "car.step", "physics",
                                        "hud.late", "car.late"}));
}

// An object made during a frame hook is set up before the fixed step that follows.
class Spawner : public Component
{
public:
    explicit Spawner(Journal& j) : m_journal(j) {}
    void OnFrame() override
    {
        // Without this guard every frame would make another object.
        if (m_done)
            return;
        m_done = true;
        Object& o = GetWorld().CreateObject("late");
        o.AddComponent<Recorder>(m_journal, "late");
    }

private:
    Journal& m_journal;
    bool m_done = false;
};

TEST_F(WorldTest, ObjectMadeDuringAFrameIsSetUpBeforeTheNextStep)
{
    world.CreateObject("s").AddComponent<Spawner>(journal);
    world.RunFrame(2 * kFrame); // one fixed step owed
    // The new object has its start hook run and takes part in the step of the same frame, but
    // late.frame is missing: it was made while the frame hooks were running and gets none until
    // the next frame.
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"late.create", "late.start", "late.step", "late.late"}));
}

TEST_F(WorldTest, InactiveObjectIsCreatedOnFirstActivation)
{
    Object& o = world.CreateObject("hidden");
    // Hidden before the component is attached, since attaching to an active object runs OnCreate
    // at once.
    o.SetActive(false);
    o.AddComponent<Recorder>(journal, "h");
    EXPECT_TRUE(journal.lines.empty());
    Frame();
    EXPECT_TRUE(journal.lines.empty());
    o.SetActive(true);
    // Creation runs inside the SetActive call. There is no h.start yet, as no frame has run since.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"h.create"}));
}

TEST_F(WorldTest, TemplateCopyRunsCreationInsideTheCallAtItsPlacement)
{
    platform::ObjectDef def;
    def.name = "coupe";
    def.tag = "Player";
    // The order here becomes the order of the children: F is child 0 and R is child 1.
    for (auto [name, x] : {std::pair{"F", 3.0f}, std::pair{"R", -3.0f}}) {
        platform::ObjectDef wheel;
        wheel.name = name;
        wheel.position = {x, -1, 0};
        def.children.push_back(wheel);
    }
    platform::Vec3 seen;
    // Reads a child's world position from OnCreate, which works only if the children are made and
    // placed before the components are created.
    struct Probe : Component
    {
        platform::Vec3* out;
        void OnCreate() override { *out = Owner().FindChild("F")->Position(); }
    };
    // The factory runs for each copy made from the template and sets out before OnCreate uses it.
    // It holds seen by reference, so a later copy overwrites the value.
    def.components.push_back({"Probe",
                              [&] {
                                  auto p = std::make_unique<Probe>();
                                  p->out = &seen;
                                  return p;
                              },
                              {}});
    Object& car = world.Instantiate(def, {10, 2, 0}, 0.0f);
    // The wheel's offset {3, -1, 0} added to the placement {10, 2, 0}. This is checked before the
    // second copy, which would write {3, -1, 0} here.
    EXPECT_EQ(seen, (platform::Vec3{13, 1, 0}));
    EXPECT_EQ(car.Child(1)->Name(), "R");
    EXPECT_EQ(world.FindByTag("Player"), &car);
    Object& second = world.Instantiate(def, {0, 0, 0}, 0.0f);
    EXPECT_NE(&second, &car);
    EXPECT_EQ(world.FindAllByTag("Player").size(), 2u);
}

TEST_F(WorldTest, ReparentingKeepsTheWorldPlacement)
{
    Object& car = world.CreateObject("car");
    car.SetPosition({5, 1, 0});
    car.SetLocalRotation(90);
    car.SetLocalScale({2, 2, 1});
    Object& decal = world.CreateObject("decal");
    decal.SetPosition({5, 3, 0});
    // The decal lies {0, 2} from the car. Undoing the car's turn of 90 degrees makes that {2, 0},
    // and dividing by its scale of 2 gives the local position {1, 0}. In the same way the local
    // rotation is 0 - 90 = -90 and the local scale 1 / 2 = 0.5.
    decal.SetParent(&car);
    EXPECT_NEAR(decal.LocalPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(decal.LocalPosition().y, 0.0f, 1e-5f);
    EXPECT_NEAR(decal.Position().x, 5.0f, 1e-5f);
    EXPECT_NEAR(decal.Position().y, 3.0f, 1e-5f);
    EXPECT_NEAR(decal.LocalRotation(), -90.0f, 1e-5f);
    EXPECT_NEAR(decal.LocalScale().x, 0.5f, 1e-5f);
    decal.SetParent(nullptr);
    EXPECT_NEAR(decal.Position().y, 3.0f, 1e-5f);
    EXPECT_NEAR(decal.Scale().x, 1.0f, 1e-5f);
    EXPECT_EQ(car.ChildCount(), 0u);
}

TEST_F(WorldTest, FindsChildrenByPathAndObjectsByPath)
{
    Object& hud = world.CreateObject("HUD");
    Object& dialog = world.CreateObject("Dialog", &hud);
    Object& state = world.CreateObject("state", &dialog);
    // FindChild takes a path below the object it is called on, without that object's name, while
    // FindByPath starts with the name of a root.
    EXPECT_EQ(hud.FindChild("Dialog/state"), &state);
    EXPECT_EQ(hud.FindChild("Dialog/none"), nullptr);
    EXPECT_EQ(world.FindByPath("HUD/Dialog/state"), &state);
    EXPECT_EQ(state.Path(), "HUD/Dialog/state");
    // Hiding the dialog hides state too, although its own active flag was not touched.
    dialog.SetActive(false);
    EXPECT_EQ(world.FindByName("state"), nullptr); // hidden objects are not found by name
    EXPECT_EQ(world.FindByPath("HUD/Dialog/state"), &state);
}

// A small family of components: lookups by a base class find the derived ones.
class Shape : public Component
{};
class Circle : public Shape
{};
class Box : public Shape
{};
class Label : public Component
{};

TEST_F(WorldTest, ComponentsAreFoundByTheirClassOrABaseClassAndMissesStayMisses)
{
    Object& wheel = world.CreateObject("wheel");
    Circle& circle = wheel.AddComponent<Circle>();
    Object& body = world.CreateObject("body");
    Box& box = body.AddComponent<Box>();
    Label& label = body.AddComponent<Label>();
    // Each question twice: the second answer comes from what the first one learnt.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(wheel.Get<Circle>(), &circle);
        EXPECT_EQ(wheel.Get<Shape>(), &circle);
        EXPECT_EQ(wheel.Get<Box>(), nullptr);
        EXPECT_EQ(wheel.Get<Label>(), nullptr);
        EXPECT_EQ(body.Get<Shape>(), &box);
        // The earlier lookup of Shape found the Box, and that must not be remembered as an answer
        // for Circle, the other class derived from Shape.
        EXPECT_EQ(body.Get<Circle>(), nullptr);
        EXPECT_EQ(body.Get<Label>(), &label);
        EXPECT_EQ(platform::ComponentAs<const Shape>(&label), nullptr);
    }
}

TEST_F(WorldTest, KeptListsFollowObjectsAndComponentsThatComeAndGo)
{
    Object& car = world.CreateObject("car");
    Object& hud = world.CreateObject("HUD");
    auto version = world.StructureVersion();
    // Also stores the version it has just seen, so each call reports what happened since the call
    // before. An added or removed call therefore shifts what the next one covers.
    auto changed = [&] {
        const bool moved = world.StructureVersion() != version;
        version = world.StructureVersion();
        return moved;
    };
    EXPECT_EQ(world.Roots(), (std::vector<Object*>{&car, &hud}));
    EXPECT_FALSE(changed()) << "looking changes nothing";

    Object& decal = world.CreateObject("decal");
    EXPECT_TRUE(changed()) << "made";
    EXPECT_EQ(world.Roots().size(), 3u);
    decal.SetParent(&car);
    EXPECT_TRUE(changed()) << "re-parented";
    EXPECT_EQ(world.Roots(), (std::vector<Object*>{&car, &hud}));
    decal.SetActive(false);
    EXPECT_TRUE(changed()) << "hidden";
    decal.SetActive(false);
    EXPECT_FALSE(changed()) << "hidden again";
    decal.SetActive(true);
    EXPECT_TRUE(changed()) << "shown";
    decal.SetLocalPosition({1, 2, 0});
    EXPECT_FALSE(changed()) << "a move is not a change of structure";

    EXPECT_TRUE(world.ComponentsOf<Shape>().empty());
    Circle& wheel = car.AddComponent<Circle>();
    EXPECT_TRUE(changed()) << "a component attached";
    Box& sticker = decal.AddComponent<Box>();
    std::vector<Shape*> shapes(world.ComponentsOf<Shape>().begin(),
                               world.ComponentsOf<Shape>().end());
    EXPECT_EQ(shapes, (std::vector<Shape*>{&wheel, &sticker}));
    EXPECT_EQ(world.ComponentsOf<Box>().size(), 1u);

    const platform::ObjectRef ref(&decal);
    EXPECT_EQ(ref.Get(), &decal);
    decal.Destroy();
    EXPECT_EQ(ref.Get(), &decal) << "a marked object works until the frame ends";
    // A marked component stays in the kept lists until EndFrame, just as the reference to its
    // object stays valid.
    EXPECT_EQ(world.ComponentsOf<Box>().size(), 1u);
    Frame();
    EXPECT_TRUE(changed()) << "freed";
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_TRUE(world.ComponentsOf<Box>().empty());
    EXPECT_EQ(world.ComponentsOf<Shape>().size(), 1u);
    EXPECT_EQ(car.ChildCount(), 0u);
}

// A service the app never set ends the program with a line that says which one it was.
TEST_F(WorldTest, AMissingServiceIsNamedAsTheProgramEnds)
{
    // The block runs in a child process whose error output is matched against the text, so turning
    // the log on there leaves the log of this process quiet.
    EXPECT_DEATH(
        {
            log.SetQuiet(false);
            world.Service<platform::ProfileStore>();
        },
        "a service the game needs is missing: platform::ProfileStore");
}

TEST(Clock, SixHundredSeventeenStepsPrintAsTwelvePointThreeFour)
{
    // Adds the steps one at a time, as a running timer does, so that float rounding builds up; 617
    // x 0.02 is 12.34, and the drift must stay too small to show in three decimals.
    float timer = 0.0f;
    for (int i = 0; i < 617; ++i)
        timer += platform::kStepSeconds;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", timer);
    EXPECT_STREQ(text, "12.340");
}

// What a frame leaves over is carried to the next: the first frame of 1/60 s owes no step, the
// second brings the total to 0.033 s and owes one. StepOwed stays true until AdvanceStep has used
// up the owed time, so the loop needs both.
TEST(Clock, OwesStepsByWholeTicks)
{
    platform::Clock clock;
    int steps = 0;
    for (int frame = 0; frame < 60; ++frame) {
        clock.BeginFrame(clock.TargetFrameTicks());
        while (clock.StepOwed()) {
            clock.AdvanceStep();
            ++steps;
        }
    }
    EXPECT_EQ(steps, 50); // one second of 60 Hz frames holds exactly fifty 0.02 s steps
}

TEST(Clock, FrameDeltaIsTheClampedLengthOfTheFrame)
{
    platform::Clock clock;
    clock.BeginFrame(clock.TargetFrameTicks());
    EXPECT_EQ(clock.FrameDelta(), platform::kTicksPerSecond / 60);
    clock.BeginFrame(platform::kTicksPerSecond * 5); // a debugger stop
    EXPECT_EQ(clock.FrameDelta(), platform::kMaxFrameTicks);
    clock.BeginFrame(-7);
    EXPECT_EQ(clock.FrameDelta(), 0);
    // The total adds the clamped lengths: the normal frame, the longest allowed one in place of
    // five seconds, and nothing for the negative one.
    EXPECT_EQ(clock.FrameTime(), platform::kTicksPerSecond / 60 + platform::kMaxFrameTicks);
}

TEST(Random, DrawsReachBothEndsAndRepeatWithTheSeed)
{
    platform::Random a(42);
    platform::Random b(42);
    bool low = false;
    bool high = false;
    for (int i = 0; i < 2000; ++i) {
        // Both ends are included, so there are ten possible values, and 2000 draws leave
        // practically no chance of missing one. The seed is fixed, so the outcome is the same on
        // every run.
        const int v = a.Range(-5, 4);
        ASSERT_EQ(v, b.Range(-5, 4));
        ASSERT_GE(v, -5);
        ASSERT_LE(v, 4);
        low |= v == -5;
        high |= v == 4;
        const float r = a.RangeReal(0.92f, 1.02f);
        // The result is not needed, but b has to make the same draws as a, or the two sequences
        // would part at the next comparison.
        b.RangeReal(0.92f, 1.02f);
        ASSERT_GE(r, 0.92f);
        ASSERT_LE(r, 1.02f);
    }
    EXPECT_TRUE(low && high);
    EXPECT_EQ(a.Range(3, 3), 3);
}

}
