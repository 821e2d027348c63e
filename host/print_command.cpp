#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <system_error>

#include "host/card_session.h"
#include "host/choices.h"
#include "host/commands.h"
#include "host/console_echo.h"
#include "host/description.h"
#include "host/geometry.h"
#include "host/host_error.h"
#include "host/job.h"
#include "host/output_file.h"
#include "host/printer_trouble.h"
#include "host/picture/fitted_lines.h"
#include "host/picture/picture_error.h"
#include "host/picture/read_picture.h"
#include "host/progress.h"
#include "platform/bridge/file_sink.h"
#include "platform/bridge/ppdev_printer.h"
#include "platform/bridge/terminal.h"

namespace host {
namespace {

std::unique_ptr<PictureFile> open_picture_file(const std::string& path, const std::atomic<bool>* cancel) {
  try {
    return std::make_unique<PictureFile>(path, cancel);
  } catch (const PictureError& error) {
    throw bad_input(error.what());
  }
}

std::string stream_path(const PrintRequest& request) {
  if (request.output) return refuse_terminal_output(*request.output, "stream");
  if (request.picture != "-") return replace_extension(request.picture, ".prn");
  if (isatty(STDOUT_FILENO)) throw bad_input("the picture comes from standard input: say where the stream goes with -o");
  return "-";
}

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
class PrintObserver final : public JobObserver {
 public:
  PrintObserver(ProgressLine& progress, platform::TerminalKeys& keys, const platform::FileSink* sink)
      : progress_(progress), keys_(keys), sink_(sink) {}
  void pass_started(int pass, int pass_count, const std::string& text) override { progress_.pass_started(pass, pass_count, text); }
  void line_sent(int line, int line_count) override { progress_.line_sent(line, line_count); }
  void pass_finished(int pass, int pass_count) override { progress_.pass_finished(pass, pass_count); }
  bool stop_requested() override {
    if (keys_.requested()) {
      keys_.withdraw();
      return true;
    }
    return sink_ && sink_->failed();
  }

 private:
  ProgressLine& progress_;
  platform::TerminalKeys& keys_;
  const platform::FileSink* sink_;
};


// Where the stream goes: a file, a printer device or standard output through a sink, or a real
// parallel port (/dev/parportN) put behind the machine's LPT1 in place of the virtual printer.
class StreamOutput {
 public:
  StreamOutput(ModuleSession& session, const std::string& path) : session_(session), path_(path) {
    if (platform::names_parallel_port_device(path)) {
      try {
        port_ = std::make_unique<platform::PpdevPrinter>(path);
      } catch (const std::system_error& error) {
        throw bad_input(error.what());
      }
      session_.attach_printer(port_.get());
      return;
    }
    file_.emplace(path);
    sink_.emplace(file_->fd(), file_->shown());
    session_.set_printer_sink(&*sink_);
  }
  ~StreamOutput() { detach(); }
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  const platform::FileSink* sink() const { return sink_ ? &*sink_ : nullptr; }
  std::string shown() const { return file_ ? file_->shown() : path_; }
  std::uint64_t written() const { return sink_ ? sink_->written() : port_->bytes_sent(); }

  // Hands on what the virtual printer still holds and takes the output off the machine.
  void detach() {
    if (sink_) {
      session_.flush_printer();
      session_.set_printer_sink(nullptr);
    }
    if (port_) session_.attach_printer(nullptr);
  }
  void commit() {
    if (file_) file_->commit();
  }
  // Gives the job up: a file is not written (one that was there stays as it was). Says what
  // became of the output, for the message.
  std::string discard() {
    if (file_ && file_->written_at_commit()) {
      const bool replaces = file_->replaces_a_file();
      file_->discard();
      return replaces ? shown() + " is left as it was" : shown() + " was not written";
    }
    return shown() + " has the stream up to there and the end of the job";
  }

