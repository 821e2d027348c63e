/*
 * Keeps the most recent finished print jobs in memory and shows them over HTTP as a page, images,
 * PDFs, kept streams and command traces. add_job puts a report in the list and wakes the open
 * event streams, which send the new job to each browser. The request handlers run on the server's
 * pool threads and share the list with add_job under one mutex, holding jobs by shared pointer so
 * that one dropped from the list stays valid while it is being answered. Files are read from disk
 * at each request, after a check that they still lie in the output folder. The constructor sets up
 * the routes, start binds and runs the server on its own thread, and stop ends the streams before
 * it joins that thread.
 */
#include "host/serve/tray/tray.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/host_error.h"
#include "host/output/pdf_pages.h"
#include "host/picture/read_picture.h"
#include "host/serve/tray/tray_assets.h"
#include "host/serve/tray/tray_page.h"
#include "printers/command_trace.h"

namespace host::tray {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether `file` is, with its links followed, inside the folder `root` (itself canonical).
bool inside(const fs::path& root, const std::string& file) {
  // canonical fails for a file that no longer exists, so a deleted page counts as outside.
  std::error_code error;
  const fs::path path = fs::canonical(file, error);
  if (error) return false;
  // The comparison goes by path components, not by characters: with root /out, /out/a.png gives
  // "a.png" and passes, while /outside/a.png gives "../outside/a.png" and is refused.
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

// An empty file gives an empty string; nothing is returned when the file cannot be opened.
std::optional<std::string> slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return bytes;
}

// Returns void so that a handler can answer and leave in one statement, `return say(...)`.
void say(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// A job number or page index from the request: digits only (the routes allow nothing else).
long number_of(const std::string& digits) {
  // No overflow check is needed because callers pass at most nine digits, and 999999999 fits even
  // a 32-bit long.
  long value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The page PNG back as a page of dots at its recorded resolution, for the PDF.
printers::Page page_of(const std::string& path, const PageFacts& facts) {
  // The picture gives each colour of a row as a separate plane, while the page wants the three
  // interleaved. Resolutions that are not positive become 72 dots per inch.
  const Picture picture = read_picture(path);
  printers::Page page{picture.width(), picture.height(), facts.x_dpi > 0 ? facts.x_dpi : 72,
                      facts.y_dpi > 0 ? facts.y_dpi : 72, {}};
  page.rgb.resize(static_cast<std::size_t>(page.width) * page.height * 3);
  for (int y = 0; y < page.height; ++y)
    for (int p = 0; p < 3; ++p) {
      const std::uint8_t* plane = picture.plane(y, p);
      // Starts at the colour's own byte in the row and then steps by three: with a width of 100,
      // row 2 and colour 1 start at byte 601, and x = 5 lands on byte 616.
      std::uint8_t* out = &page.rgb[static_cast<std::size_t>(y) * page.width * 3 + p];
      for (int x = 0; x < page.width; ++x) out[static_cast<std::size_t>(x) * 3] = plane[x];
    }
  return page;
}

}  // namespace

// What the handlers, the event streams and the Tray methods share. The mutex guards jobs, seq,
// streams and stopping; root and limits are set in the constructor, before the server runs, and
// are only read afterwards. `changed` is signalled when a job is added and when the tray stops.
struct Tray::State {
  fs::path root;
  TrayLimits limits;
  httplib::Server server;
  std::thread thread;
  // Atomic because the server thread sets it while start reads it without the mutex.
  std::atomic<bool> listen_ended{false};

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<const TrayJob>> jobs;  // in the order they ended
  long seq = 0;                                     // jobs taken; the last one in `jobs` is number seq
  int streams = 0;
  bool stopping = false;

  // The jobs taken after the `after`-th, as events; under the lock.
  std::string events_after(long after) const {
    std::string out;
    // The deque holds the last jobs.size() numbers up to seq: with seq 10 and 4 jobs kept, first
    // is 7. A browser that has them up to 8 gets 9 and 10, from indexes 2 and 3; one that has them
    // up to 3 gets 7 to 10, since 4 to 6 have been dropped.
    const long first = seq - static_cast<long>(jobs.size()) + 1;
    for (long n = std::max(after + 1, first); n <= seq; ++n) {
      const TrayJob& job = *jobs[static_cast<std::size_t>(n - first)];
      // The id comes back as Last-Event-ID when the browser reconnects, so it must be the tray's
      // sequence number and not the job number. dump escapes line breaks inside strings, which
      // keeps the data on the single line the event format needs.
      const nlohmann::json data = {{"seq", n}, {"job", job.report.job}, {"html", job_card(job)}};
      out += "id: " + std::to_string(n) + "\nevent: job\ndata: " +
             data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
    }
    return out;
  }

  // Jobs are kept in the order they ended, which can differ from the order of their numbers, hence
  // the sort. `taken` is read under the same lock as the list, so a page built from both misses no
  // job and gets none twice when it asks for the events after `taken`.
  std::vector<std::shared_ptr<const TrayJob>> newest_first(long* taken = nullptr) {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<const TrayJob>> all(jobs.begin(), jobs.end());
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->report.job > b->report.job; });
    if (taken) *taken = seq;
    return all;
  }

