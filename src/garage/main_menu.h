#pragma once

#include "garage/shop_layout.h"
#include "platform/content/assets.h"
#include "platform/content/registry.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/net/transport.h"
#include "vehicle/rival.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class AudioSource;
class ComponentRegistry;
class Label;
class Slider;
class TextField;
class UIImage;
class UIRect;
}

namespace vehicle {
class car;
}

namespace garage {

/// The garage's screens. Each has a flag of the controller (`MenuBool`, `GarageBool`...), the
/// names scenes and scripts read and write; once the garage has started exactly one is set.
enum class Mode
{
    /// No screen: before the start routine has set the main menu up.
    None,
    Menu,
    Gearbox,
    BodyKit,
    Engine,
    Showroom,
    Stage,
    Decals,
    Paint,
    LocalRace,
    Rims,
    /// Part selection: one body part's variants.
    Part,
    Map,
    /// One strip's ladder of rivals, opened from the map.
    Ladder,
    /// The drag club's board of the car on the stand.
    Club,
};

/// The garage controller: the car on the stand, the panels of the main menu and of every shop,
/// the click sounds, the cash line, the way back from every screen, the race map, the lobby of
/// a local race and leaving the game.
///
/// The screen is one mode of the mode table (`Modes()`): for each mode its flag, its panels,
/// where Back leads and what leaving does. Operations change the mode only through `SetMode`,
/// which keeps exactly one flag set; every fixed step shows the panels of the mode whose flag
/// is set and hides the others. There is no stack of screens: Back leaves the mode on screen
/// for the one the table names.
///
/// Each screen group has its own source file: garage_flow.cpp (the mode table, the shared steps,
/// Back, sounds, exit), garage_showroom.cpp, garage_race_map.cpp, garage_lobby.cpp, and one per
/// shop.
class main_menu : public platform::Component, public platform::ConnectionListener
{
public:
    /// The car information line; its parent object is the car information panel.
    platform::Ref<platform::Label> car_info;
    /// Every car the garage offers, in the race scenes' order: "Car" indexes it.
    platform::TemplatesWith<vehicle::car> cars;
    /// The car on display: a copy of one template, named exactly as the template.
    platform::ObjectRef car;
    /// Where the displayed car is made (position and rotation).
    platform::ObjectRef spawn;
    /// Plays every click and tone of the garage; a new one cuts the last one off.
    platform::Ref<platform::AudioSource> click_fx;
    platform::ClipRef click1;
    platform::ClipRef click2;
    platform::ClipRef tone1;
    platform::ObjectRef Menu;
    bool MenuBool = false;
    /// Gearbox setup.
    platform::ObjectRef Setup;
    bool SetupBool = false;
    /// The showroom.
    platform::ObjectRef Garage;
    bool GarageBool = false;
    /// The showroom's price tag; its second child holds the price label.
    platform::ObjectRef car_price;
    /// The body kit.
    platform::ObjectRef Body;
    bool BodyBool = false;
    /// The engine upgrades overview.
    platform::ObjectRef Engine;
    bool EngineBool = false;
    /// The browser of one body part's variants.
    platform::ObjectRef SelectTab;
    bool SelectMode = false;
    platform::ObjectRef part_price;
    platform::ObjectRef DecalsTab;
    bool DecalsMode = false;
    platform::ObjectRef PaintTab;
    bool PaintMode = false;
    /// What the paint shop colours: "Body" or "Neon".
    std::string paint_part;
    platform::ObjectRef RimsTab;
    bool RimsMode = false;
    platform::ObjectRef rims_price;
    /// The race map and the menu shown with it.
    platform::ObjectRef Map;
    platform::ObjectRef MapMenu;
    bool MapMode = false;
    /// The ladders of rivals, one per strip, in the map's order.
    platform::TemplatesWith<vehicle::ladder> ladders;
    /// One strip's ladder.
    platform::ObjectRef Ladder;
    bool LadderMode = false;
    /// The drag club's panel.
    platform::ObjectRef Club;
    bool ClubMode = false;
    /// The mode part selection returns to: "Body", "Engine", "Garage", "Setup" or empty.
    std::string TuningType;
    /// The body part being browsed (one of the eight part names) or empty.
    std::string TuningPart;
    platform::Ref<platform::Label> SelectedPartName;
    /// The cash line: "Cash" and "$".
    platform::Ref<platform::Label> Bank;
    /// The index the mode on screen browses: the showroom's car, part selection's variant, the
    /// rims shop's rim or the decal editor's decal. Each of the four sets it as it opens
    /// (leaving the showroom sets it back to the selected car), so none reads what another
    /// left in it.
    int p = 0;
    /// What the current mode would buy costs this many dollars.
    int price = 0;
    /// What a drag does to the decal being edited: 0 move, 1 scale, 2 rotate.
    int decal_mode = 0;
    platform::ObjectRef decal_price;
    /// One engine stage's upgrade panel.
    platform::ObjectRef StagesTab;
    bool StagesMode = false;
    platform::Ref<platform::Label> stage_price;
    platform::Ref<platform::Label> stage_hp;
    /// The stage key being upgraded ("AirStage"...).
    std::string StagePart;
    int stage = 0;
    /// Parent of the stage indicators.
    platform::ObjectRef stages;
    /// Gain per stage shown on stage_hp.
    int up_hp = 0;
    /// Hue (degrees), saturation and value (0 to 1) of the colour being edited.
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
    /// The local-race tab and, inside it, the joined-lobby panel.
    platform::ObjectRef LocalRaceTab;
    bool LocalRaceMode = false;
    platform::ObjectRef LocalRaceLobby;
    /// The lobby's status line, own-address line and stake.
    platform::Ref<platform::Label> State;
    platform::Ref<platform::Label> YourIP;
    platform::Ref<platform::Label> Bet;
    /// Where the player types the other device's address.
    platform::Ref<platform::TextField> ip_connect;
    /// The lobby's controls that need a network link (host and join): hidden, and the status
    /// line says why, when the transport cannot carry a race (a browser has no UDP).
    std::vector<platform::ObjectRef> link_controls;
    bool Ready = false;
    /// The overlay shown while the next scene loads; hidden once the garage has started.
    platform::ObjectRef loadingScreen;
    /// The address last passed to SetIP.
    std::string ip;
    /// The player's name, copied from "Name".
    std::string name;
    /// The bar inside the loading screen that grows with the background load; its width in
    /// the scene is the width of a finished load.
    platform::Ref<platform::UIRect> loading_progress;
    /// The stake slider, set to the stored stake when the local-race tab opens.
    platform::Ref<platform::Slider> bet_slider;
    /// The name of the kind open on the engine stage panel, "TURBO".
    platform::Ref<platform::Label> stage_name;
    /// The paint shop's swatch: the colour the part being painted shows, which saving buys.
    platform::Ref<platform::UIImage> paint_swatch;
    /// The paint shop's part controls, body then underglow; the chosen one shows its child "on".
    platform::ObjectRef paint_parts;
    /// The decal editor's mode controls, move, scale and rotate; the chosen one shows its child
    /// "on".
    platform::ObjectRef decal_modes;

