/*
 * Sends a printer stream either to a parallel port or through a sink over an OutputFile's
 * descriptor, so exactly one of the two is open once construction succeeds.
 */
#include "host/output/stream_output.h"

#include <system_error>

#include "host/host_error.h"

namespace host {

StreamOutput::StreamOutput(const std::string& path) : path_(path) {
  if (platform::names_parallel_port_device(path)) {
    try {
      port_ = std::make_unique<platform::PpdevPrinter>(path);
    } catch (const std::system_error& error) {
      throw bad_input(error.what());
    }
    return;
  }
  file_.emplace(path);
  sink_.emplace(file_->fd(), file_->shown());
}

StreamOutput::~StreamOutput() = default;

void StreamOutput::commit() {
  if (file_) file_->commit();
}

std::string StreamOutput::discard() {
  // Asked before file_->discard(), which clears the temporary name and would turn this answer
  // false.
  if (file_ && file_->written_at_commit()) {
    const bool replaces = file_->replaces_a_file();
    file_->discard();
    return replaces ? shown() + " is left as it was" : shown() + " was not written";
  }
  return shown() + " has the stream up to there and the end of the job";
}

}  // namespace host
