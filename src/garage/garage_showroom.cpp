// The showroom: the cars one at a time on the stand, with their price until they are owned;
// buying one, or choosing one already owned, makes it the car of every other mode and race.
#include "garage/main_menu.h"

#include "garage/garage_text.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "vehicle/car.h"

namespace garage {

void main_menu::ShowCarPrice()
{
    const vehicle::car* shown = DisplayedCar();
    if (!car_price || !shown)
        return;
    const bool owned = GetWorld().Store().GetInt(car->Name()) == 1;
    car_price->SetActive(!owned);
    LightArrows(Garage, p, static_cast<int>(cars.size()));
    if (!owned && car_price->ChildCount() >= 2)
        if (auto* label = car_price->Child(1)->Get<platform::Label>())
            label->text = Money(shown->price);
}

void main_menu::GoGarage()
{
    p = SelectedCar();
    SetMode(Mode::Showroom);
    ShowCarPrice();
    if (const vehicle::car* shown = DisplayedCar())
        price = shown->price;
    Click1();
}

void main_menu::NextCar()
{
    if (p >= static_cast<int>(cars.size()) - 1)
        return;
    ++p;
    ShowCar(p);
    UpdateCarInfo();
    ShowCarPrice();
    if (const vehicle::car* shown = DisplayedCar())
        price = shown->price;
    Tone1();
}

void main_menu::PrevCar()
{
    if (p <= 0)
        return;
    --p;
    ShowCar(p);
    UpdateCarInfo();
    ShowCarPrice();
    if (const vehicle::car* shown = DisplayedCar())
        price = shown->price;
    Tone1();
}

void main_menu::BuyCar()
{
    if (!car)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    if (store.GetInt(car->Name()) == 1) {
        store.SetInt(profile::kCar, p);
    } else {
        if (!Pay(price))
            return;
        store.SetInt(car->Name(), 1);
        store.SetInt(profile::kCar, p);
        UpdateBank();
    }
    Back();
}

}
