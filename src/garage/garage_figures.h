#pragma once

#include "garage/main_menu.h"
#include "platform/core/object.h"
#include "profile/drive_setup.h"
#include "profile/tables.h"
#include "vehicle/dyno.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class ComponentRegistry;
class Label;
}

namespace garage {

class QuarterMileTimes;

/// The garage's figures ("garage_figures" in content, on the controller's object after
/// `main_menu`, so that it writes in the step the controller changed the screen):
/// - the showroom's card: the car on show as it leaves the showroom beside the player's own
///   car as it is set up: power, weight, power to weight, drive, gears and the quarter-mile
///   time;
/// - the engine panel: each kind's stages bought (five pips) and the price of its next stage;
/// - the engine stage panel: what the next stage buys on the quarter mile, and the dyno: power
///   and torque against engine speed for the car on the stand as the race's drive makes them,
///   the stage on show drawn over them.
///
/// Quarter-mile times come from the world's QuarterMileTimes: "…" until a time is known, "—"
/// in a world without them. The stock time of every car is asked for as the garage starts.
/// The card and the panels are written when what they show changes (the screen, the car, the
/// stage, the units, a time that came in), so a step that changes nothing only compares.
class garage_figures : public platform::Component
{
public:
    platform::Ref<main_menu> menu;
    /// The showroom's card: "show_name", "yours_name" and a row per figure ("power",
    /// "weight", "ratio", "drive", "gears", "quarter"), each with its "show" and "yours".
    platform::ObjectRef showroom;
    /// The engine panel: a control per kind, named as the garage scene names it (AirStage's is
    /// "air"), each with "pips/pip1" ... "pip5" and the price label "next".
    platform::ObjectRef engine;
    /// The dyno beside the stage panel: "graph" with the curves "power", "torque",
    /// "power_next", "torque_next" (each "segment1" ... "segment16"), the labels "peak",
    /// "peak_next", "power_axis", "torque_axis" and "rpm0" ... "rpm4".
    platform::ObjectRef dyno;
    /// The stage panel's line of what the next stage buys on the quarter mile.
    platform::Ref<platform::Label> stage_time;

    /// Finds the objects by name and asks for every car's stock time.
    void OnStart() override;
    void OnFixedStep() override;

    /// The pieces of the dyno's plot.
    static constexpr int kSegments = 16;

private:
    struct Row
    {
        platform::Ref<platform::Label> show;
        platform::Ref<platform::Label> yours;
    };
    struct Curve
    {
        std::array<platform::ObjectRef, kSegments> segments;
    };
    struct KindLevel
    {
        std::array<platform::ObjectRef, profile::kTopStage> pips;
        platform::Ref<platform::Label> next;
    };
    /// The player's car as it was on the stand when the showroom opened.
    struct Yours
    {
        profile::DriveSetUp setUp;
        float hp = 0.0f;
        float kg = 0.0f;
        float driveTrain = 1.0f;
        int gears = 0;
    };

    void ResolveLayout();
    void ShowShowroom(bool opened);
    void ShowEngine();
    void ShowStage();
    void DrawDyno(const vehicle::DynoDrive& now, const std::optional<vehicle::DynoDrive>& next);
    std::optional<float> TimeOf(const profile::DriveSetUp& setUp);
    const std::string& Units() const;

    QuarterMileTimes* m_times = nullptr;
    // What was written last: the step writes again when one of them changes.
    Mode m_mode = Mode::None;
    std::string m_car;
    float m_hp = 0.0f;
    int m_maxRpm = 0;
    std::string m_kind;
    int m_stage = -1;
    std::string m_units;
    int m_known = -1;

    Yours m_yours;
    platform::Ref<platform::Label> m_showName;
    platform::Ref<platform::Label> m_yoursName;
    std::array<Row, 6> m_rows;
    std::array<KindLevel, profile::kEngineStages.size()> m_kinds;
    Curve m_power, m_torque, m_powerNext, m_torqueNext;
    platform::ObjectRef m_plot;
    platform::Ref<platform::Label> m_rated;
    platform::Ref<platform::Label> m_peak;
    platform::Ref<platform::Label> m_peakNext;
    platform::Ref<platform::Label> m_powerAxis;
    platform::Ref<platform::Label> m_torqueAxis;
    std::array<platform::Ref<platform::Label>, 5> m_rpmTicks;
};

/// A quarter-mile time as the garage shows it: "13.42 s", "…" while it is worked out, "—" for
/// a run that never finished.
std::string QuarterMileText(std::optional<float> seconds);
/// What a stage buys on the quarter mile, from the times before and after it: "−0.18 s"
/// (faster), "+0.02 s" (slower), "±0.00 s"; "…" while either is worked out, "—" when either run
/// never finished.
std::string TimeGainText(std::optional<float> before, std::optional<float> after);
/// "455 hp @ 7100 rpm".
std::string PeakText(float value, std::string_view unit, float rpm);

/// Registers garage_figures.
void RegisterGarageFiguresComponents(platform::ComponentRegistry& registry);

}