  // Null when the number was never added or its job has been dropped. The shared pointer keeps the
  // job alive for the caller even if add_job drops it right after the lock is released.
  std::shared_ptr<const TrayJob> find(long number) {
    std::lock_guard lock(mutex);
    for (const auto& job : jobs)
      if (job->report.job == number) return job;
    return nullptr;
  }

  // Sends the file of a job the tray knows, if it is still inside the output folder.
  void send_file(httplib::Response& res, const std::string& path, const char* type, const std::string& name) {
    // Checked at each request, because the file may have been moved, deleted or replaced by a link
    // since the job ended.
    if (!inside(root, path)) return say(res, 404, "that file is not in the output folder any more");
    const auto bytes = slurp(path);
    if (!bytes) return say(res, 404, "that file cannot be read any more");
    res.set_header("Content-Disposition", "inline; filename=\"" + name + "\"");
    res.set_content(*bytes, type);
  }

  void routes();
};

void Tray::State::routes() {
  // Only reading: every other method is refused before any route is looked at.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // Unhandled lets the request go on to the routes; Handled ends it with the answer given here.
    if (req.method == "GET" || req.method == "HEAD") return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("Allow", "GET, HEAD");
    say(res, 405, "the tray only shows: GET or HEAD");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Handlers that refuse have already written their own text, so only an empty body gets the
    // general one.
    if (res.body.empty()) say(res, res.status, res.status == 404 ? "no such page in the tray" : "refused");
  });
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    // The policy allows inline styles but not inline scripts, so the page's script has to come
    // from its own route, /tray.js.
    res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
  });

  server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    long taken = 0;
    // `shown` holds plain pointers into these jobs, so `all` has to live until the page is built.
    // The building itself happens outside the lock.
    const auto all = newest_first(&taken);
    std::vector<const TrayJob*> shown;
    for (const auto& job : all) shown.push_back(job.get());
    res.set_header("Cache-Control", "no-store");
    res.set_content(tray_page(shown, taken), "text/html; charset=utf-8");
  });
  server.Get("/tray.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(tray_css), "text/css; charset=utf-8");
  });
  server.Get("/tray.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(tray_js), "text/javascript; charset=utf-8");
  });
  server.Get("/jobs.json", [this](const httplib::Request&, httplib::Response& res) {
    std::string out = "[";
    for (const auto& job : newest_first()) {
      const JobReport& r = job->report;
      nlohmann::json line = {{"job", r.job},       {"module", r.module}, {"listener", r.listener},
                             {"peer", r.peer},     {"bytes", r.bytes},   {"pages", r.pages},
                             {"warnings", r.warnings.size()}, {"stream", r.stream_file.has_value()}};
      if (r.error) line["error"] = {{"offset", r.error->offset}, {"message", r.error->message}};
      // A length above 1 means that something follows the opening bracket, so a comma is due.
      // Without the replace handler, dump would throw on a name or message that is not valid
      // UTF-8.
      out += (out.size() > 1 ? "," : "") + line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(out + "]", "application/json");
  });
  server.Get(R"(/jobs/(\d{1,9})/pages/(\d{1,4})\.png)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto job = find(number_of(req.matches[1]));
    const long index = number_of(req.matches[2]);
    if (!job) return say(res, 404, "no such job in the tray");
    // Pages count from 1 in the address and from 0 in the list: /jobs/7/pages/2.png sends
    // files[1], and page 0 is refused.
    if (index < 1 || index > static_cast<long>(job->report.files.size())) return say(res, 404, "no such page in that job");
    send_file(res, job->report.files[static_cast<std::size_t>(index - 1)], "image/png",
              "job-" + std::to_string(job->report.job) + "-page-" + std::to_string(index) + ".png");
  });
  // One ink of a page alone, by its index among the page's planes (1 for the first).
  server.Get(R"(/jobs/(\d{1,9})/pages/(\d{1,4})/planes/(\d{1,2})\.png)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto job = find(number_of(req.matches[1]));
    const long index = number_of(req.matches[2]);
    const long plane = number_of(req.matches[3]);
    if (!job) return say(res, 404, "no such job in the tray");
    const auto& pages = job->report.plane_files;
    // A job written as one PDF has a file but no entry in plane_files, so the smaller count is 0
    // and each index is refused here.
    if (index < 1 || index > static_cast<long>(std::min(pages.size(), job->report.files.size())))
      return say(res, 404, "no such page in that job, or it has no planes");
    const auto& planes = pages[static_cast<std::size_t>(index - 1)];
    if (plane < 1 || plane > static_cast<long>(planes.size())) return say(res, 404, "no such plane of that page");
    const auto& [name, file] = planes[static_cast<std::size_t>(plane - 1)];
    send_file(res, file, "image/png",
              "job-" + std::to_string(job->report.job) + "-page-" + std::to_string(index) + "-" + name + ".png");
  });
  server.Get(R"(/jobs/(\d{1,9})\.prn)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto job = find(number_of(req.matches[1]));
    if (!job) return say(res, 404, "no such job in the tray");
    if (!job->report.stream_file) return say(res, 404, "the stream of that job was not kept");
    send_file(res, *job->report.stream_file, "application/octet-stream",
              "job-" + std::to_string(job->report.job) + ".prn");
  });
  // The commands the printer read in the job's kept stream, each with the page rows it marked:
  // the page view lists them beside the page.
  server.Get(R"(/jobs/(\d{1,9})/trace\.json)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto job = find(number_of(req.matches[1]));
    if (!job) return say(res, 404, "no such job in the tray");
    if (!job->report.stream_file) return say(res, 404, "the stream of that job was not kept");
    if (!inside(root, *job->report.stream_file)) return say(res, 404, "that stream is not in the output folder any more");
    const auto bytes = slurp(*job->report.stream_file);
    if (!bytes) return say(res, 404, "that stream cannot be read any more");
    // The kept stream is read again at each request, with the page setup the job was printed on,
    // so that the rows and columns refer to that same page.
    const auto trace = printers::trace_stream(job->report.module, job->report.setup,
                                              reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (!trace) return say(res, 404, "no printer reads the stream of " + job->report.module);
    constexpr std::size_t kMostCommands = 200000;  // a bound on the answer for an endless stream
    nlohmann::json commands = nlohmann::json::array();
    for (const auto& c : trace->commands) {
      // The limit bounds the answer, not the trace, which is complete by now. Exactly 200000
      // commands are all listed and `truncated` stays false; one more makes it true.
      if (commands.size() == kMostCommands) break;
      const auto span = [](const printers::RowSpan& r) {
        // An empty span becomes null, so the page can tell a command that marked nothing from one
        // that marked row 0.
        return r.empty() ? nlohmann::json(nullptr) : nlohmann::json::array({r.first, r.last});
      };
      commands.push_back({{"offset", c.offset}, {"length", c.length}, {"page", c.page}, {"what", c.what},
                          {"rows", span(c.rows)}, {"columns", span(c.columns)}});
    }
    nlohmann::json out = {{"module", job->report.module},
                          {"commands", std::move(commands)},
                          {"truncated", trace->commands.size() > kMostCommands}};
    out["error"] = trace->error ? nlohmann::json{{"offset", trace->error->offset}, {"message", trace->error->message}}
                                : nlohmann::json(nullptr);
    res.set_header("Cache-Control", "no-store");
    res.set_content(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
  });
  server.Get(R"(/jobs/(\d{1,9})\.pdf)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto job = find(number_of(req.matches[1]));
    if (!job) return say(res, 404, "no such job in the tray");
    if (job->report.files.empty()) return say(res, 404, "that job has no page");
    // Declared before the writer, whose callback appends to it by reference. The whole PDF is
    // built in memory before any of it is sent, so a failure halfway can still be answered with a
    // plain 500.
    std::string pdf;
    try {
      PdfPages pages([&pdf](const unsigned char* data, std::size_t length) {
        pdf.append(reinterpret_cast<const char*>(data), length);
        return true;
      }, "the PDF");
      for (std::size_t i = 0; i < job->report.files.size(); ++i) {
        const std::string& file = job->report.files[i];
        if (!inside(root, file)) return say(res, 404, "a page of that job is not in the output folder any more");
        // pages[i] belongs to files[i]; add_job fills the one list from the other.
        pages.add_page(page_of(file, job->pages[i]));
      }
      pages.finish();
    } catch (const std::exception& error) {
      return say(res, 500, std::string("cannot make the PDF: ") + error.what());
    }
    res.set_header("Content-Disposition", "inline; filename=\"job-" + std::to_string(job->report.job) + ".pdf\"");
    res.set_content(pdf, "application/pdf");
  });

  // The jobs that end while a page is open, as server-sent events. The page says after which it
  // has them (?after=, or Last-Event-ID on a reconnection); a quiet stream gets a comment now
  // and then, and ends after a few minutes so that its thread comes back (the browser
  // reconnects by itself).
  server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
    // On a reconnection the address still carries the old `after` while the header has the last
    // event received, so the larger one counts: ?after=12 with Last-Event-ID 15 goes on from 15.
    // Text that is not all digits, or is longer than nine, is ignored.
    long after = 0;  // an event number past the last (from a server before this one) counts as the last
    for (const std::string& text : {req.get_param_value("after"), req.get_header_value("Last-Event-ID")})
      if (!text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos)
        after = std::max(after, number_of(text));
    {
      // The limit is checked and the stream counted under one lock, so two requests cannot both
      // take the last place.
      std::lock_guard lock(mutex);
      if (stopping) return say(res, 503, "the tray is closing");
      if (streams >= limits.event_streams) {
        res.set_header("Retry-After", "30");
        return say(res, 503, "too many pages are open: reload later");
      }
      ++streams;
      // After a restart a browser may ask for events after 57 while seq is 0; without the cap it
      // would get nothing until the 58th job.
      after = std::min(after, seq);
    }
    res.set_header("Cache-Control", "no-store");
    const auto opened = std::chrono::steady_clock::now();
    // The server calls the provider again and again until it ends the stream, and each stream
    // carries its own position in `next`. The second function runs when the response is over and
    // gives the place back.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, opened, next = after](std::size_t, httplib::DataSink& sink) mutable {
          std::unique_lock lock(mutex);
          // Wakes for a new job or a stop, and after fifteen seconds at the latest. The condition
          // also covers a job added between two calls, whose notification nobody was waiting for.
          changed.wait_for(lock, 15s, [&] { return stopping || seq > next; });
          if (stopping) return false;
          std::string out = seq > next ? events_after(next) : std::string(": waiting\n\n");
          // Set under the same lock that built the events, so a job added during the write below
          // is sent in the next round.
          next = seq;
          // Released before the write, so that a slow browser holds up neither add_job nor the
          // other requests.
          lock.unlock();
          if (!sink.write(out.data(), out.size())) return false;
          // The age is looked at only after a write, so a quiet stream can run some fifteen
          // seconds past the five minutes.
          if (std::chrono::steady_clock::now() - opened > 5min) sink.done();
          return true;
        },
        [this](bool) {
          std::lock_guard lock(mutex);
          --streams;
        });
  });
}

