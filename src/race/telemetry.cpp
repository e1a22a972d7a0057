/*
 * Samples a car step by step through a run and turns the trace into advice for the player. Step
 * must be called once per fixed step, since times and limiter durations are step counts multiplied
 * by kStepSeconds, not clock readings. Timed adds the race times, and without a quarter-mile time
 * TelemetryHints gives no advice on the last gear. Hints are collected in order of priority and
 * then cut to three, so the order of the blocks in TelemetryHints decides which survive.
 */
#include "race/telemetry.h"

#include "platform/audio/audio_components.h"
#include "platform/core/clock.h"
#include "platform/physics/physics_components.h"
#include "race/shift_light.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace race {

namespace {

// Rpm the engine note's pitch 1.0 stands for.
constexpr float kRpmPerPitch = 7000.0f;

std::string GearName(int gear)
{
    const char* suffix = gear == 1 ? "st" : gear == 2 ? "nd" : gear == 3 ? "rd" : "th";
    return std::to_string(gear) + suffix;
}

std::string Seconds(float seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(seconds));
    return text;
}

// DriveTrain above 0 brings `R` into the test and below 1 brings in `F`, so 0.5 checks both and
// 1.0 only `R`. A missing wheel counts as not spinning.
bool DrivenWheelSpins(const vehicle::car& car)
{
    const auto spins = [&car](const platform::Ref<platform::RigidBody>& wheel) {
        return wheel && vehicle::WheelSpinning(wheel->AngularVelocity(), car.Speed);
    };
    return (car.DriveTrain > 0.0f && spins(car.R)) || (car.DriveTrain < 1.0f && spins(car.F));
}

}

void TelemetrySampler::Step(const vehicle::car& car)
{
    const float pitch = car.EngineSound ? car.EngineSound->pitch : 0.0f;
    const bool atLimiter = AtLimiter(car);
    // Entries of the log past this count are the shifts that this step adds.
    const std::size_t shiftsBefore = m_shifts.Shifts().size();
    m_shifts.Step(car.g, pitch, car.MaxRPM, atLimiter);
    const auto time = static_cast<float>(static_cast<double>(m_steps) * platform::kStepSeconds);
    // Runs before the counter is reset below, so a new shift gets the limiter time of the gear
    // just left: 6 steps of 0.02 s give 0.12 s.
    for (std::size_t i = shiftsBefore; i < m_shifts.Shifts().size(); ++i) {
        const Shift& shift = m_shifts.Shifts()[i];
        m_trace.shifts.push_back({time, shift.from, shift.to, shift.rpm,
                                  static_cast<float>(m_stepsAtLimiter * platform::kStepSeconds)});
    }
    // The reset comes before this step's own limiter reading, which belongs to the new gear.
    // Within a gear the count only grows: a step off the limiter pauses it but does not clear it.
    if (car.g != m_gear)
        m_stepsAtLimiter = 0;
    if (atLimiter)
        ++m_stepsAtLimiter;
    m_gear = car.g;
    if (m_trace.samples.empty())
        // A quarter mile of steps, so that the run's sampling allocates once.
        m_trace.samples.reserve(1024);
    const float turboPitch = car.Turbo ? car.Turbo->pitch : 0.0f;
    // A turbo pitch of 3 reads as the car's full `bar`, so 1.5 reads as half of it. `g` counts
    // gears from 0, the sample from 1.
    m_trace.samples.push_back({time, pitch * kRpmPerPitch, car.Speed, turboPitch / 3.0f * car.bar,
                               car.nitroActive > 0, DrivenWheelSpins(car), atLimiter, car.g + 1});
    m_trace.revLimit = car.MaxRPM;
    m_trace.gearTops = car.Gears;
    ++m_steps;
}

void TelemetrySampler::Timed(const LaneTimes& lane)
{
    for (std::size_t i = 0; i < kTelemetryMarks.size(); ++i)
        m_trace.marks[i] = lane.Time(kTelemetryMarks[i]);
    m_trace.quarter = lane.Time(Line::Quarter);
}

float LaunchSpinSeconds(const TelemetryTrace& trace)
{
    // Without an upshift the bound is the largest float, so the whole run counts as the launch.
    const float firstShift =
        trace.shifts.empty() ? std::numeric_limits<float>::max() : trace.shifts.front().time;
    int steps = 0;
    for (const TelemetrySample& sample : trace.samples) {
        if (sample.time >= firstShift)
            break;
        // Adds up all spinning steps, not the longest stretch: 16 steps of 0.02 s make 0.32 s,
        // just over the hint's threshold of 0.3 s.
        if (sample.spinning)
            ++steps;
    }
    return static_cast<float>(steps * platform::kStepSeconds);
}

