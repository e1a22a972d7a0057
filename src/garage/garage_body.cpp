// The body-kit shop: a tap on the car picks one of its eight body parts (garage_touch.cpp),
// whose variants the player then browses on the car itself. Every variant costs the body kit's
// price once per car; a variant bought before is fitted again for nothing.
#include "garage/main_menu.h"

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <algorithm>

namespace garage {
namespace {

constexpr int kPartPrice = 100;

}

void main_menu::ShowPickRegions(bool shown)
{
    if (car)
        if (platform::Object* parts = car->FindChild("parts"))
            parts->SetActive(shown);
}

void main_menu::ShowPartPrice()
{
    const profile::BodyPart* part = profile::FindBodyPart(TuningPart);
    if (!part_price || !car || !part)
        return;
    part_price->SetActive(
        GetWorld().Store().GetInt(profile::PartBoughtKey(car->Name(), *part, p)) != 1);
}

int main_menu::PartVariants() const
{
    const vehicle::car* shown = DisplayedCar();
    const profile::BodyPart* part = profile::FindBodyPart(TuningPart);
    if (!shown || !part)
        return -1;
    return static_cast<int>(shown->PartVariants(*part).size());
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
            shown->FitPart(*profile::FindBodyPart(TuningPart), variant);
        p = variant;
    }
    ShowPartPrice();
    LightArrows(SelectTab, p, count);
}

void main_menu::BodyTuning()
{
    price = kPartPrice;
    ShowPickRegions(true);
    SetMode(Mode::BodyKit);
    TuningType = "Body";
    Click1();
}

void main_menu::SetTuningPart(std::string part)
{
    // Only the eight parts open the selection: another name would browse nothing there is.
    const profile::BodyPart* known = profile::FindBodyPart(part);
    if (!known) {
        GetWorld().GetLog().Warn("the body shop has no part \"" + part + "\"");
        return;
    }
    if (!car)
        return;
    p = GetWorld().Store().GetInt(profile::PartKey(car->Name(), *known));
    ShowPickRegions(false);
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
    const profile::BodyPart* part = profile::FindBodyPart(TuningPart);
    if (!car || !part)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    if (store.GetInt(profile::PartBoughtKey(c, *part, p)) == 1) {
        store.SetInt(profile::PartKey(c, *part), p);
    } else {
        if (!Pay(price))
            return;
        store.SetInt(profile::PartBoughtKey(c, *part, p), 1);
        store.SetInt(profile::PartKey(c, *part), p);
        UpdateBank();
    }
    Back();
}

}
