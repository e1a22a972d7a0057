/*
 * Runs small text scripts through the scenario parser and runner and compares the exit code,
 * standard output and standard error with exact text. ScenarioRun writes scene files to a
 * temporary folder and builds a TestHost over it; its Run parses a script first and hands it to
 * the runner only if every line parsed. The runner then drives the host frame by frame, and Gadget
 * and InputWatch record what reached the game. Runs within one test share a host, so the world,
 * clock, keys and held input carry over from one script to the next. Tables of cases cover
 * failures, comparisons and syntax, and the last test holds the written documentation to the
 * command list.
 */
#include "app/scenario.h"
#include "app/scenario_commands.h"

#include "../support/temp_folder.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/input/input.h"
#include "platform/net/transport.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Component;

// A small component with a field of each kind a script prints and an operation of each
// argument kind a script calls.
class Gadget : public Component
{
public:
    int count = 0;
    float speed = 0.0f;
    bool on = false;
    std::string label;
    platform::Vec2 spot;
    // Raised only by OnFixedStep, so it can be compared with the clock's own step count; a script
    // reads it as a field to wait for a given number of steps.
    int steps = 0;

    void OnFixedStep() override { ++steps; }
    void Bump(int by) { count += by; }
    void SetSpeed(float s) { speed = s; }
    void Switch(bool v) { on = v; }
    void SetLabel(std::string text) { label = std::move(text); }
    void Reset() { count = 0; }
    // Writes to the world's log, which gives log-expect a line that a script itself caused.
    void Announce(std::string text) { GetWorld().GetLog().Info(text); }
};

// A component type that is registered but that the test scene never uses.
class Gauge : public Component
{};

// The expected texts below quote these values, so a change here must be carried into them: count 3
// is the "got 3" of FieldDiffers, and 3 plus a Bump of 4 is the 7 of the player flow. The door is
// inactive and its gadget keeps the field defaults, while hud has no components at all, which
// gives the failure cases an object to find nothing on.
constexpr const char* kScene = R"({"objects": [
    {"name": "garage", "position": [2, 1, 0], "rotation": 90, "scale": [2, 2, 1],
     "components": [{"type": "gadget", "count": 3, "speed": 2.5, "label": "Your Time: 12.340 sec",
                     "spot": [1.5, -2]}],
     "children": [{"name": "door", "active": false, "position": [1, 0, 0.5], "rotation": -30,
                   "components": [{"type": "gadget"}]}]},
    {"name": "hud"}
]})";

// The runner's host over a real world, registry, scene manager and in-memory profile: the
// same services the app gives it. With a display, its frames run as the app's do: the
// display's events are polled and fed to the input service before the hooks, and each frame
// is drawn.
class TestHost : public app::ScenarioHost
{
public:
    // Members are built in the order they are declared, not in the order of this list, and the two
    // agree: the log comes before the store and the world that take it, the registry before the
    // loader, and the world and loader before the scene manager. Moving a declaration can hand a
    // service something not yet built.
    TestHost(const std::filesystem::path& content, bool withDisplay)
        : store(platform::ProfileStore::OpenInMemory(log)), world(log, 1),
          loader(registry, {content}), scenes(world, loader)
    {
        log.SetQuiet(true);
        if (withDisplay) {
            platform::DisplayConfig config;
            config.mode = platform::DisplayMode::Offscreen;
            config.width = 320;
            config.height = 240;
            display = platform::Display::Create(config, log);
            // Whatever an earlier display left in the window system's queue is not this run's.
            std::vector<platform::InputEvent> leftover;
            if (display)
                display->PollEvents(leftover);
            world.SetService(display.get());
            ui = std::make_unique<platform::UISystem>(world);
        }
        // Set with or without a display, so game code that asks the world for its input finds the
        // service either way.
        world.SetService(&input);
        // Lets scene files name Canvas, UIRect, Button, Slider and Label, which the panel scene is
        // made of.
        platform::RegisterUIComponents(registry);
        // Scripts reach a member only by the name given here. The order matters as well: the
        // runner lists fields and operations in it when a script names an unknown one, and the
        // UnknownField and UnknownOperation cases compare that list word for word.
        registry.Register<Gadget>("gadget")
            .Field("count", &Gadget::count)
            .Field("speed", &Gadget::speed)
            .Field("on", &Gadget::on)
            .Field("label", &Gadget::label)
            .Field("spot", &Gadget::spot)
            .Field("steps", &Gadget::steps)
            .Operation("Bump", &Gadget::Bump)
            .Operation("SetSpeed", &Gadget::SetSpeed)
            .Operation("Switch", &Gadget::Switch)
            .Operation("SetLabel", &Gadget::SetLabel)
            .Operation("Reset", &Gadget::Reset)
            .Operation("Announce", &Gadget::Announce);
        // Being registered is what separates a gauge from the misspelt "gidget": the one fails as
        // a component missing from the object, the other as a type nobody registered.
        registry.Register<Gauge>("gauge");
        store->JoinWorld(world);
    }

    platform::World& GetWorld() override { return world; }
    platform::SceneManager& Scenes() override { return scenes; }
    const platform::ComponentRegistry& Registry() override { return registry; }
    platform::ProfileStore& Store() override { return *store; }
    platform::Display* GetDisplay() override { return display.get(); }
    platform::Input& GetInput() override { return input; }
    // Plays one whole frame for the runner: wait, take in the input, run the world, draw, end the
    // frame. Input comes before the world so that hooks see events queued since the last frame,
    // and drawing comes after it so that the picture shows what this frame did.
    void RunFrame() override
    {
        // Counted before the early return below, so frames of a frozen host count too; the test of
        // the still clock relies on that.
        ++framesRun;
        // A real-time frame sleeps before its work, as the app's does.
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        // The count already includes the current frame, so a slowFrame of framesRun + 4, set
        // between frames, picks the fourth frame from there. The default of -1 matches no frame,
        // as the count starts at 0 and only rises.
        if (framesRun == slowFrame)
            std::this_thread::sleep_for(std::chrono::milliseconds(slowFrameMs));
        // Leaves before the world runs, so the clock stays where it was while the runner still
        // believes it was given a frame.
        if (frozen)
            return;
        if (display) {
            // The input service and the UI are handed the same list of events, so game code and
            // controls see one and the same frame of input.
            std::vector<platform::InputEvent> events;
            display->PollEvents(events);
            input.SetScreenHeight(static_cast<float>(display->OutputSize().height));
            input.BeginFrame(events);
            ui->HandleEvents(events);
        }
        // The frame lasts the clock's target length whatever the wall clock did. The sleeps above
        // therefore never change how far the game time moves, and tests can expect exact tick
        // counts.
        world.RunFrame(world.GetClock().TargetFrameTicks());
        if (display) {
            display->Clear({0.1f, 0.2f, 0.3f, 1.0f});
            ui->Draw(*display);
            display->Present();
        }
        world.EndFrame();
    }

    // Reports only the wait and not slowFrameMs, so the extra sleep of a slow frame is left in the
    // time that counts as the frame's work.
    double LastFrameWaitMs() const override { return waitMs; }

    // Declared first and so destroyed last: the store and the world are both built on it.
    platform::Log log;
    std::unique_ptr<platform::Display> display;
    platform::Input input;
    // Made after the world, freed after it.
    std::unique_ptr<platform::UISystem> ui;
    platform::ComponentRegistry registry;
    // Made before the world, freed after it: the world ends its frames on it.
    std::unique_ptr<platform::ProfileStore> store;
    platform::World world;
    // Stands after the registry it reads component types from and before the scene manager that is
    // built on it.
    platform::ContentLoader loader;
    platform::SceneManager scenes;
    int framesRun = 0;
    // A broken host whose frames do not move the clock.
    bool frozen = false;
    // How long each frame waits for the wall clock; the frame (counted as framesRun) whose
    // work lasts slowFrameMs longer.
    int waitMs = 0;
    int slowFrame = -1;
    int slowFrameMs = 0;
};

// What one Run gave back. For a script that does not parse, err holds the parse errors and out
// stays empty, because the runner was never called.
struct Outcome
{
    int code = -1;
    std::string out;
    std::string err;
};

// Gives each test its own temporary content folder and its own host, so no keys, objects or clock
// time pass from one test to another. Within a test they do pass on: a second Run goes on with the
// scene, the clock and the held keys that the first one left.
class ScenarioRun : public ::testing::Test
{
protected:
    ScenarioRun() : ScenarioRun(false) {}
    // The scene files are written before the host is made. Each is written through a temporary
    // stream that closes at the end of its statement, so the whole text is on disk before a script
    // can load it.
    explicit ScenarioRun(bool withDisplay)
    {
        root = testsupport::NewTempFolder("dragrace_scenario");
        std::filesystem::create_directories(root / "content" / "scenes");
        std::ofstream(root / "content" / "scenes" / "garage.json") << kScene;
        // Valid JSON whose objects entry is a number and not a list, so a load finds the file and
        // still has a problem to report.
        std::ofstream(root / "content" / "scenes" / "broken.json") << R"({"objects": 4})";
        host = std::make_unique<TestHost>(root / "content", withDisplay);
    }
    // The body runs before the members are destroyed, so the host still exists while its content
    // folder is removed.
    ~ScenarioRun() override { std::filesystem::remove_all(root); }

