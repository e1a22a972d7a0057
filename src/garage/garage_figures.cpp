// The figures of the garage's showroom, engine panel and stage panel, and the dyno: everything
// here is read from the car on the stand, the profile and the simulation's quarter-mile times,
// never typed in.
#include "garage/garage_figures.h"

#include "garage/chart_line.h"
#include "garage/garage_text.h"
#include "garage/quarter_mile.h"
#include "platform/content/registry.h"
#include "platform/content/scene_lookup.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace garage {
namespace {

// Fills the garage's panels with text and chart lines, rewriting a panel only when something it
// depends on has changed. OnStart must run first: it finds the labels and chart pieces that the
// later steps write into. Each fixed step then compares the menu, the car on the stand, the units
// and the count of known times with the values remembered from the last write, and hands over to
// the method for the current mode. ShowStage also passes one or two drives to DrawDyno. Times flow
// through TimeOf as an optional number, and the free functions at the top turn numbers into text.
constexpr const char* kFigureRows[] = {"power", "weight", "ratio", "drive", "gears", "quarter"};
// These values index m_rows, and ResolveLayout fills m_rows from kFigureRows by position, so the
// enum and the name list must keep the same order.
enum RowIndex
{
    kPower,
    kWeight,
    kRatio,
    kDrive,
    kGears,
    kQuarter,
};

// The dyno pulls from this engine speed, rpm, to the rev limit.
constexpr float kDynoFrom = 2000.0f;
// Its engine-speed axis ends on a multiple of this past the limit, rpm.
constexpr float kRpmAxisStep = 2000.0f;
// Its power and torque axes end on a multiple of this.
constexpr float kFigureAxisStep = 50.0f;
// The dyno's unit of power: horsepower at the wheels.
constexpr const char* kWheelHp = "whp";
// Reference pixels each piece of a curve runs on into the next.
constexpr float kJoint = 1.5f;
constexpr float kPoundsPerKg = 2.20462f;
constexpr float kLbFtPerNm = 0.737562f;

// A label that was not found is skipped, so callers need no checks of their own. Equal text is not
// assigned again, which leaves an unchanged label untouched.
void SetText(const platform::Ref<platform::Label>& label, std::string text)
{
    if (label && label->text != text)
        label->text = std::move(text);
}

// The speed unit also decides weight, power to weight and torque. Any value other than
// kMilesPerHour gives metric figures.
bool Imperial(std::string_view units)
{
    return units == platform::kMilesPerHour;
}

// The mass stays in kilograms until here: 1400 kg is 1400 * 2.20462, shown as 3086 lb.
std::string WeightText(float kg, std::string_view units)
{
    return Imperial(units) ? WholeNumber(kg * kPoundsPerKg) + " lb" : WholeNumber(kg) + " kg";
}

// Horsepower per tonne, or pounds per horsepower, as drag racers read it in each.
std::string RatioText(float hp, float kg, std::string_view units)
{
    // Each figure is a divisor in one of the two formats, so a zero or negative one gives the dash
    // instead of a division. With 300 hp and 1500 kg the results are "200 hp/t" and "11.0 lb/hp".
    if (hp <= 0.0f || kg <= 0.0f)
        return "—";
    char text[32];
    if (Imperial(units))
        std::snprintf(text, sizeof text, "%.1f lb/hp", static_cast<double>(kg * kPoundsPerKg / hp));
    else
        std::snprintf(text, sizeof text, "%.0f hp/t", static_cast<double>(hp / (kg / 1000.0f)));
    return text;
}

// Only the two ends count as two-wheel drive: 1 or more is rear, 0 or less is front, and anything
// between, such as 0.5, is all-wheel drive.
std::string DriveText(float driveTrain)
{
    if (driveTrain >= 1.0f)
        return "RWD";
    if (driveTrain <= 0.0f)
        return "FWD";
    return "AWD";
}

std::string TorqueUnit(std::string_view units)
{
    return Imperial(units) ? "lb-ft" : "N·m";
}

// Torque is kept in newton metres and converted only for display: 400 becomes about 295 lb-ft.
float InTorqueUnits(float nm, std::string_view units)
{
    return Imperial(units) ? nm * kLbFtPerNm : nm;
}

// The name the garage scene gives a kind's control: its key without "Stage", in lower case.
std::string ControlName(std::string_view key)
{
    // Cuts by length without looking at the ending, so every key passed in has to end in "Stage".
    // The cast to unsigned char below is needed because tolower is undefined for negative char
    // values.
    std::string name(key.substr(0, key.size() - std::string_view("Stage").size()));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Rounds up to a whole number of steps and never gives less than one step, so the plot can divide
// by the result even when the value is 0. With a step of 50, 412 gives 450, 450 stays 450 and 0
// gives 50.
float AxisEnd(float value, float step)
{
    return std::max(1.0f, std::ceil(value / step)) * step;
}

}

std::string QuarterMileText(std::optional<float> seconds)
{
    if (!seconds)
        return "…";
    // A negative time stands for no result. TimeOf also returns one when there is no time service,
    // so both cases end in the dash.
    if (*seconds < 0.0f)
        return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(*seconds));
    return text;
}

