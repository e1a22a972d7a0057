// The gearbox setup: one slider per gear showing its setting as a ratio, and the rev limit. A
// change is stored at once and costs nothing; the car on the stand keeps the gearing it was
// made with, and the next car made from the profile (the next race at the latest) drives on the
// new one. Beside each gear the panel shows the top speed that gear will reach at the rev
// limit, in the player's speed units, and a chart draws road speed against engine speed for the
// whole gearbox: the saw-tooth a driver shifts along.
//
// The panel's layout is found by name under Setup when the garage starts (shop_layout.h):
// "gearbox" with the six gear sliders in gear order, each with its "value" (the label is its
// second child) and its "top" speed label; "MaxRPM" with its "value" likewise; and "chart" with
// its drawing area "plot".
#include "garage/main_menu.h"

#include "garage/chart_line.h"
#include "garage/garage_text.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/drive_setup.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace garage {
namespace {

// The chart's speed axis ends on a multiple of this, in the player's speed units.
constexpr float kSpeedAxisStep = 50.0f;
// The engine-speed axis ends on a multiple of this, rpm, marked in kRpmRows rows.
constexpr float kRpmAxisStep = 5000.0f;

void SetText(const platform::Ref<platform::Label>& label, std::string text)
{
    if (label)
        label->text = std::move(text);
}

}

void main_menu::GoSetup()
{
    SetMode(Mode::Gearbox);
    price = 0;
    LoadGearsRatio();
    Click1();
}

void main_menu::LoadGearsRatio()
{
    const vehicle::car* shown = DisplayedCar();
    if (!shown)
        return;
    // The panel shows the gearing the car holds, not the stored settings, and only the gears
    // the car has.
    for (int i = 0; i < kGearSliders; ++i) {
        const GearboxRow& row = m_layout.gears[static_cast<std::size_t>(i)];
        const bool used = i < static_cast<int>(shown->Gears.size());
        if (row.object)
            row.object->SetActive(used);
        if (!used)
            continue;
        const float setting = profile::GearSetting(shown->Gears[static_cast<std::size_t>(i)]);
        if (row.slider)
            row.slider->SetValueWithoutNotify(setting);
        SetText(row.value, ThreeDecimals(setting));
    }
    const GearboxRow& rev = m_layout.rev;
    SetText(rev.value, std::to_string(shown->MaxRPM) + " rpm");
    if (platform::Slider* control = rev.slider.Get()) {
        // Each car's own span around its template's limit.
        const vehicle::RevLimits limits = vehicle::RevLimitsFor(shown->FactoryMaxRPM);
        control->minValue = static_cast<float>(limits.lowest);
        control->maxValue = static_cast<float>(limits.highest);
        control->SetValueWithoutNotify(static_cast<float>(shown->MaxRPM));
    }
    ShowGearing();
}

void main_menu::SetGear(int n, float value)
{
    if (!car)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string key = profile::GearRatioKey(car->Name(), n);
    store.SetFloat(key, value);
    if (n >= 1 && n <= kGearSliders)
        SetText(m_layout.gears[static_cast<std::size_t>(n - 1)].value,
                ThreeDecimals(store.GetFloat(key)));
    ShowGearing();
}

void main_menu::Set1Gear(float value)
{
    SetGear(1, value);
}

void main_menu::Set2Gear(float value)
{
    SetGear(2, value);
}

void main_menu::Set3Gear(float value)
{
    SetGear(3, value);
}

void main_menu::Set4Gear(float value)
{
    SetGear(4, value);
}

void main_menu::Set5Gear(float value)
{
    SetGear(5, value);
}

void main_menu::Set6Gear(float value)
{
    SetGear(6, value);
}

void main_menu::SetMaxRPM(float value)
{
    if (!car)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string key = profile::MaxRPMKey(car->Name());
    // Toward zero; a value past what a rev limit holds stops at its end instead of being
    // undefined.
    constexpr float kLargest = static_cast<float>(std::numeric_limits<int>::max() / 2);
    const float limited = std::isnan(value) ? 0.0f : std::clamp(value, -kLargest, kLargest);
    store.SetInt(key, static_cast<int>(std::trunc(limited)));
    // The label shows what the car will race with: a stored limit outside the car's span (only
    // a script can give one; the slider cannot) is held to it.
    if (const vehicle::car* shown = DisplayedCar())
        SetText(m_layout.rev.value, std::to_string(shown->SavedRevLimit()) + " rpm");
    ShowGearing();
}

