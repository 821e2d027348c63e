#pragma once
// Area-average (box filter) resampling: each new pixel is the mean of the source area it
// covers, with partly covered source pixels weighted by the part covered.
#include "host/picture/picture.h"

namespace host {

Picture resample(const Picture& source, int width, int height);

}  // namespace host