    /// Joins the transport and starts the start routine.
    void OnStart() override;
    /// The back key goes one level up, as the back controls do; the decal editor gathers the
    /// frame's drag.
    void OnFrame() override;
    /// Picking and decal dragging, then the panels follow the mode flags; the loading bar
    /// follows the background load.
    void OnFixedStep() override;
    void OnDestroy() override;

    // The garage screen flow (garage_flow.cpp).
    /// Replaces the displayed car (and its underglow) by a fresh copy of cars[index], clutch
    /// in, with its bought engine stages loaded. An index outside the list shows the first car.
    void ShowCar(int index);
    /// "CAR: " + the displayed car's name in capitals + " - " + its HP + "HP".
    void UpdateCarInfo();
    /// "Cash" + "$" into the cash line.
    void UpdateBank();
    /// Shows the panels whose mode flags are set and hides the others.
    void ApplyModePanels();
    /// Leaves the mode on screen for the one the table names, and plays the tone.
    void Back();

    /// What each mode is, in the order the mode on screen is looked for.
    struct ModeInfo;
    static std::span<const ModeInfo> Modes();
    /// The first mode of the table whose flag is set; None when no flag is.
    Mode CurrentMode() const;
    /// Sets `mode`'s flag and clears every other one (all of them for None).
    void SetMode(Mode mode);

