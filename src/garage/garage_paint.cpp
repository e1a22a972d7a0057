// The paint shop: hue, saturation and value sliders paint the body or the underglow on the car
// at once, and saving buys what the chosen part shows for a fixed price. Leaving without saving
// puts the saved colours back (Back, garage_flow.cpp).
#include "garage/main_menu.h"

#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "vehicle/car.h"

namespace garage {
namespace {

constexpr int kPaintPrice = 100;

// The colour of a hue (degrees), saturation and value (0 to 1). A hue outside 0 to 360, or one
// that is not a number, is in no sector and gives transparent black.
platform::Color HueColor(float h, float s, float v)
{
    platform::Color c{0.0f, 0.0f, 0.0f, 0.0f};
    if (h >= 0.0f && h <= 60.0f)
        c = {1.0f, h / 60.0f, 0.0f, 1.0f};
    if (h > 60.0f && h <= 120.0f)
        c = {(h - 60.0f) / -60.0f + 1.0f, 1.0f, 0.0f, 1.0f};
    if (h > 120.0f && h <= 180.0f)
        c = {0.0f, 1.0f, (h - 120.0f) / 60.0f, 1.0f};
    if (h > 180.0f && h <= 240.0f)
        c = {0.0f, (h - 180.0f) / -60.0f + 1.0f, 1.0f, 1.0f};
    if (h > 240.0f && h <= 300.0f)
        c = {(h - 240.0f) / 60.0f, 0.0f, 1.0f, 1.0f};
    if (h > 300.0f && h <= 360.0f)
        c = {1.0f, 0.0f, (h - 300.0f) / -60.0f + 1.0f, 1.0f};
    for (float* channel : {&c.r, &c.g, &c.b})
        *channel = *channel * v + (v - *channel * v) * (1.0f - s);
    return c;
}

const platform::Sprite* SpriteOf(const platform::Object* o)
{
    return o ? o->Get<platform::Sprite>() : nullptr;
}

}

void main_menu::ShowPaintChoice()
{
    for (std::size_t i = 0; i < m_layout.paintChosen.size(); ++i)
        if (platform::Object* on = m_layout.paintChosen[i].Get())
            on->SetActive((i == 0 && paint_part == "Body") || (i == 1 && paint_part == "Neon"));
    if (!paint_swatch)
        return;
    // The swatch shows what saving would buy: the colour the chosen part shows now.
    const vehicle::car* shown = DisplayedCar();
    const platform::Sprite* painted = nullptr;
    if (shown && paint_part == "Body")
        painted = SpriteOf(car.Get());
    if (shown && paint_part == "Neon")
        painted = SpriteOf(shown->Shadow.Get());
    paint_swatch.GetObject()->SetActive(painted != nullptr);
    if (painted)
        paint_swatch->color = painted->color;
}

void main_menu::GoBodyPaint()
{
    price = 0;
    paint_part = "Body";
    SetMode(Mode::Paint);
    ShowPaintChoice();
    Click1();
}

void main_menu::SetPaintPart(std::string str)
{
    paint_part = std::move(str);
    ShowPaintChoice();
}

void main_menu::SetHUE(float value)
{
    h = value;
    PreviewBodyColor();
}

void main_menu::SetS(float value)
{
    s = value;
    PreviewBodyColor();
}

void main_menu::SetV(float value)
{
    v = value;
    PreviewBodyColor();
}

void main_menu::PreviewBodyColor()
{
    vehicle::car* shown = DisplayedCar();
    if (!shown)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    const platform::Color preview = HueColor(h, s, v);
    // The part being painted shows the preview, the other one its saved colour.
    shown->SetBodyColor(paint_part == "Body" ? preview
                                             : profile::SavedColor(store, c, profile::Paint::Body));
    shown->SetNeonColor(paint_part == "Neon" ? preview
                                             : profile::SavedColor(store, c, profile::Paint::Neon));
    ShowPaintChoice();
}

void main_menu::SaveColor()
{
    const vehicle::car* shown = DisplayedCar();
    if (!shown)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    // The colour stored is read back from the car: whatever the chosen part shows.
    if (paint_part == "Body")
        if (const platform::Sprite* body = SpriteOf(car.Get()); body && Pay(kPaintPrice)) {
            profile::SaveColor(store, c, profile::Paint::Body, body->color);
            UpdateBank();
            Back();
        }
    if (paint_part == "Neon")
        if (const platform::Sprite* neon = SpriteOf(shown->Shadow.Get());
            neon && Pay(kPaintPrice)) {
            profile::SaveColor(store, c, profile::Paint::Neon, neon->color);
            UpdateBank();
            Back();
        }
}

}
