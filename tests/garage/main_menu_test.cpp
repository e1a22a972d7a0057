/*
 * Drives the garage menu through a whole running game and checks what the player and the save
 * would see. A typical test builds a GarageGame, often with a function that fills the profile,
 * calls operations of the menu component directly, runs frames where the effect needs them, and
 * then reads texts, scene objects, the clip playing, the log or the profile store. Modes, stakes,
 * connection events and broken scenes are tables run as parameterised tests. The two content
 * suites work on altered copies of the scene instead, so the shipped content stays untouched.
 */
#include "garage/main_menu.h"

#include "../support/garage_game.h"
#include "../support/saved_int.h"
#include "../support/temp_folder.h"
#include "app/app.h"
#include "app/command_line.h"
#include "app/components.h"
#include "platform/audio/audio_components.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"
#include "platform/input/input.h"
#include "platform/net/transport.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::ConnectionEvent;
using testsupport::GarageGame;
using testsupport::TempFolder;

// Remembers the pages the game asks to open instead of opening a browser.
class PageRecorder final : public platform::UrlOpener
{
public:
    // Answers true, so the caller takes the page as opened, and keeps the address for the test to
    // read.
    bool OpenUrl(const std::string& url) override
    {
        opened.push_back(url);
        return true;
    }
    // The addresses in the order they were asked for; its size shows whether one call opened one
    // page.
    std::vector<std::string> opened;
};

constexpr const char* kTone = "sounds/tone.wav";
constexpr const char* kClick = "sounds/click.wav";
// The car list of the shipped garage, in order.
const std::vector<std::string> kCars = {"hatch", "coupe", "muscle", "gt", "super"};

// No function fills the profile here, so the new-game key is unset and the start takes the
// first-run path: it writes the owned car, the selected car, the cash and the name that the lines
// below read back.
TEST(GarageStart, AFreshProfileGetsTheFirstCarAThousandDollarsAndAName)
{
    GarageGame game;
    ASSERT_TRUE(game.started);
    garage::main_menu& menu = game.Menu();
    EXPECT_TRUE(menu.MenuBool);
    EXPECT_EQ(game.CarName(), "hatch");
    EXPECT_EQ(game.Store().GetInt("hatch"), 1) << "the first car is owned";
    EXPECT_EQ(game.Store().GetInt(profile::kCar), 0);
    EXPECT_EQ(game.Cash(), 1000);
    EXPECT_EQ(game.Store().GetInt(profile::kNewGame), 1);
    EXPECT_EQ(game.Store().GetInt(profile::kNetwork), 0);
    const std::string name = game.Store().GetString(profile::kName);
    // The name is "Player" and six digits of which the first is not zero, so it runs from
    // Player100000 to Player999999 and its length stays the same.
    EXPECT_TRUE(std::regex_match(name, std::regex("Player[1-9][0-9]{5}"))) << name;
    EXPECT_EQ(menu.name, name);
    EXPECT_EQ(game.Text("UI/CarInfo/car_info"), "CAR: HATCH - 120HP");
    EXPECT_EQ(game.Text("UI/Cash/Bank"), "1000$");
    EXPECT_TRUE(game.Shown("UI/CarInfo/car_info"));
    EXPECT_TRUE(game.Shown("UI/Menu"));
    EXPECT_FALSE(game.Shown("Loading"));
    EXPECT_EQ(game.World().GetClock().TargetFrameRate(), 60);
    const vehicle::car& shown = *menu.car->Get<vehicle::car>();
    EXPECT_TRUE(shown.Clutch) << "the drive stays disconnected on the stand";
    EXPECT_TRUE(shown.isMine);
}

// The new-game key is left unset while the selected car already says 2, the muscle car. The first
// run has to write 0 over it; otherwise the garage would show, and the next race would drive, a
// car the player does not own.
TEST(GarageStart, AFirstRunOwnsSelectsAndShowsTheFirstCarWhateverCarHeld)
{
    GarageGame game([](platform::ProfileStore& store) { store.SetInt(profile::kCar, 2); });
    ASSERT_TRUE(game.started);
    EXPECT_EQ(game.CarName(), "hatch");
    EXPECT_EQ(game.Store().GetInt("hatch"), 1) << "the car shown is the one owned";
    EXPECT_EQ(game.Store().GetInt("muscle"), 0);
    EXPECT_EQ(game.Store().GetInt(profile::kCar), 0) << "and the one the next race drives";
    EXPECT_EQ(game.Text("UI/CarInfo/car_info"), "CAR: HATCH - 120HP");
}

TEST(GarageStart, AResumedGameKeepsItsNameAndItsMoneyEvenAtZero)
{
    // With the new-game key at 1 the start skips its first-run writes. That is why a balance of 0
    // must stay 0 rather than become 1000, and why "hatch", never set here, still reads 0
    // afterwards.
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt(profile::kCash, 0);
        store.SetInt(profile::kCar, 2);
        store.SetInt(profile::kNetwork, 1); // left over from a networked race
        store.SetString(profile::kName, "Dee Dee");
    });
    ASSERT_TRUE(game.started);
    EXPECT_EQ(game.Cash(), 0);
    EXPECT_EQ(game.Text("UI/Cash/Bank"), "0$");
    EXPECT_EQ(game.Store().GetString(profile::kName), "Dee Dee");
    EXPECT_EQ(game.Store().GetInt("hatch"), 0) << "no first-run writes";
    EXPECT_EQ(game.CarName(), "muscle");
    EXPECT_EQ(game.Text("UI/CarInfo/car_info"), "CAR: MUSCLE - 400HP");
    EXPECT_EQ(game.Store().GetInt(profile::kNetwork), 0) << "every garage start is offline";
}

TEST(GarageStart, TheCarInformationShowsTheBoughtEngineStages)
{
    // The power shown is the car's own plus that of its bought stages: 120 + 2 + 45 = 167.
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt("hatchAirStage", 1);   // +2 hp
        store.SetInt("hatchTurboStage", 1); // +45 hp
    });
    ASSERT_TRUE(game.started);
    EXPECT_EQ(game.Text("UI/CarInfo/car_info"), "CAR: HATCH - 167HP");
}

// An edited save, or a car list that shrank: the garage shows the first car and everything
// that follows the selected car works on that one.
class BadSelectedCar : public ::testing::TestWithParam<int>
{};

// The index that cannot be used is replaced by 0 wherever the garage works with it, in the
// showroom's `p`, in browsing and in the prize, but it is not written back: the profile keeps the
// bad value.
TEST_P(BadSelectedCar, ShowsTheFirstCarAndBrowsesFromIt)
{
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt(profile::kCar, GetParam());
        store.SetInt("hatch", 1);
    });
    ASSERT_TRUE(game.started);
    garage::main_menu& menu = game.Menu();
    EXPECT_EQ(game.CarName(), "hatch");
    menu.GoGarage();
    EXPECT_EQ(menu.p, 0);
    menu.PrevCar();
    // There is nothing before index 0, so stepping back stays on the first car instead of wrapping
    // round or going below zero.
    EXPECT_EQ(game.CarName(), "hatch");
    menu.NextCar();
    game.Frames(1);
    EXPECT_EQ(game.CarName(), "coupe");
    menu.Back();
    game.Frames(1);
    EXPECT_EQ(game.CarName(), "hatch") << "leaving the showroom shows the first car again";
    EXPECT_EQ(game.Store().GetInt(profile::kCar), GetParam()) << "the save is left as it is";

    // The prize tells which index was used. Index 0 gives 50 to 100; by the rule in the Prizes
    // test a raw 5 would give a factor of 3.5 and so 175 to 350, and a raw -1 would give 25 to 50.
    menu.Race("race_1");
    const int prize = game.Store().GetInt(profile::kPrize);
    EXPECT_GE(prize, 50) << "the first car's prize";
    EXPECT_LE(prize, 100);
}

