#pragma once

#include "platform/core/object.h"
#include "platform/store/pass_file.h"
#include "race/telemetry.h"

#include <optional>
#include <vector>

namespace platform {
class ComponentRegistry;
class Label;
}

namespace race {

class race_hud;
class time_slip;

/// The run's telemetry ("telemetry_page" in content): samples the player's car from the start
/// signal to the finish, and, one tap away from the time slip, shows the run's engine speed,
/// road speed, boost and nitrous against time, the shifts with their engine speeds, the 60 ft,
/// 330 ft, 660 ft and 1000 ft marks, the car's best pass as it stood before this run (replayed
/// through the world's PassTraces) in lighter colours, and one to three hints.
///
/// It sits on an object that stays shown through the race; its page is a child shown in place
/// of the slip card. The page's row "controls" holds its buttons, the way back to the slip first,
/// then EXPORT and the line that says where it wrote the pass.
class telemetry_page : public platform::Component
{
public:
    /// The HUD: the player's car and the start signal.
    platform::Ref<race_hud> hud;
    /// The time slip: its card, shown again on the way back, and its timing of the lanes.
    platform::Ref<time_slip> slip;
    /// The page, shown over the finish in place of the slip.
    platform::ObjectRef page;
    /// The chart of engine speed and road speed (a UIGraph), and the strip under it of boost
    /// and nitrous (a UIGraph); their labels are made under them.
    platform::ObjectRef graph;
    platform::ObjectRef strip;
    /// The car, its time and trap.
    platform::Ref<platform::Label> summary;
    /// The road speed's key, in the player's units.
    platform::Ref<platform::Label> speedKey;
    /// What the lighter curves are.
    platform::Ref<platform::Label> bestKey;
    /// The hints: one Label per child, first hint first.
    platform::ObjectRef hints;
    /// Where EXPORT wrote the car's best pass, or why it could not.
    platform::Ref<platform::Label> exported;

    /// Samples the player's car, before the car's own step.
    void OnFixedStep() override;
    /// Takes the lane's times at the finish.
    void OnLateFixedStep() override;

    /// Shows the page in place of the slip (filled afresh), and back.
    void Show();
    void ShowSlip();
    /// EXPORT: writes the car's best pass into the documents folder (SharedPasses::Export) and
    /// says where on the page.
    void Export();
    bool Shown() const { return page && page->Active(); }

    /// This run's telemetry, the best pass's (once the page asked for it) and the hints shown.
    const TelemetryTrace& Trace() const { return m_sampler.Trace(); }
    const std::optional<TelemetryTrace>& BestTrace() const { return m_bestTrace; }
    const std::vector<TelemetryHint>& Hints() const { return m_hints; }

private:
    void Fill();
    platform::Label& LabelUnder(platform::Object& parent, const std::string& name);

    TelemetrySampler m_sampler;
    bool m_started = false;
    bool m_finished = false;
    std::optional<platform::PassData> m_bestPass;
    bool m_bestAsked = false;
    std::optional<TelemetryTrace> m_bestTrace;
    std::vector<TelemetryHint> m_hints;
};

/// Registers telemetry_page.
void RegisterTelemetryComponents(platform::ComponentRegistry& registry);

}
