// The rims shop: the car's rims previewed on both wheels, each bought once per car and fitted
// again for nothing. The wheels hold one child per rim, then the drag-tire overlay.
#include "garage/main_menu.h"

#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"

namespace garage {
namespace {

constexpr int kRimPrice = 600;

// The last rim's index: the front wheel's children are the rims and the drag-tire overlay.
int LastRim(const vehicle::car* shown)
{
    return shown && shown->F ? static_cast<int>(shown->F.GetObject()->ChildCount()) - 2 : -1;
}

}

void main_menu::ShowRimsPrice()
{
    if (rims_price && car)
        rims_price->SetActive(GetWorld().Store().GetInt(profile::RimBoughtKey(car->Name(), p)) !=
                              1);
    LightArrows(RimsTab, p, LastRim(DisplayedCar()) + 1);
}

void main_menu::GoRims()
{
    if (!car)
        return;
    price = kRimPrice;
    p = GetWorld().Store().GetInt(profile::RimsKey(car->Name()));
    ShowRimsPrice();
    SetMode(Mode::Rims);
    Click1();
}

void main_menu::NextRims()
{
    vehicle::car* shown = DisplayedCar();
    if (!shown || p >= LastRim(shown))
        return;
    ++p;
    ShowRimsPrice();
    shown->LoadRims(p);
    Click1();
}

void main_menu::PrevRims()
{
    vehicle::car* shown = DisplayedCar();
    if (!shown || p <= 0)
        return;
    --p;
    ShowRimsPrice();
    shown->LoadRims(p);
    Click1();
}

void main_menu::BuyRims()
{
    if (!car)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    if (store.GetInt(profile::RimBoughtKey(c, p)) == 1) {
        store.SetInt(profile::RimsKey(c), p);
    } else {
        if (!Pay(price))
            return;
        store.SetInt(profile::RimBoughtKey(c, p), 1);
        store.SetInt(profile::RimsKey(c), p);
        UpdateBank();
    }
    Back();
}

}