    void Click1();
    void Click2();
    void Tone1();
    /// Saves every profile change to the disk, then asks the program to end.
    void ExitGame();
    /// Opens the game's privacy-policy page (the settings' second address) in the browser.
    void OpenPP();

    // The showroom (garage_showroom.cpp).
    void GoGarage();
    void NextCar();
    void PrevCar();
    /// Buys the displayed car, or selects it when it is owned; then leaves the showroom.
    void BuyCar();

    // The race map (garage_race_map.cpp).
    void OpenMap();
    /// Fixes the prize of a race against the computer and loads the race scene `area` behind
    /// the loading screen.
    void Race(std::string area);
    /// Races the imported pass shown in the map's row `n` (from 1), replayed as the opponent
    /// on its own strip, with no money at stake.
    void RaceSharedPass(int n);
    /// Imports the newest pass file in the player's documents folder not imported yet, and
    /// says on the map what it did (or why it could not); where the platform has a file picker
    /// of its own (a browser), opens that instead.
    void ImportPass();

    // The ladders of rivals (garage_ladder.cpp).
    /// Opens the ladder raced on `strip`, the next rival picked.
    void OpenLadder(std::string strip);
    /// Picks the rival at `rung` of the open ladder, counted from 1, to show on the card.
    void PickRival(int rung);
    /// Races the picked rival, when it is open: the next one, or one beaten for a rematch.
    void RaceRival();

    // The drag club (garage_club.cpp).
    /// Opens the club's board of the car on the stand and asks the club for it.
    void OpenClub();
    /// Downloads the pass of the board's entry `n` (counted from 1) and, once it is kept,
    /// races it on its strip as the opponent, for no money.
    void RaceClubEntry(int n);
    /// The send control: the player's new best passes go to the club, or not.
    void ToggleClubSend();
    /// The address field, on every edit: the club's address, once it is an http or https
    /// address or empty.
    void SetClubAddress(std::string address);

    // The local-race lobby (garage_lobby.cpp).
    void GoLocalRace();
    /// The stake slider: a stake the balance covers becomes "Bet".
    void SetBet(float bet);
    /// The address field, on every edit: the address, and "LastIP"; a complaint of the join
    /// control about the address before goes from the status line.
    void SetIP(std::string str);
    void StartLobby();
    /// The lobby's host control: hosts a race through the transport on its race port; a port
    /// that cannot be used is said in `State`.
    void HostRace();
    /// Writes the status line and, for an address long enough, joins it through the transport.
    void JoinLobby();
    void OnConnectionEvent(platform::ConnectionEvent event) override;

    // The body-kit shop (garage_body.cpp).
    /// Opens the body kit: the car's pickable parts answer a tap.
    void BodyTuning();
    /// Opens part selection for `part` on its fitted variant.
    void SetTuningPart(std::string part);
    /// Previews the next (previous) variant of the part on the car; neither wraps around.
    void NextPart();
    void PrevPart();
    /// Fits the variant shown, paying for it unless it was bought before, then goes back.
    void BuyPart();

    // The engine stages shop (garage_engine.cpp).
    void GoEngine();
    /// Opens the engine stage panel for one stage key ("AirStage"...).
    void GoStages(std::string str);
    /// The stage indicators, the car's power and the car information line from the stage.
    void LoadStages();
    /// Buys the next stage of the open kind.
    void UpStage();
    /// Sells the last stage of the open kind back, for nothing.
    void DownStage();

