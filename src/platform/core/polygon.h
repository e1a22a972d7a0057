#pragma once

#include "platform/core/math.h"

#include <vector>

namespace platform {

/// Whether the segments a b and c d cross or touch (an end on the other segment counts).
bool SegmentsMeet(Vec2 a, Vec2 b, Vec2 c, Vec2 d);

/// The area of the polygon `shape`, world units squared: above 0 when its points go round
/// counter-clockwise.
float PolygonArea(const std::vector<Vec2>& shape);

/// Whether `p` lies inside the polygon `shape` (even-odd rule; the points in order, either way
/// round, the last joined to the first). A point on a side may fall either way.
bool InsidePolygon(const std::vector<Vec2>& shape, Vec2 p);

}
