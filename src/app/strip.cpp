#include "app/strip.h"

#include "app/app.h"
#include "platform/audio/audio_components.h"
#include "platform/content/content.h"
#include "platform/store/profile_store.h"
#include "profile/drive_setup.h"
#include "vehicle/car.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace app {
namespace {

constexpr float kQuarterMile = 629.7f; // world units: 402.34 m at 0.6389 m per unit
constexpr float kTimeLimit = 60.0f;    // seconds: a car slower than this is not racing
constexpr float kRevSeconds = 2.0f;    // seconds at the line: the suspension settles, the revs rise
// Engine pitch as a share of the limiter pitch: the clutch goes out near the top of a revving
// bounce, and the shift comes as the needle reaches the red band, a step or two before the
// limiter would cut the drive (the pitch follows the road speed a few steps late).
constexpr float kLaunchRevs = 0.96f;
constexpr float kShiftRevs = 0.98f;
// The tire squeal's volume above which the player hears the tires: one slipping wheel holds it
// near 0.46 (the other wheel's rule pulls it back each step), both near 1.
constexpr float kSquealVolume = 0.3f;
// km/h: below it the engine note still carries the launch revs, not the road speed, so a high
// needle there is no reason to shift.
constexpr float kRollingSpeed = 20.0f;

// One fixed step as one frame, without drawing: nothing on the strip needs a picture.
void Step(platform::World& world)
{
    world.RunFrame(platform::kStepTicks);
    world.EndFrame();
}

float EnginePitch(const vehicle::car& car)
{
    return car.EngineSound ? car.EngineSound->pitch : 0.0f;
}

// The driver's upshift: at the red band once rolling, or at once on the limiter.
bool WantsUpshift(const vehicle::car& car)
{
    if (car.Clutch || car.g >= static_cast<int>(car.Gears.size()) - 1)
        return false;
    const float limiter = static_cast<float>(car.MaxRPM) / 7000.0f;
    const bool redBand = car.Speed > kRollingSpeed && EnginePitch(car) > limiter * kShiftRevs;
    return redBand || car.Speed >= car.Gears[static_cast<std::size_t>(car.g)];
}

bool Drive(platform::World& world, platform::Object& object, vehicle::car& car, StripResult& result)
{
    platform::Clock& clock = world.GetClock();
    car.Clutch = true;
    car.Gas = true;
    const std::int64_t arrived = clock.StepCount();
    const float limiter = static_cast<float>(car.MaxRPM) / 7000.0f;
    const std::int64_t revSteps = std::lround(kRevSeconds / platform::kStepSeconds);
    // A revving bounce lasts a few steps; a second more means the revs never come.
    const std::int64_t lastSteps = std::lround((kRevSeconds + 1.0f) / platform::kStepSeconds);
    for (std::int64_t n = 0; n < lastSteps; n = clock.StepCount() - arrived) {
        if (n >= revSteps && EnginePitch(car) >= limiter * kLaunchRevs)
            break;
        Step(world);
    }

    car.Gas = false;
    car.Clutch = false;
    const std::int64_t launch = clock.StepCount();
    const float startX = object.Position().x;
    for (float t = 0.0f; t < kTimeLimit;) {
        Step(world);
        t = static_cast<float>(clock.StepCount() - launch) * platform::kStepSeconds;
        if (car.Skid && car.Skid->volume > kSquealVolume)
            result.squealSeconds += platform::kStepSeconds;
        if (WantsUpshift(car))
            object.StartRoutine(car.ShiftUp());
        // Nitrous in first gear only spins the wheels: it goes on once second is engaged and
        // stays on until the bottle is empty (a car without nitrous ignores it).
        if (car.g >= 1)
            car.nitroActive = car.nitroPower > 0 ? 1 : 0;
        if (result.zeroToHundred < 0.0f && car.Speed >= 100.0f)
            result.zeroToHundred = t;
        if (object.Position().x - startX >= kQuarterMile) {
            result.quarterMile = t;
            result.trapSpeed = car.Speed;
            return true;
        }
    }
    return false;
}

}

bool RunStrip(App& app, const std::string& carName, StripResult& result, std::string& error)
{
    return RunStrip(app.GetWorld(), app.Loader(), profile::ReadDriveSetUp(app.Store(), carName),
                    result, error);
}

bool RunStrip(platform::World& world, platform::ContentLoader& loader,
              const profile::DriveSetUp& setUp, StripResult& result, std::string& error)
{
    const std::string& carName = setUp.car;
    platform::ContentProblems problems;
    const platform::TemplateRef prefab = loader.LoadTemplate("cars/" + carName + ".json", problems);
    if (!prefab) {
        error =
            problems.lines.empty() ? "there is no car \"" + carName + "\"" : problems.lines.front();
        return false;
    }
    const platform::Object* start = world.FindByName("start");
    const platform::Vec3 at = start ? start->Position() : platform::Vec3{};
    platform::Object& object = world.Instantiate(prefab->root, at, 0.0f);
    object.SetName(prefab->root.name);
    auto* car = object.Get<vehicle::car>();
    if (!car) {
        object.Destroy();
        error = "the template " + carName + " has no car component";
        return false;
    }
    car->DriveWith(setUp);

    result = StripResult{};
    const bool finished = Drive(world, object, *car, result);
    if (!finished)
        error = carName + " did not reach the quarter mile in " +
                std::to_string(static_cast<int>(kTimeLimit)) + " s";
    // The strip is left empty for the next run; the underglow, detached at set-up, goes first.
    if (platform::Object* shadow = car->Shadow.Get())
        shadow->Destroy();
    object.Destroy();
    world.EndFrame();
    return finished;
}

void PrintStrip(std::ostream& out, const std::string& carName, const StripResult& result)
{
    char line[200];
    std::snprintf(
        line, sizeof line,
        "%s: 0-100 km/h %.2f s, quarter mile %.2f s, trap %.1f km/h, tire squeal %.2f s\n",
        carName.c_str(), static_cast<double>(result.zeroToHundred),
        static_cast<double>(result.quarterMile), static_cast<double>(result.trapSpeed),
        static_cast<double>(result.squealSeconds));
    out << line;
}

}