    // Parses and runs a script as the file "t.scenario", as RunScenarioFile does.
    Outcome Run(const std::string& script)
    {
        Outcome result;
        app::Scenario scenario;
        std::vector<std::string> errors;
        // Parsing covers the whole script before any of it runs, so one bad line anywhere leaves
        // the host untouched and the outcome is a bad script, not a failed one.
        if (!app::ParseScenario(script, "t.scenario", scenario, errors)) {
            // Each error gets its own line end, so that a test can compare the joined text with
            // the line form the runner itself writes.
            for (const std::string& line : errors)
                result.err += line + "\n";
            result.code = app::kScenarioBadScript;
            return result;
        }
        std::ostringstream out;
        std::ostringstream err;
        result.code = app::RunScenario(scenario, *host, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // Needs a loaded scene that has a garage with a gadget on it: both lookups are followed
    // without a check.
    Gadget& GarageGadget() { return *host->world.FindByPath("garage")->Get<Gadget>(); }
    // What the game logged, for the message of a failed check.
    std::string LogText() const
    {
        std::string text;
        for (const std::string& line : host->log.Lines())
            text += line + "\n";
        return text;
    }

    std::filesystem::path root;
    std::unique_ptr<TestHost> host;
};

TEST_F(ScenarioRun, PlayerFlowPassesAndPrintsWhatItWasAsked)
{
    const Outcome r = Run(R"(# a whole flow over the garage scene
load garage
exists garage/door
expect-active garage/door false
expect-missing garage/window
call garage gadget Bump 4
call garage gadget SetLabel "Best: \"7.1\" \\ 12 s"
call garage gadget Switch true
call garage gadget SetSpeed 0.25
print garage gadget count
print garage gadget label
print garage gadget spot
expect garage gadget count == 7
expect garage gadget count >= 7.0
expect garage gadget on == true
expect garage gadget speed ~= 0.25
expect garage gadget spot ~= "1.5 -2" 0.001
key-set int Money 1200
key-set float Volume 0.5
key-set string Name "Dee Dee"
key-print int Money
key-print string Name
key-expect float Volume < 1
key-expect string Name == "Dee Dee"
call garage gadget Announce "the door is shut"
log-expect "door is shut"
echo done with the garage
)");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err;
    EXPECT_EQ(r.err, "");
    // Only print, key-print, echo and the summary write to the output; a check that holds is
    // silent. The count starts at 3 and Bump adds 4, hence 7. The comment line at the top of the
    // script is not among the 26 commands.
    EXPECT_EQ(r.out, "garage gadget count = 7\n"
                     "garage gadget label = Best: \"7.1\" \\ 12 s\n"
                     "garage gadget spot = 1.5 -2\n"
                     "int Money = 1200\n"
                     "string Name = Dee Dee\n"
                     "done with the garage\n"
                     "scenario t.scenario: 26 commands, all passed\n");
    // Read from the store and not through key-print, which shows that key-set wrote the values
    // where game code would look for them.
    EXPECT_EQ(host->store->GetInt("Money"), 1200);
    EXPECT_EQ(host->store->GetFloat("Volume"), 0.5f);
}

// One script that must fail and the exact text it must fail with. Two tables share the type; what
// surrounds the script line is up to the test that uses the table.
struct FailureCase
{
    // Becomes part of the test's name, so it must be unique in its table and made of letters and
    // digits.
    const char* name;
    const char* script;
    // Everything the runner writes to standard error.
    const char* err;
};

// GoogleTest looks this up by the argument's type when it prints a parameter; without it a failed
// case would show up as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.script;
}

// Each script loads the garage on line 1 and fails on line 2; line 3 must never run.
const FailureCase kFailures[] = {
    {"FieldDiffers", "expect garage gadget count == 4",
     "t.scenario:2: expected garage gadget count == 4, got 3\n"},
    {"TextDiffers", "expect garage gadget label == \"Your Time: 12.300 sec\"",
     "t.scenario:2: expected garage gadget label == \"Your Time: 12.300 sec\", got \"Your Time: "
     "12.340 sec\"\n"},
    {"OutsideTolerance", "expect garage gadget speed ~= 2.4 0.05",
     "t.scenario:2: expected garage gadget speed ~= 2.4 0.05, got 2.5\n"},
    {"UnknownObject", "call garage/window gadget Reset",
     "t.scenario:2: expected an object at garage/window, got none\n"},
    {"UnregisteredComponent", "call garage gidget Reset",
     "t.scenario:2: expected a registered component type, got gidget\n"},
    {"ComponentNotOnObject", "print garage gauge count",
     "t.scenario:2: expected a gauge component on garage, got gadget\n"},
    {"ObjectWithoutComponents", "print hud gadget count",
     "t.scenario:2: expected a gadget component on hud, got none\n"},
    {"UnknownOperation", "call garage gadget Bumb 1",
     "t.scenario:2: expected an operation of gadget (Bump SetSpeed Switch SetLabel Reset "
     "Announce), got Bumb\n"},
    {"UnknownField", "print garage gadget cnt",
     "t.scenario:2: expected a field of gadget (count speed on label spot steps), got cnt\n"},
    {"IntArgumentNotWhole", "call garage gadget Bump 1.5",
     "t.scenario:2: expected a whole number from -2147483648 to 2147483647 for gadget.Bump, got "
     "1.5\n"},
    {"BoolArgumentNotBool", "call garage gadget Switch yes",
     "t.scenario:2: expected true or false for gadget.Switch, got yes\n"},
    {"FloatArgumentNotFinite", "call garage gadget SetSpeed inf",
     "t.scenario:2: expected a finite number for gadget.SetSpeed, got inf\n"},
    {"ArgumentMissing", "call garage gadget SetLabel",
     "t.scenario:2: expected an argument for gadget.SetLabel (a text), got none\n"},
    {"ArgumentNotTaken", "call garage gadget Reset now",
     "t.scenario:2: expected no argument for gadget.Reset, got now\n"},
    {"ObjectPresent", "expect-missing garage/door",
     "t.scenario:2: expected no object at garage/door, got one\n"},
    {"ObjectAbsent", "exists garage/window",
     "t.scenario:2: expected an object at garage/window, got none\n"},
    {"Inactive", "expect-active garage/door true",
     "t.scenario:2: expected garage/door active true, got false\n"},
    {"KeyDiffers", "key-expect int Money > 0", "t.scenario:2: expected key int Money > 0, got 0\n"},
    {"NoSuchLogLine", "log-expect \"engine blew\"",
     "t.scenario:2: expected a log line containing \"engine blew\", got none in 0 lines\n"},
    {"InputWithoutADisplay", "key-tap Escape",
     "t.scenario:2: expected a display to take the input, got none\n"},
    {"ScreenshotWithoutADisplay", "screenshot garage.png",
     "t.scenario:2: expected a display to take a screenshot of, got none\n"},
    {"FrameTimesPrintedBeforeTheyStart", "frame-times print",
     "t.scenario:2: expected frame-times start before frame-times print, got none\n"},
};

class ScenarioFailure : public ScenarioRun, public ::testing::WithParamInterface<FailureCase>
{};

// Sets each line of the table between a load and an echo. Had the runner gone on past the failure,
// the echo would have written "not reached", so an empty output shows that it stopped there, and
// that it printed no summary of passed commands.
TEST_P(ScenarioFailure, StopsAtTheFirstFailureWithOneLine)
{
    const FailureCase& c = GetParam();
    const Outcome r = Run(std::string("load garage\n") + c.script + "\necho not reached\n");
    EXPECT_EQ(r.code, app::kScenarioFailed);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& i) { return std::string(i.param.name); });

// The door hangs 1 unit along its parent's x axis, which the garage's turn of 90 degrees and its
// scale of 2 make 2 units up from the garage.
TEST_F(ScenarioRun, TransformPrintAndExpectReadWorldAndLocalPlacement)
{
    // The door's offset of 1 along x becomes 2 through the scale and points up after the turn of
    // 90 degrees, so from the garage at (2, 1) it lands at (2, 3). Rounding in the turn leaves x
    // at 1.9999999, which is why the world position needs ~= with a tolerance, while the local
    // position, stored as written, can use ==. The rotations add up: 90 - 30 = 60.
    const Outcome r = Run(R"(load garage
transform-print garage/door
transform-expect garage/door world position ~= "2 3 0.5" 0.0001
transform-expect garage/door local position == "1 0 0.5"
transform-expect garage/door world rotation == 60
transform-expect garage/door local rotation < 0
transform-expect garage/door world scale == "2 2 1"
transform-expect garage local scale != "1 1 1"
)");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err;
    // Cuts off the summary line, whose count of commands is not the point here.
    EXPECT_EQ(r.out.substr(0, r.out.find("scenario t.scenario")),
              "garage/door world position = 1.9999999 3 0.5\n"
              "garage/door world rotation = 60\n"
              "garage/door world scale = 2 2 1\n"
              "garage/door local position = 1 0 0.5\n"
              "garage/door local rotation = -30\n"
              "garage/door local scale = 1 1 1\n");

    // A finite tolerance still has to be able to fail: 60 is 30 degrees away from 90 and the
    // tolerance is 1.
    const Outcome missed =
        Run("load garage\ntransform-expect garage/door world rotation ~= 90 1\n");
    EXPECT_EQ(missed.code, app::kScenarioFailed);
    EXPECT_EQ(missed.err, "t.scenario:2: expected garage/door world rotation ~= 90 1, got 60\n");
    const Outcome nothing = Run("load garage\ntransform-print garage/window\n");
    EXPECT_EQ(nothing.err, "t.scenario:2: expected an object at garage/window, got none\n");
    // A space that is neither world nor local is caught by the parser, so the result is a bad
    // script and the path is never looked up.
    const Outcome bad = Run("transform-expect garage sideways position == 0\n");
    EXPECT_EQ(bad.code, app::kScenarioBadScript);
    EXPECT_NE(bad.err.find("expected SPACE to be world or local, got sideways"), std::string::npos)
        << bad.err;
}

