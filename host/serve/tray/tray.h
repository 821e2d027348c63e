#pragma once
// The output tray: a small web server beside `printhost serve` that shows the jobs received,
// newest first, with their pages, and offers each page as PNG, the job as PDF and the stream as
// it came. New jobs reach an open page as server-sent events.
//
// Only GET and HEAD are answered (anything else 405). A file is served only as the page, ink
// plane or stream of a job the tray was given, found by job number, page and plane index, never by a path
// taken from the request, and only when it lies inside the output folder. The server has a
// bounded pool of threads, read and write timeouts, and a bound on the event streams open at
// once, and it runs in threads of its own: a stalled browser never holds up a print job.
#include <memory>
#include <string>

#include "host/serve/stream_job.h"

namespace host::tray {

struct TrayLimits {
  int threads = 16;           // connections served at once
  int event_streams = 4;      // pages kept up to date at once (each holds a thread)
  int timeout_seconds = 10;   // for reading a request and for writing a response (2 at most between requests)
  std::size_t jobs = 10000;   // jobs remembered; older ones leave the page
};

class Tray {
 public:
  // `out_dir`: the folder the jobs' files are in.
  explicit Tray(std::string out_dir, TrayLimits limits = {});
  ~Tray();  // stops
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // A job that has ended; thread-safe, returns at once.
  void add_job(const JobReport& report);
  // Listens on `host`:`port` (0: a free port) and serves from threads of its own. Returns the
  // port taken; throws HostError (bad input) when the address cannot be taken.
  int start(const std::string& host, int port);
  // Stops listening and ends the open event streams; returns when every request thread is done.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host::tray
