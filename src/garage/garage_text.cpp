/*
 * Builds label text with the C library's formatting. Speeds arrive in km/h and are converted
 * before rounding.
 */
#include "garage/garage_text.h"

#include "platform/content/settings.h"

#include <cctype>
#include <cstdio>

namespace garage {

std::string UpperCase(std::string text)
{
    // toupper is undefined for negative values, which a plain char can hold, hence the unsigned
    // cast.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string GeneralNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return text;
}

std::string Money(int dollars)
{
    return std::to_string(dollars) + "$";
}

std::string ThreeDecimals(float value)
{
    // The largest float has 39 digits before the point; with sign, point, decimals and terminator
    // it still fits.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return text;
}

std::string WholeNumber(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
}

float InUnits(float kmh, std::string_view units)
{
    // Units other than kMilesPerHour count as km/h.
    return units == platform::kMilesPerHour ? kmh / platform::kKmhPerMph : kmh;
}

std::string RoadSpeed(float kmh, std::string_view units)
{
    return WholeNumber(InUnits(kmh, units)) + " " +
           (units == platform::kMilesPerHour ? platform::kMilesPerHour
                                             : platform::kKilometresPerHour);
}

}
