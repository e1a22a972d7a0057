// Feeds arbitrary bytes to the settings reader, as the shipped defaults and as a player's file:
// whatever a file holds, reading it must end in settings in range or in problem lines, never in
// a crash, an exception, a hang or undefined behaviour.
#include "platform/content/settings.h"
#include "platform/draw/render.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Volume(float v)
{
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

// Settings that were read hold only values the game can use.
bool Sound(const platform::SettingsValues& v, const platform::SettingsValues& base)
{
    const auto address = [](const std::string& read, const std::string& before) {
        return read == before || platform::IsWebAddress(read);
    };
    return Volume(v.masterVolume) && Volume(v.musicVolume) && Volume(v.effectsVolume) &&
           v.windowWidth >= platform::kMinWindowSide && v.windowWidth <= platform::kMaxWindowSide &&
           v.windowHeight >= platform::kMinWindowSide &&
           v.windowHeight <= platform::kMaxWindowSide &&
           (v.speedUnits == platform::kKilometresPerHour ||
            v.speedUnits == platform::kMilesPerHour) &&
           !v.advertProvider.empty() && address(v.privacyPolicy1, base.privacyPolicy1) &&
           address(v.privacyPolicy2, base.privacyPolicy2);
}

void Check(const std::string& text, bool everyKey)
{
    const platform::SettingsValues base;
    std::vector<std::string> problems;
    const auto read = platform::Settings::Parse(text, base, everyKey, problems);
    if (read.has_value() != problems.empty())
        std::abort();
    if (read && !Sound(*read, base))
        std::abort();
    for (const std::string& line : problems)
        if (line.empty() || line.find('\n') != std::string::npos)
            std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text, true);
    Check(text, false);
    return 0;
}