// Covers a scene with no file and one whose file has the wrong shape. Both must stop the script on
// the load itself, before the echo.
TEST_F(ScenarioRun, SceneThatDoesNotLoadFailsWithItsProblems)
{
    for (const char* scene : {"pits", "broken"}) {
        const Outcome r = Run(std::string("load ") + scene + "\necho not reached\n");
        EXPECT_EQ(r.code, app::kScenarioFailed);
        // Only the fixed beginning is compared, down to the indent of the problem line. The rest
        // is the loader's own wording, of which the test asks no more than that it names the
        // scene's file.
        const std::string first =
            std::string("t.scenario:1: expected scene ") + scene + " to load, got 1 problem\n  ";
        EXPECT_EQ(r.err.substr(0, first.size()), first) << r.err;
        EXPECT_NE(r.err.find(std::string(scene) + ".json"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

struct CompareCase
{
    // Becomes part of the test's name, under the same limits as in FailureCase.
    const char* name;
    // Set between quotes by the test as it is, so it must hold no quote or backslash of its own.
    const char* actual;
    // The tail of a key-expect line as a script has it: the operator, the value with any quotes it
    // needs, and perhaps a tolerance.
    const char* expectation;
    bool holds;
};

void PrintTo(const CompareCase& c, std::ostream* os)
{
    *os << c.name << ": \"" << c.actual << "\" " << c.expectation << " -> " << c.holds;
}

// Values compare as numbers only if both sides are equally long lists of finite numbers, otherwise
// as text; so "1 2" against "1 2 3" is text, and nan equals itself. Without a tolerance ~= is
// relative: a difference of 0.009 on 100 passes and 0.02 does not. Next to 0 that allows almost
// nothing, so 0.00001 needs a tolerance of its own. For pairs every one must hold, as in "1 3" >
// "0 4", which fails on 3 > 4; != is the exception, where one differing pair is enough.
const CompareCase kComparisons[] = {
    {"SameNumberWrittenTwoWays", "10", "== 10.0", true},
    {"NumbersCompareAsNumbers", "9", "< 10", true},
    {"TextComparesAsText", "abc", "< abd", true},
    {"NumberAgainstTextIsText", "10", "== ten", false},
    {"NotEqualText", "abc", "!= abd", true},
    {"NearWithinRelativeTolerance", "100", "~= 100.009", true},
    {"NearOutsideRelativeTolerance", "100", "~= 100.02", false},
    {"NearZeroNeedsATolerance", "0", "~= 0.00001", false},
    {"NearWithATolerance", "0", "~= 0.00001 0.001", true},
    {"NearNeverHoldsForText", "abc", "~= 1", false},
    {"PositionsPairByPair", "1 2 3", "== \"1 2 3.0\"", true},
    {"PositionsNear", "1 2", "~= \"1.00001 2\"", true},
    {"EveryPairMustHold", "1 3", "> \"0 4\"", false},
    {"EveryPairHolds", "1 5", "> \"0 4\"", true},
    {"DifferentLengthsAreText", "1 2", "== \"1 2 3\"", false},
    {"OnePairDiffers", "1 2", "!= \"1 3\"", true},
    {"NotANumberIsText", "nan", "== nan", true},
    {"EmptyText", "", "== \"\"", true},
    {"GreaterOrEqualAtTheEdge", "2.5", ">= 2.5", true},
    {"LessOrEqualPastTheEdge", "2.5", "<= 2.4999", false},
};

class ScenarioComparison : public ScenarioRun, public ::testing::WithParamInterface<CompareCase>
{};

// Sends the value through a string key, so the comparison is tried without any scene and the value
// reaches it as plain text.
TEST_P(ScenarioComparison, HoldsAsTheFormatSays)
{
    const CompareCase& c = GetParam();
    std::ostringstream script;
    script << "key-set string value \"" << c.actual << "\"\n"
           << "key-expect string value " << c.expectation << "\n";
    const Outcome r = Run(script.str());
    // A comparison that does not hold must end as a failed run. A line the parser refused would
    // give the bad script code instead, so this also shows that every expectation in the table
    // parses.
    EXPECT_EQ(r.code, c.holds ? app::kScenarioPassed : app::kScenarioFailed) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioComparison, ::testing::ValuesIn(kComparisons),
                         [](const auto& i) { return std::string(i.param.name); });

// Counts, steps and seconds each end on a different condition, so each is measured on the clock
// itself and not on what the script printed.
TEST_F(ScenarioRun, FramesStepsAndSecondsAdvanceTheClockByWhatTheyName)
{
    const platform::Clock& clock = host->world.GetClock();
    ASSERT_EQ(Run("load garage\nframes 3").code, app::kScenarioPassed);
    EXPECT_EQ(clock.FrameCount(), 2); // the first frame is frame 0
    const std::int64_t steps = clock.StepCount();

    ASSERT_EQ(Run("steps 5").code, app::kScenarioPassed);
    // At 60 frames per second a frame runs at most one 50 Hz step, so none is overshot.
    EXPECT_EQ(clock.StepCount(), steps + 5);
    // The gadget was loaded before the first frame ran, so it has seen every step the clock has
    // counted.
    EXPECT_EQ(GarageGadget().steps, steps + 5);

    const platform::Ticks before = clock.FrameTime();
    ASSERT_EQ(Run("seconds 0.5").code, app::kScenarioPassed);
    // Half a second at 60 frames per second is 30 whole frames, and the ticks of a second divide
    // evenly among them, so the wait ends exactly on time with no extra frame.
    EXPECT_EQ(clock.FrameTime() - before, platform::kTicksPerSecond / 2);

    // Seven frames of a seventh of a second fall one tick short of a second (a frame is a whole
    // number of ticks), so waiting a second takes an eighth frame.
    host->world.GetClock().SetTargetFrameRate(7);
    const platform::Ticks from = clock.FrameTime();
    ASSERT_EQ(Run("seconds 1").code, app::kScenarioPassed);
    // The division drops the remainder just as the frame length does, so the expected time is
    // eight of those shortened frames, slightly more than a second.
    EXPECT_EQ(clock.FrameTime() - from, 8 * (platform::kTicksPerSecond / 7));
}

// "frame times: N frames, median ..." with its numbers in m[1] to m[7].
const std::regex kFrameTimesLine(
    "frame times: (\\d+) frames, median ([0-9.]+) ms, mean ([0-9.]+) ms, 95th percentile "
    "([0-9.]+) ms, longest ([0-9.]+) ms, 99th percentile ([0-9.]+) ms, (\\d+) over 12 ms "
    "after the first second\n");

// Times two stretches in one script. Frames before a start or after a print must not be counted,
// which is why the host's own frame count serves as the measure.
TEST_F(ScenarioRun, FrameTimesCountEveryFrameFromStartToPrint)
{
    ASSERT_EQ(Run("load garage\nframes 2").code, app::kScenarioPassed);
    const int before = host->framesRun;
    const Outcome r = Run("frame-times start\nframes 5\nseconds 0.1\nframe-times print\n"
                          "frames 3\nframe-times start\nframe-times print");
    ASSERT_EQ(r.code, app::kScenarioPassed) << r.err;
    // Takes off the three frames that the script runs after the first print. What remains is the 5
    // named frames and the 0.1 seconds, which are 6 frames at 60 per second.
    const int timed = host->framesRun - before - 3;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, kFrameTimesLine)) << r.out;
    EXPECT_EQ(m.position(0), 0);
    EXPECT_EQ(std::stoi(m[1]), timed);
    EXPECT_EQ(timed, 5 + 6);
    // The groups follow the printed line: median is 2, mean 3, 95th percentile 4, longest 5 and
    // 99th percentile 6. The checks climb from the median through the 95th and 99th percentiles to
    // the longest. They allow equality because trivial frames can print the same hundredths. The
    // mean is held only against the longest, since a single slow frame can lift it above the
    // median.
    EXPECT_LE(std::stod(m[2]), std::stod(m[4])) << "the median is at most the 95th percentile";
    EXPECT_LE(std::stod(m[4]), std::stod(m[6]));
    EXPECT_LE(std::stod(m[6]), std::stod(m[5]));
    EXPECT_LE(std::stod(m[3]), std::stod(m[5]));
    EXPECT_NE(r.out.find("\nframe times: 0 frames\n"), std::string::npos)
        << "a new start forgets the frames before it: " << r.out;
}

// A real-time frame that sleeps 20 ms before a trivial piece of work: the frame's work is
// what is timed, and one slow frame shows as the longest.
TEST_F(ScenarioRun, FrameTimesLeaveOutTheWaitOfARealTimeFrame)
{
    // Loading and the first frames happen before the timing starts, so their cost is not among the
    // measured frames.
    ASSERT_EQ(Run("load garage\nframes 2").code, app::kScenarioPassed);
    host->waitMs = 20;
    // Picks the fourth of the eight timed frames, as RunFrame counts a frame before it compares.
    host->slowFrame = host->framesRun + 4;
    host->slowFrameMs = 30;
    const Outcome r = Run("frame-times start\nframes 8\nframe-times print");
    ASSERT_EQ(r.code, app::kScenarioPassed) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, kFrameTimesLine)) << r.out;
    EXPECT_EQ(std::stoi(m[1]), 8);
    // Every frame sleeps at least 20 ms, so a median below 20 is possible only if the wait
    // reported by LastFrameWaitMs was taken off.
    EXPECT_LT(std::stod(m[2]), 20.0) << "the median frame's work, without its wait: " << r.out;
    // The slow frame sleeps about 50 ms in all, of which 20 are reported as wait, so at least 30
    // ms are left as work.
    EXPECT_GE(std::stod(m[5]), 30.0) << "the slow frame's work is the longest: " << r.out;
    // The slow frame is over 12 ms, but the eight frames together take about 190 ms, and long
    // frames are counted only after the first second.
    EXPECT_EQ(std::stoi(m[7]), 0) << "the frames lie in the first second: " << r.out;
}

