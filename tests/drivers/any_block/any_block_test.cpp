// Whatever a host writes into the block and the line buffer, a module reads and writes nothing
// of the machine's memory but its own data segment and the host's block, and every call comes
// back with 1 or 0. Each module gets a long run of calls with random codes, random blocks and
// random lines, from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "driver_core/host_block.h"
#include "platform/cards/card_settings.h"
#include "tests/platform/dos_test_drive.h"
#include "tests/support/module_images.h"
#include "tests/support/test_pc.h"
#include "tools/orvport/orvport.h"

namespace {

using namespace driver;

struct Module {
  const char* name;
  const ModuleImage& (*image)();
  bool on_card = false;  // prints through the interface card: the machine has it, and orvport resident
};

// Drive C: with the card record the dialogue writes for printer 0 at 2A8h, interrupt 10, DMA 5.
const dos_test::TempTree& card_drive_c() {
  static const dos_test::TempTree tree = [] {
    dos_test::TempTree t("any_block_drive_c");
    const platform::cards::CardConfig c = platform::cards::dialogue_record(0, 0x2A8, 10, 5);
    t.file("orvane/orvtmp.dat", std::string(reinterpret_cast<const char*>(c.bytes().data()), c.bytes().size()));
    return t;
  }();
  return tree;
}

platform::BoardDescription board_for(const Module& m) {
  if (!m.on_card) return {};
  const std::string root = card_drive_c().root().string();
  return tools::orvport::card_board(root, tools::orvport::find_config(root));
}

void PrintTo(const Module& m, std::ostream* out) { *out << m.name; }

class AnyBlock : public testing::TestWithParam<Module> {};

// A block that usually describes a job the module can take, often with one field of nonsense,
// and now and then nonsense throughout.
// `published_color` is the colour mode Describe selected: a module that offers one mode only
// takes no other, so a plausible block often keeps it. `max_reduction` is how far the module
// reduces: a plausible block asks no more of it.
void scramble(DriverBlock b, std::mt19937& rng, std::int8_t published_color, int max_reduction) {
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto word = [&]() { return static_cast<std::int16_t>(any(-32768, 32767)); };
  const int kind = any(0, 9);
  const bool wild = kind >= 8;
  const int sw = any(1, 1365), sh = any(1, 30);
  b.set_source_width(static_cast<std::int16_t>(sw));
  b.set_source_height(static_cast<std::int16_t>(sh));
  b.set_output_width(static_cast<std::int16_t>(any((sw + max_reduction - 1) / max_reduction, 2 * sw + 8)));
  b.set_output_height(static_cast<std::int16_t>(any((sh + max_reduction - 1) / max_reduction, 2 * sh)));  // keeps the printed lines few
  b.set_bits_per_sample(static_cast<std::int16_t>(any(1, 8)));
  b.set_x_position(any(0, 1) ? position_default : static_cast<std::int16_t>(any(0, 400)));
  b.set_y_position(any(0, 1) ? position_default : static_cast<std::int16_t>(any(0, 400)));
  for (OptionList list : {b.dither_options(), b.color_options(), b.paper_sizes()})
    list.set_selection(static_cast<std::int8_t>(any(0, 2)));
  if (any(0, 1)) b.color_options().set_selection(published_color);
  for (NumericSetting setting : {b.contrast(), b.brightness(), b.black_level()}) setting.set_value(static_cast<std::int8_t>(any(0, 99)));
  if (kind == 6 || kind == 7) {
    // One field of nonsense.
    switch (any(0, 7)) {
      case 0: b.set_source_width(word()); break;
      case 1: b.set_source_height(word()); break;
      case 2: b.set_output_width(word()); break;
      case 3: b.set_bits_per_sample(word()); break;
      case 4: b.color_options().set_selection(static_cast<std::int8_t>(any(-128, 127))); break;
      case 5: b.dither_options().set_selection(static_cast<std::int8_t>(any(-128, 127))); break;
      case 6: b.black_level().set(static_cast<std::uint8_t>(any(0, 255)), static_cast<std::int8_t>(any(-128, 127)),
                                  static_cast<std::uint8_t>(any(0, 255)), static_cast<std::uint8_t>(any(0, 255)));
        break;
      default: b.set_pass_count(word()); break;
    }
  }
  if (wild) {
    b.set_source_width(word());
    b.set_output_width(word());
    b.set_bits_per_sample(word());
    b.set_x_position(word());
    b.set_y_position(word());
    for (OptionList list : {b.dither_options(), b.color_options(), b.paper_sizes()})
      list.set_selection(static_cast<std::int8_t>(any(-128, 127)));
    for (NumericSetting setting : {b.contrast(), b.brightness(), b.black_level(), b.device_setting()})
      setting.set(static_cast<std::uint8_t>(any(0, 255)), static_cast<std::int8_t>(any(-128, 127)),
                  static_cast<std::uint8_t>(any(0, 255)), static_cast<std::uint8_t>(any(0, 255)));
    b.set_pass_count(word());
  }
}

TEST_P(AnyBlock, StaysInsideItsSegmentAndTheBlock) {
  test_support::TestPc pc(board_for(GetParam()));
  // What orvport keeps resident is its own to change, not the module's.
  std::uint32_t resident_start = 0, resident_end = 0;
  if (GetParam().on_card) {
    ASSERT_TRUE(tools::orvport::install(pc.machine).resident);
    resident_start = platform::FarPtr{0, pc.machine.dos.resident->psp}.linear();
    resident_end = resident_start + pc.machine.dos.resident->bytes;
  }
  LoadedModule module(pc.machine, GetParam().image());
  HostBlock block(pc.machine);
  platform::Memory& memory = pc.machine.memory;
  const std::uint32_t segment_start = platform::FarPtr{0, module.segment()}.linear();
  const std::uint32_t segment_end = segment_start + module.image().data_size;
  const std::uint32_t block_start = block.address().linear();
  const std::uint32_t block_end = block_start + kMaxBlockSize;
  auto outside = [&](std::uint32_t a) {
    return (a < segment_start || a >= segment_end) && (a < block_start || a >= block_end) &&
           (a < resident_start || a >= resident_end);
  };

  std::mt19937 rng(20261222);
  int lines_taken = 0;
  ASSERT_EQ(block.call(module, DriverFunction::Describe), 1);
  const std::int8_t published_color = block.view().color_options().selection();
  std::vector<std::uint8_t> before(memory.data(), memory.data() + platform::Memory::kSize);
  // Codes a host may issue, in a plausible order most of the time, and anything at all the rest.
  const std::uint16_t lifecycle[] = {1, 3, 2, 2, 2, 3, 2, 2, 3, 2, 2, 3, 2, 2, 5};
  for (int round = 0; round < 600; ++round) {
    scramble(block.view(), rng, published_color, std::max<int>(1, GetParam().image().max_reduction));
    for (std::uint16_t code : lifecycle) {
      if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
        code = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 0xFFFF)(rng));
      if (code == 2) {
        // The host writes a line wherever the block says the buffer is, as far as memory goes.
        const platform::FarPtr line = block.view().line_buffer();
        if (line.segment == module.segment())
          for (std::uint32_t i = 0; i < 64 && platform::Memory::fits(line.linear() + i, 1); ++i)
            memory.write8(line.linear() + i, static_cast<std::uint8_t>(rng()));
      }
      block.view().set_function_code(code);
      const std::int16_t result = module.call(block.address());
      ASSERT_TRUE(result == 0 || result == 1) << "code " << code << " returned " << result;
      if (code == 2 && result == 1) ++lines_taken;
    }
    if (round % 100 == 99) {
      pc.clear();
      for (std::uint32_t a = 0; a < platform::Memory::kSize; ++a)
        if (outside(a) && memory.read8(a) != before[a]) FAIL() << "byte " << a << " outside the module changed";
    }
  }
  // The run is worth something only if plenty of jobs got going.
  if (GetParam().image().line_buffer_samples > 0) {
    EXPECT_GT(lines_taken, 1000) << "too few jobs got going to show anything";
  }
  if (GetParam().on_card) {
    EXPECT_GT(pc.machine.interface_card()->blocks_received, 1000u) << "the lines reached the card through orvport";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, AnyBlock,
    testing::Values(Module{"drv_null", drv_null_image}, Module{"drv_jx730", drv_jx730_image},
                    Module{"drv_paintjet", drv_paintjet_image}, Module{"drv_sep300_4paper", drv_sep300_4paper_image},
                    Module{"drv_sep300_3320", drv_sep300_3320_image}, Module{"drv_sep300_2592", drv_sep300_2592_image},
                    Module{"drv_sep200_2048", drv_sep200_2048_image}, Module{"drv_sep203_1728", drv_sep203_1728_image},
                    Module{"drv_sep200_1600", drv_sep200_1600_image}, Module{"drv_band4g", drv_band4g_image},
                    Module{"drv_band4i", drv_band4i_image}, Module{"drv_s5232", drv_s5232_image},
                    Module{"drv_sep300_ascii", drv_sep300_ascii_image}, Module{"drv_sep203_word", drv_sep203_word_image},
                    Module{"drv_contone_fs", drv_contone_fs_image}, Module{"drv_contone_pcl", drv_contone_pcl_image},
                    Module{"drv_tek4693", drv_tek4693_image}, Module{"drv_dotmatrix", drv_dotmatrix_image},
                    Module{"drv_orvane", drv_orvane_image, true}),
    [](const testing::TestParamInfo<Module>& param_info) { return std::string(param_info.param.name); });

}  // namespace
