#pragma once
// The progress line on the terminal: one line per pass with the module's status text for that
// pass and a percentage, rewritten in place only when the percentage changes.
#include <string>

#include "host/job/job.h"

namespace host {

class ProgressLine final : public driver::JobEvents {
 public:
  // Shows nothing unless `enabled` (stderr is a terminal and the user did not ask for quiet).
  // Each pass is labelled with the status text `description` publishes for it.
  ProgressLine(bool enabled, const Description& description) : enabled_(enabled), description_(description) {}

  void pass_started(int pass, int pass_count) override;
  void line_sent(int line, int line_count) override;
  void pass_finished(int pass, int pass_count) override;
  // Ends a line left open by an interrupted pass.
  void close();

 private:
  void show(int percent);

  bool enabled_;
  const Description& description_;
  bool open_ = false;
  int percent_ = -1;
  std::string label_;
};

}  // namespace host
