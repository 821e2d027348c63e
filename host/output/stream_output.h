#pragma once
// Where a printer stream goes: a file, a printer device or standard output through a sink, or a
// real parallel port (/dev/parportN) that a job puts behind the machine's LPT1 in place of the
// virtual printer. A file appears whole at commit or not at all.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/output/output_file.h"
#include "platform/bridge/file_sink.h"
#include "platform/bridge/ppdev_printer.h"

namespace host {

class StreamOutput {
 public:
  // Opens `path` ("-": standard output); throws HostError (bad input) when it cannot.
  explicit StreamOutput(const std::string& path);
  ~StreamOutput();
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  // The sink the bytes go to, or nullptr when the output is a parallel port.
  platform::FileSink* sink() { return sink_ ? &*sink_ : nullptr; }
  const platform::FileSink* sink() const { return sink_ ? &*sink_ : nullptr; }
  // The parallel port, or nullptr when the output is a sink.
  platform::PpdevPrinter* port() { return port_.get(); }

  std::string shown() const { return file_ ? file_->shown() : path_; }
  std::uint64_t written() const { return sink_ ? sink_->written() : port_->bytes_sent(); }

  void commit();
  // Gives the job up: a file is not written (one that was there stays as it was). Says what
  // became of the output, for the message.
  std::string discard();

 private:
  std::string path_;
  std::unique_ptr<platform::PpdevPrinter> port_;
  std::optional<OutputFile> file_;
  std::optional<platform::FileSink> sink_;
};

}  // namespace host
