/*
 * Turns finished jobs into the tray's HTML and reads the size and density of a page from the head
 * of its PNG file. The facts read_page_facts returns are what job_card needs to give each
 * thumbnail its paper proportions; tray_page joins the cards and sets them into the page template.
 * Nothing is kept between calls: each result depends on the arguments and, for the PNG, on the
 * file. Text fields of a report are escaped at the point where they enter the markup, so the
 * assembled pieces are joined as they are and must not be escaped again.
 */
#include "host/serve/tray/tray_page.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <fstream>

#include "host/serve/tray/tray_assets.h"

namespace host::tray {
namespace {

// Reads four bytes as a big-endian number, the byte order of PNG; the caller guarantees that four
// are there.
std::uint32_t be32(const unsigned char* p) {
  // Each byte is widened before the shift, since a byte of 128 or more shifted by 24 would not fit
  // a signed int.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The page's size on paper in inches, or its dots when the resolution is not known: what CSS
// needs for the aspect ratio.
std::pair<double, double> paper_inches(const PageFacts& page) {
  // Both densities are needed, as the axes may differ: 1000 x 1000 dots at 200 x 100 dpi is 5 x 10
  // inches, a tall page from a square of dots.
  if (page.x_dpi > 0 && page.y_dpi > 0) return {double(page.width) / page.x_dpi, double(page.height) / page.y_dpi};
  return {double(page.width), double(page.height)};
}

// Fixed notation with a point, such as 8.5000, which both the CSS aspect ratio and the script's
// Number() can read.
std::string number(double value) { return fmt::format("{:.4f}", value); }

// Returns finished markup with the message already escaped; callers insert it as it is.
std::string problem(const printers::ProtocolError& e) {
  return fmt::format("at byte {}: {}", e.offset, escape_html(e.message));
}

}  // namespace

// Walks the chunks from the signature on and stops at the image data, so no pixels are decoded. A
// file that ends early still gives a result if its IHDR was read; without a pHYs chunk in metres
// the densities stay 0.
std::optional<PageFacts> read_page_facts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char signature[8];
  if (!in.read(reinterpret_cast<char*>(signature), 8) ||
      std::string_view(reinterpret_cast<char*>(signature), 8) != std::string_view("\x89PNG\r\n\x1a\n", 8))
    return std::nullopt;
  PageFacts facts;
  bool header = false;
  // The chunks before the first image data hold the size and the density.
  for (int chunks = 0; chunks < 64; ++chunks) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    // A chunk starts with its length, which counts the data alone, followed by a four-letter type.
    const std::uint32_t length = be32(head);
    const std::string_view type(reinterpret_cast<char*>(head + 4), 4);
    // The length comes from the file, so it is tested before it sizes the buffer: a chunk over 1
    // MiB ends the scan, and what was found before it still counts.
    if (type == "IDAT" || type == "IEND" || length > (1u << 20)) break;
    // Reading the four CRC bytes along with the data leaves the stream at the next chunk; their
    // value is not checked.
    std::string data(length + 4, '\0');  // with the CRC
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) break;
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    if (type == "IHDR" && length >= 8) {
      // The cap keeps the value positive as an int; a width of 0 passes here and is refused after
      // the loop.
      facts.width = static_cast<int>(std::min<std::uint32_t>(be32(d), 1u << 30));
      facts.height = static_cast<int>(std::min<std::uint32_t>(be32(d + 4), 1u << 30));
      header = true;
    } else if (type == "pHYs" && length >= 9 && d[8] == 1) {  // unit: metre
      // Dots per metre to dots per inch: 11811 * 0.0254 is 299.9994, which rounding makes 300
      // where truncation would give 299.
      facts.x_dpi = static_cast<int>(std::lround(be32(d) * 0.0254));
      facts.y_dpi = static_cast<int>(std::lround(be32(d + 4) * 0.0254));
    }
  }
  if (!header || facts.width < 1 || facts.height < 1) return std::nullopt;
  return facts;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersands written here are not escaped again. Bytes of
  // multi-byte characters fall through to the default unchanged.
  for (const char c : text) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  return out;
}

