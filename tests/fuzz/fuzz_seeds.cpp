// Writes the seed corpora of the fuzzers into the directory given: small pictures of every
// format the readers take (and the bundled chart), CUPS raster of every kind the filter takes and
// the hostile headers it refuses, the stream of a small job through every module
// with a virtual printer, and the script of that job for the module entry.
//   fuzz_seeds DIR CHART_PNG
#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "entry_script.h"
#include "fuzz_pc.h"
#include "fuzz_modules.h"
#include "printer_app_input.h"
#include "host/picture/png_writer.h"
#include "printers/registry.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The size is small enough that no value in rgb_ramp wraps: at x 11 and y 5 the pixel is 220, 200,
// 90.
constexpr int kWidth = 12, kHeight = 6;

void save(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Rows run top to bottom with three bytes a pixel and no padding, so pixel (x, y) starts at (y *
// 12 + x) * 3 and the whole ramp is 216 bytes. The PPM, JPEG and TIFF writers below rely on that
// layout.
Bytes rgb_ramp() {
  Bytes rgb;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 40), static_cast<std::uint8_t>(200 - x * 10)});
  return rgb;
}

void picture_seeds(const fs::path& dir, const fs::path& chart) {
  // Overwriting lets the tool run again into a directory that already has the chart; without the
  // option copy_file would throw.
  fs::copy_file(chart, dir / "chart.png", fs::copy_options::overwrite_existing);
  const Bytes rgb = rgb_ramp();
  std::ostringstream png;
  host::write_png_rgb(png, kWidth, kHeight, rgb.data());
  const std::string png_bytes = png.str();
  save(dir / "ramp.png", Bytes(png_bytes.begin(), png_bytes.end()));

  std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  ppm.append(rgb.begin(), rgb.end());
  save(dir / "ramp.ppm", Bytes(ppm.begin(), ppm.end()));
  // Plain PGM spells its samples as text: a 2 x 1 picture with maximum 9, so the samples 0 and 9
  // are black and white.
  save(dir / "plain.pgm", Bytes{'P', '2', ' ', '2', ' ', '1', ' ', '9', '\n', '0', ' ', '9', '\n'});
  // Each PBM row is padded to whole bytes, so 9 pixels take two. The ninth pixel is the top bit of
  // the second byte: set in the first row (0x80), clear in the second (0x00).
  save(dir / "bits.pbm", Bytes{'P', '4', ' ', '9', ' ', '2', '\n', 0xA5, 0x80, 0x5A, 0x00});

  tjhandle jpeg = tjInitCompress();
  // A null buffer makes TurboJPEG allocate the output itself, which is why it is released with
  // tjFree. tjFree also takes the null left by a failed start.
  unsigned char* jpeg_bytes = nullptr;
  unsigned long jpeg_size = 0;
  // Pitch 0 means tightly packed rows. With 4:2:0 sampling a coded block covers 16 x 16 pixels, so
  // this 12 x 6 picture fills only part of one and a reader has to crop.
  if (jpeg && tjCompress2(jpeg, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg_bytes, &jpeg_size, TJSAMP_420, 80, 0) == 0)
    save(dir / "ramp.jpg", Bytes(jpeg_bytes, jpeg_bytes + jpeg_size));
  tjFree(jpeg_bytes);
  tjDestroy(jpeg);

  if (TIFF* tiff = TIFFOpen((dir / "ramp.tif").c_str(), "w")) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds the whole picture. The tags have to be set before the first scanline,
    // because libtiff lays out the data from them.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
    for (int y = 0; y < kHeight; ++y)
      TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rgb.data() + y * kWidth * 3), static_cast<std::uint32_t>(y), 0);
    TIFFClose(tiff);
  }
}

// A CUPS raster page header's fields the filter reads, and how many rows of data follow it.
struct RasterSeedPage {
  // The defaults describe a valid RGB page, so a seed can change one field and leave the rest in
  // order. `rows` is apart from `height` so that a header can promise lines the stream does not
  // hold.
  std::uint32_t width = kWidth, height = kHeight, space = 19, order = 0, bits_per_color = 8, bits_per_pixel = 24,
                bytes_per_line = 3 * kWidth, colors = 3, rows = kHeight;
};

RasterSeedPage grey_seed_page(std::uint32_t space) {
  // The values follow the field order of RasterSeedPage: one byte a pixel makes the line as long
  // as the page is wide, 12 bytes.
  return {kWidth, kHeight, space, 0, 8, 8, kWidth, 1, kHeight};
}