std::string TimeGainText(std::optional<float> before, std::optional<float> after)
{
    // Waiting is tested before failure: while one time is still unknown the text is "…", even if
    // the other run never finished.
    if (!before || !after)
        return "…";
    if (*before < 0.0f || *after < 0.0f)
        return "—";
    // Hundredths, as the slip's splits are read.
    const long hundredths = std::lround((*after - *before) * 100.0f);
    // The sign comes from the rounded value, so a gain of 0.004 s reads "±0.00 s". It is printed
    // apart from the digits because -18 / 100 is 0 in integer division and would lose the minus;
    // labs then gives 0 and 18, for "−0.18 s".
    const char* sign = hundredths < 0 ? "−" : hundredths > 0 ? "+" : "±";
    char text[32];
    std::snprintf(text, sizeof text, "%s%ld.%02ld s", sign, std::labs(hundredths) / 100,
                  std::labs(hundredths) % 100);
    return text;
}

std::string PeakText(float value, std::string_view unit, float rpm)
{
    return WholeNumber(value) + " " + std::string(unit) + " @ " + WholeNumber(rpm) + " rpm";
}

void garage_figures::OnStart()
{
    m_times = GetWorld().FindService<QuarterMileTimes>();
    // Runs before the early return below, so the panels still get their other figures in a world
    // without a time service.
    ResolveLayout();
    if (!m_times || !menu)
        return;
    // Every car's stock time, the first car's first (the newest ask runs first).
    for (auto t = menu->cars.rbegin(); t != menu->cars.rend(); ++t)
        if (*t)
            m_times->Time(profile::StockSetUp((*t)->root.name));
}

// An unset card or panel is skipped and its references stay empty, which the writing methods check
// for or pass over.
void garage_figures::ResolveLayout()
{
    platform::SceneLookup lookup(GetWorld());
    if (const platform::Object* card = showroom.Get()) {
        m_showName = lookup.Get<platform::Label>(card, "show_name", "Label");
        m_yoursName = lookup.Get<platform::Label>(card, "yours_name", "Label");
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const platform::Object* row = lookup.Find(card, kFigureRows[i]);
            m_rows[i].show = lookup.Get<platform::Label>(row, "show", "Label");
            m_rows[i].yours = lookup.Get<platform::Label>(row, "yours", "Label");
        }
    }
    // Slot k belongs to kEngineStages[k]; ShowEngine relies on the same pairing when it reads
    // stages and prices.
    if (const platform::Object* panel = engine.Get())
        for (std::size_t k = 0; k < m_kinds.size(); ++k) {
            const platform::Object* control =
                lookup.Find(panel, ControlName(profile::kEngineStages[k].key));
            const platform::Object* pips = lookup.Find(control, "pips");
            // Pip names count from 1 while the slots count from 0, as with the curve segments
            // further down.
            for (int i = 0; i < profile::kTopStage; ++i)
                m_kinds[k].pips[static_cast<std::size_t>(i)] =
                    lookup.Find(pips, "pip" + std::to_string(i + 1));
            m_kinds[k].next = lookup.Get<platform::Label>(control, "next", "Label");
        }
    if (const platform::Object* card = dyno.Get()) {
        // The curves are looked up under the graph, so m_plot has to be set before the calls
        // below.
        m_plot = lookup.Find(card, "graph");
        auto curve = [&](const char* name, Curve& into) {
            const platform::Object* holder = lookup.Find(m_plot.Get(), name);
            for (int i = 0; i < kSegments; ++i)
                into.segments[static_cast<std::size_t>(i)] =
                    lookup.Find(holder, "segment" + std::to_string(i + 1));
        };
        curve("power", m_power);
        curve("torque", m_torque);
        curve("power_next", m_powerNext);
        curve("torque_next", m_torqueNext);
        m_rated = lookup.Get<platform::Label>(card, "rated", "Label");
        m_peak = lookup.Get<platform::Label>(card, "peak", "Label");
        m_peakNext = lookup.Get<platform::Label>(card, "peak_next", "Label");
        m_powerAxis = lookup.Get<platform::Label>(card, "power_axis", "Label");
        m_torqueAxis = lookup.Get<platform::Label>(card, "torque_axis", "Label");
        // Unlike pips and segments, these names start at 0.
        for (std::size_t i = 0; i < m_rpmTicks.size(); ++i)
            m_rpmTicks[i] = lookup.Get<platform::Label>(card, "rpm" + std::to_string(i), "Label");
    }
}

