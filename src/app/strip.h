#pragma once

#include <iosfwd>
#include <string>

namespace platform {
class ContentLoader;
class World;
}

namespace profile {
struct DriveSetUp;
}

namespace app {

class App;

/// What one run down the strip measured.
struct StripResult
{
    /// Seconds from the launch until 100 km/h; negative when the car never got there.
    float zeroToHundred = -1.0f;
    /// Seconds from the launch to the quarter mile (629.7 units); negative when never reached.
    float quarterMile = -1.0f;
    /// Speed at the quarter mile, km/h.
    float trapSpeed = 0.0f;
    /// Seconds from the launch to the quarter mile in which the tire squeal was audible (volume
    /// above 0.3): a driven wheel spun well ahead of the car, and its tire smoked.
    float squealSeconds = 0.0f;
};

/// Runs the car template "cars/<carName>.json" down a straight quarter mile in the strip scene,
/// driven as a good player drives: two seconds of revs at the line, the clutch out near the top
/// of a revving bounce, each upshift as the needle reaches the red band (or at once on the
/// limiter), the nitrous (if the car has any) held from second gear on. The car drives the set-up
/// the app's profile holds for it (profile::ReadDriveSetUp), so a fresh profile gives the stock
/// car. The app must have been started on the strip scene; the run steps its world one fixed step
/// per frame without drawing (about 0.1 s of wall time for a 20 s run) and removes the car
/// afterwards, so runs can follow each other. False with `error` set when the template is missing
/// or broken, or the car does not finish within 60 s.
bool RunStrip(App& app, const std::string& carName, StripResult& result, std::string& error);
/// The same run of the car "cars/<setUp.car>.json" driving `setUp` (vehicle::car::DriveWith),
/// whatever the profile holds, in `world`, a world on the strip scene whose templates `loader`
/// reads.
bool RunStrip(platform::World& world, platform::ContentLoader& loader,
              const profile::DriveSetUp& setUp, StripResult& result, std::string& error);

/// Prints a result as the --strip option does.
void PrintStrip(std::ostream& out, const std::string& carName, const StripResult& result);

}