    // The paint shop (garage_paint.cpp).
    void GoBodyPaint();
    /// Chooses what the sliders paint: "Body" or "Neon" (the underglow).
    void SetPaintPart(std::string str);
    /// The hue (degrees), saturation and value sliders: each previews at once.
    void SetHUE(float value);
    void SetS(float value);
    void SetV(float value);
    /// Shows the colour of h, s and v on the part being painted and the saved colour on the
    /// other.
    void PreviewBodyColor();
    /// Buys, for 100, the colour the part being painted shows, then goes back.
    void SaveColor();

    // The rims shop (garage_rims.cpp).
    void GoRims();
    /// Previews the next (previous) rim on both wheels.
    void NextRims();
    void PrevRims();
    /// Fits the rim shown, paying for it unless it was bought before, then goes back.
    void BuyRims();

    // The gearbox setup (garage_setup.cpp).
    void GoSetup();
    /// Fills the gear and rev-limit sliders and labels from the displayed car.
    void LoadGearsRatio();
    /// The gear sliders: each stores its gear's setting at once.
    void Set1Gear(float value);
    void Set2Gear(float value);
    void Set3Gear(float value);
    void Set4Gear(float value);
    void Set5Gear(float value);
    void Set6Gear(float value);
    /// The rev-limit slider: stores the rev limit, rpm, truncated toward zero.
    void SetMaxRPM(float value);

    // The decal editor (garage_decals.cpp).
    /// Opens the editor on decal 0 in move mode.
    void GoDecals();
    /// Shows decal `p` on the car: a new preview unless it is bought and on the car already.
    void NewDecal();
    /// What a drag does: 0 moves, 1 scales, 2 rotates.
    void SetDecalMode(int i);
    /// Buys the decal shown, where the player left it, then goes back.
    void BuyDecal();
    /// Takes the decal shown off the car for nothing back, then goes back.
    void RemoveDecal();
    /// Shows the next (previous) decal; neither wraps around.
    void NextDecal();
    void PrevDecal();
    /// Takes every decal that is not bought off the displayed car.
    void ResetDecals();

private:
    platform::Routine GarageStart();
    // Leaving a mode by Back (garage_flow.cpp), before the mode it returns to is set.
    /// The gearbox, the body kit and the engine panel: the pick regions go, and so does the
    /// way back of part selection.
    void LeaveTuning();
    /// As LeaveTuning, and the selected car comes back on the stand.
    void LeaveShowroom();
    void LeaveStage();
    void LeaveDecals();
    void LeavePaint();
    void LeaveRims();
    void LeavePart();
    /// The mode TuningType names, where part selection returns; None when it names none.
    Mode PartReturn() const;
    /// "Car" when it indexes `cars`; otherwise the first car, which is what the garage shows.
    int SelectedCar() const;
    vehicle::car* DisplayedCar() const;
    /// Pays `amount` from "Cash" when the balance covers it; the balance never wraps around.
    bool Pay(int amount);
    /// Destroys the displayed car and its detached underglow.
    void RemoveCar();
    void PlayClip(const platform::ClipRef& clip);
    /// Dims the panel's "prev" control at the first of `count` choices and its "next" control
    /// at the last (both when there is none to choose), with each control's child "dim".
    void LightArrows(const platform::ObjectRef& panel, int at, int count);
    /// Shows the control's child "dim", a shade over a control that can do nothing now, or
    /// hides it.
    static void Dim(platform::Object* control, bool dimmed);
    void ShowLoadingScreen();
    void ShowCarPrice();
    void OnHostingStarted();
    void OnPlayerJoined();
    void OnConnectedToHost();
    void OnPlayerLeft();
    void OnConnectionLost();
    /// Pays what a networked race left before its result dialog still owes ("PendingBet").
    void PayPendingBet();