const std::string& garage_figures::Units() const
{
    return GetWorld().Service<platform::Settings>().Values().speedUnits;
}

// Has three outcomes: -1 without a time service, empty while the time is not known yet, otherwise
// what the service reports. An empty result needs no retry here, because OnFixedStep writes the
// panel again once the count of known times changes.
std::optional<float> garage_figures::TimeOf(const profile::DriveSetUp& setUp)
{
    if (!m_times)
        return -1.0f;
    return m_times->Time(setUp);
}

void garage_figures::OnFixedStep()
{
    if (!menu)
        return;
    const Mode mode = menu->CurrentMode();
    const platform::Object* object = menu->car.Get();
    const vehicle::car* shown = object ? object->Get<vehicle::car>() : nullptr;
    // Leaves before the remembered values are updated, so a change made while no car is on the
    // stand is still noticed when one appears.
    if (!shown)
        return;
    const std::string& units = Units();
    const int known = m_times ? m_times->Known() : 0;
    // HP is compared as well as the stage, so a power recalculated for the same car also triggers
    // a write.
    const bool changed = mode != m_mode || object->Name() != m_car || shown->HP != m_hp ||
                         shown->MaxRPM != m_maxRpm || menu->StagePart != m_kind ||
                         menu->stage != m_stage || units != m_units;
    // m_known starts at -1 and the count is 0 without a time service, so the first step with a car
    // gets past this test there too.
    if (!changed && known == m_known)
        return;
    // Has to be worked out before m_mode is overwritten. It is false when only a time came in or
    // the car changed, which keeps ShowShowroom from replacing the player's car with the one on
    // show.
    const bool opened = mode != m_mode;
    m_mode = mode;
    m_car = object->Name();
    m_hp = shown->HP;
    m_maxRpm = shown->MaxRPM;
    m_kind = menu->StagePart;
    m_stage = menu->stage;
    m_units = units;
    m_known = known;
    // Other modes write nothing but are still remembered, so coming back to the showroom counts as
    // opening it again.
    if (mode == Mode::Showroom)
        ShowShowroom(opened);
    else if (mode == Mode::Engine)
        ShowEngine();
    else if (mode == Mode::Stage)
        ShowStage();
}

void garage_figures::ShowShowroom(bool opened)
{
    // Dereferenced without a check because OnFixedStep calls this only after finding the car
    // component; ShowStage relies on the same.
    const vehicle::car& shown = *menu->car->Get<vehicle::car>();
    const std::string& name = menu->car->Name();
    // The showroom opens on the player's own car: what it is now is what the car on show is
    // set beside.
    if (opened) {
        m_yours.setUp = profile::ReadDriveSetUp(GetWorld().Store(), name);
        m_yours.hp = shown.HP;
        m_yours.kg = vehicle::RoadMassKg(shown);
        m_yours.driveTrain = shown.DriveTrain;
        m_yours.gears = static_cast<int>(shown.Gears.size());
    }
    const std::string& units = m_units;
    const float kg = vehicle::RoadMassKg(shown);
    SetText(m_showName, "STOCK");
    SetText(m_yoursName, "YOUR " + UpperCase(m_yours.setUp.car));
    auto row = [this](RowIndex i, std::string show, std::string yours) {
        SetText(m_rows[i].show, std::move(show));
        SetText(m_rows[i].yours, std::move(yours));
    };
    // The left column uses the factory power and the right column the power taken when the
    // showroom opened, so upgrades count only for the player's car.
    row(kPower, WholeNumber(shown.FactoryHP) + " hp", WholeNumber(m_yours.hp) + " hp");
    row(kWeight, WeightText(kg, units), WeightText(m_yours.kg, units));
    row(kRatio, RatioText(shown.FactoryHP, kg, units), RatioText(m_yours.hp, m_yours.kg, units));
    row(kDrive, DriveText(shown.DriveTrain), DriveText(m_yours.driveTrain));
    row(kGears, std::to_string(shown.Gears.size()), std::to_string(m_yours.gears));
    // The player's time is asked for with the set-up saved at opening, not with the profile of the
    // car now on show.
    row(kQuarter, QuarterMileText(TimeOf(profile::StockSetUp(name))),
        QuarterMileText(TimeOf(m_yours.setUp)));
}