Tray::Tray(std::string out_dir, TrayLimits limits) : state_(std::make_unique<State>()) {
  std::error_code error;
  // The folder must exist already, as canonical fails otherwise. `inside` compares against this
  // resolved form.
  state_->root = fs::canonical(out_dir, error);
  if (error) throw bad_input("--out " + out_dir + ": " + error.message());
  state_->limits = limits;
  // Each open event stream holds a pool thread for minutes, so two more than the streams allowed
  // are kept for ordinary requests: 8 streams and a setting of 4 give 10 threads.
  const int threads = std::max(limits.threads, limits.event_streams + 2);
  state_->server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  state_->server.set_read_timeout(limits.timeout_seconds, 0);
  state_->server.set_write_timeout(limits.timeout_seconds, 0);
  // A connection waiting for its next request holds a thread: let it wait only briefly.
  state_->server.set_keep_alive_timeout(std::min(2, limits.timeout_seconds));
  state_->server.set_keep_alive_max_count(100);
  state_->server.set_payload_max_length(64 * 1024);
  state_->routes();
}

Tray::~Tray() { stop(); }

// Takes a copy of the report, so the caller keeps its own. Dropping an old job only removes it
// from the tray; its files stay in the folder.
void Tray::add_job(const JobReport& report) {
  auto job = std::make_shared<TrayJob>();
  job->report = report;
  // Read before taking the lock, because it goes to the disk. A file whose facts cannot be read
  // still gets an entry, which keeps `pages` and `files` the same length.
  for (const auto& file : report.files) job->pages.push_back(read_page_facts(file).value_or(PageFacts{1, 1, 0, 0}));
  {
    std::lock_guard lock(state_->mutex);
    // The list and seq must change under one lock, since events_after works out the numbers from
    // both. With a limit of 4 and seq 10, the new job drops the oldest and becomes 11, and the
    // first one kept is then 8. At least one job is kept, even with a limit of 0.
    state_->jobs.push_back(std::move(job));
    while (state_->jobs.size() > std::max<std::size_t>(state_->limits.jobs, 1)) state_->jobs.pop_front();
    ++state_->seq;
  }
  state_->changed.notify_all();
}

// Returns the port in use, which for port 0 is the one the system picked. The binding is done on
// the caller's thread, so a port that cannot be had is thrown from here before any thread exists.
int Tray::start(const std::string& host, int port) {
  State& s = *state_;
  const int taken = port == 0 ? s.server.bind_to_any_port(host) : (s.server.bind_to_port(host, port) ? port : -1);
  if (taken < 0) throw bad_input("--http " + host + ":" + std::to_string(port) + ": cannot listen there");
  // The thread refers to the state directly; this holds because the destructor calls stop, which
  // joins the thread before the state goes away.
  s.thread = std::thread([&s] {
    s.server.listen_after_bind();
    s.listen_ended = true;
  });
  // Until the server is in its accept loop a stop would not reach it: wait for that (or for the
  // loop to have ended already).
  while (!s.server.is_running() && !s.listen_ended) std::this_thread::sleep_for(1ms);
  return taken;
}

// The flag is set and signalled first, so that event streams waiting up to fifteen seconds end at
// once instead of holding up the join. A second call finds no thread to join, so the destructor
// may follow an explicit stop.
void Tray::stop() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.changed.notify_all();
  s.server.stop();
  if (s.thread.joinable()) s.thread.join();
}

}  // namespace host::tray
