#include "host/job/print_job.h"

#include <fmt/format.h>
#include <unistd.h>

#include <optional>

#include "host/host_error.h"
#include "host/job/card_session.h"
#include "host/job/printer_trouble.h"
#include "host/job/progress.h"
#include "host/output/console_echo.h"
#include "platform/bridge/terminal.h"

namespace host {
namespace {

// Where the picture went, as far as the host knows it: the position it passed, or who chose.
std::string placement_text(const Description& d, const JobOptions& options, Position passed) {
  if (!d.layout.reads_position) {
    if (!options.position) return d.module + " places the picture itself";
    return fmt::format("--position {},{} passed, but {} places the picture itself", options.position->x, options.position->y,
                       d.module);
  }
  if (passed.x == driver::position_default && passed.y == driver::position_default) return "placed where " + d.module + " chooses";
  auto one = [&d](int v) { return v == driver::position_default ? d.module + "'s choice" : std::to_string(v); };
  return fmt::format("position {},{} passed", one(passed.x), one(passed.y));
}

// The progress line, and Esc, Ctrl-C or SIGTERM, or an output that stopped taking the stream, as
// a request to stop. A request ends the job here, between two lines; the module sees it as an Esc
// only while its printer is stuck, so a printer that keeps up always gets whole commands.
class PrintObserver final : public driver::JobEvents {
 public:
  PrintObserver(ProgressLine& progress, platform::TerminalKeys& keys, const JobStream& stream)
      : progress_(progress), keys_(keys), stream_(stream) {}
  void pass_started(int pass, int pass_count) override { progress_.pass_started(pass, pass_count); }
  void line_sent(int line, int line_count) override { progress_.line_sent(line, line_count); }
  void pass_finished(int pass, int pass_count) override { progress_.pass_finished(pass, pass_count); }
  bool stop_requested() override {
    if (keys_.requested()) {
      keys_.withdraw();
      return true;
    }
    return stream_.failed();
  }

 private:
  ProgressLine& progress_;
  platform::TerminalKeys& keys_;
  const JobStream& stream_;
};

}  // namespace

void OutputStream::attach(ModuleSession& session) {
  if (!output_) output_ = &owned_.emplace(path_);
  if (output_->port())
    session.attach_printer(output_->port());
  else
    session.set_printer_sink(output_->sink());
}

void OutputStream::detach(ModuleSession& session) {
  if (!output_) return;
  if (output_->sink()) {
    session.flush_printer();
    session.set_printer_sink(nullptr);
  }
  if (output_->port()) session.attach_printer(nullptr);
}

void SinkStream::detach(ModuleSession& session) {
  session.flush_printer();
  session.set_printer_sink(nullptr);
}

void SinkStream::write(const std::uint8_t* data, std::size_t count) {
  sink_.write(data, count);
  written_ += count;
}

PrintJob::PrintJob(ModuleSession& session, const Description& description, const JobOptions& options, Size picture)
    : session_(session), description_(description), options_(options) {
  output_ = output_size(description, options, picture);
  position_ = output_position(description, options, output_);
  if (!description.line_buffer) throw bad_input(description.module + " publishes no line buffer: it cannot print");
  plan_ = plan_fit(picture, output_, description.line_buffer_samples, description.max_reduction);
  if (plan_.resample && !options.quiet)
    fmt::print(stderr, "printhost: resampling the picture from {} x {} to {} x {}: {}\n", picture.width, picture.height,
               plan_.size.width, plan_.size.height, plan_.reason);
  block_ = session.save_block();
}

void PrintJob::run(FittedLines& lines, JobStream& stream) { run(lines, &lines, stream); }

void PrintJob::run(driver::SourceLines& lines, JobStream& stream) { run(lines, nullptr, stream); }

void PrintJob::run(driver::SourceLines& lines, FittedLines* fitted, JobStream& stream) {
  const Description& description = description_;
  const JobOptions& options = options_;
  // A further run (a copy) starts from the block the first one started from.
  if (ran_) session_.restore_block(block_);
  ran_ = true;

  platform::Machine& machine = session_.machine();
  platform::TerminalKeys keys(machine.keyboard, [&machine] { return printer_stuck(machine); });
  stream.attach(session_);
  // Modules that take the position from the block print the picture where it says; for one that
  // places the picture itself the corner passed means nothing and --position would not help.
  if (!options.position && !options.quiet && description.layout.reads_position &&
      (!description.x_position || !description.y_position))
    fmt::print(stderr, "printhost: {} publishes no position of its own: the host passes x {}, y {} "
               "(--position X,Y to place the picture)\n", description.module, position_.x, position_.y);

  // What the module says on its console during the job (not its banner) is for the user.
  ConsoleEcho echo;
  if (!options.quiet) machine.console.mirror = &echo;
  ProgressLine progress(!options.quiet && isatty(STDERR_FILENO), description);
  PrintObserver observer(progress, keys, stream);
  if (fitted) fitted->set_give_up_check([&keys] { return keys.requested(); });
  JobResult result;
  try {
    result = run_job(session_, description, lines, job_geometry(output_, position_, options.bits), &observer);
  } catch (...) {
    machine.console.mirror = nullptr;
    stream.detach(session_);
    throw;
  }
  machine.console.mirror = nullptr;
  if (fitted) {
    fitted->set_give_up_check({});
    // A job that stopped early leaves the decoder nothing to do; one that ended keeps every
    // fitted line for a further run.
    if (!result.completed) fitted->give_up();
  }
  progress.close();
  // Read while the output is still behind LPT1: a real printer's own status lines.
  const std::optional<std::string> trouble = result.completed ? std::nullopt : printer_trouble(session_);
  stream.detach(session_);

  if (stream.failed()) throw bad_input(stream.error());
  if (!result.completed) {
    if (keys.requested())
      throw HostError(exit_status::job_failed,
                      fmt::format("printing abandoned by {} in pass {}; {}", keys.cause(), result.pass + 1, stream.discard()));
    // A picture that ends early or is damaged halfway: the job was ended, the output is not kept.
    if (result.source_failed) {
      stream.discard();
      const std::string why = fitted ? fitted->error() : std::string();
      throw bad_input(!why.empty() ? why : fmt::format("the picture could not give line {}", result.line + 1));
    }
    if (const auto fault = card_fault(machine))
      throw HostError(exit_status::job_failed, fmt::format("{}: {} stopped the job in pass {}, line {}", *fault,
                                                           description.module, result.pass + 1, result.line));
    if (trouble)
      throw HostError(exit_status::job_failed,
                      fmt::format("the printer on {} {}: {} stopped the job ({} returned 0, pass {}, line {})", stream.shown(),
                                  *trouble, description.module, function_name(result.failed_call), result.pass + 1, result.line));
    throw HostError(exit_status::job_failed, fmt::format("{} stopped the job: {} returned 0 (pass {}, line {})", description.module,
                                                         function_name(result.failed_call), result.pass + 1, result.line));
  }
  stream.commit();
  if (!options.quiet)
    fmt::print(stderr, "printhost: {} x {} dots sent, {}, {} pass{}, {} bytes to {}\n", output_.width, output_.height,
               placement_text(description, options, position_), result.pass_count, result.pass_count == 1 ? "" : "es",
               stream.written(), stream.shown());
}

}  // namespace host