void garage_figures::ShowEngine()
{
    const platform::ProfileStore& store = GetWorld().Store();
    const std::string& name = menu->car->Name();
    for (std::size_t k = 0; k < m_kinds.size(); ++k) {
        const profile::EngineStage& kind = profile::kEngineStages[k];
        const int stage = store.GetInt(profile::StageKey(name, kind));
        // Pip i is lit while i is below the stage: stage 3 lights pips 0, 1 and 2 and turns off
        // the other two.
        for (int i = 0; i < profile::kTopStage; ++i)
            if (platform::Object* pip = m_kinds[k].pips[static_cast<std::size_t>(i)].Get())
                pip->SetActive(i < stage);
        // The shop's price rule: the kind's factor times the stage the purchase makes.
        SetText(m_kinds[k].next,
                stage >= profile::kTopStage
                    ? "MAX"
                    : Money(platform::SaturateToInt(std::int64_t{kind.priceFactor} * (stage + 1))));
    }
}

void garage_figures::ShowStage()
{
    const vehicle::car& shown = *menu->car->Get<vehicle::car>();
    const profile::EngineStage* kind = profile::FindEngineStage(menu->StagePart);
    const profile::DriveSetUp now = profile::ReadDriveSetUp(GetWorld().Store(), menu->car->Name());
    // The subtraction turns the pointer into a position in kEngineStages, which is also the kind's
    // position in now.stages. The 0 for an unknown kind is never used, since the test below stops
    // at the null pointer.
    const std::size_t index =
        kind ? static_cast<std::size_t>(kind - profile::kEngineStages.data()) : 0;
    const bool more = kind && now.stages[index] < profile::kTopStage;
    std::optional<profile::DriveSetUp> next;
    // next is filled only when kind is not null, so the later code can read kind wherever next is
    // set.
    if (more)
        next = profile::WithNextStage(now, *kind);
    if (stage_time) {
        stage_time.GetObject()->SetActive(more);
        if (next)
            SetText(stage_time, "1/4 mile " + TimeGainText(TimeOf(now), TimeOf(*next)));
    }

    const vehicle::DynoDrive drive = vehicle::DynoDriveOf(shown);
    std::optional<vehicle::DynoDrive> nextDrive;
    // Only power and boost stages get a second pair of curves. For the other kinds nextDrive stays
    // empty and the label says the curves are the same.
    if (next && (kind->effect == profile::StageEffect::Power ||
                 kind->effect == profile::StageEffect::Boost)) {
        // Starts as a copy so that the two runs differ in horsepower alone.
        nextDrive = drive;
        nextDrive->hp = profile::EngineOf(*next, shown.FactoryHP).hp;
    }
    // DrawDyno writes the next-stage label only when it has a second drive, so the two remaining
    // cases are written here: blank at the top stage, a note when the curves do not change.
    DrawDyno(drive, nextDrive);
    if (!next)
        SetText(m_peakNext, "");
    else if (!nextDrive)
        SetText(m_peakNext, "NEXT STAGE: the same curves");
}