    /// Finds the shops' objects by their names once (m_layout); called as the garage starts.
    void ResolveShopLayout();
    // Ladders.
    int Beaten(const vehicle::ladder& ladder) const;
    void ShowLadderProgress();
    // The imported passes on the map (garage_race_map.cpp).
    void ShowSharedPasses();
    void SayOnMap(const std::string& line);
    /// Imports the file the player chose in the platform's file picker, once it is here.
    void ImportPicked();
    void ShowLadder();
    /// Shows the ladder again when quarter-mile times it waits for have come.
    void ShowLadderTimes();
    // The club: the panel from the club's board, and the download of a pass to race.
    void ShowClub();
    void FollowClub();
    // Body kit.
    void ShowPartPrice();
    /// Shows or hides the displayed car's pickable regions, which answer taps in the body kit
    /// only.
    void ShowPickRegions(bool shown);
    /// The number of variants of the part being browsed; -1 when TuningPart names none of the
    /// eight.
    int PartVariants() const;
    /// Shows variant `to` of the part being browsed, held to its list, as `p`: a preview,
    /// nothing is written. A part that names no list changes nothing.
    void BrowsePart(int to);
    // Engine stages.
    int StoredStage() const;
    void LookUpStage();
    void RefreshStageLabels();
    /// What follows buying or selling a stage: the labels, the car's power and grip.
    void StageChanged();
    // Paint.
    void ShowPaintChoice();
    // Rims.
    void ShowRimsPrice();
    // Gearbox: gear `n` from 1.
    void SetGear(int n, float value);
    /// Each gear's top speed and the chart of road speed against engine speed, from the stored
    /// gearbox.
    void ShowGearing();
    // Decals.
    platform::Object* DecalHolder() const;
    void ShowDecalMode();
    // Picking and dragging on the fixed step (garage_touch.cpp), and the frame's points and
    // drag gathered for it.
    void GatherInput();
    void GatherPicks();
    void GatherDecalDrag();
    void PickParts();
    void DragDecal();

    /// The decal being edited, or none.
    platform::ObjectRef decal;
    /// Drag movement gathered from the frames since the last fixed step, world units of the
    /// garage camera: each bit of it moves the decal once.
    platform::Vec2 m_drag;
    /// Where a finger and the mouse pressed in the body kit in the frames since the last fixed
    /// step, screen pixels: each is picked once.
    std::optional<platform::Vec2> m_touchPick;
    std::optional<platform::Vec2> m_mousePick;
    /// The shops' objects found by name when the garage started.
    ShopLayout m_layout;
    std::vector<std::unique_ptr<vehicle::ladder>> m_ladders;
    // The open ladder and its picked rival, both counted from 0.
    std::size_t m_ladder = 0;
    int m_pickedRival = 0;
    /// The quarter-mile times known when the ladder was last shown.
    int m_ladderTimesKnown = -1;
    /// The imported passes the map's rows race, by their ids: the newest first.
    std::vector<std::string> m_sharedShown;
    /// A pass of the club's board is being downloaded to race it.
    bool m_clubDownload = false;
    /// Game time at which the board is asked for again after the address changed; -1: not.
    double m_clubAskAt = -1.0;
    /// The loading bar's width when the load is done, reference pixels.
    float m_progressWidth = 0.0f;
    /// What the join control last said against the typed address ("IP is invalid!", or the
    /// transport's refusal of it at once); editing the address takes it off the status line.
    std::string m_addressComplaint;
};

struct main_menu::ModeInfo
{
    Mode mode = Mode::None;
    /// The flag's registered name.
    std::string_view flagName = {};
    bool main_menu::*flag = nullptr;
    /// The panels shown in the mode: the first, and a second or none.
    platform::ObjectRef main_menu::*panel = nullptr;
    platform::ObjectRef main_menu::*panel2 = nullptr;
    /// The car information panel shows in the mode too.
    bool carInfo = false;
    /// Where Back leads.
    Mode back = Mode::Menu;
    /// Back leads to the mode TuningType names instead (part selection).
    bool backToTuningType = false;
    /// What TuningType calls the mode, when part selection can return to it.
    std::string_view tuningType = {};
    /// What leaving by Back does, before the next mode is set; or nothing.
    void (main_menu::*leave)() = nullptr;
};

/// Registers main_menu with its fields and operations.
void RegisterGarageComponents(platform::ComponentRegistry& registry);

}
