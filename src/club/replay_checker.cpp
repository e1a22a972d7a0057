/*
 * Judges a drag pass in stages and stops at the first stage that finds a reason against it. Read
 * and Replay both parse the text and hand the result to PassProblem, which ends in SetupProblem;
 * Replay alone goes on to run the race in app::Replayer and compare its figures with the claim.
 * The replayer is kept between calls and built by whichever of Ready, Problem or Replay first
 * needs it. An empty reason string means "no problem" throughout, so a new check must return a
 * non-empty text to refuse.
 */
#include "club/replay_checker.h"

#include "app/replay.h"
#include "platform/core/clock.h"
#include "platform/store/pass_file.h"
#include "profile/keys.h"
#include "profile/tables.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>

namespace club {

namespace {

// The start lights take four seconds from the race's first frame; the race's own time runs
// from the green.
constexpr double kStartSeconds = 4.0;
// Steps are counted from the race's first frame, so step 500 is 10 s in, which is 6 s after the
// green.
constexpr double kStepSeconds = 0.02;
// How far a pass's claimed time (seconds) and trap speed (km/h) may lie from the replay's:
// both are the same computation on the same floats, so an honest pass claims them exactly.
constexpr double kTimeTolerance = 0.0005;
constexpr double kTrapTolerance = 0.05;

// Counts the processor time of the calling thread alone, so time spent waiting or preempted is
// left out. Only the difference between two readings on the same thread means anything.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The size test must come first: with a longer `end` the subtraction would wrap and substr would
// throw.
bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Rounds to three decimals, so two values less than a thousandth apart can read the same in a
// reason.
std::string Seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

}

// Looks for each known stage and gear key in turn and scans the whole set-up for it, so a key
// given twice is checked both times. A key that is missing is no problem.
std::string SetupProblem(const platform::PassData& pass)
{
    for (const profile::EngineStage& stage : profile::kEngineStages) {
        const std::string key = profile::StageKey(pass.car, stage);
        for (const platform::PassSetupValue& value : pass.setup) {
            if (value.key != key)
                continue;
            // A stage has to be an integer; one stored as a float is refused whatever its number.
            if (value.isFloat || value.intValue < 0 || value.intValue > profile::kTopStage)
                return "the set-up has " + key + " " + std::to_string(value.intValue) +
                       ": the engine shop sells stages 0 to " + std::to_string(profile::kTopStage);
        }
    }
    for (int gear = 1; gear <= 6; ++gear) {
        const std::string key = profile::GearRatioKey(pass.car, gear);
        for (const platform::PassSetupValue& value : pass.setup) {
            if (value.key != key)
                continue;
            // A gear stored as an integer reads as 0 here only for the message; the type test
            // below refuses it. The range test is written as a negated "inside", so a NaN is
            // refused too.
            const float setting = value.isFloat ? value.floatValue : 0.0f;
            // 0 is a setting never saved: the car takes its template's gear.
            if (!value.isFloat || (setting != 0.0f && !(setting >= kLowestGearSetting &&
                                                        setting <= kHighestGearSetting)))
                return "the set-up has " + key + " " + std::to_string(setting) +
                       ": the gearbox shop sets gears from 0.4 to 4.0";
        }
    }
    // A key the set-up reads is never a stage or a gear of another car: such a value would be
    // a set-up that no shop built for this car.
    for (const platform::PassSetupValue& value : pass.setup)
        if (value.key.rfind(pass.car, 0) != 0 && EndsWith(value.key, "Stage"))
            return "the set-up has " + value.key + ", which is not the pass's car's";
    return "";
}

std::string PassProblem(const platform::PassData& pass)
{
    // Frames and steps run from the first frame, so their limit includes the lights, while
    // pass.time runs from the green and is held to kLongestPassSeconds alone. With the 60 s the
    // message names, the limit is 64 s: step 3200 still passes and step 3201 (64.02 s) does not.
    const double limitSeconds = kStartSeconds + kLongestPassSeconds;
    // The start value's type makes the sum run in Ticks; a pass without frames sums to 0.
    const platform::Ticks ticks =
        std::accumulate(pass.frames.begin(), pass.frames.end(), platform::Ticks{0});
    if (static_cast<double>(ticks) / static_cast<double>(platform::kTicksPerSecond) >
            limitSeconds ||
        static_cast<double>(pass.finishStep) * kStepSeconds > limitSeconds ||
        pass.time > kLongestPassSeconds)
        return "the pass is longer than 60 s of race time";
    // This is the pass's own word; a red light it does not admit is found by Replay.
    if (pass.redLight)
        return "the pass is a red light: the car left before the green";
    return SetupProblem(pass);
}

ReplayChecker::ReplayChecker(std::vector<std::filesystem::path> contentRoots)
    : m_contentRoots(std::move(contentRoots))
{}

// Defined here because the header only declares app::Replayer, and unique_ptr needs the complete
// type to delete it.
ReplayChecker::~ReplayChecker() = default;

// There is no lock around the first construction, so one checker must not be used from two threads
// at once.
app::Replayer& ReplayChecker::Game()
{
    if (!m_replayer)
        m_replayer = std::make_unique<app::Replayer>(m_contentRoots);
    return *m_replayer;
}

bool ReplayChecker::Ready()
{
    return Game().Ready();
}

const std::string& ReplayChecker::Problem()
{
    return Game().Problem();
}

PassReading ReplayChecker::Read(std::string_view text) const
{
    PassReading reading;
    platform::PassData pass;
    std::string problem;
    if (!platform::ReadPass(text, pass, problem)) {
        reading.reason = problem;
        return reading;
    }
    // Filled before the checks, so a refused reading carries its claim as well.
    reading.claimed = {pass.car, pass.finishStep, pass.time, pass.trap};
    reading.reason = PassProblem(pass);
    reading.kind = reading.reason.empty() ? PassReading::Kind::Pass : PassReading::Kind::Refused;
    return reading;
}

// Parses and checks the text afresh, so it does not depend on an earlier Read of the same pass.
PassVerdict ReplayChecker::Replay(std::string_view text, double cpuSeconds)
{
    PassVerdict verdict;
    platform::PassData pass;
    std::string problem;
    if (!platform::ReadPass(text, pass, problem)) {
        verdict.reason = "not a pass: " + problem;
        return verdict;
    }
    // Set before any refusal because it comes from the pass itself; the other computed fields are
    // filled only on acceptance.
    verdict.computed.car = pass.car;
    if (const std::string refused = PassProblem(pass); !refused.empty()) {
        verdict.reason = refused;
        return verdict;
    }
    const double started = ThreadCpuSeconds();
    const app::ReplayResult result = Game().Replay(pass);
    const double spent = ThreadCpuSeconds() - started;
    if (!result.Usable()) {
        verdict.reason = result.problem;
        return verdict;
    }
    // Compared once the replay has returned, so an overrun discards even a result that matches the
    // claim.
    if (spent > cpuSeconds) {
        verdict.reason = "the replay took more than the " + Seconds(cpuSeconds) +
                         " s of processor time a pass may take";
        return verdict;
    }
    if (!result.finished) {
        verdict.reason = "the replay never reached the finish (the pass claims step " +
                         std::to_string(pass.finishStep) + ")";
        return verdict;
    }
    // PassProblem has already refused passes that claim a red light, so this one shows only in the
    // replay.
    if (result.redLight) {
        verdict.reason = "the replay left before the green: a red light";
        return verdict;
    }
    if (!result.Reproduces(pass)) {
        verdict.reason = "the replay finished at step " + std::to_string(result.finishStep) +
                         " in " + Seconds(result.time) + " s, not at the claimed step " +
                         std::to_string(pass.finishStep) + " in " + Seconds(pass.time) + " s";
        return verdict;
    }
    // A claim of 11.980 s against a replayed 11.981 s is 0.001 off and refused; a trap of 182.60
    // against 182.64 km/h is 0.04 off and passes.
    if (std::fabs(static_cast<double>(result.time) - pass.time) > kTimeTolerance ||
        std::fabs(static_cast<double>(result.trap) - pass.trap) > kTrapTolerance) {
        verdict.reason = "the replay ran " + Seconds(result.time) + " s at " +
                         Seconds(result.trap) + " km/h, not the claimed " + Seconds(pass.time) +
                         " s at " + Seconds(pass.trap) + " km/h";
        return verdict;
    }
    verdict.accepted = true;
    // The replay's figures are reported, not the claimed ones, even where the two differ within
    // the tolerance.
    verdict.computed.finishStep = result.finishStep;
    verdict.computed.time = result.time;
    verdict.computed.trap = result.trap;
    return verdict;
}

}
