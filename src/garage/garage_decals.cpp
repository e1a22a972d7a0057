// The decal editor: the car's decal sprites one at a time, each previewed on the car where the
// player moves, scales and turns it (garage_touch.cpp), bought where it was left, placed again
// for nothing or taken off without a refund. Each decal can be on a car once; the car rebuilds
// the bought ones from the profile whenever it is made.
#include "garage/main_menu.h"

#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <string>

namespace garage {
namespace {

constexpr int kDecalPrice = 150;

void Show(platform::Object* control, bool shown)
{
    if (control)
        control->SetActive(shown);
}

// The decal named `name` under the holder; one already taken off this frame does not count.
platform::Object* FindDecal(const platform::Object* holder, const std::string& name)
{
    if (!holder)
        return nullptr;
    for (platform::Object* child : holder->Children())
        if (child->Name() == name && !child->Destroyed())
            return child;
    return nullptr;
}

}

platform::Object* main_menu::DecalHolder() const
{
    return car ? car->FindChild("decals") : nullptr;
}

void main_menu::ShowDecalMode()
{
    for (std::size_t i = 0; i < m_layout.decalModeChosen.size(); ++i)
        Show(m_layout.decalModeChosen[i].Get(), static_cast<int>(i) == decal_mode);
}

void main_menu::GoDecals()
{
    decal_mode = 0;
    p = 0;
    SetMode(Mode::Decals);
    NewDecal();
    ShowDecalMode();
    Click1();
}

void main_menu::NewDecal()
{
    vehicle::car* shown = DisplayedCar();
    if (!shown)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    if (platform::Object* onCar = FindDecal(DecalHolder(), std::to_string(p))) {
        // Previews are always taken off before another decal shows: this one is bought.
        decal = onCar;
    } else {
        platform::Object* preview = shown->MakeDecal(p, car->Position());
        decal = preview;
        if (preview) {
            const platform::Vec3 at = preview->LocalPosition();
            store.SetFloat(profile::DecalKey(c, p, profile::DecalValue::PosX), at.x);
            store.SetFloat(profile::DecalKey(c, p, profile::DecalValue::PosY), at.y);
            store.SetFloat(profile::DecalKey(c, p, profile::DecalValue::Scale),
                           preview->LocalScale().x);
            store.SetFloat(profile::DecalKey(c, p, profile::DecalValue::Rotate),
                           preview->LocalRotation());
        }
    }
    const bool bought = store.GetInt(profile::DecalKey(c, p)) == 1;
    Show(m_layout.decalBuy.Get(), !bought);
    Show(m_layout.decalRemove.Get(), bought);
    Show(decal_price.Get(), !bought);
}

void main_menu::SetDecalMode(int i)
{
    decal_mode = i;
    ShowDecalMode();
    Click1();
}

void main_menu::BuyDecal()
{
    if (!car)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string key = profile::DecalKey(car->Name(), p);
    if (store.GetInt(key) == 1)
        return;
    if (!Pay(kDecalPrice))
        return;
    store.SetInt(key, 1);
    UpdateBank();
    Back();
}

void main_menu::RemoveDecal()
{
    if (!car)
        return;
    if (platform::Object* onCar = FindDecal(DecalHolder(), std::to_string(p)))
        onCar->Destroy();
    GetWorld().Store().SetInt(profile::DecalKey(car->Name(), p), 0);
    Click1();
    Back();
}

void main_menu::NextDecal()
{
    const vehicle::car* shown = DisplayedCar();
    if (!shown || p >= static_cast<int>(shown->decals.size()) - 1)
        return;
    ++p;
    ResetDecals();
    NewDecal();
    Click1();
}

void main_menu::PrevDecal()
{
    if (!car || p <= 0)
        return;
    --p;
    ResetDecals();
    NewDecal();
    Click1();
}

void main_menu::ResetDecals()
{
    decal = nullptr;
    platform::Object* holder = DecalHolder();
    if (!holder)
        return;
    // Destroying marks a decal and frees it at the end of the frame, so the walk stays whole.
    for (platform::Object* child : holder->Children())
        if (GetWorld().Store().GetInt(profile::DecalKey(car->Name(), child->Name())) != 1)
            child->Destroy();
}

}
