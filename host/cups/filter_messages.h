#pragma once
// While it lives, what the print job says on standard error ("printhost: ...") reaches CUPS as
// INFO: lines; lines that already carry a CUPS prefix (PAGE:, ERROR:, ...) pass as they are.
#include <thread>

namespace host {

class FilterMessages {
 public:
  FilterMessages();
  ~FilterMessages();
  FilterMessages(const FilterMessages&) = delete;
  FilterMessages& operator=(const FilterMessages&) = delete;

 private:
  int original_stderr_ = -1;
  std::thread relay_;
};

// SIGTERM outside a job (while the input is read, between pages) is noted rather than fatal.
void watch_for_cancel();
// True when the job was ended by SIGTERM (CUPS cancelling it).
bool cancelled_by_signal();

}  // namespace host