// 200 frames of 0.001 to 19.901 ms, given longest first; every other one lies in the first
// second, so of the 80 over 12 ms only the 40 after it count.
TEST(FrameTimesLine, SummarisesTheFramesAndCountsTheLongOnesAfterTheFirstSecond)
{
    // Each entry is the frame's work in milliseconds followed by its time in seconds since the
    // start. The extra 0.001 puts frame 120 at 12.001 ms, clearly over the limit of 12 and not on
    // its edge.
    std::vector<app::scenario_detail::FrameTime> frames;
    for (int k = 199; k >= 0; --k)
        frames.push_back({k * 0.1 + 0.001, k % 2 == 0 ? 1.5 : 0.5});
    // In sorted order the frame at index k took k * 0.1 + 0.001 ms, so each figure can be read off
    // its index: the median is index 100 (10.001), the 95th percentile index 190 (19.001), the
    // 99th index 198 (19.801) and the longest index 199 (19.901). The mean is 9.951. Frames 120 to
    // 199 are over 12 ms, and the 40 even ones among them lie at 1.5 seconds.
    EXPECT_EQ(app::scenario_detail::FrameTimesLine(frames),
              "frame times: 200 frames, median 10.00 ms, mean 9.95 ms, 95th percentile 19.00 ms, "
              "longest 19.90 ms, 99th percentile 19.80 ms, 40 over 12 ms after the first second\n");
    // With no frames there is no median or longest to give, so the line ends after the count.
    EXPECT_EQ(app::scenario_detail::FrameTimesLine({}), "frame times: 0 frames\n");
}

// These waits end on the clock and not on a number of frames, so without a check for a clock that
// stands still they would go on for ever.
TEST_F(ScenarioRun, WaitOnAClockThatDoesNotMoveFailsInsteadOfHanging)
{
    host->frozen = true;
    for (const char* wait : {"steps 1", "seconds 0.1"}) {
        const Outcome r = Run(wait);
        EXPECT_EQ(r.code, app::kScenarioFailed) << wait;
        EXPECT_EQ(r.err, "t.scenario:1: expected the game clock to advance in a frame, got no "
                         "change\n");
    }
    // Each of the two scripts gets its one allowed still frame and fails on the second, which
    // makes 2 + 2 frames.
    EXPECT_EQ(host->framesRun,
              4); // the first still frame of a run is allowed: a start lasts no time
}

TEST_F(ScenarioRun, SeedRestartsTheRandomSource)
{
    // The largest value of 64 unsigned bits, which shows that the seed keeps its full range on the
    // way from the text to the random source.
    ASSERT_EQ(Run("seed 18446744073709551615").code, app::kScenarioPassed);
    platform::Random expected(18446744073709551615ull);
    // The same seed gives the same sequence, so equal first numbers mean that the world's source
    // was restarted with exactly this seed.
    EXPECT_EQ(host->world.GetRandom().Next(), expected.Next());
}

TEST_F(ScenarioRun, ConnectionRaisesTheEventThroughTheTransportAndNeedsOne)
{
    // Keeps the events in the order they were raised. It is declared before the transport that is
    // told to listen to it, so it is destroyed after it.
    struct Heard : platform::ConnectionListener
    {
        void OnConnectionEvent(platform::ConnectionEvent e) override { events.push_back(e); }
        std::vector<platform::ConnectionEvent> events;
    } heard;
    // The word itself is valid, so the script parses and fails only when it runs and finds no
    // transport service in the world.
    const Outcome without = Run("connection joined");
    EXPECT_EQ(without.code, app::kScenarioFailed);
    EXPECT_EQ(without.err, "t.scenario:1: expected a transport to raise the event, got none\n");

    auto transport = platform::CreateOfflineTransport();
    host->world.SetService(transport.get());
    transport->Listen(heard);
    // Two different events in one script show both how the words map to events and that their
    // order is kept.
    const Outcome r = Run("connection hosting\nconnection lost");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err;
    EXPECT_EQ(heard.events, (std::vector{platform::ConnectionEvent::HostingStarted,
                                         platform::ConnectionEvent::ConnectionLost}));
    // The words are case sensitive, and a wrong one is refused by the parser even though a
    // transport is now there.
    EXPECT_EQ(Run("connection Lost").code, app::kScenarioBadScript);
}

TEST_F(ScenarioRun, WithinRunsFramesUntilTheCheckHoldsAndFailsAfterItsTime)
{
    // The gadget counts fixed steps; the check holds after the tenth.
    const Outcome r = Run("load garage\nwithin 1 expect garage gadget steps >= 10");
    // Ten steps of a 50 Hz clock take 0.2 seconds, well inside the one second allowed.
    ASSERT_EQ(r.code, app::kScenarioPassed) << r.err;
    // Exactly ten and not more: the check is tried again after each frame, and a frame at 60 per
    // second adds at most one step.
    EXPECT_EQ(GarageGadget().steps, 10);
    // One that already holds runs no frame.
    const int frames = host->framesRun;
    // The check is tried before the first frame, so one that holds at once costs no game time.
    ASSERT_EQ(Run("within 1 exists garage").code, app::kScenarioPassed);
    EXPECT_EQ(host->framesRun, frames);

    const platform::Ticks from = host->world.GetClock().FrameTime();
    // The hud never gets a Label, so the wait uses up its whole time. The error is that of the
    // inner check, led by how long it was given.
    const Outcome late = Run("within 0.5 text-expect hud == ready");
    EXPECT_EQ(late.code, app::kScenarioFailed);
    EXPECT_EQ(late.err, "t.scenario:1: after 0.5 seconds, expected a Label on hud, got none\n");
    // Time moves in whole frames, so the wait may end a little after the half second but never
    // before it.
    EXPECT_GE(host->world.GetClock().FrameTime() - from, platform::SecondsToTicks(0.5));
}

// Each step in the way has its own message: no transport at all, then a transport that refuses.
// The offline transport always refuses, so its reason can be compared word for word.
TEST_F(ScenarioRun, HostAndJoinGoThroughTheTransportAndSayWhyTheyCannot)
{
    EXPECT_EQ(Run("host").err, "t.scenario:1: expected a transport to host with, got none\n");
    auto transport = platform::CreateOfflineTransport();
    host->world.SetService(transport.get());
    EXPECT_EQ(Run("host").err,
              "t.scenario:1: expected to host a race, got \"no network in this build of the "
              "game\"\n");
    EXPECT_EQ(Run("join 127.0.0.1").err,
              "t.scenario:1: expected to join 127.0.0.1, got \"no network in this build of the "
              "game\"\n");
    ASSERT_EQ(Run("game-version \"0.0.1 old\"").code, app::kScenarioPassed);
    // Setting the version needs no network, so it passes on the same transport that has just
    // refused to host.
    EXPECT_EQ(transport->GameVersion(), "0.0.1 old");
    // The test host has no way to keep to the wall clock, so asking for it fails, while asking for
    // false changes nothing and passes.
    EXPECT_EQ(Run("real-time true").err,
              "t.scenario:1: expected a game that can keep to the wall clock, got one that "
              "cannot\n");
    EXPECT_EQ(Run("real-time false").code, app::kScenarioPassed);
}

// No scene is loaded. The runner finds the object by its path in the world and the gadget by its
// registered type, however the two came to be there.
TEST_F(ScenarioRun, ReachesComponentsAddedInCode)
{
    platform::Object& pit = host->world.CreateObject("pit");
    Gadget& gadget = pit.AddComponent<Gadget>();
    const Outcome r = Run("call pit gadget Bump 2\nexpect pit gadget count == 2");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err;
    EXPECT_EQ(gadget.count, 2);
}