// With five cars the good indices are 0 to 4, so -1 and 5 lie just outside the list. The two
// limits of int are there because adding or subtracting one from them would overflow.
INSTANTIATE_TEST_SUITE_P(Table, BadSelectedCar,
                         ::testing::Values(-1, 5, std::numeric_limits<int>::max(),
                                           std::numeric_limits<int>::min()));

// The first half reads the balance label for a debt and for the largest int. The second half buys
// with a balance so near that limit that the plain sum would not fit.
TEST(GarageCash, ShowsAnyBalanceAsItIsAndAPurchaseNeverWrapsIt)
{
    for (const int cash : {-250, std::numeric_limits<int>::max()}) {
        GarageGame game([cash](platform::ProfileStore& store) {
            store.SetInt(profile::kNewGame, 1);
            store.SetInt(profile::kCash, cash);
        });
        ASSERT_TRUE(game.started);
        EXPECT_EQ(game.Text("UI/Cash/Bank"), std::to_string(cash) + "$");
    }

    // A car whose template gives it a price below zero pays the buyer, up to the most a
    // balance can hold.
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt(profile::kCash, std::numeric_limits<int>::max() - 5);
    });
    garage::main_menu& menu = game.Menu();
    menu.GoGarage();
    menu.NextCar();
    // Stepping to the coupe has already put its own price here, so the -10 must be written after
    // NextCar and before BuyCar. The balance would become the largest int - 5 + 10, which is 5 too
    // many for an int, and is held at the largest int instead.
    menu.price = -10;
    menu.BuyCar();
    EXPECT_EQ(game.Cash(), std::numeric_limits<int>::max());
    EXPECT_EQ(game.Store().GetInt("coupe"), 1);
}

// The mode table's row of `mode`, or none.
const garage::main_menu::ModeInfo* RowOf(garage::Mode mode)
{
    // The pointer leads into the table itself, so callers may keep it just as long as the table
    // lives. Mode::None has no row and gives null, which callers have to check.
    for (const garage::main_menu::ModeInfo& m : garage::main_menu::Modes())
        if (m.mode == mode)
            return &m;
    return nullptr;
}

// A mode by the name of its flag, as scripts know it; "None" for no mode.
std::string FlagOf(garage::Mode mode)
{
    // Modes are compared as text, so that a failed check prints the name of a flag and not a bare
    // enum value.
    const garage::main_menu::ModeInfo* row = RowOf(mode);
    return row ? std::string(row->flagName) : "None";
}

// Every key of the profile with its kind and value, as the file holds them after a flush.
std::map<std::string, std::string> ProfileRows(GarageGame& game)
{
    // The rows are read from the file and not from the store's memory, so what is still waiting to
    // be written has to go out first.
    game.Store().Flush();
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    // With immutable=1 SQLite reads without locks and without watching for changes, so this read
    // does not compete with a connection the game may hold on the same file. In return nothing may
    // write to the file while the rows are read. The query part of the name counts only because
    // SQLITE_OPEN_URI is passed below.
    const std::string uri = "file:" + (game.folder.Path() / "profile.db").string() + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, kind, value FROM profile_keys", -1, &statement,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // SQLite gives a null pointer for a NULL column, which becomes an empty string
                // here. The text belongs to the statement and is gone after the next step, so it
                // is copied at once.
                auto text = [statement](int column) {
                    const unsigned char* t = sqlite3_column_text(statement, column);
                    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
                };
                // Kind and value are joined as "kind:value", so a key that keeps its printed value
                // but changes its kind still shows up as a difference.
                rows[text(0)] = text(1) + ":" + text(2);
            }
        // The statement has to be finalized before the connection is closed, or the close would be
        // refused as busy. Finalizing a null statement, left by a failed prepare, does nothing.
        sqlite3_finalize(statement);
    }
    // Stands outside the branch because SQLite usually hands out a connection even when opening
    // fails, and that one must be closed too. After a failure the map is empty, so callers should
    // check for that before they compare.
    sqlite3_close(db);
    return rows;
}

// The mode flags as a script prints them, through their registered names: "true" or "false".
std::map<std::string, std::string> PrintedFlags(GarageGame& game)
{
    // Goes through the component registry, as a script would, instead of reading the members. A
    // flag whose field is not registered gets the text "not registered", which matches neither
    // "true" nor "false", so the comparison with OnlyFlag fails and names the flag.
    std::map<std::string, std::string> flags;
    const platform::ComponentType* type = game.app->Registry().Find("main_menu");
    for (const garage::main_menu::ModeInfo& m : garage::main_menu::Modes()) {
        const platform::FieldInfo* field = type ? type->FindField(m.flagName) : nullptr;
        flags[std::string(m.flagName)] = field ? field->print(game.Menu()) : "not registered";
    }
    return flags;
}

// Only `mode`'s flag reads true.
std::map<std::string, std::string> OnlyFlag(garage::Mode mode)
{
    // For Mode::None no row matches, so the result holds "false" for the flag of each row.
    std::map<std::string, std::string> flags;
    for (const garage::main_menu::ModeInfo& m : garage::main_menu::Modes())
        flags[std::string(m.flagName)] = m.mode == mode ? "true" : "false";
    return flags;
}

