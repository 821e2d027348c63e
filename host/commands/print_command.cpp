/*
 * Runs one print job from picture to printer stream. The picture is opened before the module is
 * loaded, so an unreadable one ends the job early. The module's description, with the user's
 * choices applied, then shapes the job, and the job's source size shapes the fitted lines. The
 * output is opened last, once the earlier steps have succeeded.
 */
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "host/commands/commands.h"
#include "host/host_error.h"
#include "host/job/card_session.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/print_job.h"
#include "host/output/output_file.h"
#include "host/output/stream_output.h"
#include "host/picture/fitted_lines.h"
#include "host/picture/picture_error.h"
#include "host/picture/read_picture.h"
#include "platform/bridge/ppdev_printer.h"

namespace host {
namespace {

// Turns a PictureError into bad input, so callers meet one kind of error.
std::unique_ptr<PictureFile> open_picture_file(const std::string& path, const std::atomic<bool>* cancel) {
  try {
    return std::make_unique<PictureFile>(path, cancel);
  } catch (const PictureError& error) {
    throw bad_input(error.what());
  }
}

// An explicit output wins; otherwise "scan.png" gives "scan.prn" beside it, and a picture from
// standard input goes to standard output unless that is a terminal.
std::string stream_path(const PrintRequest& request) {
  if (request.output) return refuse_terminal_output(*request.output, "stream");
  if (request.picture != "-") return replace_extension(request.picture, ".prn");
  if (isatty(STDOUT_FILENO)) throw bad_input("the picture comes from standard input: say where the stream goes with -o");
  return "-";
}

}  // namespace

int print(const PrintRequest& request) {
  const JobOptions& options = request.options;
  refuse_output_over_input(stream_path(request), request.picture, "picture");
  // The reads of the picture give up on this once the job is over or abandoned.
  std::atomic<bool> stop_reading{false};
  std::unique_ptr<PictureFile> file = open_picture_file(request.picture, &stop_reading);
  // Taken now because `file` is moved into the fitted lines below.
  const Size picture{file->reader().width(), file->reader().height()};
  if (!options.quiet && !file->reader().note().empty())
    fmt::print(stderr, "printhost: {}: {}\n", file->shown(), file->reader().note());
  ModuleSession session(request.module, card_session_setup(request.drive_c));

  Description description = describe_module(session);
  apply_choices(session, description, options);
  PrintJob job(session, description, options, picture);
  FittedLines lines(std::move(file), job.source_size().width, job.source_size().height, stop_reading);

  const std::string path = stream_path(request);
  // Tested before the output is opened, so a refused job never touches the port.
  if (prints_through_card(session.image()) && platform::names_parallel_port_device(path))
    throw bad_input(description.module +
                    " prints through the interface card, not a parallel port: give -o a file or a printer device");
  OutputStream stream(path);
  job.run(lines, stream);
  return exit_status::ok;
}

}  // namespace host