TEST_F(ScenarioRun, CommandsBuiltInCodeAreCheckedLikeParsedOnes)
{
    app::Scenario scenario{"code", {{7, "expect", {"garage", "gadget"}}, {8, "fly", {}}}};
    std::ostringstream out;
    std::ostringstream err;
    // The outcome is a failed run and not a bad script, because the fault came up while running.
    // The unknown "fly" is never reported, as the run ended on the command before it.
    EXPECT_EQ(app::RunScenario(scenario, *host, out, err), app::kScenarioFailed);
    EXPECT_EQ(err.str(), "code:7: expected 5 or 6 arguments (expect PATH COMPONENT FIELD OP VALUE "
                         "[TOL]), got 2\n");
}

// What the game saw of the player's input in each frame, read from the input service in a
// frame hook as game code reads it.
class InputWatch : public Component
{
public:
    // One frame's input. OnFrame fills it by position, so the order of these fields must match the
    // order of the calls there.
    struct Seen
    {
        // Holds KeyDown, which is true only in the frame in which the key goes down; KeyHeld is
        // the one that stays true until the key is up.
        bool shiftDown = false;
        int touches = 0;
        platform::Vec2 touch;
        platform::Vec2 touchDelta;
        bool mouseHeld = false;
        platform::Vec2 pointer;
        platform::Vec2 pointerDelta;
    };
    // One entry for each frame since the component was added, so a test must add it before its
    // script and can then use the script's frame numbers as indexes.
    std::vector<Seen> frames;

    void OnFrame() override
    {
        const auto& input = GetWorld().Service<platform::Input>();
        frames.push_back({input.KeyDown(platform::Key::LeftShift), input.TouchCount(),
                          input.TouchPosition(), input.TouchDelta(), input.MouseHeld(),
                          input.PointerPosition(), input.PointerDelta()});
    }
};

// A file name as a script writes it: quoted, for the spaces in it.
std::string Quoted(const std::filesystem::path& file)
{
    return "\"" + file.string() + "\"";
}

// A host with an offscreen display of 320 × 240 pixels: scripted input goes into its queue and
// comes out of the next frame's poll, as the player's does.
class ScenarioInput : public ScenarioRun
{
protected:
    // Asks the base for a host with a display, which also brings in the polling, the UI and the
    // drawing in RunFrame.
    ScenarioInput() : ScenarioRun(true) {}
    // The check for a display is made here and not in the constructor, because a fatal assertion
    // here keeps the test body from running on a missing display. The last log line is added to
    // the message as a hint to why none was made.
    void SetUp() override
    {
        ASSERT_NE(host->display, nullptr)
            << (host->log.Lines().empty() ? "" : host->log.Lines().back());
    }

    // Adds a new object on each call, so a later watch starts again at frame 0 whatever ran before
    // it.
    InputWatch& Watch() { return host->world.CreateObject("watch").AddComponent<InputWatch>(); }
};

// The tap runs a frame of its own, so the script makes 1 + 1 + 2 = 4 frames and the key is seen in
// the second one alone.
TEST_F(ScenarioInput, KeyTapIsDownForExactlyOneFrame)
{
    const InputWatch& watch = Watch();
    const Outcome r = Run("frames 1\nkey-tap LeftShift\nframes 2");
    ASSERT_EQ(r.code, app::kScenarioPassed) << r.err;
    ASSERT_EQ(watch.frames.size(), 4u);
    EXPECT_FALSE(watch.frames[0].shiftDown);
    EXPECT_TRUE(watch.frames[1].shiftDown);
    EXPECT_FALSE(watch.frames[2].shiftDown);
    EXPECT_FALSE(watch.frames[3].shiftDown);
    EXPECT_FALSE(host->input.KeyHeld(platform::Key::LeftShift));
}

// After three frames the key is still held but no longer newly down. The hold outlasts its script:
// the second Run lifts a key that the first one pressed.
TEST_F(ScenarioInput, KeyDownHoldsUntilKeyUp)
{
    ASSERT_EQ(Run("key-down LeftControl\nframes 3").code, app::kScenarioPassed);
    EXPECT_TRUE(host->input.KeyHeld(platform::Key::LeftControl));
    EXPECT_FALSE(host->input.KeyDown(platform::Key::LeftControl));
    ASSERT_EQ(Run("key-up LeftControl\nframes 1").code, app::kScenarioPassed);
    EXPECT_FALSE(host->input.KeyHeld(platform::Key::LeftControl));
}

TEST_F(ScenarioInput, TouchesArriveAtTheScriptsPointsWithYUp)
{
    // A touch without an id is finger 0. The first frame has it alone at (100, 100). The second
    // adds finger 3 and moves finger 0 to (130, 80), a change of (30, -20). When finger 0 lifts,
    // the position the input answers with becomes that of finger 3.
    const InputWatch& watch = Watch();
    // A move carries its distance from the finger's last point; a second finger has its own id.
    const Outcome r = Run("touch-down 100 100\nframes 1\n"
                          "touch-down 10.5 20.25 3\ntouch-move 130 80\nframes 1\n"
                          "touch-up\nframes 1\n"
                          "touch-up 3\nframes 1");
    ASSERT_EQ(r.code, app::kScenarioPassed) << r.err;
    ASSERT_EQ(watch.frames.size(), 4u);
    EXPECT_EQ(watch.frames[0].touches, 1);
    // The game reads the point as the script wrote it, counted from the bottom. Counted from the
    // top of a screen 240 high, y 100 would have come back as 140.
    EXPECT_EQ(watch.frames[0].touch, (platform::Vec2{100, 100}));
    EXPECT_EQ(watch.frames[1].touches, 2);
    EXPECT_EQ(watch.frames[1].touch, (platform::Vec2{130, 80}));
    EXPECT_EQ(watch.frames[1].touchDelta, (platform::Vec2{30, -20}));
    EXPECT_EQ(watch.frames[2].touches, 1);
    EXPECT_EQ(watch.frames[2].touch, (platform::Vec2{10.5f, 20.25f}));
    EXPECT_EQ(watch.frames[3].touches, 0);
}

// A press that came before its move would land on the old point at (50, 60). The second frame must
// show the button held, the pointer already at (80, 40) and the whole way of (30, -20) in one go.
TEST_F(ScenarioInput, MouseGoesToItsPointBeforeItsButtonGoesDown)
{
    const InputWatch& watch = Watch();
    const Outcome r = Run("mouse-move 50 60\nframes 1\n"
                          "mouse-down 80 40\nframes 1\n"
                          "mouse-up\nframes 1");
    ASSERT_EQ(r.code, app::kScenarioPassed) << r.err;
    ASSERT_EQ(watch.frames.size(), 3u);
    EXPECT_EQ(watch.frames[0].pointer, (platform::Vec2{50, 60}));
    EXPECT_FALSE(watch.frames[0].mouseHeld);
    EXPECT_TRUE(watch.frames[1].mouseHeld);
    EXPECT_EQ(watch.frames[1].pointer, (platform::Vec2{80, 40}));
    EXPECT_EQ(watch.frames[1].pointerDelta, (platform::Vec2{30, -20}));
    EXPECT_FALSE(watch.frames[2].mouseHeld);
    // A release names no point, so the pointer stays where the button went down and its change
    // falls back to zero.
    EXPECT_EQ(watch.frames[2].pointer, (platform::Vec2{80, 40}));
    EXPECT_EQ(watch.frames[2].pointerDelta, (platform::Vec2{0, 0}));
}

TEST_F(ScenarioInput, DragMovesInEqualStepsOneAFrame)
{
    const InputWatch& watch = Watch();
    ASSERT_EQ(Run("drag 10 10 110 60 4\nframes 1").code, app::kScenarioPassed);
    // The finger goes down at the start, then moves 100 / 4 = 25 across and 50 / 4 = 12.5 up in
    // each of four frames. That makes five frames with a touch for a drag of 4.
    const std::vector<platform::Vec2> expected = {
        {10, 10}, {35, 22.5f}, {60, 35}, {85, 47.5f}, {110, 60}};
    // The extra frame is the script's own "frames 1", the first one in which the finger is seen
    // lifted.
    ASSERT_EQ(watch.frames.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(watch.frames[i].touches, 1) << "frame " << i;
        EXPECT_EQ(watch.frames[i].touch, expected[i]) << "frame " << i;
    }
    EXPECT_EQ(watch.frames.back().touches, 0);
}

TEST_F(ScenarioInput, TypeTurnsTextInputOnAndTypes)
{
    // Turned off first, so that text can arrive only if the type command turns it on again.
    host->display->StopTextInput();
    ASSERT_EQ(Run("type \"Dee Dee\"\nframes 1").code, app::kScenarioPassed);
    EXPECT_EQ(host->input.TypedText(), "Dee Dee");
}