// How each mode is entered, through its entry operation where a control leads there, and where
// Back leads from it.
struct ModeCase
{
    const char* name;
    // Called on a game that has just started and still stands in the main menu.
    std::function<void(garage::main_menu&)> enter;
    // The mode entered, and the one Back leads to.
    garage::Mode mode;
    // Compared with two things: what the mode table says, and where the menu really is after Back.
    garage::Mode back;
    // Panels shown in the mode, and after Back.
    std::vector<std::string> shown;
    // Empty when Back leads to no mode at all; then none of the listed panels may show.
    std::vector<std::string> shownAfterBack;
    // The car information panel, in the mode.
    bool info;
    // What the player previews in the mode before going back (nothing bought).
    std::function<void(garage::main_menu&)> preview = [](garage::main_menu&) {};
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

// For the cases that set their flags by hand. A started game has the main menu's flag set, and
// leaving it on beside SelectMode would make two modes current at once and break the check that
// exactly one flag is true.
void Leave(garage::main_menu& m)
{
    m.MenuBool = false;
}

using garage::Mode;
const std::vector<std::string> kMenu = {"UI/Menu"};

// The initialisers follow the field order of ModeCase, and a row that ends after the information
// flag keeps the preview that does nothing. Part selection has several rows because its way back
// depends on TuningType and not on the mode alone.
const ModeCase kModes[] = {
    {"MainMenu", [](garage::main_menu&) {}, Mode::Menu, Mode::Menu, kMenu, kMenu, true},
    {"Showroom",
     [](garage::main_menu& m) { m.GoGarage(); },
     Mode::Showroom,
     Mode::Menu,
     {"UI/Garage"},
     kMenu,
     true,
     [](garage::main_menu& m) { m.NextCar(); }},
    {"RaceMap",
     [](garage::main_menu& m) { m.OpenMap(); },
     Mode::Map,
     Mode::Menu,
     {"UI/Map", "UI/MapMenu"},
     kMenu,
     false},
    {"Ladder",
     [](garage::main_menu& m) { m.OpenLadder("race_2"); },
     Mode::Ladder,
     Mode::Map,
     {"UI/Ladder"},
     {"UI/Map", "UI/MapMenu"},
     false,
     [](garage::main_menu& m) { m.PickRival(4); }},
    {"Club",
     [](garage::main_menu& m) { m.OpenClub(); },
     Mode::Club,
     Mode::Menu,
     {"UI/Club"},
     kMenu,
     false,
     [](garage::main_menu& m) { m.ToggleClubSend(); }},
    {"LocalRace",
     [](garage::main_menu& m) { m.GoLocalRace(); },
     Mode::LocalRace,
     Mode::Menu,
     {"UI/LocalRaceTab"},
     kMenu,
     false,
     [](garage::main_menu& m) { m.SetIP("10.0.0.9"); }},
    {"BodyKit",
     [](garage::main_menu& m) { m.BodyTuning(); },
     Mode::BodyKit,
     Mode::Menu,
     {"UI/Body"},
     kMenu,
     false},
    {"Engine",
     [](garage::main_menu& m) { m.GoEngine(); },
     Mode::Engine,
     Mode::Menu,
     {"UI/Engine"},
     kMenu,
     false},
    {"Gearbox",
     [](garage::main_menu& m) { m.GoSetup(); },
     Mode::Gearbox,
     Mode::Menu,
     {"UI/Setup"},
     kMenu,
     false},
    {"EngineStage",
     [](garage::main_menu& m) {
         // The stage tab is reached from the engine tab and goes back to it, so one Back from here
         // does not end in the main menu.
         m.GoEngine();
         m.GoStages("AirStage");
     },
     Mode::Stage,
     Mode::Engine,
     {"UI/StagesTab"},
     {"UI/Engine"},
     true},
    {"Decals",
     [](garage::main_menu& m) { m.GoDecals(); },
     Mode::Decals,
     Mode::Menu,
     {"UI/DecalsTab"},
     kMenu,
     false,
     [](garage::main_menu& m) {
         m.SetDecalMode(1);
         m.NextDecal();
     }},
    {"Paint",
     [](garage::main_menu& m) { m.GoBodyPaint(); },
     Mode::Paint,
     Mode::Menu,
     {"UI/PaintTab"},
     kMenu,
     false,
     [](garage::main_menu& m) {
         m.SetPaintPart("Neon");
         m.SetHUE(200.0f);
     }},
    {"Rims",
     [](garage::main_menu& m) { m.GoRims(); },
     Mode::Rims,
     Mode::Menu,
     {"UI/RimsTab"},
     kMenu,
     false,
     [](garage::main_menu& m) { m.NextRims(); }},
    {"PartFromBodyKit",
     [](garage::main_menu& m) {
         m.BodyTuning();
         m.SetTuningPart("hood");
     },
     Mode::Part,
     Mode::BodyKit,
     {"UI/SelectTab"},
     {"UI/Body"},
     false,
     [](garage::main_menu& m) { m.NextPart(); }},
    {"PartFromEngine",
     [](garage::main_menu& m) {
         // Writes the state directly: the main menu off, part selection on, and the tuning type
         // that Back follows. "Engine" equals the tuning type in the engine mode's row, so that
         // mode is where Back has to lead.
         Leave(m);
         m.SelectMode = true;
         m.TuningType = "Engine";
     },
     Mode::Part,
     Mode::Engine,
     {"UI/SelectTab"},
     {"UI/Engine"},
     false},
    {"PartFromShowroom",
     [](garage::main_menu& m) {
         Leave(m);
         m.SelectMode = true;
         m.TuningType = "Garage";
     },
     Mode::Part,
     Mode::Showroom,
     {"UI/SelectTab"},
     {"UI/Garage"},
     false},
    {"PartFromGearbox",
     [](garage::main_menu& m) {
         Leave(m);
         m.SelectMode = true;
         m.TuningType = "Setup";
     },
     Mode::Part,
     Mode::Gearbox,
     {"UI/SelectTab"},
     {"UI/Setup"},
     false},
    {"PartLeadingNowhere",
     [](garage::main_menu& m) {
         // No row of the mode table has the tuning type "Menu", so the search for the way back
         // finds nothing. Back then leaves the garage in no mode, and the list of panels after it
         // is empty.
         Leave(m);
         m.SelectMode = true;
         m.TuningType = "Menu";
     },
     Mode::Part,
     Mode::None,
     {"UI/SelectTab"},
     {},
     false},
};

// The check walks this list rather than a case's own, so a panel of another mode that stays up
// fails just as a missing one does. Panels have to be listed here to be compared.
const std::vector<std::string> kPanels = {
    "UI/Menu",     "UI/Garage",  "UI/Map",      "UI/MapMenu",   "UI/LocalRaceTab",
    "UI/Body",     "UI/Engine",  "UI/Setup",    "UI/StagesTab", "UI/DecalsTab",
    "UI/PaintTab", "UI/RimsTab", "UI/SelectTab"};

class Modes : public ::testing::TestWithParam<ModeCase>
{};

// Enters the mode, compares panels and flags, works out from the table where Back should lead,
// previews something, goes back and compares again. The case and the table state the way back
// separately, so a change to either has to be made in both.
TEST_P(Modes, ShowTheirPanelsAndBackLeadsWhereTheModeTableSays)
{
    const ModeCase& c = GetParam();
    GarageGame game;
    ASSERT_TRUE(game.started);
    garage::main_menu& menu = game.Menu();
    auto expectPanels = [&](const std::vector<std::string>& shown, const char* when) {
        for (const std::string& panel : kPanels) {
            const bool expected = std::find(shown.begin(), shown.end(), panel) != shown.end();
            EXPECT_EQ(game.Shown(panel), expected) << panel << " " << when;
        }
    };
    c.enter(menu);
    game.Steps(1);
    expectPanels(c.shown, "in the mode");
    EXPECT_EQ(game.Shown("UI/CarInfo"), c.info) << "the car information panel in the mode";
    EXPECT_EQ(FlagOf(menu.CurrentMode()), FlagOf(c.mode));
    EXPECT_EQ(PrintedFlags(game), OnlyFlag(c.mode)) << "exactly one flag, as scripts read them";

    // The table names where Back leads, and Back goes there.
    const garage::main_menu::ModeInfo* row = RowOf(c.mode);
    ASSERT_NE(row, nullptr) << "every mode has its row";
    Mode tableSays = row->back;
    // Rows without a tuning type are passed over, since an empty TuningType would otherwise match
    // them. With "Setup" the search ends at the gearbox mode; with "Menu" nothing matches and the
    // answer is Mode::None.
    if (row->backToTuningType) {
        const garage::main_menu::ModeInfo* to = nullptr;
        for (const garage::main_menu::ModeInfo& m : garage::main_menu::Modes())
            if (!m.tuningType.empty() && m.tuningType == menu.TuningType)
                to = &m;
        tableSays = to ? to->mode : Mode::None;
    }
    EXPECT_EQ(FlagOf(tableSays), FlagOf(c.back));

    c.preview(menu);
    game.Steps(1);
    // Taken after the preview, so whatever the preview itself stores is already in it and the
    // later comparison is about Back alone.
    const std::map<std::string, std::string> before = ProfileRows(game);
    // If the file could not be read, both maps would be empty and compare equal, and the check
    // after Back would pass without having checked anything.
    ASSERT_FALSE(before.empty());
    menu.Back();
    game.Steps(1);
    EXPECT_EQ(FlagOf(menu.CurrentMode()), FlagOf(c.back));
    EXPECT_EQ(PrintedFlags(game), OnlyFlag(c.back));
    expectPanels(c.shownAfterBack, "after Back");
    EXPECT_EQ(ProfileRows(game), before) << "going back writes nothing to the profile";
    EXPECT_EQ(game.ClipPlaying(), kTone) << "Back plays the tone";
    EXPECT_FALSE(menu.SelectMode);
    EXPECT_EQ(menu.TuningPart, "");
    if (std::string(c.name) == "EngineStage") {
        EXPECT_EQ(menu.price, 0);
    }
    // The one case followed up two levels. The first Back keeps the tuning type "Body" and the
    // pick regions on the car, because the body kit needs both; the second Back clears the type
    // and hides the regions.
    if (std::string(c.name) == "PartFromBodyKit") {
        EXPECT_EQ(menu.TuningType, "Body") << "the body kit stays the way back";
        EXPECT_TRUE(game.At("hatch/parts").ActiveSelf()) << "the body kit shows the pick regions";
        menu.Back();
        game.Steps(1);
        expectPanels(kMenu, "after a second Back");
        EXPECT_FALSE(game.At("hatch/parts").ActiveSelf());
        EXPECT_EQ(menu.TuningType, "");
    }
    EXPECT_EQ(game.CarName(), "hatch");
}

INSTANTIATE_TEST_SUITE_P(Table, Modes, ::testing::ValuesIn(kModes),
                         [](const auto& i) { return std::string(i.param.name); });

// Keeps the cases in step with the mode table: a mode added to the table without a case here fails
// with the name of its flag.
TEST(GarageModes, TheCasesEnterEveryModeOfTheTable)
{
    for (const garage::main_menu::ModeInfo& m : garage::main_menu::Modes())
        EXPECT_TRUE(std::any_of(std::begin(kModes), std::end(kModes), [&m](const ModeCase& c) {
            return c.mode == m.mode;
        })) << m.flagName;
}

TEST(GarageModes, SettingAModeLeavesOnlyItsFlagSetWhateverWasSetBefore)
{
    GarageGame game;
    ASSERT_TRUE(game.started);
    garage::main_menu& menu = game.Menu();
    for (const garage::main_menu::ModeInfo& row : garage::main_menu::Modes()) {
        // The worst state to start from: each flag of the table is set through its member pointer,
        // so SetMode has to clear the others and cannot get by with setting its own.
        for (const garage::main_menu::ModeInfo& m : garage::main_menu::Modes())
            menu.*m.flag = true;
        menu.SetMode(row.mode);
        EXPECT_EQ(PrintedFlags(game), OnlyFlag(row.mode)) << row.flagName;
        EXPECT_EQ(FlagOf(menu.CurrentMode()), row.flagName);
    }
    menu.SetMode(Mode::None);
    EXPECT_EQ(PrintedFlags(game), OnlyFlag(Mode::None));
    // With no mode current, Back has nowhere to go and leaves the state alone, but its tone still
    // plays.
    menu.Back();
    EXPECT_EQ(FlagOf(menu.CurrentMode()), "None") << "no screen has no way back";
    EXPECT_EQ(game.ClipPlaying(), kTone);
}

// The showroom, part selection, the rims shop and the decal editor each browse with `p`: each
// starts from its own index, whatever another mode left in it.
TEST(GarageModes, EachBrowsingModeStartsFromItsOwnIndex)
{
    // The saved choices are picked to tell the sources apart: the selected car is 1, the fitted
    // rim 2, the fitted hood 1, while the decal editor begins at 0 whatever is saved.
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt("hatch", 1);
        store.SetInt("coupe", 1);
        store.SetInt(profile::kCar, 1);
        store.SetInt("coupeRims", 2);
        store.SetInt("coupehood", 1);
    });
    ASSERT_TRUE(game.started);
    garage::main_menu& menu = game.Menu();
    const struct
    {
        const char* mode;
        std::function<void()> enter;
        int index;
    } browsing[] = {
        {"showroom", [&] { menu.GoGarage(); }, 1},
        {"rims", [&] { menu.GoRims(); }, 2},
        {"part", [&] { menu.SetTuningPart("hood"); }, 1},
        {"decals", [&] { menu.GoDecals(); }, 0},
    };
    for (const auto& b : browsing) {
        // A leftover that none of the modes below starts from, so a mode that fails to set `p` is
        // noticed.
        menu.p = 4;
        // Part selection is opened from the body kit and goes back to it, hence the extra step in
        // here and the second Back below.
        if (std::string(b.mode) == "part")
            menu.BodyTuning();
        b.enter();
        EXPECT_EQ(menu.p, b.index) << b.mode;
        menu.Back();
        if (std::string(b.mode) == "part")
            menu.Back();
        EXPECT_TRUE(menu.MenuBool) << b.mode;
    }
    menu.GoGarage();
    // Moves `p` from 1 to 0 without buying, so the 1 read after Back can only have been put back
    // by leaving the showroom.
    menu.PrevCar();
    menu.Back();
    EXPECT_EQ(menu.p, 1) << "leaving the showroom sets it back to the selected car";
}