void main_menu::ShowGearing()
{
    const vehicle::car* shown = DisplayedCar();
    if (!shown || !Setup)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    const int gears = std::min(kGearSliders, static_cast<int>(shown->Gears.size()));

    // What the next car made from the profile drives on: the stored settings and rev limit.
    std::array<float, kGearSliders> tops{};
    for (int n = 1; n <= gears; ++n) {
        const float setting = store.GetFloat(profile::GearRatioKey(c, n));
        tops[static_cast<std::size_t>(n - 1)] = setting == 0.0f
                                                    ? shown->Gears[static_cast<std::size_t>(n - 1)]
                                                    : profile::GearTop(setting);
    }
    const float limit = static_cast<float>(shown->SavedRevLimit());
    const std::string& units = GetWorld().Service<platform::Settings>().Values().speedUnits;
    for (int n = 1; n <= gears; ++n)
        SetText(m_layout.gears[static_cast<std::size_t>(n - 1)].top,
                RoadSpeed(tops[static_cast<std::size_t>(n - 1)], units));

    const GearChart& chart = m_layout.chart;
    const platform::UIRect* area = chart.area.Get();
    if (!area)
        return;
    // Engine speed runs up to a multiple of 5000 rpm at or past the car's highest rev limit,
    // in the five rows of the grid; road speed past the fastest gear.
    const float highest = static_cast<float>(vehicle::RevLimitsFor(shown->FactoryMaxRPM).highest);
    const float rpmAxis = std::max(1.0f, std::ceil(highest / kRpmAxisStep)) * kRpmAxisStep;
    for (int k = 1; k <= kRpmRows; ++k)
        SetText(chart.rpmTicks[static_cast<std::size_t>(k - 1)],
                WholeNumber(rpmAxis * static_cast<float>(k) / kRpmRows / 1000.0f) + "k");
    for (float& top : tops)
        top = InUnits(top, units);
    float fastest = kSpeedAxisStep;
    for (int n = 1; n <= gears; ++n)
        if (std::isfinite(tops[static_cast<std::size_t>(n - 1)]))
            fastest = std::max(fastest, tops[static_cast<std::size_t>(n - 1)]);
    const float speedAxis = std::ceil(fastest / kSpeedAxisStep) * kSpeedAxisStep;
    auto at = [&](float speed, float rpm) {
        return platform::Vec2{area->size.x * std::clamp(speed / speedAxis, 0.0f, 1.0f),
                              area->size.y * std::clamp(rpm / rpmAxis, 0.0f, 1.0f)};
    };

    LayChartLine(chart.limit, at(0.0f, limit), at(speedAxis, limit), true);
    for (int n = 1; n <= kGearSliders; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        const bool used = n <= gears;
        const float top = used ? tops[static_cast<std::size_t>(n - 1)] : 0.0f;
        // In gear n the engine turns at the rev limit times road speed over the gear's top
        // speed; a shift at the limit drops it to where the next gear takes over.
        LayChartLine(chart.rays[i], at(0.0f, 0.0f), at(top, limit), used);
        const float entry = n == 1 ? 0.0f : std::min(tops[static_cast<std::size_t>(n - 2)], top);
        LayChartLine(chart.rises[i], at(entry, top > 0.0f ? limit * entry / top : 0.0f),
                     at(top, limit), used);
        if (n < kGearSliders) {
            const float next = n < gears ? tops[static_cast<std::size_t>(n)] : 0.0f;
            const bool drops = next > top && top > 0.0f;
            LayChartLine(chart.drops[i], at(top, limit),
                         at(top, drops ? limit * top / next : limit), drops);
        }
        if (platform::Object* mark = chart.marks[i].Get()) {
            mark->SetActive(used);
            const platform::Vec2 end = at(top, limit);
            mark->SetLocalPosition({end.x, end.y, 0.0f});
        }
    }
    for (std::size_t k = 0; k < chart.speedTicks.size(); ++k)
        SetText(chart.speedTicks[k],
                WholeNumber(speedAxis * static_cast<float>(k + 1) / kSpeedMarks));
    SetText(chart.speedAxis, units);
}

}
