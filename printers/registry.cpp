#include "printers/registry.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "printers/banded/band4_printer.h"
#include "printers/banded/jx730_printer.h"
#include "printers/contone/contone_fs_printer.h"
#include "printers/contone/contone_pcl_printer.h"
#include "printers/contone/tek4693_printer.h"
#include "printers/dotmatrix/dotmatrix_printer.h"
#include "printers/null/null_printer.h"
#include "printers/paintjet/paintjet_printer.h"
#include "printers/separation/orvane_printer.h"
#include "printers/separation/page_header_printer.h"
#include "printers/separation/s5232_printer.h"
#include "printers/separation/separation_printer.h"

namespace printers {
namespace {

using MakePrinter = std::unique_ptr<VirtualPrinter> (*)(const PageSetup&);

struct RegisteredPrinter {
  std::string_view module;
  MakePrinter make;
};

// Every module's printer, by module name. The separation printers share one decoder and are
// listed by their framings.
constexpr RegisteredPrinter registered_printers[] = {
    {"drv_null", make_null_printer},
    {"drv_jx730", make_jx730_printer},
    {"drv_paintjet", make_paintjet_printer},
    {"drv_dotmatrix", make_dotmatrix_printer},
    {"drv_orvane", make_orvane_printer},
    {"drv_band4g", [](const PageSetup& s) { return make_band4_printer("drv_band4g", s); }},
    {"drv_band4i", [](const PageSetup& s) { return make_band4_printer("drv_band4i", s); }},
    {"drv_s5232", make_s5232_printer},
    {"drv_sep300_ascii", [](const PageSetup& s) { return make_page_header_printer(PageHeaderKind::ascii_fields, s); }},
    {"drv_sep203_word", [](const PageSetup& s) { return make_page_header_printer(PageHeaderKind::binary_words, s); }},
    {"drv_contone_fs", make_contone_fs_printer},
    {"drv_contone_pcl", make_contone_pcl_printer},
    {"drv_tek4693", make_tek4693_printer},
};

// A stream as the sequence of jobs it holds: a printer of one job reads each, made afresh when the
// byte in hand begins the next, and each job's page is given out as that job ends. The first
// protocol error stops the stream, as in any printer; warnings are each job's own.
class JobSequence final : public VirtualPrinter {
 public:
  // The first job's printer is there from the start: a setup it refuses is an error at once.
  explicit JobSequence(std::function<std::unique_ptr<VirtualPrinter>()> make) : make_(std::move(make)), job_(make_()) {
    job_->start_at(0);
    take_news();
  }

  void write(const std::uint8_t* data, std::size_t count) override {
    std::size_t i = 0;
    while (i < count && !error_) {
      if (!job_) {
        job_ = make_();
        job_->start_at(offset_ - carried_.size());
        if (trace_) job_->set_trace(trace_, static_cast<int>(jobs_ended_) + 1, std::max(offset_ - carried_.size(), traced_to_));
        warnings_seen_ = 0;
        if (!carried_.empty()) job_->write_job(carried_.data(), carried_.size());
        carried_.clear();
        take_news();
        if (error_) return;
      }
      const std::size_t taken = job_->write_job(data + i, count - i);
      i += taken;
      offset_ += taken;
      take_news();
      if (job_->next_job_begins() && !error_) {
        carried_ = job_->taken_from_next_job();
        end_job();
      }
    }
  }

  Page finish() override {
    end_stream();
    if (pages_.empty()) return {};
    Page page = std::move(pages_.front());
    pages_.pop_front();
    return page;
  }

  std::optional<Page> take_page() override {
    if (pages_.empty()) return std::nullopt;
    Page page = std::move(pages_.front());
    pages_.pop_front();
    return page;
  }

  Extent extent() const override { return extent_; }

  // Each job's commands go to `trace` as those of its page, offsets from the stream's start.
  void set_trace(CommandTrace* trace, int page, std::size_t from) override {
    trace_ = trace;
    traced_to_ = from;
    if (job_) job_->set_trace(trace, page, from);
  }

  std::vector<Page> finish_pages() override {
    end_stream();
    std::vector<Page> pages;
    for (auto& page : pages_) pages.push_back(std::move(page));
    pages_.clear();
    return pages;
  }

 private:
  void end_job() {
    pages_.push_back(job_->finish());
    trace_rest(offset_ - carried_.size());
    ++jobs_ended_;
    take_news();
    job_.reset();
  }

  // The stream's end ends the job in progress (a stream of no bytes is one blank job). Commands
  // after the last page that put nothing on paper and say nothing are no page.
  void end_stream() {
    if (ended_) return;
    ended_ = true;
    if (!job_) return;
    Page page = job_->finish();
    take_news();
    trace_rest(offset_);
    const bool idle = !job_->printed_anything() && !job_->error() && job_->warnings().empty();
    job_.reset();
    if (idle && jobs_ended_ > 0) return;
    pages_.push_back(std::move(page));
    ++jobs_ended_;
  }

  // The job's bytes up to `end` that its printer reported as no command: one stretch not described.
  void trace_rest(std::size_t end) {
    if (!trace_) return;
    traced_to_ = std::max(traced_to_, job_->traced_to());
    if (error_ || end <= traced_to_) return;
    trace_->command(TracedCommand{traced_to_, end - traced_to_, static_cast<int>(jobs_ended_) + 1, "not described", {}, {}});
    traced_to_ = end;
  }

  // The job's new warnings and its error, as the stream's.
  void take_news() {
    const auto& warnings = job_->warnings();
    for (; warnings_seen_ < warnings.size(); ++warnings_seen_) warnings_.push_back(warnings[warnings_seen_]);
    if (job_->error() && !error_) error_ = job_->error();
    const Extent reached = job_->extent();
    extent_ = {std::max(extent_.width, reached.width), std::max(extent_.height, reached.height)};
  }

  std::function<std::unique_ptr<VirtualPrinter>()> make_;
  std::unique_ptr<VirtualPrinter> job_;
  std::size_t warnings_seen_ = 0;
  std::size_t offset_ = 0;
  std::vector<std::uint8_t> carried_;  // the first bytes of the next job, taken by the last
  bool ended_ = false;
  std::size_t jobs_ended_ = 0;
  Extent extent_;  // the furthest any job reached
  std::deque<Page> pages_;
  CommandTrace* trace_ = nullptr;
  std::size_t traced_to_ = 0;  // where the commands reported so far end
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_job_printer(std::string_view module_name, const PageSetup& setup) {
  for (const auto& r : registered_printers)
    if (r.module == module_name) return r.make(setup);
  if (const SeparationFraming* framing = find_separation_framing(module_name))
    return make_separation_printer(*framing, setup);
  return nullptr;
}

std::unique_ptr<VirtualPrinter> make_virtual_printer(std::string_view module_name, const PageSetup& setup) {
  if (!make_job_printer(module_name, setup)) return nullptr;
  return std::make_unique<JobSequence>([module = std::string(module_name), setup] { return make_job_printer(module, setup); });
}

std::vector<std::string_view> virtual_printer_modules() {
  std::vector<std::string_view> modules;
  for (const auto& r : registered_printers) modules.push_back(r.module);
  for (const auto& f : separation_framings) modules.push_back(f.module);
  return modules;
}

}  // namespace printers