TEST(GarageBack, FromPaintRimsAndPartsDropsThePreviewOnTheCar)
{
    // The look that Back has to bring back. For the neon just the red part is stored; the missing
    // green reads as 0, which is what the check on the neon's green relies on.
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt("hatch", 1);
        store.SetInt("hatchNewColor", 1);
        store.SetFloat("hatchBodyColorR", 0.2f);
        store.SetFloat("hatchBodyColorG", 0.4f);
        store.SetFloat("hatchBodyColorB", 0.6f);
        store.SetFloat("hatchNeonColorR", 1.0f);
        store.SetInt("hatchRims", 2);
        store.SetInt("hatchhood", 1);
    });
    garage::main_menu& menu = game.Menu();
    // These references are used across three calls of Back. That holds because leaving these modes
    // puts the saved look on the same car object and does not build a new car.
    vehicle::car& shown = *menu.car->Get<vehicle::car>();
    platform::Object& body = *menu.car.Get();
    auto bodyColor = [&body] { return body.Get<platform::Sprite>()->color; };

    menu.MenuBool = false;
    menu.PaintMode = true;
    // The preview differs from the saved colour in alpha as well. No alpha is stored, so the 1.0
    // expected after Back shows that the body is set to a full colour and does not keep the 0.5.
    shown.SetBodyColor({1.0f, 0.0f, 0.0f, 0.5f});
    shown.SetNeonColor({0.0f, 1.0f, 0.0f, 1.0f});
    menu.Back();
    EXPECT_FLOAT_EQ(bodyColor().r, 0.2f);
    EXPECT_FLOAT_EQ(bodyColor().b, 0.6f);
    EXPECT_FLOAT_EQ(bodyColor().a, 1.0f);
    // The neon's colour sits on the sprite of the car's Shadow object and not on the body.
    const platform::Color neon = shown.Shadow->Get<platform::Sprite>()->color;
    EXPECT_FLOAT_EQ(neon.r, 1.0f);
    EXPECT_FLOAT_EQ(neon.g, 0.0f);
    EXPECT_TRUE(menu.MenuBool);

    menu.MenuBool = false;
    menu.RimsMode = true;
    shown.LoadRims(4);
    menu.Back();
    // The children of the wheel object are the rims by index: fitting one shows it and hides the
    // one before, so both the saved 2 and the previewed 4 are checked.
    EXPECT_TRUE(shown.F.GetObject()->Child(2)->ActiveSelf()) << "the fitted rim is back";
    EXPECT_FALSE(shown.F.GetObject()->Child(4)->ActiveSelf());

    menu.MenuBool = false;
    menu.SelectMode = true;
    menu.TuningType = "Body";
    shown.SetHood(2);
    menu.Back();
    EXPECT_TRUE(shown.hoods[1]->ActiveSelf()) << "the saved hood is fitted again";
    EXPECT_FALSE(shown.hoods[2]->ActiveSelf());
    EXPECT_TRUE(menu.BodyBool);
}