TEST_F(ScenarioInput, TouchDeviceIsWhatInputAnswers)
{
    // No frame runs here: the answer changes with the command itself, and it can be changed back.
    ASSERT_EQ(Run("touch-device true").code, app::kScenarioPassed);
    EXPECT_TRUE(host->input.IsTouchDevice());
    ASSERT_EQ(Run("touch-device false").code, app::kScenarioPassed);
    EXPECT_FALSE(host->input.IsTouchDevice());
}

// A frame is run first because the picture is that of the last frame drawn.
TEST_F(ScenarioInput, ScreenshotWritesThePngOfTheLastFrame)
{
    const std::filesystem::path file = root / "shot.png";
    const Outcome r = Run("frames 1\nscreenshot " + Quoted(file));
    ASSERT_EQ(r.code, app::kScenarioPassed) << r.err;
    // Opened as binary because the signature holds a carriage return and a line feed, which a text
    // stream may change on some platforms. These eight bytes begin every PNG file.
    std::ifstream in(file, std::ios::binary);
    std::string signature(8, '\0');
    in.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");

    // The folder does not exist, and the command has to report that and not pass without a
    // picture.
    const std::filesystem::path nowhere = root / "no folder" / "shot.png";
    const Outcome failed = Run("screenshot " + Quoted(nowhere));
    EXPECT_EQ(failed.code, app::kScenarioFailed);
    // Looks for the text at position 0 only, so it is a test of how the message begins; the reason
    // that follows it is left open. The count of line ends below keeps that reason on a single
    // line.
    EXPECT_EQ(failed.err.rfind("t.scenario:1: expected the screenshot to be saved, got " +
                                   nowhere.string() + ": ",
                               0),
              0u)
        << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1);
}

// Each script fails on its last line.
const FailureCase kInputFailures[] = {
    {"PointOffTheScreen", "touch-down 321 10",
     "t.scenario:1: expected a point on the screen (x 0 to 320, y 0 to 240), got 321 10\n"},
    {"PointBelowTheScreen", "drag 10 10 10 -0.5 2",
     "t.scenario:1: expected a point on the screen (x 0 to 320, y 0 to 240), got 10 -0.5\n"},
    {"MoveOfAFingerThatIsUp", "touch-move 10 10 2",
     "t.scenario:1: expected finger 2 to be down, got it up\n"},
    {"LiftOfAFingerThatIsUp", "touch-down 5 5 1\ntouch-up",
     "t.scenario:2: expected finger 0 to be down, got it up\n"},
    {"SecondDownOfOneFinger", "touch-down 10 10\ntouch-down 20 20",
     "t.scenario:2: expected finger 0 to be up, got it down at 10 10\n"},
    {"DragWhileTheFingerIsDown", "touch-down 1.5 1\ndrag 1 1 2 2 1",
     "t.scenario:2: expected finger 0 to be up, got it down at 1.5 1\n"},
    {"MouseUpWithoutADown", "mouse-up",
     "t.scenario:1: expected the mouse button to be down, got "
     "it up\n"},
    {"SecondMouseDown", "mouse-down 1 2\nmouse-down 3 4",
     "t.scenario:2: expected the mouse button to be up, got it down at 1 2\n"},
};

// Needs the display, because the limits of a point are its size: x may be 0 to 320 and y 0 to 240,
// so 321 and -0.5 are both just outside.
class ScenarioInputFailure : public ScenarioInput, public ::testing::WithParamInterface<FailureCase>
{};

// The script is used as it stands, with no load before it, so the line numbers in the table count
// from the script's own first line.
TEST_P(ScenarioInputFailure, StopsWithOneLine)
{
    const FailureCase& c = GetParam();
    const Outcome r = Run(std::string(c.script) + "\necho not reached\n");
    EXPECT_EQ(r.code, app::kScenarioFailed);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioInputFailure, ::testing::ValuesIn(kInputFailures),
                         [](const auto& i) { return std::string(i.param.name); });

// A screen of controls over the garage's gadget, laid out 1:1 on the 320 × 240 test display
// (points from the bottom left, y up). "ui/go" spans x 10 to 110 and y 20 to 70 and has a
// label inside it; "ui/cover" lies over "ui/under"; the dialog canvas is made first but has
// the higher order, so its "ok" lies over "ui/low". "ui/bare" has no UIRect, so it takes the
// whole canvas, beneath the others.
constexpr const char* kPanel = R"({"objects": [
    {"name": "garage", "components": [{"type": "gadget"}]},
    {"name": "dialog", "components": [{"type": "Canvas", "referenceSize": [320, 240], "order": 1}],
     "children": [
        {"name": "ok", "position": [260, 200],
         "components": [{"type": "UIRect", "anchor": [0, 0], "size": [40, 30]},
                        {"type": "Button", "onPress": [{"target": "garage", "component": "gadget",
                                                        "operation": "Bump", "arg": 1000}]}]}]},
    {"name": "ui", "components": [{"type": "Canvas", "referenceSize": [320, 240]}],
     "children": [
        {"name": "bare", "components": [{"type": "Button"}]},
        {"name": "go", "position": [60, 45],
         "components": [
            {"type": "UIRect", "anchor": [0, 0], "size": [100, 50]},
            {"type": "Button",
             "onPress": [{"target": "garage", "component": "gadget", "operation": "Switch",
                          "arg": true}],
             "onRelease": [{"target": "garage", "component": "gadget", "operation": "Switch",
                            "arg": false}],
             "onClick": [{"target": "garage", "component": "gadget", "operation": "Bump",
                          "arg": 1}]}],
         "children": [{"name": "caption", "components": [
            {"type": "UIRect", "size": [100, 50]}, {"type": "Label", "text": "Go"}]}]},
        {"name": "shut", "active": false, "position": [200, 45],
         "components": [{"type": "UIRect", "anchor": [0, 0], "size": [60, 30]},
                        {"type": "Button"}]},
        {"name": "under", "position": [200, 150],
         "components": [{"type": "UIRect", "anchor": [0, 0], "size": [80, 40]},
                        {"type": "Button"}]},
        {"name": "cover", "position": [210, 140],
         "components": [{"type": "UIRect", "anchor": [0, 0], "size": [80, 40]},
                        {"type": "Button", "interactable": false,
                         "onPress": [{"target": "garage", "component": "gadget",
                                      "operation": "Bump", "arg": 1000}]}]},
        {"name": "low", "position": [260, 200],
         "components": [{"type": "UIRect", "anchor": [0, 0], "size": [40, 30]},
                        {"type": "Button"}]},
        {"name": "gain", "position": [160, 100],
         "components": [{"type": "UIRect", "anchor": [0, 0], "size": [100, 20]},
                        {"type": "Slider", "minValue": 0, "maxValue": 10, "step": 0.5,
                         "onChange": [{"target": "garage", "component": "gadget",
                                       "operation": "SetSpeed"}]}]},
        {"name": "title", "position": [160, 220],
         "components": [{"type": "UIRect", "anchor": [0, 0], "size": [200, 30]},
                        {"type": "Label", "text": "Your Time: 12.340 sec"}]},
        {"name": "plain", "position": [30, 200],
         "components": [{"type": "UIRect", "anchor": [0, 0], "size": [40, 40]},
                        {"type": "UIImage"}]}]}
]})";

// Starts every test with the panel scene on the display. The scene has its own garage, whose
// gadget starts from the field defaults and records what the controls did through their bindings.
class ScenarioControls : public ScenarioInput
{
protected:
    void SetUp() override
    {
        ScenarioInput::SetUp();
        // Written after the host was made, which is early enough: the scene is asked for by name
        // only in the load that follows.
        std::ofstream(root / "content" / "scenes" / "panel.json") << kPanel;
        // The frame after the load takes the new screen once through event handling, layout and
        // drawing before a test puts any input on it.
        const Outcome loaded = Run("load panel\nframes 1");
        ASSERT_EQ(loaded.code, app::kScenarioPassed) << loaded.err;
    }
};

TEST_F(ScenarioControls, PressAndReleaseRunTheButtonsBindingsByTouchOrMouse)
{
    // The same script must work both ways: a press is a finger on a touch device and the mouse
    // button on a desktop, and the bindings must not tell the two apart.
    for (const bool touch : {true, false}) {
        SCOPED_TRACE(touch ? "touch device" : "desktop");
        const InputWatch& watch = Watch();
        // The pass before this one left a click counted, and the script expects to start from 0.
        GarageGadget().count = 0;
        // A press or release only queues input, so each needs a frame before its effect can be
        // seen. The press runs Switch true; the release runs Switch false and, being over the same
        // button, the click's Bump 1.
        const Outcome r = Run(std::string("touch-device ") + (touch ? "true" : "false") +
                              "\npress ui/go\nframes 1\n"
                              "expect garage gadget on == true\n"
                              "expect garage gadget count == 0\n"
                              "release ui/go\nframes 1\n"
                              "expect garage gadget on == false\n"
                              "expect garage gadget count == 1\n");
        EXPECT_EQ(r.code, app::kScenarioPassed) << r.err;
        ASSERT_EQ(watch.frames.size(), 2u);
        EXPECT_EQ(watch.frames[0].touches, touch ? 1 : 0);
        EXPECT_EQ(watch.frames[0].mouseHeld, !touch);
        // The press lands at the centre of the button.
        EXPECT_EQ(touch ? watch.frames[0].touch : watch.frames[0].pointer,
                  (platform::Vec2{60, 45}));
        EXPECT_EQ(watch.frames[1].touches, 0);
        EXPECT_FALSE(watch.frames[1].mouseHeld);
    }
}

