// drv_sep203_word: a 203 dpi three-colour separation printer that takes one header of 16-bit
// fields for the whole job and then the bare raster lines of every pass, dots packed least
// significant bit first.
#include "drivers/separation/random_pair_hooks.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "drv_sep203_word",
    .printer = "203 dpi three-colour separation printer, 16-bit page header",
    .form = driver::BlockForm::Earlier,
    .black_level = {.kind = 1, .value = 0, .minimum = 0, .maximum = 100},  // offered, not used
    .layout = {.reads_position = true, .extra_dots = 1, .extra_lines = 1},  // the page header carries the position
    .papers = {{{"A size  8.5x14 inches.",
                 {.height_256 = 2404, .width_256 = 1965, .height_dots = 1908, .width_dots = 1560}}}},
    .single_paper_reselected = true,
    .color_kind = 0x08,  // entry 1 only: three colours
    .halftones = kScreenAndRandom,
    .other_dithers_take_last = true,  // 0 the screen, any other value the random dither
    .bit_order = BitOrder::lsb_first,
    .channel = SeparationChannel::polled_bios,
    .framing = LineFraming::exact,
    .error_row_bytes = 1560 + 8 + 3,  // the walk across of a line as wide as the page and a byte
    // ESC 4, then x, lines, y and dots a line, each a word low byte first; the passes follow one
    // another unannounced and nothing ends the page.
    .page_header = {.pieces = {word(JobValue::x_position, NumberForm::word_le, cmd({0x1B, '4'})),
                               word(JobValue::image_lines), word(JobValue::y_position), word(JobValue::image_bits)},
                    .count = 4},
};

}  // namespace

const driver::ModuleImage& drv_sep203_word_image() {
  return separation_module_image<kDevice, kRandomPairHooks<kDevice>>();
}