TEST(GarageBack, FromTheDecalEditorTakesOffTheDecalsNotBought)
{
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt("hatchDecal3", 1);
    });
    garage::main_menu& menu = game.Menu();
    platform::Object& holder = *menu.car->FindChild("decals");
    ASSERT_EQ(holder.ChildCount(), 1u) << "the bought decal is on the car";
    // Stands for a decal being tried out: the holder's children are named by decal number, and the
    // profile has no bought entry for 5 as it has for 3.
    platform::Object& preview = game.World().CreateObject("5", &holder);
    menu.MenuBool = false;
    menu.DecalsMode = true;
    menu.Back();
    EXPECT_TRUE(preview.Destroyed());
    EXPECT_FALSE(holder.FindChild("3")->Destroyed());
    // Back marks the object as destroyed at once, but it leaves its parent's list of children
    // later, so the count is taken after a frame has run.
    game.Frames(1);
    EXPECT_EQ(holder.ChildCount(), 1u);
    EXPECT_TRUE(menu.MenuBool);
}

TEST(GarageBack, TheBackKeyGoesUpALevelButNotUnderTheLoadingScreen)
{
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.OpenMap();
    game.Frames(1);
    game.app->GetDisplay()->PushEvent(platform::KeyEvent{platform::Key::Escape, true, false});
    game.Frames(1);
    EXPECT_TRUE(menu.MenuBool);
    EXPECT_FALSE(menu.MapMode);

    menu.GoLocalRace();
    // The loading screen is put up by hand, so that the key press alone is tested and no scene
    // change is under way.
    game.At("Loading").SetActive(true);
    // The first press of Escape was never let go. The release goes in ahead of the second press,
    // so that it arrives as a new press and it is the loading screen that stops it.
    game.app->GetDisplay()->PushEvent(platform::KeyEvent{platform::Key::Escape, false, false});
    game.app->GetDisplay()->PushEvent(platform::KeyEvent{platform::Key::Escape, true, false});
    game.Frames(1);
    EXPECT_TRUE(menu.LocalRaceMode);
}

TEST(GarageSounds, EachSoundCutsTheLastOneOff)
{
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.Tone1();
    EXPECT_EQ(game.ClipPlaying(), kTone);
    menu.Click1();
    EXPECT_EQ(game.ClipPlaying(), kClick);
    menu.Click2();
    EXPECT_EQ(game.ClipPlaying(), "sounds/cash.wav");
    // Enough frames for the last clip to run out; ClipPlaying gives an empty string when nothing
    // plays.
    game.Frames(60);
    EXPECT_EQ(game.ClipPlaying(), "");
}

TEST(GarageShowroom, ACarTheBalanceDoesNotCoverStaysUnboughtAndTheShowroomOpen)
{
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.GoGarage();
    menu.NextCar();
    // Lets the sounds of opening and browsing end. Without the wait the empty clip checked at the
    // end would say nothing about the purchase itself.
    game.Frames(30);
    ASSERT_EQ(game.CarName(), "coupe");
    EXPECT_TRUE(game.At("UI/Garage/car_price").ActiveSelf());
    EXPECT_EQ(game.Text("UI/Garage/car_price/price"), "6000$");
    EXPECT_EQ(menu.price, 6000);
    menu.BuyCar();
    EXPECT_EQ(game.Cash(), 1000);
    EXPECT_EQ(game.Store().GetInt("coupe"), 0);
    EXPECT_EQ(game.Store().GetInt(profile::kCar), 0);
    EXPECT_TRUE(menu.GarageBool);
    EXPECT_EQ(game.ClipPlaying(), "") << "a refused purchase is silent";
}

TEST(GarageShowroom, EachArrowDimsAtItsEndOfTheList)
{
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    auto dimmed = [&](const char* arrow) {
        // An arrow whose shade is not found counts as not dimmed, so a missing shade fails the
        // checks at the ends of the list.
        platform::Object* shade =
            game.World().FindByPath(std::string("UI/Garage/") + arrow + "/dim");
        return shade && shade->ActiveSelf();
    };
    menu.GoGarage();
    EXPECT_TRUE(dimmed("prev")) << "the first car";
    EXPECT_FALSE(dimmed("next"));
    menu.NextCar();
    EXPECT_FALSE(dimmed("prev"));
    EXPECT_FALSE(dimmed("next"));
    // From the coupe at index 1 three steps reach the last car at index 4; the other two press
    // against the end. If the list wrapped round, five steps would come back to index 1 and "next"
    // would not be dimmed.
    for (std::size_t i = 0; i < kCars.size(); ++i)
        menu.NextCar();
    EXPECT_FALSE(dimmed("prev"));
    EXPECT_TRUE(dimmed("next")) << "the last car";
}

class Prizes : public ::testing::TestWithParam<int>
{};

// A random prize can't be checked by one value, so many are drawn and the smallest and largest are
// held against both ends of the range. For the car at index 4 the factor is 3: the prizes lie in
// 150 to 300, the smallest must reach 156 or less and the largest 294 or more.
TEST_P(Prizes, APrizeLiesInTheRangeOfTheSelectedCar)
{
    const int selected = GetParam();
    GarageGame game([selected](platform::ProfileStore& store) {
        store.SetInt(profile::kNewGame, 1);
        store.SetInt(profile::kCar, selected);
    });
    garage::main_menu& menu = game.Menu();
    const float factor = static_cast<float>(selected) * 0.5f + 1.0f;
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (int i = 0; i < 400; ++i) {
        // Set again before each draw, so each call of Race has to clear it itself. No frame runs
        // between the draws, so the garage stays loaded although a race has been chosen.
        game.Store().SetInt(profile::kNetwork, 1);
        menu.Race(i % 2 == 0 ? "race_1" : "race_2");
        ASSERT_EQ(game.Store().GetInt(profile::kNetwork), 0);
        const int prize = game.Store().GetInt(profile::kPrize);
        lowest = std::min(lowest, prize);
        highest = std::max(highest, prize);
    }
    EXPECT_GE(lowest, static_cast<int>(50.0f * factor));
    EXPECT_LE(highest, static_cast<int>(100.0f * factor));
    // The bands at both ends are narrow, about one twenty-fifth of the range. With 400 evenly
    // spread draws a miss is all but impossible, while far fewer draws would make the test fail
    // now and then.
    EXPECT_LE(lowest, static_cast<int>(52.0f * factor)) << "draws reach the bottom of the range";
    EXPECT_GE(highest, static_cast<int>(98.0f * factor)) << "and its top";
}

INSTANTIATE_TEST_SUITE_P(Table, Prizes, ::testing::Values(0, 1, 2, 3, 4));

