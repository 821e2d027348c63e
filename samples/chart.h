#pragma once
// Draws the colour test chart (layout in samples/chart_layout.h) at any size.
#include "host/picture/picture.h"

namespace chart {

host::Picture make_chart(int width, int height);

}  // namespace chart