// The click runs one frame with the button down, so the switch is already on when the next command
// looks. The release is seen in the frame after that, which turns the switch off and counts the
// click.
TEST_F(ScenarioControls, ClickHoldsTheButtonForOneFrame)
{
    const Outcome r = Run("click ui/go\nexpect garage gadget on == true\nframes 1");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err << LogText();
    EXPECT_FALSE(GarageGadget().on);
    EXPECT_EQ(GarageGadget().count, 1);
}

// The caption has a Label but is no control. The press lands inside its parent button and is taken
// by that button, so a script may name the part the player sees.
TEST_F(ScenarioControls, PressOnAPartOfAControlReachesTheControl)
{
    const Outcome r = Run("press ui/go/caption\nframes 1\nexpect garage gadget on == true");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err << LogText();
}

TEST_F(ScenarioControls, ReleaseOverAnotherControlSlidesOffThePressedOneFirst)
{
    // The slider covers x 110 to 210 and y 90 to 110, and the button ends at y 70, so the finger
    // lifts well outside the control that took the press.
    const Outcome r = Run("touch-device true\npress ui/go\nframes 1\nrelease ui/gain\nframes 1");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err;
    // The button that took the press gets its release, but the finger lifted elsewhere: no click.
    EXPECT_FALSE(GarageGadget().on);
    EXPECT_EQ(GarageGadget().count, 0);
}

// Drags nothing and runs no frame, yet the value goes the way of a player's change: 3.3 snaps to
// the nearest multiple of 0.5, and the onChange binding, which has no argument of its own, hands
// the new value to SetSpeed.
TEST_F(ScenarioControls, SlideIsAPlayersChangeOfTheSlider)
{
    const Outcome r = Run("slide ui/gain 3.3\nprint ui/gain Slider value");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err;
    // Snapped to the slider's step of 0.5, then passed to its handler.
    EXPECT_EQ(GarageGadget().speed, 3.5f);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "ui/gain Slider value = 3.5");
}

// Reads a label at the top of the panel and one nested in a button. The checks that hold add
// nothing to the output, so it has one printed line and the summary.
TEST_F(ScenarioControls, TextPrintAndTextExpectReadTheLabel)
{
    const Outcome r = Run("text-print ui/title\n"
                          "text-expect ui/title == \"Your Time: 12.340 sec\"\n"
                          "text-expect ui/go/caption != Stop");
    EXPECT_EQ(r.code, app::kScenarioPassed) << r.err;
    EXPECT_EQ(r.out, "ui/title text = Your Time: 12.340 sec\n"
                     "scenario t.scenario: 3 commands, all passed\n");
}

// Each script fails on its only line, before any input reaches the game.
const FailureCase kControlFailures[] = {
    {"Hidden", "press ui/shut", "t.scenario:1: expected ui/shut to be shown, got it hidden\n"},
    {"Covered", "press ui/under",
     "t.scenario:1: expected ui/under to take a press at 200 150, got it covered by ui/cover\n"},
    {"UnderAHigherCanvas", "click ui/low",
     "t.scenario:1: expected ui/low to take a press at 260 200, got it covered by dialog/ok\n"},
    {"NoUIRect", "press ui/bare", "t.scenario:1: expected a UIRect on ui/bare, got none\n"},
    {"NotAControl", "click ui/plain",
     "t.scenario:1: expected a control (Button, Slider, TextField) at ui/plain, got none\n"},
    {"NoObject", "press ui/gone", "t.scenario:1: expected an object at ui/gone, got none\n"},
    {"ReleaseWithoutAPress", "release ui/go",
     "t.scenario:1: expected a press to release, got none\n"},
    {"SlideOfAButton", "slide ui/go 3", "t.scenario:1: expected a Slider on ui/go, got none\n"},
    {"TextOfNoLabel", "text-print ui/go", "t.scenario:1: expected a Label on ui/go, got none\n"},
    {"TextDiffers", "text-expect ui/title == \"Your Time: 12.300 sec\"",
     "t.scenario:1: expected ui/title text == \"Your Time: 12.300 sec\", got \"Your Time: 12.340 "
     "sec\"\n"},
};

class ScenarioControlFailure : public ScenarioControls,
                               public ::testing::WithParamInterface<FailureCase>
{};

// Checks the message first and then that the refused command left nothing behind: no press may be
// sent and then reported as failed.
TEST_P(ScenarioControlFailure, StopsWithOneLineAndPressesNothing)
{
    const FailureCase& c = GetParam();
    const Outcome r = Run(std::string(c.script) + "\necho not reached\n");
    EXPECT_EQ(r.code, app::kScenarioFailed);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // Input queued by the failed script would reach the game only in the next frame, so one is run
    // before looking.
    ASSERT_EQ(Run("frames 1").code, app::kScenarioPassed);
    // The covering controls have bindings that add 1000, so a press that went through to "cover"
    // or "ok" and ran its binding would show here at once.
    EXPECT_EQ(GarageGadget().count, 0);
    EXPECT_EQ(host->input.TouchCount(), 0);
    EXPECT_FALSE(host->input.MouseHeld());
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioControlFailure, ::testing::ValuesIn(kControlFailures),
                         [](const auto& i) { return std::string(i.param.name); });

// One line that the parser must refuse, with the exact reason it gives.
struct SyntaxCase
{
    const char* name;
    const char* line;
    // The error after "t.scenario:2: ".
    const char* error;
};

void PrintTo(const SyntaxCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.line;
}

// Errors in quoting carry no command name, since the line could not yet be split into words; later
// ones name the command and the argument as its usage line does. Several values stand just past a
// limit: 2147483648 is one more than the largest 32-bit integer, 18446744073709551616 one more
// than the largest 64-bit seed, and the version text has 33 characters where 32 are allowed. The
// first case spells out the whole command list in order, so a new command must be added there too.
const SyntaxCase kSyntax[] = {
    {"UnknownCommand", "frmaes 3",
     "expected a command (load, frames, steps, seconds, call, print, expect, key-set, key-print, "
     "key-expect, exists, expect-missing, expect-active, expect-playing, echo, log-expect, "
     "seed, connection, telemetry-open, host, join, game-version, real-time, within, touch-device, "
     "key-down, key-up, key-tap, type, touch-down, touch-move, touch-up, mouse-down, mouse-move, "
     "mouse-up, drag, pad-attach, pad-detach, pad-down, pad-up, pad-tap, pad-axis, press, "
     "release, click, slide, text-print, text-expect, focus-print, focus-expect, transform-print, "
     "transform-expect, screen-size, screenshot, frame-times, advert-wait, figures-wait, "
     "club-wait, club-race, advert-expect, advert-close, browser-expect, setting-set, documents, "
     "pass-export, pass-import), got frmaes"},
    {"OpenQuote", "echo \"Your Time", "expected a closing quote (\"), got the end of the line"},
    {"UnknownEscape", "echo \"a\\nb\"", "expected \\\" or \\\\ after a backslash, got 'n'"},
    {"BackslashAtTheEnd", "echo \"a\\",
     "expected \\\" or \\\\ after a backslash, got the end of "
     "the line"},
    {"QuoteInsideAWord", "echo Your\"Time\"", "expected a space before the quote after Your"},
    {"WordAfterAQuote", "echo \"Your\"Time", "expected a space after the closing quote, got 'T'"},
    {"TooFewArguments", "print garage gadget",
     "print: expected 3 arguments (print PATH COMPONENT FIELD), got 2"},
    {"TooManyArguments", "frames 1 2", "frames: expected 1 argument (frames N), got 2"},
    {"CountNotWhole", "frames 2.5",
     "frames: expected N to be a whole number from 0 to 1000000000, got 2.5"},
    {"CountNegative", "steps -1",
     "steps: expected N to be a whole number from 0 to 1000000000, got -1"},
    {"SecondsNotANumber", "seconds soon",
     "seconds: expected S to be a number of seconds from 0 to 1000000, got soon"},
    {"UnknownOp", "expect garage gadget count = 3",
     "expect: expected OP to be one of == != < <= > >= ~=, got ="},
    {"ToleranceWithoutNear", "expect garage gadget count == 3 1",
     "expect: expected nothing after VALUE unless OP is ~=, got 1"},
    {"ToleranceNegative", "key-expect int Money ~= 3 -1",
     "key-expect: expected TOL to be a number 0 or more, got -1"},
    {"NearNeedsANumber", "key-expect string Name ~= Dee",
     "key-expect: expected VALUE to be a number (or numbers) for ~=, got Dee"},
    {"UnknownKind", "key-print double Volume",
     "key-print: expected KIND to be int, float or string, got double"},
    {"IntKeyTooBig", "key-set int Money 2147483648",
     "key-set: expected VALUE to be a whole number from -2147483648 to 2147483647, got "
     "2147483648"},
    {"FloatKeyNotFinite", "key-set float Volume nan",
     "key-set: expected VALUE to be a finite number, got nan"},
    {"ActiveNotBool", "expect-active garage/door yes",
     "expect-active: expected STATE to be true or false, got yes"},
    {"SeedNegative", "seed -1",
     "seed: expected N to be a whole number from 0 to 18446744073709551615, got -1"},
    {"SeedTooBig", "seed 18446744073709551616",
     "seed: expected N to be a whole number from 0 to 18446744073709551615, got "
     "18446744073709551616"},
    {"EmptyPath", "exists \"\"", "exists: expected PATH to be an object path, got \"\""},
    {"UnknownKey", "key-tap Shift",
     "key-tap: expected KEY to be a key name (LeftShift, LeftControl, Escape, Space, Return, A "
     "to Z, 0 to 9 ...), got Shift"},
    {"KeyNamesAreCaseSensitive", "key-down escape",
     "key-down: expected KEY to be a key name (LeftShift, LeftControl, Escape, Space, Return, A "
     "to Z, 0 to 9 ...), got escape"},
    {"PointNotANumber", "touch-down 10 up",
     "touch-down: expected Y to be a number of pixels, "
     "got up"},
    {"PointNotFinite", "mouse-move inf 3",
     "mouse-move: expected X to be a number of pixels, got "
     "inf"},
    {"FingerIdNegative", "touch-up -1",
     "touch-up: expected ID to be a finger id from 0 to 1000000000, got -1"},
    {"DragOfNoFrames", "drag 1 1 2 2 0",
     "drag: expected FRAMES to be a whole number from 1 to 1000000000, got 0"},
    {"MouseUpTakesNoPoint", "mouse-up 1 2", "mouse-up: expected 0 arguments (mouse-up), got 2"},
    {"TouchDeviceNotBool", "touch-device phone",
     "touch-device: expected STATE to be true or false, got phone"},
    {"WithinWhatDoesNotLook", "within 5 frames 3",
     "within: expected COMMAND to be one of expect, key-expect, exists, expect-missing, "
     "expect-active, expect-playing, log-expect or text-expect, got frames"},
    {"WithinABadCheck", "within 5 expect-active garage/door maybe",
     "within: expect-active: expected STATE to be true or false, got maybe"},
    {"WithinNoTime", "within soon exists garage",
     "within: expected S to be a number of seconds from 0 to 1000000, got soon"},
    {"GameVersionTooLong", "game-version 012345678901234567890123456789012",
     "game-version: expected TEXT to be 1 to 32 printable ASCII characters, got "
     "012345678901234567890123456789012"},
    {"HostTakesNoPort", "host 27960", "host: expected 0 arguments (host), got 1"},
    {"PlayingNotBool", "expect-playing garage/radio on",
     "expect-playing: expected STATE to be true or false, got on"},
    {"ScreenOfNoWidth", "screen-size 0 1080",
     "screen-size: expected W to be a width from 1 to 16384 pixels, got 0"},
    {"ScreenTooTall", "screen-size 2400 20000",
     "screen-size: expected H to be a height from 1 to 16384 pixels, got 20000"},
};