TEST(GarageMap, ARaceControlThatNamesNoRaceSceneDoesNothing)
{
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.OpenMap();
    // The sound of opening the map has to be over, so that the silence checked at the end belongs
    // to the refused race.
    game.Frames(30);
    menu.Race("race_9");
    game.Frames(2);
    EXPECT_EQ(game.Store().GetInt(profile::kPrize), 0);
    EXPECT_FALSE(game.Shown("Loading"));
    EXPECT_EQ(game.app->Scenes().CurrentName(), "garage");
    EXPECT_TRUE(game.LogHas("race_9"));
    EXPECT_EQ(game.ClipPlaying(), "");
}

TEST(GarageLobby, OpensOnTheSavedAddressAndStake)
{
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.GoLocalRace();
    EXPECT_EQ(game.At("UI/LocalRaceTab/card/ip_connect").Get<platform::TextField>()->text, "");
    EXPECT_EQ(game.Text("UI/LocalRaceTab/card/Bet"), "0$");
    EXPECT_FALSE(menu.Ready);
    EXPECT_EQ(game.ClipPlaying(), kClick);

    menu.SetIP("192.168.1.20");
    menu.SetBet(250.0f);
    menu.Back();
    // Spoils the state in memory after the tab is left. Opening it again must then take the
    // address from the profile and clear Ready, and can't pass by merely keeping what was there.
    menu.ip.clear();
    menu.Ready = true;
    menu.GoLocalRace();
    EXPECT_EQ(game.At("UI/LocalRaceTab/card/ip_connect").Get<platform::TextField>()->text,
              "192.168.1.20");
    EXPECT_EQ(menu.ip, "192.168.1.20") << "the address shown is the one joined";
    EXPECT_EQ(game.Text("UI/LocalRaceTab/card/Bet"), "250$");
    EXPECT_FLOAT_EQ(game.At("UI/LocalRaceTab/card/stake").Get<platform::Slider>()->value, 250.0f);
    EXPECT_FALSE(menu.Ready);
    EXPECT_EQ(game.Store().GetString(profile::kLastIP), "192.168.1.20");
}

// A game whose transport cannot carry a race (a browser, a desktop whose network did not start)
// says so in the lobby and shows nothing else of it: no own address, stake, host address, host
// or join; with a link they are there.
TEST(GarageLobby, WithoutALinkSaysSoAndShowsNothingThatNeedsOne)
{
    // Declared before the game and so destroyed after it: the world holds a bare pointer to this
    // transport for part of the test.
    const std::unique_ptr<platform::Transport> offline = platform::CreateOfflineTransport();
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.GoLocalRace();
    game.Steps(1);
    EXPECT_TRUE(game.Shown("UI/LocalRaceTab/card/host"));
    EXPECT_TRUE(game.Shown("UI/LocalRaceTab/card/join"));
    EXPECT_TRUE(game.Shown("UI/LocalRaceTab/card/stake"));
    EXPECT_TRUE(game.Shown("UI/LocalRaceTab/card/ip_connect"));
    EXPECT_EQ(game.Text("UI/LocalRaceTab/card/State"), "");
    menu.Back();

    // The game's own transport is remembered here and put back at the end, so the game shuts down
    // with the one it started with.
    platform::Transport* network = game.World().FindService<platform::Transport>();
    game.World().SetService<platform::Transport>(offline.get());
    menu.GoLocalRace();
    game.Steps(1);
    EXPECT_TRUE(game.Shown("UI/LocalRaceTab/card"));
    EXPECT_FALSE(game.Shown("UI/LocalRaceTab/card/host"));
    EXPECT_FALSE(game.Shown("UI/LocalRaceTab/card/join"));
    EXPECT_EQ(game.Text("UI/LocalRaceTab/card/State"), "Local races need the desktop game");
    for (const char* path : {"UI/LocalRaceTab/card/YourIP", "UI/LocalRaceTab/card/stake",
                             "UI/LocalRaceTab/card/Bet", "UI/LocalRaceTab/card/ip_connect"})
        EXPECT_FALSE(game.Shown(path)) << path;
    EXPECT_TRUE(game.Shown("UI/LocalRaceTab/back"));

    game.World().SetService<platform::Transport>(network);
}

struct StakeCase
{
    const char* name;
    float bet;
    bool taken;
    int stored;
    const char* shown;
};

void PrintTo(const StakeCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.bet;
}

// The balance is the 1000 of a fresh profile. 1000.5 is refused although it would be stored as
// 1000, so the stake is compared before its fraction is cut off. 1e30 doesn't fit an int, so it
// too has to be refused before any conversion. A refused stake leaves both the stored value and
// the text at 0.
const StakeCase kStakes[] = {
    {"Zero", 0.0f, true, 0, "0$"},
    {"WithinTheBalance", 400.0f, true, 400, "400$"},
    {"TheWholeBalance", 1000.0f, true, 1000, "1000$"},
    {"AboveTheBalance", 1000.5f, false, 0, "0$"},
    {"FarAbove", 1e30f, false, 0, "0$"},
    // Stored toward zero, shown rounded.
    {"AFraction", 10.6f, true, 10, "11$"},
    {"AHalf", 12.5f, true, 12, "13$"},
};

class Stakes : public ::testing::TestWithParam<StakeCase>
{};

