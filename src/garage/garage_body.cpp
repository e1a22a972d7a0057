// The body-kit shop: a tap on the car picks one of its eight body parts (garage_touch.cpp),
// whose variants the player then browses on the car itself. Every variant costs the body kit's
// price once per car; a variant bought before is fitted again for nothing.
#include "garage/main_menu.h"

#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <algorithm>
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

int main_menu::PartVariants() const
{
    const vehicle::car* shown = DisplayedCar();
    if (!shown)
        return -1;
    for (const PartSlot& slot : kPartSlots)
        if (slot.name == TuningPart)
            return static_cast<int>((shown->*slot.variants).size());
    return -1;
}

void main_menu::BrowsePart(int to)
{
    vehicle::car* shown = DisplayedCar();
    const int count = PartVariants();
    if (shown && count > 0) {
        // A stored variant past the list (an edited save, or a list that shrank) comes back
        // into it, so that the car shows what FIT would buy; only a part without variants
        // fits nothing.
        const int variant = std::clamp(to, 0, count - 1);
        if (variant != p)
            for (const PartSlot& slot : kPartSlots)
                if (slot.name == TuningPart)
                    (shown->*slot.fit)(variant);
        p = variant;
    }
    ShowPartPrice();
    LightArrows(SelectTab, p, count);
}

void main_menu::BodyTuning()
{
    price = kPartPrice;
    ShowParts(car, true);
    SetMode(Mode::BodyKit);
    TuningType = "Body";
    Click1();
}

void main_menu::SetTuningPart(std::string part)
{
    if (!car)
        return;
    p = GetWorld().Store().GetInt(profile::Key(car->Name(), part));
    ShowParts(car, false);
    SetMode(Mode::Part);
    TuningPart = std::move(part);
    BrowsePart(p);
    Click1();
}

void main_menu::NextPart()
{
    Tone1();
    BrowsePart(p + 1);
}

void main_menu::PrevPart()
{
    Tone1();
    BrowsePart(p - 1);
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
