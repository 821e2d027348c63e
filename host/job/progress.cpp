/*
 * Draws each pass's percentage on stderr: pass_started labels and opens the line, line_sent
 * redraws it, and pass_finished ends it through close.
 */
#include "host/job/progress.h"

#include <fmt/format.h>

#include <cstdio>

namespace host {

void ProgressLine::pass_started(int pass, int pass_count) {
  if (!enabled_) return;
  std::string text = status_text(description_, pass);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
  label_ = pass_count > 1 ? fmt::format("{} (pass {} of {})", text, pass + 1, pass_count) : text;
  percent_ = -1;
  open_ = true;
  show(0);
}

void ProgressLine::line_sent(int line, int line_count) {
  if (!enabled_) return;
  const int percent = static_cast<int>((static_cast<long long>(line) + 1) * 100 / line_count);
  if (percent != percent_) show(percent);
}

void ProgressLine::pass_finished(int, int) {
  if (!enabled_) return;
  if (percent_ != 100) show(100);
  close();
}

void ProgressLine::close() {
  // Once open_ is cleared, a repeated call adds no second newline.
  if (!enabled_ || !open_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  open_ = false;
}

void ProgressLine::show(int percent) {
  percent_ = percent;
  fmt::print(stderr, "\r{} {:3}%", label_, percent);
  std::fflush(stderr);
}

}  // namespace host