TEST_P(Stakes, AStakeTheBalanceCoversIsStoredAndShown)
{
    const StakeCase& c = GetParam();
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.GoLocalRace();
    menu.SetBet(c.bet);
    EXPECT_EQ(game.Store().GetInt(profile::kBet), c.stored);
    EXPECT_EQ(game.Text("UI/LocalRaceTab/card/Bet"), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, Stakes, ::testing::ValuesIn(kStakes),
                         [](const auto& i) { return std::string(i.param.name); });

// The player's drag stops the knob at the last step the balance covers, so the knob never
// shows a stake that was refused; a balance below zero covers no stake, and the knob stays.
TEST(GarageLobby, TheStakeKnobStopsAtTheBalance)
{
    struct Balance
    {
        int cash;
        float knob;
        int stored;
    };
    // All three drags ask for 20000. With 1234 the knob ends at 1230, the last step not above the
    // balance; with 12450 the balance would cover more, but the slider ends at 10000; with -50 no
    // step is covered and the saved 70 stays.
    for (const Balance b :
         {Balance{1234, 1230.0f, 1230}, Balance{12450, 10000.0f, 10000}, Balance{-50, 70.0f, 70}}) {
        SCOPED_TRACE(b.cash);
        GarageGame game([&b](platform::ProfileStore& store) {
            store.SetInt(profile::kNewGame, 1);
            store.SetInt("hatch", 1);
            store.SetInt(profile::kCash, b.cash);
            store.SetInt(profile::kBet, 70);
        });
        garage::main_menu& menu = game.Menu();
        menu.GoLocalRace();
        auto* stake = game.At("UI/LocalRaceTab/card/stake").Get<platform::Slider>();
        EXPECT_FLOAT_EQ(stake->value, 70.0f) << "the tab opens on the saved stake";
        // Goes through the slider as a drag does, unlike the calls of SetBet in the other tests,
        // so the value the knob ends up with is checked along with the stored one.
        stake->SetValueFromPlayer(20000.0f);
        EXPECT_FLOAT_EQ(stake->value, b.knob);
        EXPECT_EQ(game.Store().GetInt(profile::kBet), b.stored);
        EXPECT_EQ(game.Text("UI/LocalRaceTab/card/Bet"), std::to_string(b.stored) + "$");
    }
}

TEST(GarageLobby, JoiningChecksTheLengthOfTheAddressThenAsksTheTransport)
{
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.GoLocalRace();
    // An address as typed and the status line it leaves. The entry of four accented letters takes
    // eight bytes in UTF-8 but is refused as too short, so the length is counted in characters;
    // counted in bytes it would get past the check and reach the transport.
    struct Address
    {
        const char* typed;
        const char* state;
    };
    // Five characters pass the lobby's check; the transport then refuses what is no address,
    // and this headless game joins nothing but this machine.
    for (const Address a :
         {Address{"", "IP is invalid!"}, Address{"1.2.", "IP is invalid!"},
          Address{"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", "IP is invalid!"},
          Address{"1.2.3", "\"1.2.3\" is not the address of a device, such as 192.168.1.20"},
          Address{"hello", "\"hello\" is not the address of a device, such as 192.168.1.20"},
          Address{"192.168.1.20", "this run races on this machine only: join 127.0.0.1"}}) {
        menu.SetIP(a.typed);
        EXPECT_EQ(game.Text("UI/LocalRaceTab/card/State"), "")
            << "an edit takes the complaint about the address before away";
        menu.JoinLobby();
        EXPECT_EQ(game.Text("UI/LocalRaceTab/card/State"), a.state) << a.typed;
    }
    // Other news stays on the status line while the address is edited.
    menu.JoinLobby();
    // Replaces the complaint that the join just above left on the line. The edit that follows
    // clears complaints about the address, so this text has to survive it.
    menu.OnConnectionEvent(ConnectionEvent::PlayerLeft);
    menu.SetIP("10.0.0.7");
    EXPECT_EQ(game.Text("UI/LocalRaceTab/card/State"), "Player Leaved!");
    menu.StartLobby();
    // Asking to host does not yet make races networked; that key is set when the transport reports
    // HostingStarted, as the event table below shows.
    EXPECT_EQ(game.Store().GetInt(profile::kNetwork), 0) << "hosting is the transport's";
}

struct EventCase
{
    const char* name;
    ConnectionEvent event;
    // What the garage shows and does right after the event.
    const char* state;
    // Whether the lobby panel is active after the event. It starts hidden except for
    // ConnectionLost and Refused, so a false there means that the event closed it.
    bool lobbyShown;
    bool carRemoved;
    // Stands for three things at once: the network key is 1, the loading screen is up, and the
    // first race is the current scene two frames later. When false, the garage stays and the key
    // is 0.
    bool racesNetworked;
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

const EventCase kEvents[] = {
    {"Hosting", ConnectionEvent::HostingStarted, "", false, false, true},
    {"PlayerJoined", ConnectionEvent::PlayerJoined, "Player Joined!", false, true, true},
    {"ConnectedToHost", ConnectionEvent::ConnectedToHost, "Joined!", true, true, true},
    {"PlayerLeft", ConnectionEvent::PlayerLeft, "Player Leaved!", false, false, false},
    {"ConnectionLost", ConnectionEvent::ConnectionLost, "", false, false, false},
    {"Refused", ConnectionEvent::Refused, "", false, false, false},
};

class ConnectionEvents : public ::testing::TestWithParam<EventCase>
{};

TEST_P(ConnectionEvents, EachEventHasItsReaction)
{
    const EventCase& c = GetParam();
    GarageGame game;
    garage::main_menu& menu = game.Menu();
    menu.GoLocalRace();
    // The lobby panel is up only when there is a connection to lose or to refuse.
    game.At("UI/LocalRaceTab/card/LocalRaceLobby")
        .SetActive(c.event == ConnectionEvent::ConnectionLost ||
                   c.event == ConnectionEvent::Refused);
    // Fetched before the event, because afterwards the menu may no longer have a car to reach it
    // through. It is asked about before the next frame runs, while a destroyed object can still be
    // looked at.
    platform::Object* underglow = menu.car->Get<vehicle::car>()->Shadow.Get();
    ASSERT_TRUE(underglow);

    // The reaction runs inside this call, so the checks below see its result without a frame in
    // between.
    game.World().FindService<platform::Transport>()->Raise(c.event);
    EXPECT_EQ(game.Text("UI/LocalRaceTab/card/State"), c.state);
    EXPECT_EQ(game.At("UI/LocalRaceTab/card/LocalRaceLobby").ActiveSelf(), c.lobbyShown);
    EXPECT_EQ(!menu.car, c.carRemoved);
    EXPECT_EQ(underglow->Destroyed(), c.carRemoved) << "the underglow goes with its car";
    EXPECT_EQ(game.Store().GetInt(profile::kNetwork), c.racesNetworked ? 1 : 0);
    EXPECT_EQ(game.Shown("Loading"), c.racesNetworked);
    if (c.event == ConnectionEvent::ConnectedToHost) {
        EXPECT_EQ(game.Text("UI/LocalRaceTab/card/YourIP"), "");
    }

    // The scene changes while frames run and not during the event, which is why the name of the
    // current scene is read only now.
    game.Frames(2);
    EXPECT_EQ(game.app->Scenes().CurrentName(), c.racesNetworked ? "race_1" : "garage");
    if (c.racesNetworked) {
        EXPECT_TRUE(game.World().FindByPath("HUD/Lobby")->Active())
            << "the race waits in its lobby";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionEvents, ::testing::ValuesIn(kEvents),
                         [](const auto& i) { return std::string(i.param.name); });

// Two ways into the same race. Joining starts no background load and has the race as its scene
// after a single frame; hosting has a load in progress as soon as the event returns.
TEST(GarageLobby, ConnectingLoadsTheRaceAtOnceAndHostingInTheBackground)
{
    GarageGame connecting;
    connecting.World().FindService<platform::Transport>()->Raise(ConnectionEvent::ConnectedToHost);
    EXPECT_FALSE(connecting.app->Scenes().Loading());
    connecting.Frames(1);
    EXPECT_EQ(connecting.app->Scenes().CurrentName(), "race_1");

    GarageGame hosting;
    hosting.World().FindService<platform::Transport>()->Raise(ConnectionEvent::HostingStarted);
    EXPECT_TRUE(hosting.app->Scenes().Loading());
}

TEST(GarageExit, SavesEverythingToTheDiskAndEndsTheProgram)
{
    GarageGame game;
    game.Store().SetInt(profile::kCash, 4321);
    game.Menu().ExitGame();
    // Durable before the program has even left its loop.
    EXPECT_EQ(testsupport::SavedIntInFile(game.folder.Path() / "profile.db", "Cash"), 4321);
    EXPECT_EQ(testsupport::SavedIntInFile(game.folder.Path() / "profile.db", "NewGame"), 1);
    EXPECT_TRUE(game.app->QuitRequested());
    // Read after the exit was asked for, so that an equal count after Play shows the main loop
    // ending before its first frame.
    const std::int64_t frames = game.World().GetClock().FrameCount();
    EXPECT_EQ(game.app->Play(), app::kExitOk);
    EXPECT_EQ(game.World().GetClock().FrameCount(), frames) << "no frame runs after the exit";
}

TEST(GaragePrivacy, OpensTheGamesPrivacyPageOfTheSettings)
{
    GarageGame game;
    PageRecorder pages;
    game.World().SetService<platform::UrlOpener>(&pages);
    game.Menu().OpenPP();
    ASSERT_EQ(pages.opened.size(), 1u);
    EXPECT_TRUE(platform::IsWebAddress(pages.opened[0]));
    EXPECT_EQ(pages.opened[0], game.app->GetSettings().Values().privacyPolicy2);
    // The settings hold two privacy addresses. If they were equal, the check before this one could
    // not tell which of them was opened.
    EXPECT_NE(pages.opened[0], game.app->GetSettings().Values().privacyPolicy1);
}

// Scene content the garage refuses at load, each with its one line.
struct ContentCase
{
    const char* name;
    // Has to stand in the shipped scene letter for letter, spaces included. The first place where
    // it is found is replaced, and a text that is not found stops the test instead of loading an
    // unbroken scene.
    const char* from;
    const char* to;
    // A part of the expected line: the place inside the object and the beginning of the message.
    // The file's name and the path to the object are checked separately.
    const char* problem;
};

void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

// The first case puts an empty list where the scene names its car file. The second points the
// price tag at an existing object of the wrong shape, so it is the shape that is refused and not a
// missing name.
const ContentCase kContent[] = {
    {"NoCars", "\"cars\": \"cars/cars.json\"", "\"cars\": []", "/cars: expected at least one car"},
    {"PriceTagWithoutALabel", "\"car_price\": \"UI/Garage/car_price\"",
     "\"car_price\": \"UI/Garage/prev\"", "/car_price: expected a price tag whose second child"},
};

class GarageContent : public ::testing::TestWithParam<ContentCase>
{};

TEST_P(GarageContent, BrokenGarageContentIsRefusedWithItsPlace)
{
    const ContentCase& c = GetParam();
    TempFolder folder;
    std::ifstream in(fs::path(DRAGRACE_CONTENT_DIR) / "scenes" / "garage.json");
    std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = scene.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    scene.replace(at, std::string(c.from).size(), c.to);
    fs::create_directories(folder.Path() / "scenes");
    // The stream is a temporary that is closed at the end of this statement, so the whole scene is
    // on the disk before the loader opens it.
    std::ofstream(folder.Path() / "scenes" / "garage.json") << scene;

    platform::ComponentRegistry registry;
    // The loader reads components through this registry, so they have to be registered before the
    // scene is loaded.
    app::RegisterComponents(registry);
    // The temporary folder comes first, so its altered garage.json is taken in place of the
    // shipped one, while the car list and the rest still come from the real content.
    platform::ContentLoader loader(registry,
                                   {folder.Path(), DRAGRACE_CONTENT_DIR, DRAGRACE_GENERATED_DIR});
    platform::ContentProblems problems;
    EXPECT_FALSE(loader.LoadScene("scenes/garage.json", problems));
    // Exactly one line: a single mistake must not set off further complaints about the same scene.
    ASSERT_EQ(problems.lines.size(), 1u);
    EXPECT_NE(problems.lines[0].find(c.problem), std::string::npos) << problems.lines[0];
    EXPECT_NE(problems.lines[0].find("garage.json:/objects/"), std::string::npos)
        << problems.lines[0];
}

INSTANTIATE_TEST_SUITE_P(Table, GarageContent, ::testing::ValuesIn(kContent),
                         [](const auto& i) { return std::string(i.param.name); });

// A shop's object that the garage finds by name, missing from the scene: the garage still
// starts, and the start says which object and which scene in one warning line.
struct MissingObjectCase
{
    const char* name;
    // The object's name in the scene, unique there; the copy renames it.
    const char* object;
    // Compared as a whole line and not as a part of one, so it holds the full path of the object
    // in the scene.
    const char* warning;
};

void PrintTo(const MissingObjectCase& c, std::ostream* os)
{
    *os << c.name;
}

// The plot is the parent of the rays. When it is missing, one line about the plot is expected and
// none about the rays under it, which can't be found either.
const MissingObjectCase kMissingObjects[] = {
    {"ChartArea", "plot", "warning: scene \"garage\" has no object \"UI/Setup/chart/plot\""},
    {"ThirdGearsRay", "ray3",
     "warning: scene \"garage\" has no object \"UI/Setup/chart/plot/ray3\""},
    {"SpeedAxisLabel", "speed_axis",
     "warning: scene \"garage\" has no object \"UI/Setup/chart/speed_axis\""},
    {"StageSellControl", "sell",
     "warning: scene \"garage\" has no object \"UI/StagesTab/card/sell\""},
};

// The warnings of the shops' objects in the log.
std::vector<std::string> LayoutWarnings(const platform::Log& log)
{
    // A reverse search limited to position 0 is a test for "starts with", so a line that merely
    // contains the text further on is not counted. The lines keep the order of the log.
    std::vector<std::string> found;
    for (const std::string& line : log.Lines())
        if (line.rfind("warning: scene \"", 0) == 0)
            found.push_back(line);
    return found;
}

class MissingObject : public ::testing::TestWithParam<MissingObjectCase>
{};

TEST_P(MissingObject, IsOneWarningNamingItAndItsSceneAtTheStart)
{
    const MissingObjectCase& c = GetParam();
    TempFolder folder;
    const fs::path content = folder.Path() / "content";
    // The app is given one content folder, so the whole content is copied and the scene is altered
    // in the copy.
    fs::copy(DRAGRACE_CONTENT_DIR, content, fs::copy_options::recursive);
    const fs::path path = content / "scenes" / "garage.json";
    std::string scene;
    {
        // The inner block closes the reader before the same file is opened for writing further
        // down.
        std::ifstream in(path);
        scene.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The closing quote is part of the search text, so "plot" does not match a longer name that
    // begins with it.
    const std::string from = std::string("\"name\": \"") + c.object + "\"";
    const std::size_t at = scene.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    // A second object of the same name would leave it open which one was renamed, and so which
    // path the warning should give.
    ASSERT_EQ(scene.find(from, at + 1), std::string::npos) << from << " is not unique";
    // The object is renamed and not removed, so the file stays valid and the rest of the scene,
    // with the object's own children, loads as before.
    scene.replace(at, from.size(), std::string("\"name\": \"") + c.object + "_gone\"");
    std::ofstream(path) << scene;

    app::Options options;
    options.headless = true;
    options.scene = "garage";
    options.content = content.string();
    options.profile = (folder.Path() / "profile.db").string();
    options.settings = (folder.Path() / "settings.json").string();
    app::App game(options);
    // Keeps the expected warning out of the test's output; the lines are still kept in the log,
    // where the check finds them.
    game.GetLog().SetQuiet(true);
    ASSERT_TRUE(game.Start());
    // Several frames, so a warning repeated on each frame would show up as more than one line.
    for (int i = 0; i < 3; ++i)
        game.RunFrame();
    EXPECT_EQ(LayoutWarnings(game.GetLog()), std::vector<std::string>{c.warning});

    // The shops play on without it, and say nothing more.
    auto& menu = *game.GetWorld().FindByPath("main_menu")->Get<garage::main_menu>();
    // Visits the places that use the renamed objects: the gearbox chart, moving the third gear for
    // its ray, and the stage tab with its sell control. Each has to cope without its object, and
    // the log must still hold the one line from the start.
    menu.GoSetup();
    menu.Set3Gear(1.0f);
    menu.Back();
    menu.GoEngine();
    menu.GoStages("AirStage");
    game.RunFrame();
    EXPECT_EQ(LayoutWarnings(game.GetLog()), std::vector<std::string>{c.warning});
}

INSTANTIATE_TEST_SUITE_P(Table, MissingObject, ::testing::ValuesIn(kMissingObjects),
                         [](const auto& i) { return std::string(i.param.name); });

// The counterpart of the cases above: with the shipped scene the list of warnings is empty, so
// renaming an object the shops look for fails here at once.
TEST(ShopLayout, TheGameScenesShopsFindEveryObjectTheyLookFor)
{
    GarageGame game;
    ASSERT_TRUE(game.started);
    EXPECT_EQ(LayoutWarnings(game.app->GetLog()), std::vector<std::string>{});
}

}