// Builds the card from the inside out: thumbnails, facts, problems, downloads, then the frame
// around them. Pages count from 1 in links and labels, while the vectors count from 0.
std::string job_card(const TrayJob& job) {
  const JobReport& r = job.report;
  std::string thumbs;
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    const PageFacts& page = job.pages[i];
    const auto [w, h] = paper_inches(page);
    const std::string src = fmt::format("/jobs/{}/pages/{}.png", r.job, i + 1);
    // The inks the page has alone, by name in the order of their plane index: the viewer offers
    // each of them.
    std::string planes;
    // The list of planes may be shorter than the list of pages; a page beyond its end gets an
    // empty attribute and the viewer hides its ink buttons. The script splits the attribute at
    // spaces and numbers the parts from 1, so a name has to be a single word and the order has to
    // be kept.
    if (i < r.plane_files.size())
      for (const auto& [name, file] : r.plane_files[i]) planes += (planes.empty() ? "" : " ") + escape_html(name);
    thumbs += fmt::format(
        R"(<button type="button" class="thumb" data-src="{0}" data-width-in="{1}" data-height-in="{2}" data-job="{3}" data-page="{4}" data-planes="{9}" )"
        R"(title="page {4}: {5} x {6} dots at {7} x {8} dpi"><img src="{0}" alt="page {4} of job {3}" style="aspect-ratio: {1} / {2}" loading="lazy"></button>)",
        src, number(w), number(h), r.job, i + 1, page.width, page.height, page.x_dpi, page.y_dpi, planes);
  }
  if (thumbs.empty()) thumbs = R"(<div class="no-page">no page</div>)";

  const std::time_t started = std::chrono::system_clock::to_time_t(r.started);
  std::string facts = fmt::format(
      "<dt>listener</dt><dd>{}</dd><dt>peer</dt><dd>{}</dd>"
      R"(<dt>received</dt><dd><time datetime="{:%FT%TZ}">{:%F %T} UTC</time></dd>)"
      "<dt>took</dt><dd>{:.2f} s</dd><dt>bytes</dt><dd>{}</dd><dt>pages</dt><dd>{}</dd><dt>ended</dt><dd>{}</dd>"
      "<dt>warnings</dt><dd>{}</dd>",
      escape_html(r.listener), escape_html(r.peer), fmt::gmtime(started), fmt::gmtime(started), r.seconds, r.bytes, r.pages,
      escape_html(r.ended), r.warnings.size());

  std::string problems;
  if (r.error) problems += R"(<p class="problem error">protocol error )" + problem(*r.error) + "</p>";
  // Pointers let one loop handle both fields without copying them; the first dereference tests
  // whether there is a message, the second reads it.
  for (const auto* other : {&r.write_error, &r.job_error})
    if (*other) problems += R"(<p class="problem error">)" + escape_html(**other) + "</p>";
  if (!r.warnings.empty()) {
    problems += R"(<ul class="warnings">)";
    for (const auto& w : r.warnings) problems += "<li>" + problem(w) + "</li>";
    problems += "</ul>";
  }

  std::string downloads;
  // The number is added to the label only when there is a choice: a single page reads PNG, three
  // pages read PNG 1, PNG 2 and PNG 3.
  for (std::size_t i = 0; i < job.pages.size(); ++i)
    downloads += fmt::format(R"(<a href="/jobs/{0}/pages/{1}.png" download>PNG{2}</a> )", r.job, i + 1,
                             job.pages.size() > 1 ? fmt::format(" {}", i + 1) : "");
  if (!job.pages.empty()) downloads += fmt::format(R"(<a href="/jobs/{}.pdf" download>PDF</a> )", r.job);
  // The command trace is offered only along with the stream, under the same condition.
  if (r.stream_file)
    downloads += fmt::format(R"(<a href="/jobs/{0}.prn" download>stream</a> <a href="/jobs/{0}/trace.json">commands</a>)", r.job);

  // Warnings alone do not mark a job as failed.
  const bool failed = r.error || r.write_error || r.job_error;
  // The script finds an older card of the same job by the id and sorts by data-job, so both must
  // carry the job number.
  return fmt::format(
      R"(<article class="job{}" id="job-{}" data-job="{}"><div class="thumbs">{}</div><div class="facts">)"
      R"(<h2><span class="number">job {}</span> <span class="module">{}</span></h2><dl>{}</dl>{}<p class="downloads">{}</p></div></article>)",
      failed ? " failed" : "", r.job, r.job, thumbs, r.job, escape_html(r.module), facts, problems, downloads);
}

// Keeps the order it is given and does not sort; the pointers must not be null.
std::string tray_page(const std::vector<const TrayJob*>& newest_first, long seq) {
  std::string cards;
  for (const TrayJob* job : newest_first) cards += job_card(*job) + "\n";
  std::string page(page_html);
  const std::string empty = newest_first.empty() ? "" : " hidden";
  // The counts 7, 5 and 6 are the lengths of the markers. A marker absent from the template would
  // make replace throw std::out_of_range. The cards go in last, so no search runs over text that
  // came from a job.
  page.replace(page.find("@EMPTY@"), 7, empty);
  page.replace(page.find("@SEQ@"), 5, std::to_string(seq));
  page.replace(page.find("@JOBS@"), 6, cards);
  return page;
}

}  // namespace host::tray
