// The body-kit shop: a tap on the car picks one of its eight body parts (garage_touch.cpp),
// whose variants the player then browses on the car itself. Every variant costs the body kit's
// price once per car; a variant bought before is fitted again for nothing.
#include "garage/main_menu.h"

#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <string_view>
#include <vector>

namespace garage {
namespace {

// Each body part by its name in keys and in the pickable regions, with its variants on the car
// and the car's operation that fits one of them.
struct PartSlot
{
    std::string_view name;
    std::vector<platform::ObjectRef> vehicle::car::*variants;
    void (vehicle::car::*fit)(int);
};

constexpr PartSlot kPartSlots[] = {
    {"front bumper", &vehicle::car::f_bumpers, &vehicle::car::SetFrontBumper},
    {"rear bumper", &vehicle::car::r_bumpers, &vehicle::car::SetRearBumper},
    {"sideskirt", &vehicle::car::sideskirts, &vehicle::car::SetSideSkirt},
    {"hood", &vehicle::car::hoods, &vehicle::car::SetHood},
    {"trunk", &vehicle::car::trunks, &vehicle::car::SetTrunk},
    {"wing", &vehicle::car::wings, &vehicle::car::SetWing},
    {"head light", &vehicle::car::headlights, &vehicle::car::SetHeadLight},
    {"tail light", &vehicle::car::taillights, &vehicle::car::SetTailLight},
};

constexpr int kPartPrice = 100;

void ShowParts(const platform::ObjectRef& shownCar, bool shown)
{
    if (shownCar)
        if (platform::Object* parts = shownCar->FindChild("parts"))
            parts->SetActive(shown);
}

}

void main_menu::ShowPartPrice()
{
    if (!part_price || !car)
        return;
    part_price->SetActive(GetWorld().Store().GetInt(profile::Key(car->Name(), TuningPart, p)) != 1);
}

bool main_menu::FitPart(int variant)
{
    vehicle::car* shown = DisplayedCar();
    if (!shown)
        return false;
    for (const PartSlot& slot : kPartSlots) {
        if (slot.name != TuningPart)
            continue;
        if (variant < 0 || variant >= static_cast<int>((shown->*slot.variants).size()))
            return false;
        (shown->*slot.fit)(variant);
        return true;
    }
    return false;
}

void main_menu::BodyTuning()
{
    price = kPartPrice;
    ShowParts(car, true);
    BodyBool = true;
    MenuBool = false;
    TuningType = "Body";
    Click1();
}

void main_menu::SetTuningPart(std::string part)
{
    if (!car)
        return;
    p = GetWorld().Store().GetInt(profile::Key(car->Name(), part));
    ShowParts(car, false);
    SetupBool = false;
    GarageBool = false;
    BodyBool = false;
    EngineBool = false;
    TuningPart = std::move(part);
    SelectMode = true;
    ShowPartPrice();
    Click1();
}

void main_menu::NextPart()
{
    Tone1();
    if (FitPart(p + 1))
        ++p;
    ShowPartPrice();
}

void main_menu::PrevPart()
{
    Tone1();
    if (FitPart(p - 1))
        --p;
    ShowPartPrice();
}

void main_menu::BuyPart()
{
    if (!car)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    if (store.GetInt(profile::Key(c, TuningPart, p)) == 1) {
        store.SetInt(profile::Key(c, TuningPart), p);
    } else {
        if (!Pay(price))
            return;
        store.SetInt(profile::Key(c, TuningPart, p), 1);
        store.SetInt(profile::Key(c, TuningPart), p);
        UpdateBank();
    }
    Back();
}

}
