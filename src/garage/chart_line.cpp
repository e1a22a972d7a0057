/*
 * Places a chart segment by turning the offset between its two points into a length and an angle.
 */
#include "garage/chart_line.h"

#include "platform/ui/widgets.h"

#include <cmath>

namespace garage {

void LayChartLine(const platform::ObjectRef& line, platform::Vec2 from, platform::Vec2 to,
                  bool shown, float overlap)
{
    if (!line)
        return;
    const platform::Vec2 d = to - from;
    const float length = std::hypot(d.x, d.y);
    line->SetActive(shown && length > 0.5f);
    if (auto* rect = line->Get<platform::UIRect>())
        rect->size.x = length + overlap;
    line->SetLocalPosition({from.x, from.y, 0.0f});
    // An offset of (10, 10) gives 45 degrees; atan2 also copes with vertical lines.
    line->SetLocalRotation(std::atan2(d.y, d.x) * platform::kDegreesPerRadian);
}

}
