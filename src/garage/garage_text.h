#pragma once

// The texts the garage writes into its labels: names, amounts of money and figures.

#include <string>
#include <string_view>

namespace garage {

/// The text in capitals: "hood" becomes "HOOD".
std::string UpperCase(std::string text);
/// Up to seven significant digits, no trailing zeros, no thousands separator: 120, 122.5.
std::string GeneralNumber(float value);
/// An amount of money: the whole dollars followed directly by "$", "150$".
std::string Money(int dollars);
/// Exactly three decimals with a point: "0.375", "1.538".
std::string ThreeDecimals(float value);
/// Rounded to a whole number: "182".
std::string WholeNumber(float value);
/// A road speed given in km/h (as the car's speed shows), in the player's speed units
/// (platform::kKilometresPerHour or kMilesPerHour), rounded: "182 km/h", "113 mph".
std::string RoadSpeed(float kmh, std::string_view units);
/// A road speed given in km/h, in the player's units, as a number.
float InUnits(float kmh, std::string_view units);

}
