/*
 * Rates the timing of a shift and drives the lamp that tells the player when to make it. RateShift
 * and the lamp share one threshold, kShiftLightShare of the limiter pitch. The lamp's state is
 * worked out afresh each late step from the HUD and the player's car.
 */
#include "race/shift_light.h"

#include "platform/audio/audio_components.h"
#include "platform/core/clock.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstdio>

namespace race {

ShiftWord RateShift(float pitch, float limiterPitch, int stepsAtLimiter)
{
    // Tested first, so five steps at the limiter make a shift late whatever its pitch. With a
    // limiter pitch of 1.0, good starts at 0.9, which is 6300 rpm.
    if (stepsAtLimiter >= kLateSteps)
        return ShiftWord::Late;
    return pitch >= kShiftLightShare * limiterPitch ? ShiftWord::Good : ShiftWord::Early;
}

const char* ShiftWordText(ShiftWord word)
{
    switch (word) {
    case ShiftWord::Early:
        return "early";
    case ShiftWord::Good:
        return "good";
    case ShiftWord::Late:
        return "late";
    }
    return "";
}

std::string ShiftWordKey()
{
    char text[96];
    std::snprintf(text, sizeof text, "good: from %.0f %% of the limit\nlate: %.1f s on the limiter",
                  static_cast<double>(kShiftLightShare * 100.0f),
                  static_cast<double>(kLateSteps) * static_cast<double>(platform::kStepSeconds));
    return text;
}

bool AtLimiter(const vehicle::car& car)
{
    if (car.Clutch || car.Gears.empty())
        return false;
    // The clamp keeps `g` inside the table: with five gears, 7 would read entry 4.
    const int last = static_cast<int>(car.Gears.size()) - 1;
    return car.Speed >= car.Gears[static_cast<std::size_t>(std::clamp(car.g, 0, last))];
}

void shift_light::OnStart()
{
    if (lamp)
        lamp->SetActive(false);
}

void shift_light::OnLateFixedStep()
{
    if (!lamp)
        return;
    const vehicle::car* player = hud && hud->car ? hud->car->Get<vehicle::car>() : nullptr;
    bool lit = false;
    // The last gear never lights the lamp: with five gears, `g` must be below 4.
    if (player && hud->Started && !hud->Finish && !player->Clutch && player->EngineSound &&
        player->g < static_cast<int>(player->Gears.size()) - 1) {
        const float limiterPitch = static_cast<float>(player->MaxRPM) / 7000.0f;
        // Steady on the limiter too, where the note bounces below the light's share.
        lit = player->EngineSound->pitch >= kShiftLightShare * limiterPitch || AtLimiter(*player);
    }
    if (lamp->ActiveSelf() != lit)
        lamp->SetActive(lit);
}

}
