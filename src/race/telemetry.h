#pragma once

#include "platform/store/pass_file.h"
#include "race/time_slip.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vehicle {
class car;
}

namespace race {

/// One reading of a car in a run, taken once per fixed step from the start signal on.
struct TelemetrySample
{
    /// Seconds from the start signal, as the race timer counts them.
    float time = 0.0f;
    /// Engine speed, rpm, as the engine note tells it.
    float rpm = 0.0f;
    /// Road speed, km/h.
    float kmh = 0.0f;
    /// Turbo boost, bar, as the boost dial shows it.
    float boost = 0.0f;
    /// Nitrous injected.
    bool nitrous = false;
    /// A driven wheel spins on the road.
    bool spinning = false;
    /// The engine sits on its limiter at its gear's top speed.
    bool limiter = false;
    /// The engaged gear, first gear 1.
    int gear = 1;
};

/// One upshift in a run.
struct TelemetryShift
{
    /// Seconds from the start signal at the step that saw the new gear.
    float time = 0.0f;
    /// Gear numbers, first gear 1.
    int from = 0;
    int to = 0;
    /// The engine speed the time slip reads the shift at, rpm.
    int rpm = 0;
    /// How long the car sat on its limiter in the old gear just before the shift, seconds.
    float limiterSeconds = 0.0f;
};

/// The timing lines the telemetry marks: 60 ft, 330 ft, 660 ft (the eighth mile) and 1000 ft.
inline constexpr std::array<Line, 4> kTelemetryMarks = {Line::Ft60, Line::Ft330, Line::Eighth,
                                                        Line::Ft1000};

/// What a run's telemetry holds: a car's readings step by step, its upshifts, the car's rev
/// limit and gears, and the race times at the marked lines and at the finish.
struct TelemetryTrace
{
    std::vector<TelemetrySample> samples;
    std::vector<TelemetryShift> shifts;
    /// Rev limit, rpm.
    int revLimit = 0;
    /// Top speed of each gear at the rev limit, km/h, first gear first.
    std::vector<float> gearTops;
    /// Race time at each of kTelemetryMarks, seconds; nothing for a line the car did not reach.
    std::array<std::optional<float>, kTelemetryMarks.size()> marks{};
    /// Race time at the quarter mile; nothing when the run did not finish.
    std::optional<float> quarter;
};

/// Samples one car through a run: fed once per fixed step from the start signal on, before the
/// car's own step, it reads what the step found (the last step's results). Any car: the
/// player's, the opponent's, a replayed one.
class TelemetrySampler
{
public:
    /// One step of the race.
    void Step(const vehicle::car& car);
    const TelemetryTrace& Trace() const { return m_trace; }
    /// The race times at the marked lines and the finish, from the time slip's lane.
    void Timed(const LaneTimes& lane);

private:
    TelemetryTrace m_trace;
    ShiftLog m_shifts;
    std::int64_t m_steps = 0;
    int m_gear = -1;
    int m_stepsAtLimiter = 0;
};

/// What a hint of the telemetry is about.
enum class HintKind
{
    /// Nothing to change.
    Clean,
    /// The tires spun too long at the launch.
    LaunchSpin,
    /// Nitrous fired in first gear.
    NitrousInFirst,
    /// A shift came after too long on the limiter, or the last gear sat on it to the finish.
    LimiterShift,
    /// A shift came too far below the limit.
    EarlyShift,
    /// The car never reached the top speed of the gear it finished in, its last.
    GearTopNotReached
};

/// One hint: what it is about and what it tells the player to change.
struct TelemetryHint
{
    HintKind kind = HintKind::Clean;
    std::string text;
};

/// A shift this far below the rev limit or more is early, rpm.
inline constexpr int kEarlyShiftRpm = 300;
/// Longer than this on the limiter before a shift is too long, seconds.
inline constexpr float kLimiterHintSeconds = 0.15f;
/// Wheelspin from the start to the first upshift longer than this costs the launch, seconds.
inline constexpr float kLaunchSpinSeconds = 0.3f;
/// A car that finishes in its last gear below this share of that gear's top speed never
/// reached it.
inline constexpr float kGearTopShare = 0.97f;

/// Seconds the driven wheels spun from the start signal to the first upshift.
float LaunchSpinSeconds(const TelemetryTrace& trace);

/// One to three hints from a run's telemetry, the costliest kind first (the launch, nitrous in
/// first, the limiter, an early shift, the last gear): each names what to change, the worst
/// case of its kind; a run with nothing to change gets one Clean hint. Speeds in `unit`.
std::vector<TelemetryHint> TelemetryHints(const TelemetryTrace& trace, SpeedUnit unit);

/// The telemetry of a pass, as the telemetry page samples it when the pass is replayed: the
/// app's wiring provides it as a world service (a world without one shows no best pass).
class PassTraces
{
public:
    virtual ~PassTraces() = default;
    /// The replayed run of `pass`; nothing when it cannot be replayed.
    virtual std::optional<TelemetryTrace> Trace(const platform::PassData& pass) = 0;
};

}
