/*
 * Answers three questions about flat shapes: whether two segments meet, the signed area of a
 * polygon, and whether a point is inside one. Segment and area tests share one cross product, and
 * nothing is kept between calls.
 */
#include "platform/core/polygon.h"

#include <algorithm>
#include <cstddef>

namespace platform {
namespace {

// Twice the signed area of the triangle a b c: above 0 when c lies left of the line a to b.
float Turn(Vec2 a, Vec2 b, Vec2 c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}

bool SegmentsMeet(Vec2 a, Vec2 b, Vec2 c, Vec2 d)
{
    const float abc = Turn(a, b, c);
    const float abd = Turn(a, b, d);
    const float cda = Turn(c, d, a);
    const float cdb = Turn(c, d, b);
    // A proper crossing needs the ends of each segment strictly on opposite sides of the other; a
    // zero turn is left to onSegment.
    if (((abc > 0.0f && abd < 0.0f) || (abc < 0.0f && abd > 0.0f)) &&
        ((cda > 0.0f && cdb < 0.0f) || (cda < 0.0f && cdb > 0.0f)))
        return true;
    auto onSegment = [](Vec2 p, Vec2 q, Vec2 r, float turn) {
        return turn == 0.0f && r.x >= std::min(p.x, q.x) && r.x <= std::max(p.x, q.x) &&
               r.y >= std::min(p.y, q.y) && r.y <= std::max(p.y, q.y);
    };
    return onSegment(a, b, c, abc) || onSegment(a, b, d, abd) || onSegment(c, d, a, cda) ||
           onSegment(c, d, b, cdb);
}

float PolygonArea(const std::vector<Vec2>& shape)
{
    float twice = 0.0f;
    for (std::size_t i = 0; i < shape.size(); ++i)
        twice += Turn({}, shape[i], shape[(i + 1) % shape.size()]);
    return twice * 0.5f;
}

bool InsidePolygon(const std::vector<Vec2>& shape, Vec2 p)
{
    bool inside = false;
    for (std::size_t i = 0, j = shape.size() - 1; i < shape.size(); j = i++) {
        const Vec2 a = shape[j];
        const Vec2 b = shape[i];
        // The first test skips level sides, so the division never meets a zero height.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

}
