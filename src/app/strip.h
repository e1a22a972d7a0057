#pragma once

#include <iosfwd>
#include <string>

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
};

/// Runs the car template `carName` of the game's car list down a straight quarter mile in the
/// strip scene, driven as a good player drives: revs at the line, lets the clutch out, shifts
/// at the limiter. The app must have been started on the strip scene.
bool RunStrip(App& app, const std::string& carName, StripResult& result, std::string& error);

/// Prints a result as the --strip option does.
void PrintStrip(std::ostream& out, const std::string& carName, const StripResult& result);

}
