// The garage's screen flow: the displayed car, the information and cash lines, the mode table
// with the panels of the modes and the way back from every mode, the click sounds and leaving
// the game.
#include "garage/main_menu.h"

#include "garage/garage_text.h"
#include "platform/audio/audio_components.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "profile/rules.h"
#include "vehicle/car.h"

#include <limits>

namespace garage {
namespace {

void Show(const platform::ObjectRef& panel, bool shown)
{
    if (panel)
        panel->SetActive(shown);
}

}

int main_menu::SelectedCar() const
{
    return profile::SelectedCar(GetWorld().Store().GetInt(profile::kCar), cars.size());
}

// Null when no car is shown, and also when the object has no car component. A non-null result
// means `car` is set too, which callers rely on when they read car->Name() after checking only
// this.
vehicle::car* main_menu::DisplayedCar() const
{
    return car ? car->Get<vehicle::car>() : nullptr;
}

// Takes `amount` from the stored cash, or returns false and leaves the store as it was. A balance
// equal to the price is enough: 150 in cash pays for a 150 decal and leaves 0. Callers record the
// purchase only after true and refresh the cash line with UpdateBank.
bool main_menu::Pay(int amount)
{
    platform::ProfileStore& store = GetWorld().Store();
    const int cash = store.GetInt(profile::kCash);
    if (cash < amount)
        return false;
    // A price below zero (a broken car template) could take the balance past the largest
    // amount a save holds: it stops there instead of wrapping round to a debt.
    const long long left = static_cast<long long>(cash) - amount;
    // With 2147483600 in cash and an amount of -100, the sum 2147483700 fits long long but not a
    // 32-bit int, so 2147483647 is stored.
    store.SetInt(profile::kCash,
                 static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
    return true;
}

void main_menu::RemoveCar()
{
    // The underglow is a separate object reached through the car's Shadow, so it is destroyed
    // while the car can still lead to it.
    if (vehicle::car* shown = DisplayedCar())
        if (platform::Object* underglow = shown->Shadow.Get())
            underglow->Destroy();
    if (car)
        car->Destroy();
    car = nullptr;
}

void main_menu::ShowCar(int index)
{
    RemoveCar();
    if (cars.empty())
        return;
    if (index < 0 || index >= static_cast<int>(cars.size()))
        index = 0;
    const platform::TemplateRef& chosen = cars[static_cast<std::size_t>(index)];
    const platform::Object* at = spawn.Get();
    platform::Object& copy = GetWorld().Instantiate(
        chosen->root, at ? at->Position() : platform::Vec3{}, at ? at->Rotation() : 0.0f);
    // The name is the prefix of every key of the car: the copy carries no suffix.
    copy.SetName(chosen->root.name);
    car = &copy;
    if (vehicle::car* shown = DisplayedCar()) {
        shown->Clutch = true; // the drive stays disconnected on the stand
        shown->Parked = true;
        shown->LoadEnginePower();
    }
}

void main_menu::UpdateCarInfo()
{
    const vehicle::car* shown = DisplayedCar();
    if (!car_info || !shown)
        return;
    car_info->text = "CAR: " + UpperCase(car->Name()) + " - " + GeneralNumber(shown->HP) + "HP";
}

void main_menu::UpdateBank()
{
    if (Bank)
        Bank->text = Money(GetWorld().Store().GetInt(profile::kCash));
}

std::span<const main_menu::ModeInfo> main_menu::Modes()
{
    using M = main_menu;
    // The order in which the mode on screen is looked for; the main menu comes last, so that
    // a flag a script set beside it is the one Back leaves.
    static constexpr ModeInfo kModes[] = {
        {.mode = Mode::Gearbox,
         .flagName = "SetupBool",
         .flag = &M::SetupBool,
         .panel = &M::Setup,
         .tuningType = "Setup",
         .leave = &M::LeaveTuning},
        {.mode = Mode::BodyKit,
         .flagName = "BodyBool",
         .flag = &M::BodyBool,
         .panel = &M::Body,
         .tuningType = "Body",
         .leave = &M::LeaveTuning},
        {.mode = Mode::Engine,
         .flagName = "EngineBool",
         .flag = &M::EngineBool,
         .panel = &M::Engine,
         .tuningType = "Engine",
         .leave = &M::LeaveTuning},
        {.mode = Mode::Showroom,
         .flagName = "GarageBool",
         .flag = &M::GarageBool,
         .panel = &M::Garage,
         .carInfo = true,
         .tuningType = "Garage",
         .leave = &M::LeaveShowroom},
        {.mode = Mode::Stage,
         .flagName = "StagesMode",
         .flag = &M::StagesMode,
         .panel = &M::StagesTab,
         .carInfo = true,
         .back = Mode::Engine,
         .leave = &M::LeaveStage},
        {.mode = Mode::Decals,
         .flagName = "DecalsMode",
         .flag = &M::DecalsMode,
         .panel = &M::DecalsTab,
         .leave = &M::LeaveDecals},
        {.mode = Mode::Paint,
         .flagName = "PaintMode",
         .flag = &M::PaintMode,
         .panel = &M::PaintTab,
         .leave = &M::LeavePaint},
        {.mode = Mode::LocalRace,
         .flagName = "LocalRaceMode",
         .flag = &M::LocalRaceMode,
         .panel = &M::LocalRaceTab},
        {.mode = Mode::Rims,
         .flagName = "RimsMode",
         .flag = &M::RimsMode,
         .panel = &M::RimsTab,
         .leave = &M::LeaveRims},
        {.mode = Mode::Part,
         .flagName = "SelectMode",
         .flag = &M::SelectMode,
         .panel = &M::SelectTab,
         .backToTuningType = true,
         .leave = &M::LeavePart},
        {.mode = Mode::Map,
         .flagName = "MapMode",
         .flag = &M::MapMode,
         .panel = &M::Map,
         .panel2 = &M::MapMenu},
        {.mode = Mode::Ladder,
         .flagName = "LadderMode",
         .flag = &M::LadderMode,
         .panel = &M::Ladder,
         .back = Mode::Map},
        {.mode = Mode::Club, .flagName = "ClubMode", .flag = &M::ClubMode, .panel = &M::Club},
        {.mode = Mode::Menu,
         .flagName = "MenuBool",
         .flag = &M::MenuBool,
         .panel = &M::Menu,
         .carInfo = true},
    };
    return kModes;
}

Mode main_menu::CurrentMode() const
{
    for (const ModeInfo& m : Modes())
        if (this->*m.flag)
            return m.mode;
    return Mode::None;
}

void main_menu::SetMode(Mode mode)
{
    for (const ModeInfo& m : Modes())
        this->*m.flag = m.mode == mode;
}

void main_menu::ApplyModePanels()
{
    bool info = false;
    for (const ModeInfo& m : Modes())
        info = info || (m.carInfo && this->*m.flag);
    if (car_info)
        if (platform::Object* panel = car_info.GetObject()->Parent())
            panel->SetActive(info);
    for (const ModeInfo& m : Modes()) {
        Show(this->*m.panel, this->*m.flag);
        if (m.panel2)
            Show(this->*m.panel2, this->*m.flag);
    }
}

void main_menu::Back()
{
    for (const ModeInfo& m : Modes()) {
        if (!(this->*m.flag))
            continue;
        // What leaving does reads the mode it leaves; the way back is chosen after it.
        if (m.leave)
            (this->*m.leave)();
        SetMode(m.backToTuningType ? PartReturn() : m.back);
        break;
    }
    Tone1();
}

Mode main_menu::PartReturn() const
{
    for (const ModeInfo& m : Modes())
        if (!m.tuningType.empty() && m.tuningType == TuningType)
            return m.mode;
    return Mode::None;
}

void main_menu::LeaveTuning()
{
    ShowPickRegions(false);
    TuningType.clear();
}

void main_menu::LeaveShowroom()
{
    ShowPickRegions(false);
    // Browsing only changed the displayed car: leaving shows the selected car again.
    p = SelectedCar();
    ShowCar(p);
    UpdateCarInfo();
    if (car_price && car_price->ChildCount() >= 2)
        if (auto* label = car_price->Child(1)->Get<platform::Label>())
            if (const vehicle::car* shown = DisplayedCar())
                label->text = Money(shown->price);
    TuningType.clear();
}

void main_menu::LeaveStage()
{
    price = 0;
}

void main_menu::LeaveDecals()
{
    ResetDecals();
}

void main_menu::LeavePaint()
{
    // A preview that was not saved is dropped.
    vehicle::car* shown = DisplayedCar();
    if (!shown)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    shown->SetBodyColor(profile::SavedColor(store, c, profile::Paint::Body));
    shown->SetNeonColor(profile::SavedColor(store, c, profile::Paint::Neon));
}

void main_menu::LeaveRims()
{
    if (vehicle::car* shown = DisplayedCar())
        shown->LoadRims(GetWorld().Store().GetInt(profile::RimsKey(car->Name())));
}

void main_menu::LeavePart()
{
    if (vehicle::car* shown = DisplayedCar())
        shown->ResetTuning();
    // Back in the body kit the pick regions answer taps again.
    if (PartReturn() == Mode::BodyKit)
        ShowPickRegions(true);
    TuningPart.clear();
}

void main_menu::PlayClip(const platform::ClipRef& clip)
{
    if (!click_fx)
        return;
    // The click sounds share one source, so a later clip replaces an earlier one: in RemoveDecal,
    // Back's tone1 follows click1.
    click_fx->SetClip(clip);
    click_fx->Play();
}

void main_menu::Dim(platform::Object* control, bool dimmed)
{
    if (platform::Object* shade = control ? control->FindChild("dim") : nullptr)
        shade->SetActive(dimmed);
}

void main_menu::LightArrows(const platform::ObjectRef& panel, int at, int count)
{
    if (!panel)
        return;
    Dim(panel->FindChild("prev"), at <= 0);
    Dim(panel->FindChild("next"), at >= count - 1);
}

void main_menu::Click1()
{
    PlayClip(click1);
}

void main_menu::Click2()
{
    PlayClip(click2);
}

void main_menu::Tone1()
{
    PlayClip(tone1);
}

void main_menu::ExitGame()
{
    // Flushed before the quit is requested, so the save does not depend on what runs after the
    // request.
    GetWorld().Store().Flush();
    GetWorld().RequestQuit();
}

void main_menu::OpenPP()
{
    // The second privacy-policy page, the game's own; the first is the advert network's.
    auto* opener = GetWorld().FindService<platform::UrlOpener>();
    const std::string& page = GetWorld().Service<platform::Settings>().Values().privacyPolicy2;
    if (opener && platform::IsWebAddress(page))
        opener->OpenUrl(page);
}

}
