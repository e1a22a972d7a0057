#pragma once

// Geometry and text helpers shared by the UI widgets and the UI system; not for other rooms.

#include "platform/core/math.h"
#include "platform/draw/render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::ui_detail {

// Finger ids of scripted presses: far from the small ids touch screens give real fingers, one
// per button so that several scripted holds can overlap.
constexpr std::int64_t kScriptedFingerBase = std::int64_t{1} << 62;

inline Vec2 Mul(Vec2 a, Vec2 b)
{
    return {a.x * b.x, a.y * b.y};
}

inline float Cross(Vec2 a, Vec2 b)
{
    return a.x * b.y - a.y * b.x;
}

inline Color Tint(Color a, Color b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// The point (a, b), reference pixels from the pivot along the rectangle's axes, that lands on
// `screen`; nothing for a rectangle squashed to a line.
inline std::optional<Vec2> ToLocal(Vec2 origin, Vec2 axisX, Vec2 axisY, Vec2 screen)
{
    const float det = Cross(axisX, axisY);
    if (!(std::fabs(det) > 1e-12f))
        return std::nullopt;
    const Vec2 d = screen - origin;
    return Vec2{Cross(d, axisY) / det, Cross(axisX, d) / det};
}

inline std::optional<Vec2> FractionOf(Vec2 origin, Vec2 axisX, Vec2 axisY, Vec2 lo, Vec2 hi,
                                      Vec2 screen)
{
    const std::optional<Vec2> local = ToLocal(origin, axisX, axisY, screen);
    if (!local || hi.x <= lo.x || hi.y <= lo.y)
        return std::nullopt;
    return Vec2{(local->x - lo.x) / (hi.x - lo.x), (local->y - lo.y) / (hi.y - lo.y)};
}

inline bool Inside01(const std::optional<Vec2>& f)
{
    return f && f->x >= 0.0f && f->x <= 1.0f && f->y >= 0.0f && f->y <= 1.0f;
}

inline std::size_t Utf8Length(std::string_view s)
{
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

inline TextAlign AlignFrom(std::string_view align)
{
    if (align == "left")
        return TextAlign::Left;
    if (align == "right")
        return TextAlign::Right;
    return TextAlign::Centre;
}

// Screen pixels per image pixel at which an SVG is rasterised: the drawn size rounded up to a
// power of two, so that a bar whose height changes every step reuses a few textures.
inline float RasterStep(float wanted)
{
    if (!(wanted > 0.0f) || !std::isfinite(wanted))
        return 1.0f;
    return std::exp2(std::clamp(std::ceil(std::log2(wanted)), -2.0f, 3.0f));
}

}