class ScenarioSyntax : public ScenarioRun, public ::testing::WithParamInterface<SyntaxCase>
{};

// A valid key-set stands before the bad line. Finding the key still at 0 afterwards shows that the
// parser's verdict came before the first command ran.
TEST_P(ScenarioSyntax, NamesTheLineAndWhatWasExpectedAndRunsNothing)
{
    const SyntaxCase& c = GetParam();
    const Outcome r = Run(std::string("key-set int Money 5\n") + c.line + "\n");
    EXPECT_EQ(r.code, app::kScenarioBadScript);
    EXPECT_EQ(r.err, std::string("t.scenario:2: ") + c.error + "\n");
    EXPECT_EQ(host->store->GetInt("Money"), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioSyntax, ::testing::ValuesIn(kSyntax),
                         [](const auto& i) { return std::string(i.param.name); });

// The parser goes on after a bad line, past the good one in between, so that an author sees all
// the errors of a script at once.
TEST(ScenarioParse, ReportsEveryBadLine)
{
    app::Scenario scenario;
    std::vector<std::string> errors;
    EXPECT_FALSE(app::ParseScenario("frames x\necho ok\nsteps y\n", "s", scenario, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "s:1: frames: expected N to be a whole number from 0 to 1000000000, "
                          "got x",
                          "s:3: steps: expected N to be a whole number from 0 to 1000000000, "
                          "got y"}));
}

TEST(ScenarioParse, SplitsTokensAndKeepsLineNumbers)
{
    // Packs the awkward cases into one text: a UTF-8 byte order mark, both kinds of line end, a
    // tab between words, an empty quoted argument, escapes, a comment straight after a closing
    // quote and a last line with no end.
    const std::string text = "\xEF\xBB\xBF"
                             "# comment line\r\n"
                             "\r\n"
                             "  echo\ta  \"b c\" \"\" \"q\\\"\\\\\"# trailing\r\n"
                             "echo x#y\n"
                             "load garage";
    app::Scenario scenario;
    std::vector<std::string> errors;
    // The message is built only if the check fails, and then there is at least one error to take
    // from the list.
    ASSERT_TRUE(app::ParseScenario(text, "s", scenario, errors)) << errors.front();
    ASSERT_EQ(scenario.commands.size(), 3u);
    EXPECT_EQ(scenario.commands[0].line, 3);
    EXPECT_EQ(scenario.commands[0].args, (std::vector<std::string>{"a", "b c", "", "q\"\\"}));
    EXPECT_EQ(scenario.commands[1].line, 4);
    // A # ends a plain word even without a space before it, so y is part of the comment.
    EXPECT_EQ(scenario.commands[1].args, (std::vector<std::string>{"x"}));
    EXPECT_EQ(scenario.commands[2].line, 5);
    EXPECT_EQ(scenario.commands[2].name, "load");
}

// Both a file that is not there and one that does not parse end as a bad script, and both messages
// begin with the path as it was given.
TEST_F(ScenarioRun, FileThatIsMissingOrBrokenRunsNothing)
{
    std::ostringstream out;
    std::ostringstream err;
    const std::filesystem::path missing = root / "none.scenario";
    EXPECT_EQ(app::RunScenarioFile(missing, *host, out, err), app::kScenarioBadScript);
    EXPECT_EQ(err.str(), missing.string() + ": expected a scenario file, got no such file\n");

    const std::filesystem::path file = root / "bad.scenario";
    std::ofstream(file) << "key-set int Money 1\nframes many\n";
    // Drops the message of the missing file, so that the next comparison sees only the second
    // run's errors.
    err.str("");
    EXPECT_EQ(app::RunScenarioFile(file, *host, out, err), app::kScenarioBadScript);
    EXPECT_EQ(err.str(), file.string() +
                             ":2: frames: expected N to be a whole number from 0 to 1000000000, "
                             "got many\n");
    // The first line of the file is valid and would have set the key to 1, so 0 shows that it
    // never ran.
    EXPECT_EQ(host->store->GetInt("Money"), 0);
    EXPECT_EQ(out.str(), "");
}

// The format's documentation is where players and testers learn the commands: every command
// has its own section with an example that is a script using it.
TEST(ScenarioDocs, GiveEveryCommandASectionWithAnExampleThatParses)
{
    std::ifstream in(std::string(DRAGRACE_TEST_DATA_DIR) + "/../../docs/scenarios.md");
    ASSERT_TRUE(in) << "docs/scenarios.md is missing";
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    // Goes by the program's own list of names, so a command added there without a section makes
    // this fail.
    for (const std::string& name : app::ScenarioCommandNames()) {
        // A heading has the name followed by its arguments or by the closing backtick. Asking for
        // the space or the backtick keeps "expect" from matching the section of "expect-missing".
        const std::size_t section = doc.find("\n### `" + name + " ");
        const std::size_t bare = doc.find("\n### `" + name + "`");
        // A search that finds nothing gives npos, the largest value there is, so the smaller of
        // the two is whichever was found, and npos only if neither was.
        const std::size_t at = std::min(section, bare);
        ASSERT_NE(at, std::string::npos) << name << " has no section";
        // The section ends at the next heading of either level, or at npos if it is the last one.
        const std::size_t next = std::min(doc.find("\n### ", at + 1), doc.find("\n## ", at + 1));
        const std::size_t open = doc.find("```scenario\n", at);
        // An example that begins after the next heading belongs to another command. If there is
        // none at all, open is npos, which is less than nothing, so the check fails then too.
        ASSERT_LT(open, next) << name << " has no example";
        // The opening fence, "```scenario" with its line end, is 12 characters long, so the script
        // begins at open + 12 and runs up to the closing fence.
        const std::size_t close = doc.find("```\n", open + 12);
        ASSERT_NE(close, std::string::npos);
        app::Scenario example;
        std::vector<std::string> errors;
        EXPECT_TRUE(
            app::ParseScenario(doc.substr(open + 12, close - open - 12), name, example, errors))
            << errors.front();
        // Parsing alone would accept an example that shows some other command, so one of its lines
        // must use the command the section is about.
        EXPECT_TRUE(std::any_of(example.commands.begin(), example.commands.end(),
                                [&](const app::ScenarioCommand& c) { return c.name == name; }))
            << "the example of " << name << " does not use it";
    }
}

}
