#pragma once

#include "headless_game.h"
#include "platform/audio/audio_components.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

namespace testsupport {

/// Drives the race loaded in `game` with the keys as a good player does, to the finish or 40 s:
/// revs at the line, lets go at the green, shifts as the engine nears its limiter and, with
/// `nitrous`, holds the nitrous from second gear on.
inline void DriveToTheFinishByKeys(HeadlessGame& game, bool nitrous)
{
    auto* hud = game.At("HUD").Get<race::race_hud>();
    bool revving = false;
    bool injected = false;
    int shiftHeld = 0;
    for (int frame = 0; frame < 60 * 40 && !hud->Finish; ++frame) {
        game.Frames(1);
        vehicle::car* player = hud->car ? hud->car->Get<vehicle::car>() : nullptr;
        if (!player)
            continue;
        if (!hud->Started && !revving && frame > 60) {
            game.Run("key-down Up\n");
            revving = true;
        } else if (hud->Started && revving) {
            game.Run("key-up Up\n");
            revving = false;
        }
        if (shiftHeld > 0 && --shiftHeld == 0)
            game.Run("key-up Right\n");
        const float pitch = player->EngineSound ? player->EngineSound->pitch : 0.0f;
        if (hud->Started && !player->Clutch && shiftHeld == 0 && player->Speed > 20.0f &&
            player->g < static_cast<int>(player->Gears.size()) - 1 &&
            pitch > static_cast<float>(player->MaxRPM) / 7000.0f * 0.97f) {
            game.Run("key-down Right\n");
            shiftHeld = 2;
        }
        if (nitrous && !injected && player->g >= 1) {
            game.Run("key-down N\n");
            injected = true;
        }
    }
    if (injected)
        game.Run("key-up N\n");
}

}