// A raster stream of `version` ('t', '2', '3') in either byte order; compressed rows ('2') repeat
// once and alternate a run of one pixel with literal pixels, so both kinds of run are there.
Bytes raster_stream(const std::vector<RasterSeedPage>& pages, char version, bool big_endian) {
  Bytes out;
  // The sync word tells a reader the byte order: version '2' gives RaS2 in big endian and 2SaR in
  // little. The header words must be written in that same order.
  const std::string sync = big_endian ? std::string("RaS") + version : std::string(1, version) + "SaR";
  out.insert(out.end(), sync.begin(), sync.end());
  for (const RasterSeedPage& p : pages) {
    // Fields without a put below stay zero. The offsets count from the start of the header, after
    // the four sync bytes.
    Bytes header(1796, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
      // For example 120 becomes 00 00 00 78 in big endian and 78 00 00 00 in little, in
      // hexadecimal.
      for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(big_endian ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    put(276, 120);
    put(280, 72);
    put(372, p.width);
    put(376, p.height);
    put(384, p.bits_per_color);
    put(388, p.bits_per_pixel);
    put(392, p.bytes_per_line);
    put(396, p.order);
    put(400, p.space);
    put(420, p.colors);
    out.insert(out.end(), header.begin(), header.end());
    // Only compressed rows use this size. The four-byte CMYK seed goes out as version '3', whose
    // rows are copied whole.
    const std::uint32_t pixel = p.bits_per_pixel == 8 ? 1 : 3;
    // A compressed row stands for two, so 6 rows are coded at y 0, 2 and 4. An odd count would
    // yield one row more than asked for, and 0 leaves just the header.
    for (std::uint32_t y = 0; y < p.rows; y += version == '2' ? 2 : 1) {
      Bytes row;
      // The limit keeps a huge bytes_per_line from filling memory if such a page is ever given
      // rows.
      for (std::uint32_t i = 0; i < p.bytes_per_line && i < 4096; ++i) row.push_back(static_cast<std::uint8_t>(i * 13 + y * 40));
      if (version != '2') {
        out.insert(out.end(), row.begin(), row.end());
        continue;
      }
      out.push_back(1);  // the row twice
      std::uint32_t x = 0;
      // Width 12 is covered as 2 + 3 + 2 + 3 + 2: three runs and two literal groups, ending
      // exactly at the edge. A run repeats the pixel at x, so the decoded row differs from `row`
      // at x + 1.
      while (x < p.width) {
        out.push_back(1);  // one pixel twice
        out.insert(out.end(), row.begin() + x * pixel, row.begin() + (x + 1) * pixel);
        x += 2;
        if (x >= p.width) break;
        const std::uint32_t n = std::min<std::uint32_t>(3, p.width - x);
        // A literal group of n pixels is coded as 257 - n, so 3 gives 254. For n = 1 the cast
        // turns 256 into 0, which reads as a run of one pixel and decodes the same.
        out.push_back(static_cast<std::uint8_t>(257 - n));
        out.insert(out.end(), row.begin() + x * pixel, row.begin() + (x + n) * pixel);
        x += n;
      }
    }
  }
  return out;
}

// Small pages of every colour space the filter takes in every version and byte order, and the
// hostile headers the filter refuses.
void raster_seeds(const fs::path& dir) {
  // The seeds below pick from this list by index, so a change of order changes what they contain.
  const std::vector<RasterSeedPage> kinds = {grey_seed_page(0), grey_seed_page(18), RasterSeedPage{.space = 1},
                                             RasterSeedPage{.space = 19}, RasterSeedPage{.space = 20}};
  for (std::size_t k = 0; k < kinds.size(); ++k)
    for (const char version : {'t', '2', '3'})
      for (const bool big_endian : {false, true})
        save(dir / ("space" + std::to_string(kinds[k].space) + "_v" + version + (big_endian ? "_be" : "_le")),
             raster_stream({kinds[k]}, version, big_endian));
  // The second page goes from 12 to 36 bytes a line, so a reader that keeps the first page's line
  // size goes wrong here.
  save(dir / "two_pages", raster_stream({kinds[0], kinds[3]}, '2', false));
  RasterSeedPage wide_lines = grey_seed_page(18);
  wide_lines.width = 1;
  // One below the largest signed 32-bit value, for a page one pixel wide. With no rows the file
  // stays as small as its header.
  wide_lines.bytes_per_line = 2147483646;
  wide_lines.rows = 0;
  save(dir / "hostile_bytes_per_line", raster_stream({wide_lines}, '2', false));
  save(dir / "hostile_order", raster_stream({RasterSeedPage{.order = 187}}, '2', false));
  save(dir / "hostile_space", raster_stream({RasterSeedPage{.space = 187}}, '2', false));
  // Sizes agree with each other, 4 colours of 8 bits and 48 bytes a line, so no mismatch between
  // them hides the colour space from the check.
  save(dir / "hostile_cmyk", raster_stream({RasterSeedPage{.space = 6, .bits_per_pixel = 32, .bytes_per_line = 4 * kWidth, .colors = 4}}, '3', true));
  Bytes cut = raster_stream({kinds[2]}, '2', false);
  // Keeps the sync word and 196 bytes of the header, so the stream ends before the first field
  // that is set.
  cut.resize(200);
  save(dir / "hostile_cut_header", cut);
  // 16000 x 16000 grey in rows each repeated 256 times, runs of 128 pixels: 33 KB.
  RasterSeedPage huge = grey_seed_page(0);
  huge.width = huge.height = huge.bytes_per_line = 16000;
  // raster_stream then writes just the header, and the rows are appended by hand below.
  huge.rows = 0;
  Bytes stream = raster_stream({huge}, '2', false);
  for (int rows = 0; rows < 16000; rows += 256) {
    // A count byte holds the repeats less one: 255 stands for 256 rows, and 127 below for 128
    // pixels. 125 runs of 128 make the 16000 pixels of a line.
    stream.push_back(255);
    for (int run = 0; run < 125; ++run) stream.insert(stream.end(), {127, static_cast<std::uint8_t>(run * 2)});
  }
  save(dir / "huge_repeated_rows", stream);
}

// A small job through the module in colour selection `color` (-1: the module's default).
Bytes job_stream(const fuzz::FuzzModule& m, int color, int& pass_count, printers::PageSetup& setup) {
  platform::CaptureSink capture;
  fuzz::FuzzPc pc(m.image(), capture);
  driver::LoadedModule& module = pc.module;
  driver::HostBlock& block = pc.block;
  // Describe runs first because the page size and resolution read next come from the block it
  // fills. The selection and geometry are written after it and before BeginJob.
  block.call(module, driver::DriverFunction::Describe);
  driver::DriverBlock b = block.view();
  setup = {b.page_width(), b.page_height(), b.x_resolution(), b.y_resolution(), 1};
  if (color >= 0) b.color_options().set_selection(static_cast<std::int8_t>(color));
  b.set_source_width(kWidth);
  b.set_source_height(kHeight);
  b.set_output_width(2 * kWidth);
  b.set_output_height(2 * kHeight);
  b.set_bits_per_sample(8);
  pass_count = 1;
  // If the job does not begin, no line is sent and pass_count stays 1, but EndJob is still called.
  if (block.call(module, driver::DriverFunction::BeginJob) == 1) {
    // A count of zero or less is raised to 1, so the picture is sent at least once.
    pass_count = std::max<int>(1, b.pass_count());
    const platform::FarPtr line = b.line_buffer();
    for (int pass = 0; pass < pass_count; ++pass) {
      block.call(module, driver::DriverFunction::NextPass);
      // Every pass gets the same six lines. The buffer is filled only when it lies in the module's
      // own segment; PutLine is called either way.
      for (int y = 0; y < kHeight; ++y) {
        if (line.segment == module.segment())
          for (int i = 0; i < 3 * kWidth; ++i) pc.machine.memory.write8(line.linear() + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(i * 7 + y * 30));
        block.call(module, driver::DriverFunction::PutLine);
      }
    }
  }
  block.call(module, driver::DriverFunction::EndJob);
  // The capture is read only after EndJob and this flush, so the end of the job is in the seed.
  pc.printer.flush();
  return capture.bytes;
}

void printer_and_entry_seeds(const fs::path& printers_dir, const fs::path& entry_dir) {
  for (std::size_t i = 0; i < fuzz::modules().size(); ++i) {
    const fuzz::FuzzModule& m = fuzz::modules()[i];
    // Names count from 0 for the default: -1 gives _color0 and selection 2 gives _color3.
    for (int color = -1; color < 3; ++color) {
      int passes = 1;
      printers::PageSetup setup;
      const Bytes stream = job_stream(m, color, passes, setup);
      const std::string name = std::string(m.name) + "_color" + std::to_string(color + 1);
      setup.pass_count = passes;
      // Modules without a virtual printer, or jobs that printed nothing, get no stream seed; the
      // entry script below is written regardless.
      if (!stream.empty() && printers::make_virtual_printer(m.name, setup)) {
        // The second byte codes the passes: 1 becomes 0, 3 becomes 1, and other counts become 2.
        Bytes seed{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(passes == 1 ? 0 : passes == 3 ? 1 : 2), 64, 15};
        seed.insert(seed.end(), stream.begin(), stream.end());
        save(printers_dir / name, seed);
        // The same job twice: a stream of two jobs, read as two pages.
        seed.insert(seed.end(), stream.begin(), stream.end());
        save(printers_dir / (name + "_twice"), seed);
      }

      fuzz::ScriptWriter script(static_cast<std::uint8_t>(i));
      // Call 0 has to come before the lines: the entry harness fills a line only once a successful
      // call 0 has published the buffer.
      script.call(0);
      if (color >= 0) script.selections(0, static_cast<std::uint8_t>(color), 0);
      // The harness adds one to the sizes and factors and halves the product: 11 becomes 12, and
      // (12 * 4 + 1) / 2 is 24. Depth 7 becomes 8 bits, and the two low bits of the last 3 ask for
      // the default position on both axes.
      script.geometry(kWidth - 1, kHeight - 1, 3, 3, 7, 3);  // source 12 x 6, output twice that, placed by the module
      script.call(1);
      for (int pass = 0; pass < passes; ++pass) {
        script.call(3);
        for (int y = 0; y < kHeight; ++y) script.call(2);
      }
      script.call(5);
      script.call(6);
      // A code no three-bit field can hold; the harness still demands a result of 0 or 1.
      script.call(0xFFFF);
      save(entry_dir / name, script.bytes);
    }
  }
}

// Job attributes for every module: its own options with valid values (named by reference, so the
// seeds hold whatever the module offers), then each kind of value it must refuse; and raster pages
// equal to the module page, larger, smaller, cut short, pushed out of order and abandoned.
void printer_app_seeds(const fs::path& dir) {
  namespace pa = fuzz::printer_app;
  const auto save_input = [&](const std::string& name, const pa::InputWriter& w) { save(dir / name, w.bytes); };
  for (std::size_t i = 0; i < fuzz::modules().size(); ++i) {
    const std::string module = fuzz::modules()[i].name;
    const auto m = static_cast<std::uint8_t>(i);
    for (const std::uint8_t flags : {std::uint8_t{0}, pa::flag::monochrome, pa::flag::card}) {
      pa::InputWriter w;
      w.options(m, flags, "", 0, 0);
      // The harness takes a name reference modulo the number of options, so a module with fewer
      // than eight sees some twice, and the later value replaces the earlier.
      for (std::uint8_t o = 0; o < 8; ++o) {
        w.reference(o);
        w.reference(static_cast<std::uint8_t>(o * 5));
      }
      save_input(module + "_valid_" + std::to_string(flags), w);
    }
    pa::InputWriter by_name;
    by_name.options(m, 0, "iso_a4_210x297mm", 0, 0);
    save_input(module + "_a4_by_name", by_name);
    pa::InputWriter by_size;
    // The name is empty, so only the size can match, in hundredths of a millimetre: 215.9 x 279.4
    // mm.
    by_size.options(m, pa::flag::card, "", 21590, 27940);
    save_input(module + "_letter_by_size", by_size);
    // Sizes at the ends of what IPP integers hold, once with a width some medium has.
    pa::InputWriter huge_size;
    huge_size.options(m, 0, "custom_nothing_1x1in", 2147483647, -2147483647 - 1);
    save_input(module + "_huge_size", huge_size);
    for (const std::int32_t width : {21000, 21590, 10000}) {
      pa::InputWriter huge_length;
      // The smallest 32-bit value as a length: subtracting it from a real one, such as 27940,
      // gives 2147511588, which no longer fits in 32 bits.
      huge_length.options(m, 0, "", width, -2147483647 - 1);
      save_input(module + "_huge_length_" + std::to_string(width), huge_length);
    }

    const std::vector<std::pair<std::string, std::string>> bad = {
        {"out_of_range", "100000"}, {"negative", "-1"}, {"huge", "99999999999999999999"}, {"not_number", "abc"},
        {"empty", ""},          {"not_utf8", "\xff\xfe\x80"}, {"spaces", " 5 "},        {"plus", "+5"}};
    for (const auto& [kind, value] : bad) {
      pa::InputWriter w;
      // The card flag makes the harness pass card settings too, so those options are tried with
      // bad values as well.
      w.options(m, pa::flag::card, "", 0, 0);
      for (std::uint8_t o = 0; o < 8; ++o) {
        w.reference(o);
        w.text(value);
      }
      save_input(module + "_bad_" + kind, w);
    }
    pa::InputWriter unknown;
    unknown.options(m, 0, "\xff", 0, 0);
    // Texts come in pairs, a name and then its value: an unknown name, an empty one, and a known
    // name spoilt by a stray byte.
    unknown.text("printhost-nothing");
    unknown.text("1");
    unknown.text("");
    unknown.text("");
    unknown.text("printhost-dither\xff");
    unknown.reference(0);
    save_input(module + "_unknown_names", unknown);
  }

  // A page of 40 x 30 dots from rasters of several sizes, grey and colour.
  const auto page = [&](const std::string& name, std::uint16_t raster_width, std::uint16_t raster_height, std::uint8_t flags,
                        std::uint8_t capacity, auto&& steps) {
    pa::InputWriter w;
    // 12 is the line at which the consumer stops, used only with stop_early. The harness adds one
    // to the capacity, so 0 queues a single line and 255 queues 256.
    w.page(raster_width, raster_height, 40, 30, flags, 12, capacity);
    steps(w);
    save_input(name, w);
  };
  const auto whole = [](std::uint16_t lines) {
    return [lines](pa::InputWriter& w) {
      // push_next sends one line more than its byte says: 30 lines need a single step of 29, while
      // 300 would need 255 and then 43.
      for (int left = lines; left > 0; left -= 256) w.push_next(static_cast<std::uint8_t>(std::min(left, 256) - 1));
      w.step(pa::Feed::finish);
    };
  };
  page("page_equal_grey", 40, 30, 0, 255, whole(30));
  page("page_equal_rgb", 40, 30, pa::flag::rgb, 255, whole(30));
  page("page_larger_rgb", 64, 50, pa::flag::rgb | pa::flag::pull, 3, whole(50));
  // Here the offset is -10: ten white lines, the ten raster lines, then ten white ones added by
  // finish.
  page("page_smaller_grey", 20, 10, pa::flag::pull, 0, whole(10));
  page("page_cut_short", 40, 30, pa::flag::rgb, 1, [](pa::InputWriter& w) {
    w.push_next(9);
    w.step(pa::Feed::finish);
  });
  // Twenty lines are pushed, but the first five lie above the page, so the consumer gets 15 and
  // then the cut, with no white lines to fill up.
  page("page_raster_ends_early", 50, 40, pa::flag::rgb, 2, [](pa::InputWriter& w) {
    w.push_next(19);
    w.step(pa::Feed::cut_short);
  });
  page("page_abandoned", 50, 40, pa::flag::rgb, 2, [](pa::InputWriter& w) {
    w.push_next(7);
    w.step(pa::Feed::abandon);
    // A push after the abandon, which the feed has to take without blocking.
    w.push(20);
  });
  // The queue holds one line and the consumer leaves after 12, so the feed must release a producer
  // that still has lines to push.
  page("page_consumer_stops", 40, 30, pa::flag::stop_early, 0, whole(30));
  page("page_out_of_order", 30, 20, pa::flag::rgb, 4, [](pa::InputWriter& w) {
    for (const std::uint16_t y : {5, 3, 5, 9, 0, 19, 22, 25, 18, 65535}) w.push(y);
    w.push_far(0x7FFFFFFF);
    // Read as signed this would be -1, so it shows whether y is compared unsigned.
    w.push_far(0xFFFFFFFF);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR CHART_PNG\n");
    return 2;
  }
  const fs::path root = argv[1];
  // Each directory is named after the harness it feeds. They must exist before the first save,
  // since opening a file does not create its directory.
  for (const char* harness : {"picture_reader", "raster_pages", "virtual_printer", "module_entry", "printer_app"})
    fs::create_directories(root / harness);
  picture_seeds(root / "picture_reader", argv[2]);
  raster_seeds(root / "raster_pages");
  printer_and_entry_seeds(root / "virtual_printer", root / "module_entry");
  printer_app_seeds(root / "printer_app");
  return 0;
}
