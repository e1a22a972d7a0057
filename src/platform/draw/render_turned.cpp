#include "platform/draw/render.h"

#include "platform/draw/render_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

// The kept turned copies of large images in software, turned again only when the turn moves a
// whole step from the one a copy was made for, and none while the turn changes frame after
// frame.

namespace platform {
using namespace draw_detail;

namespace draw_detail {

// The upright box around `rect` turned by SDL's `angle` (degrees clockwise on the screen, y
// down) about `centre`, pixels from the rectangle's top left.
SDL_FRect TurnedBox(const SDL_FRect& rect, double angle, SDL_FPoint centre)
{
    if (angle == 0.0)
        return rect;
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double px = static_cast<double>(rect.x) + centre.x;
    const double py = static_cast<double>(rect.y) + centre.y;
    double x0 = std::numeric_limits<double>::max();
    double y0 = x0;
    double x1 = std::numeric_limits<double>::lowest();
    double y1 = x1;
    for (const auto& [cx, cy] :
         {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{1.0, 1.0}}) {
        const double dx = rect.x + cx * rect.w - px;
        const double dy = rect.y + cy * rect.h - py;
        const double x = px + dx * c - dy * s;
        const double y = py + dx * s + dy * c;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
            static_cast<float>(y1 - y0)};
}

}

bool Display::Impl::DrawTurned(TextureId id, TextureEntry& entry, const SDL_Rect& part,
                               const SDL_FRect& target, double angle, SDL_FPoint pivot, int flip,
                               Rgba8 modulation)
{
    // The step of turn that moves the corner farthest from the pivot by a quarter of a pixel.
    const float reachX = std::max(pivot.x, target.w - pivot.x);
    const float reachY = std::max(pivot.y, target.h - pivot.y);
    const double radius = std::max(1.0, std::hypot(static_cast<double>(reachX), reachY));
    const double stepDegrees = 0.25 / radius * 180.0 / 3.14159265358979323846;
    const double steps = angle / stepDegrees;
    // SDL's software renderer turns a rectangle in whole pixels, cut toward zero: the turned
    // copy is the same wherever the rectangle starts.
    const SDL_FPoint start{static_cast<float>(static_cast<int>(target.x)),
                           static_cast<float>(static_cast<int>(target.y))};
    const SDL_FRect local{0.0f, 0.0f, target.w, target.h};
    TextureEntry::Turned& kept = entry.turned;
    TextureEntry::Turned::Pose pose{
        static_cast<std::int64_t>(std::llround(steps)), part, {local.w, local.h}, pivot, flip};
    // The kept copy serves while the turn stays within a whole step of the one it was made for
    // (no corner lands a quarter of a pixel from where the exact turn puts it), so that a car
    // whose lean wavers about the edge of a step is not turned again each time it crosses.
    TextureEntry::Turned::Pose near = kept.pose;
    near.step = pose.step;
    if (kept.texture && near == pose &&
        std::fabs(steps - static_cast<double>(kept.pose.step)) < 1.0)
        pose.step = kept.pose.step;
    const double turn = static_cast<double>(pose.step) * stepDegrees;
    // A copy pays for itself only in the frames after it is made that draw the same pose. While
    // the pose changes frame after frame (a car rocking on its springs), it is turned straight
    // onto the screen instead: a new pose is kept when the one before it held for two frames
    // or more (or there was none), or once it is drawn in a second frame.
    if (!(kept.lastDrawn == pose) || kept.drawnFrame != frame + 1) {
        const bool followsOn = frame != 0 && kept.drawnFrame == frame;
        if (followsOn && kept.lastDrawn == pose) {
            kept.held = std::min(kept.held + 1, 2);
        } else {
            kept.lastHeld = followsOn ? kept.held : 2;
            kept.held = 1;
        }
        kept.lastDrawn = pose;
        kept.drawnFrame = frame + 1;
    }
    if (!kept.texture || !(kept.pose == pose)) {
        const bool keep = kept.held >= 2 || kept.lastHeld >= 2;
        // One copy is made a frame: a second large image that wants one (the other car, as
        // both lean at the launch) is turned straight onto the screen, a cheaper turn than a
        // copy's, and kept in a later frame.
        if (!keep || (kept.texture && kept.madeFrame == frame + 1) || stats.turnedCopiesMade > 0)
            return false;
        // The kept copy is drawn again or replaced: the calls that read it go first.
        if (kept.texture)
            TexturesChange();
        // The turned rectangle's box, two pixels wider on each side for the smoothing at its
        // edges and SDL's own rounding of the pivot.
        const SDL_FRect box = TurnedBox(local, turn, pivot);
        const SDL_Point origin{static_cast<int>(std::floor(box.x)) - 2,
                               static_cast<int>(std::floor(box.y)) - 2};
        const int width = static_cast<int>(std::ceil(box.x + box.w)) + 2 - origin.x;
        const int height = static_cast<int>(std::ceil(box.y + box.h)) + 2 - origin.y;
        if (!kept.texture || kept.width != width || kept.height != height) {
            if (SDL_RenderTargetSupported(renderer) == SDL_FALSE)
                return false;
            TexturePtr made(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_TARGET, width, height));
            if (!made)
                return false;
            if (!kept.texture)
                turnedEntries.push_back(id);
            kept.texture = std::move(made);
            kept.width = width;
            kept.height = height;
        }
        SDL_Texture* screen = SDL_GetRenderTarget(renderer);
        SDL_SetRenderTarget(renderer, kept.texture.get());
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        // Copied with its alpha over the clear pixels, untinted: the tint and the blending
        // come with each copy to the screen.
        SDL_Texture* source = entry.texture.get();
        SDL_SetTextureColorMod(source, 255, 255, 255);
        SDL_SetTextureAlphaMod(source, 255);
        SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
        const SDL_FRect into{static_cast<float>(-origin.x), static_cast<float>(-origin.y), local.w,
                             local.h};
        SDL_RenderCopyExF(renderer, source, &part, &into, turn, &pivot,
                          static_cast<SDL_RendererFlip>(flip));
        SDL_SetRenderTarget(renderer, screen);
        kept.pose = pose;
        kept.origin = origin;
        kept.madeFrame = frame + 1;
        ++stats.turnedCopiesMade;
    }
    kept.usedFrame = frame;
    const SDL_FRect onScreen{start.x + static_cast<float>(kept.origin.x),
                             start.y + static_cast<float>(kept.origin.y),
                             static_cast<float>(kept.width), static_cast<float>(kept.height)};
    Copy(kept.texture.get(), nullptr, onScreen, 0.0, {}, SDL_FLIP_NONE, modulation, true);
    return true;
}

}
