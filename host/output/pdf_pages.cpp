#include "host/output/pdf_pages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstring>

#include "host/host_error.h"

namespace host {
namespace {

// cairo's byte sink: the caller's writer, its failure kept; for a file, the errno of the write.
struct Sink {
  std::function<bool(const unsigned char*, std::size_t)> write;
  int error = 0;
  bool failed = false;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<Sink*>(closure);
  if (sink->failed || !sink->write(data, length)) {
    sink->failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Every byte to `fd`, or the errno of the failure in `error`.
bool write_fd(int fd, const unsigned char* data, std::size_t length, int& error) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

void check_page(const printers::Page& page) {
  if (page.width < 1 || page.height < 1 || page.x_resolution < 1 || page.y_resolution < 1 ||
      page.rgb.size() != static_cast<std::size_t>(page.width) * page.height * 3)
    throw bad_input(fmt::format("a page of {} x {} dots at {} x {} dpi cannot be drawn", page.width, page.height,
                                page.x_resolution, page.y_resolution));
}

}  // namespace

PaperPoints paper_points(const printers::Page& page) {
  return {page.width * 72.0 / page.x_resolution, page.height * 72.0 / page.y_resolution};
}

struct PdfPages::State {
  OutputFile* file = nullptr;  // committed at finish, when there is one
  std::string shown;
  Sink sink;
  cairo_surface_t* surface = nullptr;
  int pages = 0;

  ~State() {
    if (surface) cairo_surface_destroy(surface);
  }

  void open() {
    // The size is set again for every page before it is drawn; this one is never shown.
    surface = cairo_pdf_surface_create_for_stream(write_to_sink, &sink, 612, 792);
    check(cairo_surface_status(surface));
  }
  [[noreturn]] void fail(cairo_status_t status) const {
    const char* why = sink.error ? std::strerror(sink.error) : cairo_status_to_string(status);
    throw bad_input(fmt::format("cannot write {}: {}", shown, why));
  }
  void check(cairo_status_t status) const {
    if (status != CAIRO_STATUS_SUCCESS) fail(status);
  }
};

PdfPages::PdfPages(OutputFile& file) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.file = &file;
  s.shown = file.shown();
  s.sink.write = [fd = file.fd(), &s](const unsigned char* data, std::size_t length) {
    return write_fd(fd, data, length, s.sink.error);
  };
  s.open();
}

PdfPages::PdfPages(std::function<bool(const unsigned char*, std::size_t)> write, std::string shown)
    : state_(std::make_unique<State>()) {
  state_->shown = std::move(shown);
  state_->sink.write = std::move(write);
  state_->open();
}

PdfPages::~PdfPages() = default;

void PdfPages::add_page(const printers::Page& page) {
  check_page(page);
  State& s = *state_;
  const PaperPoints paper = paper_points(page);
  // The media box a shade under the exact size (cairo writes six decimals, rounded): a renderer
  // that takes the pixels of a page as the ceiling of points * dpi / 72 then makes exactly the
  // page's dots, not one row more.
  const auto under = [](double points) { return std::floor(points * 1e5) / 1e5; };
  cairo_pdf_surface_set_size(s.surface, under(paper.width), under(paper.height));

  // The page's own dots, one image pixel each (cairo's RGB24 is a native-endian 32-bit word).
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.width, page.height);
  if (const cairo_status_t status = cairo_surface_status(image); status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    s.fail(status);
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < page.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    const std::uint8_t* rgb = page.pixel(0, y);
    for (int x = 0; x < page.width; ++x, rgb += 3)
      row[x] = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
  }
  cairo_surface_mark_dirty(image);

  // Scaled to the paper, each dot a sharp rectangle: no interpolation between dots, and no
  // lossy encoding (cairo compresses an image with no JPEG data attached with Flate).
  cairo_t* cr = cairo_create(s.surface);
  cairo_scale(cr, 72.0 / page.x_resolution, 72.0 / page.y_resolution);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_show_page(cr);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  s.check(status);
  s.check(cairo_surface_status(s.surface));
  ++s.pages;
}

void PdfPages::finish_uncommitted() {
  State& s = *state_;
  if (s.pages == 0) throw HostError(exit_status::job_failed, "no page to put in " + s.shown);
  cairo_surface_finish(s.surface);
  s.check(cairo_surface_status(s.surface));
}

void PdfPages::finish() {
  finish_uncommitted();
  if (state_->file) state_->file->commit();
}

bool names_a_pdf(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".pdf";
}

void write_pdf_pages(const std::vector<printers::Page>& pages, OutputFile& file) {
  PdfPages pdf(file);
  for (const auto& page : pages) pdf.add_page(page);
  pdf.finish();
}

}  // namespace host
