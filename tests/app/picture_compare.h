// Compares a picture of the game with its reference the way a player would look at it: region by
// region. A label, a gauge or a control that is missing, moved or recoloured changes a few
// small regions a lot; the anti-aliased edges of shapes drawn from another raster of the same
// drawing change many regions a little, and only by what their neighbours already show.
#pragma once

#include "platform/draw/render.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace pictures {

// A pixel differs when one of its channels is more than this many levels (of 255) outside what
// the other picture shows in the 3 × 3 pixels around it.
constexpr int kLevels = 24;
// The regions: squares this many pixels wide, one every kTileStep pixels across and down, so
// that every kTileStep × kTileStep block of the picture lies whole in one of them.
constexpr int kTile = 16;
constexpr int kTileStep = 8;
// A region fails when more than this share of its pixels differ, or when its pixels are on
// average more than this many levels outside their neighbourhood in the other picture. The same
// build's pictures drawn on another machine come to at most 5.5 % of a region (anti-aliased
// edges) and 6.1 levels (the showcase's underglow, a soft gradient); a line of the HUD's text
// left out comes to 31 % and 23 levels or more, a control moved by four pixels or recoloured to
// more still.
constexpr double kTileShare = 0.15;
constexpr double kTileMeanLevels = 12.0;

// The worst region of a comparison.
struct TileScore
{
    // Its top left pixel.
    int x = 0;
    int y = 0;
    // The share of its pixels that differ, and their mean distance in levels.
    double share = 0.0;
    double meanLevels = 0.0;
    // The larger of share and mean against their bounds: the region fails above 1.
    double score = 0.0;
};

// How a picture differs from its reference.
struct Difference
{
    TileScore worst;
    // The regions above their bounds.
    std::vector<TileScore> failing;
    // Per pixel, rows from the top: how many levels it lies outside the other picture's
    // neighbourhood (the larger of the two ways round, the worst channel).
    std::vector<std::uint8_t> distance;
};

// How far `value` lies outside [low, high].
inline int Outside(int value, int low, int high)
{
    return std::max({0, value - high, low - value});
}

// Per pixel of `a`, the worst channel's distance outside the 3 × 3 neighbourhood of `b` around
// the same place. Where a is missing what b shows, a's pixels lie inside b's neighbourhoods (they
// show the background b has beside the missing thing) but b's pixels lie outside a's; so the
// caller takes both ways round.
inline std::vector<std::uint8_t> DistanceOutside(const platform::Image& a, const platform::Image& b)
{
    std::vector<std::uint8_t> distance(static_cast<std::size_t>(a.width) * a.height, 0);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            int low[3] = {255, 255, 255};
            int high[3] = {0, 0, 0};
            for (int ny = std::max(0, y - 1); ny <= std::min(b.height - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(b.width - 1, x + 1); ++nx) {
                    const platform::Rgba8 n = b.At(nx, ny);
                    const int channels[3] = {n.r, n.g, n.b};
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], channels[c]);
                        high[c] = std::max(high[c], channels[c]);
                    }
                }
            }
            const platform::Rgba8 p = a.At(x, y);
            distance[static_cast<std::size_t>(y) * a.width + x] = static_cast<std::uint8_t>(
                std::max({Outside(p.r, low[0], high[0]), Outside(p.g, low[1], high[1]),
                          Outside(p.b, low[2], high[2])}));
        }
    }
    return distance;
}

// Calls visit(x, y) with the top left pixel of every region of a width × height picture; the
// last row and column of regions sit against the far edges.
template <typename Visit> void ForEachTile(int width, int height, Visit visit)
{
    for (int y = 0;; y = std::min(y + kTileStep, height - kTile)) {
        for (int x = 0;; x = std::min(x + kTileStep, width - kTile)) {
            visit(x, y);
            if (x == width - kTile)
                break;
        }
        if (y == height - kTile)
            break;
    }
}

// Both pictures must have the same size, at least kTile × kTile.
inline Difference Compare(const platform::Image& picture, const platform::Image& reference)
{
    Difference d;
    d.distance = DistanceOutside(picture, reference);
    const std::vector<std::uint8_t> back = DistanceOutside(reference, picture);
    const int w = picture.width;
    const int h = picture.height;
    // Sums over the rectangle from the top left to each pixel, one row and column of zeros first.
    std::vector<long> differing(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    std::vector<long> levels(differing.size(), 0);
    const auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * (w + 1) + x; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t& p = d.distance[static_cast<std::size_t>(y) * w + x];
            p = std::max(p, back[static_cast<std::size_t>(y) * w + x]);
            differing[at(x + 1, y + 1)] = differing[at(x, y + 1)] + differing[at(x + 1, y)] -
                                          differing[at(x, y)] + (p > kLevels ? 1 : 0);
            levels[at(x + 1, y + 1)] =
                levels[at(x, y + 1)] + levels[at(x + 1, y)] - levels[at(x, y)] + p;
        }
    }
    const auto sum = [&at](const std::vector<long>& s, int x, int y) {
        return s[at(x + kTile, y + kTile)] - s[at(x, y + kTile)] - s[at(x + kTile, y)] +
               s[at(x, y)];
    };
    constexpr double kPixels = kTile * kTile;
    ForEachTile(w, h, [&](int x, int y) {
        TileScore t{x, y, sum(differing, x, y) / kPixels, sum(levels, x, y) / kPixels, 0.0};
        t.score = std::max(t.share / kTileShare, t.meanLevels / kTileMeanLevels);
        if (t.score > 1.0)
            d.failing.push_back(t);
        if (t.score > d.worst.score)
            d.worst = t;
    });
    return d;
}

// A picture to look at where a comparison failed: the reference dimmed to grey, each pixel
// that lies outside the other picture's neighbourhood in red, full red from 64 levels out, and
// the regions above their bounds framed in yellow.
inline platform::Image DifferenceImage(const platform::Image& reference, const Difference& d)
{
    platform::Image out = reference;
    const int w = reference.width;
    const auto pixel = [&out, w](int x, int y) {
        return &out.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
    };
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pixel(x, y);
            const auto grey = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 9);
            const int distance = d.distance[static_cast<std::size_t>(y) * w + x];
            p[0] = std::max(grey, static_cast<std::uint8_t>(std::min(255, 4 * distance)));
            p[1] = grey;
            p[2] = grey;
            p[3] = 255;
        }
    }
    for (const TileScore& t : d.failing) {
        for (int i = 0; i < kTile; ++i) {
            for (const auto& [x, y] :
                 {std::pair{t.x + i, t.y}, std::pair{t.x + i, t.y + kTile - 1},
                  std::pair{t.x, t.y + i}, std::pair{t.x + kTile - 1, t.y + i}}) {
                std::uint8_t* p = pixel(x, y);
                p[0] = 255;
                p[1] = 230;
                p[2] = 0;
            }
        }
    }
    return out;
}

}
