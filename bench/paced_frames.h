#pragma once

// What the benchmarks of a window's frames share: the process's CPU time, a frame's recorded
// calls made again with bare SDL, and the pacing of App::Play.

#include "bench_stats.h"
#include "platform/draw/render.h"

#include <SDL.h>

#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

namespace bench {

// Seconds of process CPU time, every thread together (a GL driver draws on threads of its own).
inline double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The recorded calls of one frame, made again with bare SDL.
inline void Replay(SDL_Renderer* renderer, const std::vector<platform::NativeDraw>& draws)
{
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const platform::NativeDraw& d : draws) {
        const SDL_FRect target{d.target.x, d.target.y, d.target.w, d.target.h};
        if (d.texture == nullptr) {
            SDL_SetRenderDrawBlendMode(renderer,
                                       d.blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, d.modulation.r, d.modulation.g, d.modulation.b,
                                   d.modulation.a);
            SDL_RenderFillRectF(renderer, &target);
            continue;
        }
        auto* texture = static_cast<SDL_Texture*>(d.texture);
        SDL_SetTextureBlendMode(texture, d.blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(texture, d.modulation.r, d.modulation.g, d.modulation.b);
        SDL_SetTextureAlphaMod(texture, d.modulation.a);
        const SDL_Rect source{static_cast<int>(d.source.x), static_cast<int>(d.source.y),
                              static_cast<int>(d.source.w), static_cast<int>(d.source.h)};
        const SDL_FPoint centre{d.centre.x, d.centre.y};
        const int flip = (d.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE) |
                         (d.flipY ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        SDL_RenderCopyExF(renderer, texture, d.source.w > 0.0f ? &source : nullptr, &target,
                          d.angle, &centre, static_cast<SDL_RendererFlip>(flip));
    }
    SDL_RenderPresent(renderer);
}

// Sleeps off what is left of a frame begun at `start`, as App::Play paces a window's frames.
inline void SleepOffTheFrame(Clock::time_point start, int frameRate)
{
    const auto period = std::chrono::nanoseconds(1000000000LL / frameRate);
    const auto left = period - (Clock::now() - start);
    if (left > std::chrono::milliseconds(1))
        std::this_thread::sleep_for(left - std::chrono::microseconds(500));
}

}