 private:
  ModuleSession& session_;
  std::string path_;
  std::unique_ptr<platform::PpdevPrinter> port_;
  std::optional<OutputFile> file_;
  std::optional<platform::FileSink> sink_;
};

}  // namespace

int print(const PrintRequest& request) {
  const JobOptions& options = request.options;
  refuse_output_over_input(stream_path(request), request.picture, "picture");
  // The reads of the picture give up on this once the job is over or abandoned.
  std::atomic<bool> stop_reading{false};
  std::unique_ptr<PictureFile> file = open_picture_file(request.picture, &stop_reading);
  const Size picture{file->reader().width(), file->reader().height()};
  if (!options.quiet && !file->reader().note().empty())
    fmt::print(stderr, "printhost: {}: {}\n", file->shown(), file->reader().note());
  ModuleSession session(request.module, card_session_setup(request.drive_c));

  Description description = describe_module(session);
  apply_choices(session, description, options);
  const Size output = output_size(description, options, picture);
  const Position position = output_position(description, options, output);
  if (!description.line_buffer) throw bad_input(description.module + " publishes no line buffer: it cannot print");

  const FitPlan plan = plan_fit(picture, output, description.line_buffer_samples, description.max_reduction);
  if (plan.resample && !options.quiet)
    fmt::print(stderr, "printhost: resampling the picture from {} x {} to {} x {}: {}\n", picture.width, picture.height,
               plan.size.width, plan.size.height, plan.reason);
  FittedLines lines(std::move(file), plan.size.width, plan.size.height, stop_reading);

  platform::Machine& machine = session.machine();
  platform::TerminalKeys keys(machine.keyboard, [&machine] { return printer_stuck(machine); });
  const std::string path = stream_path(request);
  if (prints_through_card(description.module) && platform::names_parallel_port_device(path))
    throw bad_input(description.module +
                    " prints through the interface card, not a parallel port: give -o a file or a printer device");
  StreamOutput out(session, path);
  // Modules that take the position from the block print the picture where it says.
  if (!options.position && !options.quiet && (!description.x_position || !description.y_position))
    fmt::print(stderr, "printhost: {} publishes no position of its own: the host passes x {}, y {} "
               "(--position X,Y to place the picture)\n", description.module, position.x, position.y);

  // What the module says on its console during the job (not its banner) is for the user.
  ConsoleEcho echo;
  if (!options.quiet) session.machine().console.mirror = &echo;
  ProgressLine progress(!options.quiet && isatty(STDERR_FILENO));
  PrintObserver observer(progress, keys, out.sink());
  lines.set_give_up_check([&keys] { return keys.requested(); });
  const JobResult result = run_job(session, description, lines, {output, position, options.bits}, &observer);
  lines.give_up();
  progress.close();
  // Read while the output is still behind LPT1: a real printer's own status lines.
  const std::optional<std::string> trouble = result.completed ? std::nullopt : printer_trouble(session);
  out.detach();

  if (out.sink() && out.sink()->failed()) throw bad_input(out.sink()->error());
  if (!result.completed) {
    if (keys.requested())
      throw HostError(exit_status::job_failed,
                      fmt::format("printing abandoned by {} in pass {}; {}", keys.cause(), result.pass + 1, out.discard()));
    // A picture that ends early or is damaged halfway: the job was ended, the output is not kept.
    if (result.source_failed) {
      out.discard();
      throw bad_input(lines.error());
    }
    if (const auto fault = card_fault(session.machine()))
      throw HostError(exit_status::job_failed, fmt::format("{}: {} stopped the job in pass {}, line {}", *fault,
                                                           description.module, result.pass + 1, result.line));
    if (trouble)
      throw HostError(exit_status::job_failed,
                      fmt::format("the printer on {} {}: {} stopped the job ({} returned 0, pass {}, line {})", out.shown(), *trouble,
                                  description.module, function_name(result.failed_call), result.pass + 1, result.line));
    throw HostError(exit_status::job_failed, fmt::format("{} stopped the job: {} returned 0 (pass {}, line {})", description.module,
                                                         function_name(result.failed_call), result.pass + 1, result.line));
  }
  out.commit();
  if (!options.quiet)
    fmt::print(stderr, "printhost: {} x {} dots sent, {}, {} pass{}, {} bytes to {}\n", output.width, output.height,
               placement_text(description, options, position), result.pass_count, result.pass_count == 1 ? "" : "es", out.written(), out.shown());
  return exit_status::ok;
}

}  // namespace host
