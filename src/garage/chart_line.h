#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace garage {

/// Lays a line of a chart from one point of its drawing area to another, reference pixels from
/// the area's bottom left: `line` is a thin UIRect hanging from its left end, stretched and
/// turned, and `overlap` pixels longer, so that the pieces of a curve meet without a gap. Hidden
/// when `shown` is false or the line is shorter than half a pixel.
void LayChartLine(const platform::ObjectRef& line, platform::Vec2 from, platform::Vec2 to,
                  bool shown, float overlap = 0.0f);

}
