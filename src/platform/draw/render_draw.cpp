#include "platform/draw/render.h"

#include "platform/draw/render_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Drawing a frame and counting its costs: clears, images (their solid middles copied without
// blending), fills, the present that ages the caches, and reading the frame back.

namespace platform {
using namespace draw_detail;

namespace draw_detail {

Uint8 ToByte(float channel)
{
    return static_cast<Uint8>(std::lround(Clamp(channel, 0.0f, 1.0f) * 255.0f));
}

}

void Display::Impl::Run(const Call& call)
{
    if (call.texture == nullptr) {
        SDL_SetRenderDrawBlendMode(renderer,
                                   call.blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, call.modulation.r, call.modulation.g, call.modulation.b,
                               call.modulation.a);
        SDL_RenderFillRectF(renderer, &call.target);
        return;
    }
    // One texture serves every tint and blending: both are set for each queued copy.
    SDL_SetTextureColorMod(call.texture, call.modulation.r, call.modulation.g, call.modulation.b);
    SDL_SetTextureAlphaMod(call.texture, call.modulation.a);
    SDL_SetTextureBlendMode(call.texture, call.blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_RenderCopyExF(renderer, call.texture, call.part ? &call.source : nullptr, &call.target,
                      call.angle, &call.centre, static_cast<SDL_RendererFlip>(call.flip));
}

void Display::Impl::Screen(const Call& call)
{
    // A fill over a fill of the same rectangle (a dialog's shade over the HUD's) is blended
    // once, in the colour the two make together, while neither has reached the renderer.
    if (call.texture == nullptr && frameCalls.size() > callsRun &&
        frameCalls.back().texture == nullptr) {
        Call& under = frameCalls.back();
        const SDL_FRect& a = under.target;
        const SDL_FRect& b = call.target;
        if (a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) {
            const float top = static_cast<float>(call.modulation.a) / 255.0f;
            const float low = static_cast<float>(under.modulation.a) / 255.0f * (1.0f - top);
            const float alpha = top + low;
            const auto mix = [&](std::uint8_t over, std::uint8_t beneath) {
                return static_cast<std::uint8_t>(std::lround(
                    (static_cast<float>(over) * top + static_cast<float>(beneath) * low) / alpha));
            };
            under.modulation = {mix(call.modulation.r, under.modulation.r),
                                mix(call.modulation.g, under.modulation.g),
                                mix(call.modulation.b, under.modulation.b),
                                static_cast<std::uint8_t>(std::lround(alpha * 255.0f))};
            under.blended = under.modulation.a != 255;
            return;
        }
    }
    frameCalls.push_back(call);
}

void Display::Impl::Flush()
{
    if (cleared && !clearRun) {
        SDL_SetRenderDrawColor(renderer, frameClear.r, frameClear.g, frameClear.b, 255);
        SDL_RenderClear(renderer);
        clearRun = true;
        drawnSinceShown = true;
    }
    for (; callsRun < frameCalls.size(); ++callsRun) {
        Run(frameCalls[callsRun]);
        drawnSinceShown = true;
    }
}

void Display::Impl::TexturesChange()
{
    Flush();
    shownKnown = false;
}

void Display::Impl::Copy(SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect& target,
                         double angle, SDL_FPoint centre, int flip, Rgba8 modulation, bool blended)
{
    Call call{texture,
              source != nullptr,
              source != nullptr ? *source : SDL_Rect{},
              target,
              angle,
              centre,
              flip,
              modulation,
              blended};
    if (composing) {
        Run(call);
        return;
    }
    Screen(call);
    Count(target, angle, centre, blended);
    if (recording != nullptr) {
        RectPx part;
        if (source != nullptr)
            part = {static_cast<float>(source->x), static_cast<float>(source->y),
                    static_cast<float>(source->w), static_cast<float>(source->h)};
        recording->push_back({texture,
                              part,
                              {target.x, target.y, target.w, target.h},
                              static_cast<float>(angle),
                              {centre.x, centre.y},
                              (flip & SDL_FLIP_HORIZONTAL) != 0,
                              (flip & SDL_FLIP_VERTICAL) != 0,
                              modulation,
                              blended});
    }
}

void Display::Impl::Count(const SDL_FRect& target, double angle, SDL_FPoint centre, bool blended)
{
    const SDL_FRect box = TurnedBox(target, angle, centre);
    const float x0 = box.x;
    const float y0 = box.y;
    const float x1 = box.x + box.w;
    const float y1 = box.y + box.h;
    const auto w = static_cast<float>(statsOutput.width);
    const auto h = static_cast<float>(statsOutput.height);
    const double area = static_cast<double>(std::max(0.0f, std::min(x1, w) - std::max(x0, 0.0f))) *
                        std::max(0.0f, std::min(y1, h) - std::max(y0, 0.0f));
    ++stats.draws;
    stats.pixelsCovered += area;
    if (blended)
        stats.pixelsBlended += area;
}

void Display::Clear(Color color)
{
    Impl& impl = *m_impl;
    impl.presentedSinceDraw = false;
    impl.stats = {};
    impl.statsOutput = impl.Output();
    // The frame is held until it is presented or read: it may be the one on the screen.
    impl.frameClear = {ToByte(color.r), ToByte(color.g), ToByte(color.b), 255};
    impl.frameCalls.clear();
    impl.cleared = true;
    impl.clearRun = false;
    impl.callsRun = 0;
}

void Display::DrawImage(TextureId texture, const ImageDraw& draw)
{
    Impl& impl = *m_impl;
    impl.presentedSinceDraw = false;
    Impl::TextureEntry* entry = impl.Live(texture);
    const Rgba8 modulation{ToByte(draw.tint.r), ToByte(draw.tint.g), ToByte(draw.tint.b),
                           ToByte(draw.tint.a)};
    // Blended at no opacity, it would leave every pixel as it is, at the cost of each.
    if (entry == nullptr || modulation.a == 0)
        return;
    SDL_Texture* sdlTexture = entry->texture.get();
    SDL_Rect part{0, 0, entry->width, entry->height};
    if (draw.source.w > 0.0f && draw.source.h > 0.0f) {
        const SDL_Rect asked{static_cast<int>(std::lround(draw.source.x)),
                             static_cast<int>(std::lround(draw.source.y)),
                             static_cast<int>(std::lround(draw.source.w)),
                             static_cast<int>(std::lround(draw.source.h))};
        if (SDL_IntersectRect(&asked, &part, &part) == SDL_FALSE)
            return;
    }
    const SDL_FPoint pivot{draw.pivot.x * draw.size.x, draw.pivot.y * draw.size.y};
    const SDL_FRect target{draw.position.x - pivot.x, draw.position.y - pivot.y, draw.size.x,
                           draw.size.y};
    const int flip =
        (draw.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE) | (draw.flipY ? SDL_FLIP_VERTICAL : 0);
    // SDL turns clockwise on the screen; the game's angles are counter-clockwise.
    const double angle = -draw.rotation;
    const bool opaqueTint = modulation.a == 255;
    const bool oneToOne = std::fabs(target.w - static_cast<float>(part.w)) < 0.01f &&
                          std::fabs(target.h - static_cast<float>(part.h)) < 0.01f;
    if (!oneToOne || angle != 0.0) {
        const bool large = static_cast<long>(part.w) * part.h >= kTurnedCopyPixels;
        SDL_FRect drawn = target;
        SDL_FPoint about = pivot;
        if (!Impl::ToTexture(*entry, part, drawn, about, flip))
            return;
        if (impl.software && !impl.composing && angle != 0.0 && large &&
            impl.DrawTurned(texture, *entry, part, drawn, angle, about, flip, modulation))
            return;
        impl.Copy(sdlTexture, &part, drawn, angle, about, flip, modulation,
                  !(entry->opaque && opaqueTint && angle == 0.0));
        return;
    }
    // Upright and pixel for pixel: only the content, and its solid middle copied without
    // blending. A part of the texture lands where it would in the whole drawn rectangle,
    // mirrored with it. (Turned, a part would be sampled a fraction of a pixel off.)
    const auto place = [&](const SDL_Rect& piece) {
        const float dx = (flip & SDL_FLIP_HORIZONTAL) != 0
                             ? static_cast<float>(part.x + part.w - piece.x - piece.w)
                             : static_cast<float>(piece.x - part.x);
        const float dy = (flip & SDL_FLIP_VERTICAL) != 0
                             ? static_cast<float>(part.y + part.h - piece.y - piece.h)
                             : static_cast<float>(piece.y - part.y);
        return SDL_FRect{target.x + dx, target.y + dy, static_cast<float>(piece.w),
                         static_cast<float>(piece.h)};
    };
    SDL_Rect content;
    if (SDL_IntersectRect(&entry->content, &part, &content) == SDL_FALSE)
        return;
    SDL_Rect solid;
    // A solid middle is worth a copy of its own when it is a good share of the content; the
    // edges around it are then blended in up to four strips. Only in software: a graphics
    // card blends as fast as it copies, and every draw has a cost of its own.
    const bool split =
        impl.software && opaqueTint && SDL_IntersectRect(&entry->solid, &content, &solid) &&
        static_cast<long>(solid.w) * solid.h * 2 >= static_cast<long>(content.w) * content.h &&
        solid.w >= 16 && solid.h >= 16;
    // The texture holds the image's painted box: each piece is read from where it lies there.
    const auto copy = [&](const SDL_Rect& piece, bool blended) {
        const SDL_Rect held = Impl::InTexture(*entry, piece);
        impl.Copy(sdlTexture, &held, place(piece), 0.0, {}, flip, modulation, blended);
    };
    if (!split || (solid.w == content.w && solid.h == content.h)) {
        copy(content, !(opaqueTint && (entry->opaque || split)));
        return;
    }
    copy(solid, false);
    const SDL_Rect strips[] = {
        {content.x, content.y, content.w, solid.y - content.y},
        {content.x, solid.y + solid.h, content.w, content.y + content.h - solid.y - solid.h},
        {content.x, solid.y, solid.x - content.x, solid.h},
        {solid.x + solid.w, solid.y, content.x + content.w - solid.x - solid.w, solid.h},
    };
    for (const SDL_Rect& strip : strips)
        if (strip.w > 0 && strip.h > 0)
            copy(strip, true);
}

void Display::FillRect(RectPx rect, Color color)
{
    m_impl->presentedSinceDraw = false;
    const Rgba8 fill{ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    // A clear fill changes nothing (an invisible panel that only takes the player's touches);
    // an opaque one covers what is beneath: nothing to blend with.
    if (fill.a == 0)
        return;
    const bool blended = fill.a != 255;
    const SDL_FRect area{rect.x, rect.y, rect.w, rect.h};
    Impl::Call call;
    call.target = area;
    call.modulation = fill;
    call.blended = blended;
    m_impl->Screen(call);
    m_impl->Count(area, 0.0, {}, blended);
    if (m_impl->recording != nullptr)
        m_impl->recording->push_back({nullptr, {}, rect, 0.0f, {}, false, false, fill, blended});
}

void Display::DrawPolyline(const std::vector<Vec2>& points, float width, Color color)
{
    if (points.size() < 2 || !(width > 0.0f))
        return;
    m_impl->presentedSinceDraw = false;
    const SDL_Color fill{ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    std::vector<SDL_Vertex> vertices;
    vertices.reserve((points.size() - 1) * 6);
    const float half = width * 0.5f;
    double area = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Vec2 a = points[i - 1];
        const Vec2 b = points[i];
        const Vec2 d = b - a;
        const float length = d.Length();
        if (!(length > 0.0f))
            continue;
        // Along the piece and across it, half the width each; the ends reach half a width
        // beyond the points so that the pieces of a bent line meet without a notch.
        const Vec2 along = d * (half / length);
        const Vec2 across{-along.y, along.x};
        const Vec2 p0 = a - along + across;
        const Vec2 p1 = b + along + across;
        const Vec2 p2 = b + along - across;
        const Vec2 p3 = a - along - across;
        for (const Vec2& p : {p0, p1, p2, p0, p2, p3})
            vertices.push_back({{p.x, p.y}, fill, {0.0f, 0.0f}});
        area += static_cast<double>((length + width) * width);
    }
    if (vertices.empty())
        return;
    m_impl->Flush();
    m_impl->uncalled = true;
    SDL_RenderGeometry(m_impl->renderer, nullptr, vertices.data(),
                       static_cast<int>(vertices.size()), nullptr, 0);
    // One draw; the pixels its bands cover, which a bent line overlaps a little at its joins.
    ++m_impl->stats.draws;
    m_impl->stats.pixelsCovered += area;
    m_impl->stats.pixelsBlended += area;
}

void Display::Present()
{
    Impl& impl = *m_impl;
    const bool unchanged = impl.cleared && !impl.clearRun && impl.callsRun == 0 &&
                           impl.shownKnown && !impl.drawnSinceShown && !impl.presentUnchanged &&
                           impl.frameClear == impl.shownClear &&
                           impl.Output() == impl.shownOutput && impl.frameCalls == impl.shownCalls;
    if (unchanged) {
        // The window shows this very frame already: nothing is drawn, nothing swapped.
        ++impl.framesUnchanged;
    } else {
        impl.Flush();
        SDL_RenderPresent(impl.renderer);
        ++impl.framesPresented;
        impl.shownKnown = impl.cleared && !impl.uncalled;
        impl.shownClear = impl.frameClear;
        impl.shownOutput = impl.Output();
        impl.shownCalls.swap(impl.frameCalls);
        impl.drawnSinceShown = false;
    }
    impl.frameCalls.clear();
    impl.cleared = false;
    impl.uncalled = false;
    impl.clearRun = false;
    impl.callsRun = 0;
    impl.presentedSinceDraw = true;
    ++impl.frame;
    const auto stale = [&](const auto& item) {
        const bool old = impl.frame - item.second.lastUsedFrame > kTextCacheFrames;
        if (old)
            impl.TexturesChange();
        return old;
    };
    std::erase_if(impl.texts, stale);
    std::erase_if(impl.turnedEntries, [&](TextureId id) {
        Impl::TextureEntry* entry = impl.Live(id);
        if (entry == nullptr)
            return true;
        Impl::TextureEntry::Turned& turned = entry->turned;
        if (turned.texture && impl.frame - turned.usedFrame <= kTurnedCopyFrames)
            return false;
        impl.TexturesChange();
        turned.texture.reset();
        return true;
    });
}

std::uint64_t Display::FramesPresented() const
{
    return m_impl->framesPresented;
}

std::uint64_t Display::FramesUnchanged() const
{
    return m_impl->framesUnchanged;
}

const DrawStats& Display::FrameStats() const
{
    return m_impl->stats;
}

void Display::RecordDraws(std::vector<NativeDraw>* draws)
{
    m_impl->recording = draws;
}

Image Display::ReadPixels()
{
    Impl& impl = *m_impl;
    impl.Flush();
    if (!impl.software && impl.presentedSinceDraw) {
        impl.lastError = "the frame was already presented: read it back before Present";
        return {};
    }
    const PixelSize size = impl.Output();
    Image image;
    image.width = size.width;
    image.height = size.height;
    image.rgba.resize(static_cast<std::size_t>(size.width) * size.height * 4);
    if (SDL_RenderReadPixels(impl.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                             size.width * 4) != 0) {
        impl.lastError = std::string("cannot read the frame back: ") + SDL_GetError();
        return {};
    }
    return image;
}

}
