#include "app/strip.h"

#include "app/app.h"
#include "platform/audio_components.h"
#include "platform/profile_store.h"
#include "vehicle/car.h"

#include <cstdio>
#include <ostream>

namespace app {
namespace {

constexpr float kQuarterMile = 629.7f; // world units: 402.34 m at 0.6389 m per unit
constexpr float kTimeLimit = 60.0f;    // seconds: a car slower than this is not racing

}

bool RunStrip(App& app, const std::string& carName, StripResult& result, std::string& error)
{
    platform::World& world = app.GetWorld();
    platform::ContentProblems problems;
    const platform::TemplateRef prefab =
        app.Loader().LoadTemplate("cars/" + carName + ".json", problems);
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
        error = "the template " + carName + " has no car component";
        return false;
    }
    car->Clutch = true;
    car->Gas = true;

    // One frame per fixed step, so every step is measured.
    platform::Clock& clock = world.GetClock();
    clock.SetTargetFrameRate(50);
    // Rev at the line for two seconds: the engine note climbs to the limiter and bounces.
    while (clock.StepCount() < 100)
        app.RunFrame();

    car->Gas = false;
    car->Clutch = false;
    const std::int64_t launch = clock.StepCount();
    const float startX = object.Position().x;
    const float k = static_cast<float>(car->MaxRPM) / 7000.0f;
    float t = 0.0f;
    while (t < kTimeLimit) {
        app.RunFrame();
        t = static_cast<float>(clock.StepCount() - launch) * platform::kStepSeconds;
        const float pitch = car->EngineSound ? car->EngineSound->pitch : 0.0f;
        if (!car->Clutch && pitch > k * 0.99f && car->g < static_cast<int>(car->Gears.size()) - 1)
            object.StartRoutine(car->ShiftUp());
        if (result.zeroToHundred < 0.0f && car->Speed >= 100.0f)
            result.zeroToHundred = t;
        if (object.Position().x - startX >= kQuarterMile) {
            result.quarterMile = t;
            result.trapSpeed = car->Speed;
            return true;
        }
    }
    error = carName + " did not reach the quarter mile in " +
            std::to_string(static_cast<int>(kTimeLimit)) + " s";
    return false;
}

void PrintStrip(std::ostream& out, const std::string& carName, const StripResult& result)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s: 0-100 km/h %.2f s, quarter mile %.2f s, trap %.1f km/h\n",
                  carName.c_str(), static_cast<double>(result.zeroToHundred),
                  static_cast<double>(result.quarterMile), static_cast<double>(result.trapSpeed));
    out << line;
}

}