void garage_figures::DrawDyno(const vehicle::DynoDrive& now,
                              const std::optional<vehicle::DynoDrive>& next)
{
    const platform::Object* plot = m_plot.Get();
    const auto* area = plot ? plot->Get<platform::UIRect>() : nullptr;
    // Without a plot rectangle there is nothing to scale to, so the dyno's labels are left
    // unwritten as well.
    if (!area)
        return;
    const std::string& units = m_units;
    // A line of kSegments pieces needs one more reading than pieces: 17 points for 16 segments.
    const vehicle::DynoCurve curve = vehicle::RunDyno(now, kDynoFrom, kSegments + 1);
    const vehicle::DynoCurve nextCurve =
        next ? vehicle::RunDyno(*next, kDynoFrom, kSegments + 1) : vehicle::DynoCurve{};

    const float limit = static_cast<float>(now.maxRPM);
    // The span above kDynoFrom is rounded up, not the limit itself. A limit of 7200 leaves 5200,
    // which becomes 6000, so the axis ends at 8000.
    const float rpmEnd = kDynoFrom + AxisEnd(limit - kDynoFrom, kRpmAxisStep);
    // Both curves share one axis that fits the higher peak, so their heights can be compared
    // directly.
    const float powerEnd =
        AxisEnd(std::max(curve.peakPower.hp, nextCurve.peakPower.hp), kFigureAxisStep);
    // The peaks are compared in newton metres and converted afterwards, so the axis ends on a
    // round number in the unit shown.
    const float torquePeak = std::max(curve.peakTorque.torque, nextCurve.peakTorque.torque);
    const float torqueEnd = AxisEnd(InTorqueUnits(torquePeak, units), kFigureAxisStep);
    // Maps a reading to a point in the plot and clamps it to the edges. On an axis from 2000 to
    // 8000, 5000 rpm falls at half the width.
    auto at = [&](float rpm, float value, float end) {
        return platform::Vec2{area->size.x *
                                  std::clamp((rpm - kDynoFrom) / (rpmEnd - kDynoFrom), 0.0f, 1.0f),
                              area->size.y * std::clamp(value / end, 0.0f, 1.0f)};
    };
    auto lay = [&](const Curve& line, const vehicle::DynoCurve& readings, bool torque) {
        // An empty curve fails this test, yet its segments are still passed on as not shown;
        // skipping them would leave the previous stage's lines in place.
        const bool shown = readings.points.size() == static_cast<std::size_t>(kSegments + 1);
        for (std::size_t i = 0; i < line.segments.size(); ++i) {
            platform::Vec2 from, to;
            if (shown) {
                const vehicle::DynoPoint& a = readings.points[i];
                const vehicle::DynoPoint& b = readings.points[i + 1];
                from = torque ? at(a.rpm, InTorqueUnits(a.torque, units), torqueEnd)
                              : at(a.rpm, a.hp, powerEnd);
                to = torque ? at(b.rpm, InTorqueUnits(b.torque, units), torqueEnd)
                            : at(b.rpm, b.hp, powerEnd);
            }
            LayChartLine(line.segments[i], from, to, shown, kJoint);
        }
    };
    lay(m_power, curve, false);
    lay(m_torque, curve, true);
    lay(m_powerNext, nextCurve, false);
    lay(m_torqueNext, nextCurve, true);

    // The dyno reads the power at the wheels as the race's drive makes it; the car's rating is
    // the figure the car information line and the stage card count in.
    const std::string torqueUnit = TorqueUnit(units);
    SetText(m_rated, "rated " + WholeNumber(now.hp) + " hp");
    SetText(m_peak, PeakText(curve.peakPower.hp, kWheelHp, curve.peakPower.rpm) + "   " +
                        PeakText(InTorqueUnits(curve.peakTorque.torque, units), torqueUnit,
                                 curve.peakTorque.rpm));
    if (next)
        SetText(m_peakNext, "NEXT STAGE: " + PeakText(nextCurve.peakPower.hp, kWheelHp,
                                                      nextCurve.peakPower.rpm));
    SetText(m_powerAxis, WholeNumber(powerEnd) + " " + kWheelHp);
    SetText(m_torqueAxis, WholeNumber(torqueEnd) + " " + torqueUnit);
    // The first and last ticks sit on the ends of the axis, hence the division by one less than
    // the count. For 2000 to 8000 the five read 2000, 3500, 5000, 6500 and 8000.
    for (std::size_t k = 0; k < m_rpmTicks.size(); ++k)
        SetText(m_rpmTicks[k],
                WholeNumber(kDynoFrom + (rpmEnd - kDynoFrom) * static_cast<float>(k) /
                                            static_cast<float>(m_rpmTicks.size() - 1)));
}

void RegisterGarageFiguresComponents(platform::ComponentRegistry& registry)
{
    // Only the menu is required. The other fields may stay unset, and the code that uses them
    // checks for that.
    registry.Register<garage_figures>("garage_figures")
        .Field("menu", &garage_figures::menu)
        .Required()
        .Field("showroom", &garage_figures::showroom)
        .Field("engine", &garage_figures::engine)
        .Field("dyno", &garage_figures::dyno)
        .Field("stage_time", &garage_figures::stage_time);
}

}
