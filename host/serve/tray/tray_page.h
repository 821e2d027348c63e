#pragma once
// What the tray shows of a job, as HTML: every text that came from a peer or a stream escaped.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/serve/stream_job.h"

namespace host::tray {

// The dots and resolution of one page PNG, from its header (IHDR and pHYs).
struct PageFacts {
  int width = 0;
  int height = 0;
  int x_dpi = 0;  // 0: the file records none
  int y_dpi = 0;
};
// Reads the first chunks of the PNG at `path`; nothing when it is no PNG or cannot be read.
std::optional<PageFacts> read_page_facts(const std::string& path);

// A job as the tray keeps it: the report, and what each of its pages is.
struct TrayJob {
  JobReport report;
  std::vector<PageFacts> pages;  // one for each of report.files
};

// `text` with & < > " ' written as character references, so it is text wherever it goes in HTML.
std::string escape_html(std::string_view text);

// One job's card: its facts, the thumbnails of its pages and the downloads.
std::string job_card(const TrayJob& job);
// The whole page, the jobs newest first; `seq` is the count of jobs the tray has taken, from which
// the page's script asks for the ones that come after.
std::string tray_page(const std::vector<const TrayJob*>& newest_first, long seq);

}  // namespace host::tray