std::vector<TelemetryHint> TelemetryHints(const TelemetryTrace& trace, SpeedUnit unit)
{
    std::vector<TelemetryHint> hints;
    if (const float spin = LaunchSpinSeconds(trace); spin > kLaunchSpinSeconds)
        hints.push_back({HintKind::LaunchSpin,
                         "The tires spun " + Seconds(spin) +
                             " at the launch: let go at fewer revs, or fit grippier tires."});
    if (std::any_of(trace.samples.begin(), trace.samples.end(),
                    [](const TelemetrySample& s) { return s.nitrous && s.gear == 1; }))
        hints.push_back({HintKind::NitrousInFirst,
                         "Nitrous fired in 1st gear, where it spins the tires: fire it from 2nd."});
    const TelemetryShift* longest = nullptr;
    const TelemetryShift* earliest = nullptr;
    for (const TelemetryShift& shift : trace.shifts) {
        if (shift.limiterSeconds > kLimiterHintSeconds &&
            (!longest || shift.limiterSeconds > longest->limiterSeconds))
            longest = &shift;
        // The lowest shift wins. On a limit of 7000 rpm a shift at 6700 is not early yet, one at
        // 6699 is.
        if (trace.revLimit - shift.rpm > kEarlyShiftRpm && (!earliest || shift.rpm < earliest->rpm))
            earliest = &shift;
    }
    // The last gear, with no shift to end it, is on the limiter up to the finish.
    float lastGearLimiter = 0.0f;
    if (trace.quarter && !trace.samples.empty() &&
        trace.samples.back().gear == static_cast<int>(trace.gearTops.size())) {
        // Walks back from the finish while the gear stays the last one: 8 limiter steps of 0.02 s
        // make 0.16 s, just enough to pass kLimiterHintSeconds.
        for (auto s = trace.samples.rbegin();
             s != trace.samples.rend() && s->gear == trace.samples.back().gear; ++s)
            if (s->limiter)
                lastGearLimiter += static_cast<float>(platform::kStepSeconds);
    }
    // At most one limiter hint is given. The last gear takes it when it sat there longer than the
    // worst shift, because its remedy is the gearbox and not the shift point.
    if (lastGearLimiter > kLimiterHintSeconds &&
        (!longest || lastGearLimiter > longest->limiterSeconds))
        hints.push_back(
            {HintKind::LimiterShift, Seconds(lastGearLimiter) + " on the limiter in " +
                                         GearName(trace.samples.back().gear) +
                                         ", the last gear: lengthen it in the gearbox."});
    else if (longest)
        hints.push_back({HintKind::LimiterShift,
                         Seconds(longest->limiterSeconds) + " on the limiter before the " +
                             std::to_string(longest->from) + "→" + std::to_string(longest->to) +
                             " shift: shift sooner, as the shift light comes on."});
    if (earliest)
        hints.push_back(
            {HintKind::EarlyShift,
             "The " + std::to_string(earliest->from) + "→" + std::to_string(earliest->to) +
                 " shift came at " + std::to_string(earliest->rpm) + " rpm, " +
                 std::to_string(trace.revLimit - earliest->rpm) + " below the limit: hold " +
                 GearName(earliest->from) + " gear longer."});
    if (trace.quarter && !trace.samples.empty()) {
        const int last = static_cast<int>(trace.gearTops.size());
        const TelemetrySample& end = trace.samples.back();
        float reached = 0.0f;
        // Takes the peak in the last gear, not the speed at the finish. With a gear top of 200
        // km/h the hint needs a peak below 194.
        for (const TelemetrySample& sample : trace.samples)
            if (sample.gear == last)
                reached = std::max(reached, sample.kmh);
        if (last > 0 && end.gear == last &&
            reached < kGearTopShare * trace.gearTops[static_cast<std::size_t>(last - 1)])
            hints.push_back(
                {HintKind::GearTopNotReached,
                 GearName(last) + " gear tops out at " +
                     SpeedText(trace.gearTops[static_cast<std::size_t>(last - 1)], unit) +
                     ", the car reached " + SpeedText(reached, unit) + ": shorten " +
                     GearName(last) + " in the gearbox."});
    }
    // The costliest kinds stand in front, so the cut drops from the back, the gear-top hint first.
    if (hints.size() > 3)
        hints.resize(3);
    if (hints.empty())
        hints.push_back({HintKind::Clean, "Nothing to change: every shift within " +
                                              std::to_string(kEarlyShiftRpm) +
                                              " rpm of the limit, the tires held at the launch."});
    return hints;
}

}
