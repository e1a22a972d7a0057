// The garage's screen flow: the displayed car, the information and cash lines, the panels of
// the modes, the way back from every mode, the click sounds and leaving the game.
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

vehicle::car* main_menu::DisplayedCar() const
{
    return car ? car->Get<vehicle::car>() : nullptr;
}

bool main_menu::Pay(int amount)
{
    platform::ProfileStore& store = GetWorld().Store();
    const int cash = store.GetInt(profile::kCash);
    if (cash < amount)
        return false;
    // A price below zero (a broken car template) could take the balance past the largest
    // amount a save holds: it stops there instead of wrapping round to a debt.
    const long long left = static_cast<long long>(cash) - amount;
    store.SetInt(profile::kCash,
                 static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
    return true;
}

void main_menu::RemoveCar()
{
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

void main_menu::ApplyModePanels()
{
    if (car_info)
        if (platform::Object* panel = car_info.GetObject()->Parent())
            panel->SetActive(MenuBool || GarageBool || StagesMode);
    Show(Body, BodyBool);
    Show(Garage, GarageBool);
    Show(Menu, MenuBool);
    Show(Setup, SetupBool);
    Show(DecalsTab, DecalsMode);
    Show(PaintTab, PaintMode);
    Show(RimsTab, RimsMode);
    Show(LocalRaceTab, LocalRaceMode);
    Show(Engine, EngineBool);
    Show(SelectTab, SelectMode);
    Show(Map, MapMode);
    Show(MapMenu, MapMode);
    Show(StagesTab, StagesMode);
}

void main_menu::Back()
{
    platform::ProfileStore& store = GetWorld().Store();
    if (SetupBool || GarageBool || BodyBool || EngineBool) {
        if (car)
            if (platform::Object* parts = car->FindChild("parts"))
                parts->SetActive(false);
        if (GarageBool) {
            // Browsing only changed the displayed car: leaving shows the selected car again.
            p = SelectedCar();
            ShowCar(p);
            UpdateCarInfo();
            if (car_price && car_price->ChildCount() >= 2)
                if (auto* label = car_price->Child(1)->Get<platform::Label>())
                    if (const vehicle::car* shown = DisplayedCar())
                        label->text = Money(shown->price);
        }
        MenuBool = true;
        TuningType.clear();
        SetupBool = false;
        GarageBool = false;
        BodyBool = false;
        EngineBool = false;
    }
    if (StagesMode) {
        EngineBool = true;
        price = 0;
        StagesMode = false;
    }
    if (DecalsMode) {
        DecalsMode = false;
        MenuBool = true;
        ResetDecals();
    }
    if (PaintMode) {
        PaintMode = false;
        MenuBool = true;
        // A preview that was not saved is dropped.
        if (vehicle::car* shown = DisplayedCar()) {
            const std::string& c = car->Name();
            shown->SetBodyColor({store.GetFloat(profile::Key(c, "BodyColorR")),
                                 store.GetFloat(profile::Key(c, "BodyColorG")),
                                 store.GetFloat(profile::Key(c, "BodyColorB")), 1.0f});
            shown->SetNeonColor({store.GetFloat(profile::Key(c, "NeonColorR")),
                                 store.GetFloat(profile::Key(c, "NeonColorG")),
                                 store.GetFloat(profile::Key(c, "NeonColorB")), 1.0f});
        }
    }
    if (LocalRaceMode) {
        LocalRaceMode = false;
        MenuBool = true;
    }
    if (RimsMode) {
        if (vehicle::car* shown = DisplayedCar())
            shown->LoadRims(store.GetInt(profile::Key(car->Name(), "Rims")));
        RimsMode = false;
        MenuBool = true;
    }
    if (SelectMode) {
        if (vehicle::car* shown = DisplayedCar())
            shown->ResetTuning();
        if (TuningType == "Body") {
            BodyBool = true;
            if (car)
                if (platform::Object* parts = car->FindChild("parts"))
                    parts->SetActive(true);
        } else if (TuningType == "Engine") {
            EngineBool = true;
        } else if (TuningType == "Garage") {
            GarageBool = true;
        } else if (TuningType == "Setup") {
            SetupBool = true;
        }
        SelectMode = false;
        TuningPart.clear();
    }
    if (MapMode) {
        MapMode = false;
        MenuBool = true;
    }
    Tone1();
}

void main_menu::PlayClip(const platform::ClipRef& clip)
{
    if (!click_fx)
        return;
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
