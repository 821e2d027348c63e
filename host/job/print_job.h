#pragma once
// One print job below every front end: a picture of a known size through a loaded, described
// module whose choices are in the block already. The job decides the printed size, the position
// and how the picture is fitted to what the module takes, runs the module over the fitted lines
// into a stream, and ends with one line: the summary, or why the job failed. A job that fails
// still ends through EndJob and keeps no partial output where the output allows that.
//
// A job may run more than once (copies): every run starts from the block as the job found it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver_core/source_lines.h"
#include "host/job/description.h"
#include "host/job/geometry.h"
#include "host/job/job.h"
#include "host/job/job_options.h"
#include "host/job/module_session.h"
#include "host/output/stream_output.h"
#include "host/picture/fitted_lines.h"
#include "platform/byte_sink.h"

namespace host {

// Where a job's printer stream goes while it runs.
class JobStream {
 public:
  virtual ~JobStream() = default;
  // Puts the output behind the session's printer, and takes it off again after handing on what
  // the printer still holds.
  virtual void attach(ModuleSession& session) = 0;
  virtual void detach(ModuleSession& session) = 0;
  // An output that stopped taking the stream, and why ("cannot write NAME: reason").
  virtual bool failed() const { return false; }
  virtual std::string error() const { return {}; }
  // What messages call it, and how many bytes it took.
  virtual std::string shown() const = 0;
  virtual std::uint64_t written() const = 0;
  virtual void commit() {}
  // Gives the job's output up where it can; says what became of it, for the message.
  virtual std::string discard() { return shown() + " has the stream up to there and the end of the job"; }
};

// A StreamOutput (file, device, standard output or parallel port) as a job's stream.
class OutputStream final : public JobStream {
 public:
  explicit OutputStream(StreamOutput& output) : output_(&output) {}
  // The output at `path`, opened when the job attaches it: by then the job takes Ctrl-C and
  // SIGTERM as a request to abandon it, so a signal at any moment the temporary file exists
  // ends the job and leaves no file. Throws HostError from attach when it cannot be opened.
  explicit OutputStream(std::string path) : path_(std::move(path)) {}
  void attach(ModuleSession& session) override;
  void detach(ModuleSession& session) override;
  bool failed() const override { return output_ && output_->sink() && output_->sink()->failed(); }
  std::string error() const override { return output_ && output_->sink() ? output_->sink()->error() : std::string(); }
  std::string shown() const override { return output_ ? output_->shown() : path_; }
  std::uint64_t written() const override { return output_ ? output_->written() : 0; }
  void commit() override {
    if (output_) output_->commit();
  }
  std::string discard() override { return output_ ? output_->discard() : path_ + " was not written"; }

 private:
  StreamOutput* output_ = nullptr;
  std::optional<StreamOutput> owned_;
  std::string path_;
};

// Any byte sink as a job's stream; `shown` names it in messages. `failure`, when given, says why
// the sink stopped taking the stream (empty while it takes it), and the job stops there.
class SinkStream final : public JobStream, private platform::ByteSink {
 public:
  SinkStream(platform::ByteSink& sink, std::string shown, std::function<std::string()> failure = {})
      : sink_(sink), shown_(std::move(shown)), failure_(std::move(failure)) {}
  void attach(ModuleSession& session) override { session.set_printer_sink(this); }
  void detach(ModuleSession& session) override;
  bool failed() const override { return failure_ && !failure_().empty(); }
  std::string error() const override { return failure_ ? failure_() : std::string(); }
  std::string shown() const override { return shown_; }
  std::uint64_t written() const override { return written_; }

 private:
  void write(const std::uint8_t* data, std::size_t count) override;
  void flush() override { sink_.flush(); }

  platform::ByteSink& sink_;
  std::string shown_;
  std::function<std::string()> failure_;
  std::uint64_t written_ = 0;
};

class PrintJob {
 public:
  // Decides the printed size, the position and the fit of a `picture`-sized picture; says on
  // standard error (unless quiet) when the picture is resampled. Throws HostError (bad input)
  // for what the module or its page refuses, and for a module with no line buffer.
  PrintJob(ModuleSession& session, const Description& description, const JobOptions& options, Size picture);

  Size output() const { return output_; }
  Position position() const { return position_; }
  // The size the lines given to run() must have: the picture's own, or what it is resampled to.
  Size source_size() const { return plan_.size; }

  // Runs the job over `lines` (source_size()) into `stream`. On success the stream is
  // committed and the summary line written (unless quiet); otherwise the output is given up
  // where it can be and HostError says why in one line. A FittedLines source is told to give
  // up when the user abandons the job, and explains a picture that ended early.
  void run(FittedLines& lines, JobStream& stream);
  void run(driver::SourceLines& lines, JobStream& stream);

 private:
  void run(driver::SourceLines& lines, FittedLines* fitted, JobStream& stream);

  ModuleSession& session_;
  const Description& description_;
  const JobOptions& options_;
  Size output_;
  Position position_;
  FitPlan plan_;
  std::vector<std::uint8_t> block_;  // the block as the job found it, for every run
  bool ran_ = false;
};

}  // namespace host
