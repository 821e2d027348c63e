#pragma once
// Where and how large the picture prints, and how the host fits the picture to what the module
// can take before the job starts.
#include <string>

#include "host/job/description.h"
#include "host/job/job_options.h"

namespace host {

// The largest size within `page` with the picture's aspect ratio.
Size fit_to_page(Size picture, Size page);

// The printed size: --size checked against what the module sends for it (the extra dot and line
// of its walks; where the printer scales the picture itself, what it makes of the size), or the
// fit to the room: the page less those, and less the position where the module reads it. A
// refused size is named with the largest that fits.
Size output_size(const Description& description, const JobOptions& options, Size picture);

// The largest --size that prints within the page: the page less the extra dot and line and the
// position the module reads; where the printer scales the picture itself, the widest it prints
// whole at the height asked for (at most the page's). A side below 1: nothing fits.
Size largest_size(const Description& description, const JobOptions& options, Size picture);

// The position written to the block: --position checked against the positions the module can
// send and against the page (with the extra dot and line of its walks), or what the module
// published at Describe (its position_default where it publishes one, else 0: the left top
// corner). A module that places the picture itself gets what it published whatever --position
// says: the position has no effect on it and never refuses the job.
Position output_position(const Description& description, const JobOptions& options, Size output);

// What the host does to a picture before the job. The module scales by replication and takes at
// most its line buffer's width and `max_reduction` times the printed size each way (twice for
// most; once for a module that only enlarges); a picture beyond that is reduced here by area
// averaging, to the printed size (or the buffer's width) where it is larger.
struct FitPlan {
  bool resample = false;
  Size size;           // the size the module gets
  std::string reason;  // why it is resampled, for the user
};
FitPlan plan_fit(Size picture, Size output, int line_buffer_samples, int max_reduction = 2);

}  // namespace host
