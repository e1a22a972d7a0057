/*
 * Runs the garage from start to teardown and binds its class to scene content by name. Start-up
 * reads the ladders and resolves the panels, then hands over to a routine that readies the
 * profile, puts the selected car on the stand and takes the loading screen away. From then on the
 * work is split in two: a frame reads the back key and gathers input, and a fixed step applies
 * what was gathered and refreshes the panels. The registration at the end publishes fields and
 * operations under their names and checks the parts of the scene's structure that the shop code
 * relies on.
 */
#include "garage/main_menu.h"

#include "platform/audio/audio_components.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/input/input.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <algorithm>

namespace garage {
namespace {

// Looks at the definition's own components, not its children's, and compares the type name
// exactly.
bool HasComponent(const platform::ObjectDef& def, std::string_view type)
{
    return std::any_of(def.components.begin(), def.components.end(),
                       [type](const platform::ComponentDef& c) { return c.type == type; });
}

// Searches direct children only, and the first of two children with the same name wins. A null
// parent gives null, so the result of one lookup can be passed straight into the next.
const platform::ObjectDef* ChildDef(const platform::ObjectDef* def, std::string_view name)
{
    if (!def)
        return nullptr;
    for (const platform::ObjectDef& child : def->children)
        if (child.name == name)
            return &child;
    return nullptr;
}

// A slider of the gearbox panel: its "value" object's second child holds the value label.
bool IsGearboxSlider(const platform::ObjectDef& def)
{
    // Null when the slider has no "value" child, which the test below has to rule out before
    // reading its children.
    const platform::ObjectDef* value = ChildDef(&def, "value");
    // The order of the tests matters: children[1] is read only once "value" is known to exist and
    // to hold two children.
    return HasComponent(def, "Slider") && value && value->children.size() >= 2 &&
           HasComponent(value->children[1], "Label");
}

// The panel at the path of `field`, when the field names one.
const platform::ObjectDef* PanelDef(const platform::ContentNode& fields, std::string_view field,
                                    const platform::DefLookup& defs,
                                    const platform::ContentNode*& node)
{
    // Set even when the result is null. When a panel is returned, node is the field's own entry,
    // which the caller uses to report a badly built panel.
    node = fields.Get(field);
    // A missing field, a value that is not a string and a path that finds no definition all give
    // null, and the caller then skips its structural test.
    return node && node->IsString() ? defs.Find(node->AsString()) : nullptr;
}

}

// The ladders and the layout are filled in before the routine starts, so whatever the routine
// shows can already use them.
void main_menu::OnStart()
{
    // Appended in the order of the ladders field, so one index means the same ladder in both
    // lists. Nothing clears m_ladders first, so a second pass would double the entries.
    for (const platform::TemplateRef& l : ladders)
        m_ladders.push_back(vehicle::ReadLadder(*l));
    ResolveShopLayout();
    // The transport gets a reference to this object; OnDestroy takes it back with Forget. Without
    // a transport service the garage simply starts without listening.
    if (auto* transport = GetWorld().FindService<platform::Transport>())
        transport->Listen(*this);
    // The full width has to be taken now: OnFixedStep overwrites size.x with a fraction of it,
    // after which the laid-out width could not be read back.
    if (loading_progress)
        m_progressWidth = loading_progress->size.x;
    StartRoutine(GarageStart());
}

// The order of the steps counts: the network key is written before a car is made, the car is shown
// before it is marked as owned, and the cash is settled before the bank is drawn.
platform::Routine main_menu::GarageStart()
{
    platform::World& world = GetWorld();
    platform::ProfileStore& store = world.Store();
    // The car made below reads this when it is created: it is simulated here only while the
    // key does not read 1.
    store.SetInt(profile::kNetwork, 0);
    // Suspends the routine, so frames and fixed steps may run before the first mode is set and the
    // car is shown.
    co_await platform::Wait{0.01f};
    SetMode(Mode::Menu);
    // A first run selects the first car before it is shown, whatever "Car" held, so that the
    // car shown is the one owned and raced.
    const bool firstRun = store.GetInt(profile::kNewGame) != 1;
    if (firstRun)
        store.SetInt(profile::kCar, 0);
    // Comes before the first-run block below, because ownership is stored under the car's own
    // name, the same key BuyCar writes.
    ShowCar(SelectedCar());
    if (firstRun) {
        if (car)
            store.SetInt(car->Name(), 1);
        // Sets the balance and does not add to it, so whatever cash the profile held before a
        // first run is replaced.
        store.SetInt(profile::kCash, 1000);
        // Written after the other first-run values: a start that ends before this line goes
        // through the whole block again and arrives at the same values.
        store.SetInt(profile::kNewGame, 1);
    }
    // Must follow the first-run block, which overwrites the cash and would wipe out an amount
    // added earlier, and must precede UpdateBank so that the bank shows the settled balance.
    PayPendingBet();
    UpdateCarInfo();
    UpdateBank();
    if (car_info)
        car_info.GetObject()->SetActive(true);
    world.GetClock().SetTargetFrameRate(60);
    // Only an empty name is replaced. The number drawn has six digits, as in "Player123456", and
    // is stored, so later starts find a name and keep it.
    if (store.GetString(profile::kName).empty())
        store.SetString(profile::kName,
                        "Player" + std::to_string(world.GetRandom().Range(123456, 999998)));
    // Read back from the store, so the field agrees with the profile whether the name was already
    // there or has just been made.
    name = store.GetString(profile::kName);
    // Comes last because OnFrame ignores the back key and the pointer while this screen is active;
    // the player gets control only once the car, cash and name are in place.
    if (loadingScreen)
        loadingScreen->SetActive(false);
}

// Input is only collected here, and OnFixedStep acts on it, since frames and steps need not come
// in pairs.
void main_menu::OnFrame()
{
    // The loading screen covers the garage: nothing under it answers, the back key neither.
    if (loadingScreen && loadingScreen->ActiveSelf())
        return;
    auto* input = GetWorld().FindService<platform::Input>();
    // Handled before the input is gathered, so GatherInput tests the mode flags as Back leaves
    // them and drops points or movement belonging to a mode that has been left.
    if (input && input->BackDown())
        Back();
    // Drag movement adds up until a step takes it: three frames of 0.1 units each leave 0.3 for
    // DragDecal. A pick point is instead replaced by the newest one.
    GatherInput();
    ImportPicked();
    if (ClubMode)
        FollowClub();
}

void main_menu::OnFixedStep()
{
    // Takes the gathered points and empties them, as DragDecal does with the movement, so a second
    // step in the same frame applies nothing twice.
    PickParts();
    DragDecal();
    ApplyModePanels();
    ShowLadderTimes();
    // Scales from the stored full width, not the current one, or the bar would shrink with every
    // step. With a full width of 400, progress 0.25 gives 100, and when no load is running the
    // factor 1.0 gives the whole 400.
    if (loading_progress && loadingScreen && loadingScreen->ActiveSelf())
        if (auto* scenes = GetWorld().FindService<platform::SceneManager>())
            loading_progress->size.x =
                m_progressWidth * (scenes->Loading() ? scenes->Progress() : 1.0f);
}

// Undoes the Listen of OnStart, so the transport is not left with a reference to a destroyed
// object.
void main_menu::OnDestroy()
{
    if (auto* transport = GetWorld().FindService<platform::Transport>())
        transport->Forget(*this);
}

void RegisterGarageComponents(platform::ComponentRegistry& registry)
{
    // The strings are the names content uses, so renaming one breaks scenes that mention it even
    // though the code still builds. Each Required() applies to the field just before it.
    registry.Register<main_menu>("main_menu")
        .Field("car_info", &main_menu::car_info)
        .Required()
        .Field("cars", &main_menu::cars)
        .Required()
        .Field("car", &main_menu::car)
        .Field("spawn", &main_menu::spawn)
        .Required()
        .Field("click_fx", &main_menu::click_fx)
        .Required()
        .Field("click1", &main_menu::click1)
        .Required()
        .Field("click2", &main_menu::click2)
        .Required()
        .Field("tone1", &main_menu::tone1)
        .Required()
        .Field("Menu", &main_menu::Menu)
        .Required()
        .Field("MenuBool", &main_menu::MenuBool)
        .Field("Setup", &main_menu::Setup)
        .Required()
        .Field("SetupBool", &main_menu::SetupBool)
        .Field("Garage", &main_menu::Garage)
        .Required()
        .Field("GarageBool", &main_menu::GarageBool)
        .Field("car_price", &main_menu::car_price)
        .Required()
        .Field("Body", &main_menu::Body)
        .Required()
        .Field("BodyBool", &main_menu::BodyBool)
        .Field("Engine", &main_menu::Engine)
        .Required()
        .Field("EngineBool", &main_menu::EngineBool)
        .Field("SelectTab", &main_menu::SelectTab)
        .Required()
        .Field("SelectMode", &main_menu::SelectMode)
        .Field("part_price", &main_menu::part_price)
        .Field("DecalsTab", &main_menu::DecalsTab)
        .Required()
        .Field("DecalsMode", &main_menu::DecalsMode)
        .Field("PaintTab", &main_menu::PaintTab)
        .Required()
        .Field("PaintMode", &main_menu::PaintMode)
        .Field("paint_part", &main_menu::paint_part)
        .Field("RimsTab", &main_menu::RimsTab)
        .Required()
        .Field("RimsMode", &main_menu::RimsMode)
        .Field("rims_price", &main_menu::rims_price)
        .Field("Map", &main_menu::Map)
        .Required()
        .Field("MapMenu", &main_menu::MapMenu)
        .Required()
        .Field("MapMode", &main_menu::MapMode)
        .Field("ladders", &main_menu::ladders)
        .Field("Ladder", &main_menu::Ladder)
        .Field("LadderMode", &main_menu::LadderMode)
        .Field("Club", &main_menu::Club)
        .Field("ClubMode", &main_menu::ClubMode)
        .Field("TuningType", &main_menu::TuningType)
        .Field("TuningPart", &main_menu::TuningPart)
        .Field("SelectedPartName", &main_menu::SelectedPartName)
        .Field("Bank", &main_menu::Bank)
        .Required()
        .Field("p", &main_menu::p)
        .Field("price", &main_menu::price)
        .Field("decal_mode", &main_menu::decal_mode)
        .Field("decal_price", &main_menu::decal_price)
        .Field("StagesTab", &main_menu::StagesTab)
        .Required()
        .Field("StagesMode", &main_menu::StagesMode)
        .Field("stage_price", &main_menu::stage_price)
        .Field("stage_hp", &main_menu::stage_hp)
        .Field("StagePart", &main_menu::StagePart)
        .Field("stage", &main_menu::stage)
        .Field("stages", &main_menu::stages)
        .Field("up_hp", &main_menu::up_hp)
        .Field("h", &main_menu::h)
        .Field("s", &main_menu::s)
        .Field("v", &main_menu::v)
        .Field("LocalRaceTab", &main_menu::LocalRaceTab)
        .Required()
        .Field("LocalRaceMode", &main_menu::LocalRaceMode)
        .Field("LocalRaceLobby", &main_menu::LocalRaceLobby)
        .Required()
        .Field("State", &main_menu::State)
        .Required()
        .Field("YourIP", &main_menu::YourIP)
        .Required()
        .Field("Bet", &main_menu::Bet)
        .Required()
        .Field("ip_connect", &main_menu::ip_connect)
        .Required()
        .Field("link_controls", &main_menu::link_controls)
        .Field("Ready", &main_menu::Ready)
        .Field("loadingScreen", &main_menu::loadingScreen)
        .Required()
        .Field("ip", &main_menu::ip)
        .Field("name", &main_menu::name)
        .Field("loading_progress", &main_menu::loading_progress)
        .Field("bet_slider", &main_menu::bet_slider)
        .Field("stage_name", &main_menu::stage_name)
        .Field("paint_swatch", &main_menu::paint_swatch)
        .Field("paint_parts", &main_menu::paint_parts)
        .Field("decal_modes", &main_menu::decal_modes)
        .Check([](const platform::ContentNode& fields, const platform::DefLookup& defs) {
            // Reports only a list that is present and empty; a missing one is the business of
            // Required() above.
            if (const platform::ContentNode* list = fields.Get("cars");
                list && list->IsArray() && list->Size() == 0)
                list->Expected("at least one car template");
            // The showroom writes the price into the label of the tag's second child.
            if (const platform::ContentNode* tag = fields.Get("car_price"); tag && tag->IsString())
                if (const platform::ObjectDef* def = defs.Find(tag->AsString())) {
                    // ShowCarPrice quietly leaves the price unwritten when the second child or its
                    // label is absent, so the mistake is reported here, while the content is being
                    // checked. The size test must come first to make children[1] valid.
                    const bool labelled =
                        def->children.size() >= 2 &&
                        std::any_of(
                            def->children[1].components.begin(), def->children[1].components.end(),
                            [](const platform::ComponentDef& c) { return c.type == "Label"; });
                    if (!labelled)
                        tag->Expected("a price tag whose second child carries a Label");
                }
            // The gearbox operations find six gear sliders and the rev-limit slider by name.
            const platform::ContentNode* node = nullptr;
            // PanelDef also points node at the "Setup" entry, so the message below lands on that
            // field. The DecalsTab test reuses the same variable and overwrites it.
            if (const platform::ObjectDef* setup = PanelDef(fields, "Setup", defs, node)) {
                const platform::ObjectDef* gearbox = ChildDef(setup, "gearbox");
                const platform::ObjectDef* rev = ChildDef(setup, "MaxRPM");
                // Exactly six: five or seven children fail alike, because the sliders are matched
                // to gears by position. The test of rev for null has to stand before it is
                // dereferenced.
                const bool laidOut = gearbox && gearbox->children.size() == 6 &&
                                     std::all_of(gearbox->children.begin(), gearbox->children.end(),
                                                 IsGearboxSlider) &&
                                     rev && IsGearboxSlider(*rev);
                if (!laidOut)
                    node->Expected("a gearbox panel: \"gearbox\" with six gear sliders and "
                                   "\"MaxRPM\", each with a \"value\" whose second child "
                                   "carries a Label");
            }
            // Both controls must be direct children of the panel; one nested deeper is not found
            // by ChildDef and is reported as missing.
            if (const platform::ObjectDef* decals = PanelDef(fields, "DecalsTab", defs, node))
                if (!ChildDef(decals, "buy") || !ChildDef(decals, "remove"))
                    node->Expected("a decal editor with the controls \"buy\" and \"remove\"");
        })
        .Operation("ShowCar", &main_menu::ShowCar)
        .Operation("UpdateCarInfo", &main_menu::UpdateCarInfo)
        .Operation("UpdateBank", &main_menu::UpdateBank)
        .Operation("ApplyModePanels", &main_menu::ApplyModePanels)
        .Operation("Back", &main_menu::Back)
        .Operation("Click1", &main_menu::Click1)
        .Operation("Click2", &main_menu::Click2)
        .Operation("Tone1", &main_menu::Tone1)
        .Operation("ExitGame", &main_menu::ExitGame)
        .Operation("OpenPP", &main_menu::OpenPP)
        .Operation("GoGarage", &main_menu::GoGarage)
        .Operation("NextCar", &main_menu::NextCar)
        .Operation("PrevCar", &main_menu::PrevCar)
        .Operation("BuyCar", &main_menu::BuyCar)
        .Operation("OpenMap", &main_menu::OpenMap)
        .Operation("Race", &main_menu::Race)
        .Operation("RaceSharedPass", &main_menu::RaceSharedPass)
        .Operation("ImportPass", &main_menu::ImportPass)
        .Operation("OpenLadder", &main_menu::OpenLadder)
        .Operation("OpenClub", &main_menu::OpenClub)
        .Operation("RaceClubEntry", &main_menu::RaceClubEntry)
        .Operation("ToggleClubSend", &main_menu::ToggleClubSend)
        .Operation("SetClubAddress", &main_menu::SetClubAddress)
        .Operation("PickRival", &main_menu::PickRival)
        .Operation("RaceRival", &main_menu::RaceRival)
        .Operation("GoLocalRace", &main_menu::GoLocalRace)
        .Operation("SetBet", &main_menu::SetBet)
        .Operation("SetIP", &main_menu::SetIP)
        .Operation("StartLobby", &main_menu::StartLobby)
        .Operation("HostRace", &main_menu::HostRace)
        .Operation("JoinLobby", &main_menu::JoinLobby)
        .Operation("BodyTuning", &main_menu::BodyTuning)
        .Operation("SetTuningPart", &main_menu::SetTuningPart)
        .Operation("NextPart", &main_menu::NextPart)
        .Operation("PrevPart", &main_menu::PrevPart)
        .Operation("BuyPart", &main_menu::BuyPart)
        .Operation("GoEngine", &main_menu::GoEngine)
        .Operation("GoStages", &main_menu::GoStages)
        .Operation("LoadStages", &main_menu::LoadStages)
        .Operation("UpStage", &main_menu::UpStage)
        .Operation("DownStage", &main_menu::DownStage)
        .Operation("GoBodyPaint", &main_menu::GoBodyPaint)
        .Operation("SetPaintPart", &main_menu::SetPaintPart)
        .Operation("SetHUE", &main_menu::SetHUE)
        .Operation("SetS", &main_menu::SetS)
        .Operation("SetV", &main_menu::SetV)
        .Operation("PreviewBodyColor", &main_menu::PreviewBodyColor)
        .Operation("SaveColor", &main_menu::SaveColor)
        .Operation("GoRims", &main_menu::GoRims)
        .Operation("NextRims", &main_menu::NextRims)
        .Operation("PrevRims", &main_menu::PrevRims)
        .Operation("BuyRims", &main_menu::BuyRims)
        .Operation("GoSetup", &main_menu::GoSetup)
        .Operation("LoadGearsRatio", &main_menu::LoadGearsRatio)
        .Operation("Set1Gear", &main_menu::Set1Gear)
        .Operation("Set2Gear", &main_menu::Set2Gear)
        .Operation("Set3Gear", &main_menu::Set3Gear)
        .Operation("Set4Gear", &main_menu::Set4Gear)
        .Operation("Set5Gear", &main_menu::Set5Gear)
        .Operation("Set6Gear", &main_menu::Set6Gear)
        .Operation("SetMaxRPM", &main_menu::SetMaxRPM)
        .Operation("GoDecals", &main_menu::GoDecals)
        .Operation("NewDecal", &main_menu::NewDecal)
        .Operation("SetDecalMode", &main_menu::SetDecalMode)
        .Operation("BuyDecal", &main_menu::BuyDecal)
        .Operation("RemoveDecal", &main_menu::RemoveDecal)
        .Operation("NextDecal", &main_menu::NextDecal)
        .Operation("PrevDecal", &main_menu::PrevDecal)
        .Operation("ResetDecals", &main_menu::ResetDecals);
}

}
