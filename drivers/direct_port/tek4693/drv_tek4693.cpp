// drv_tek4693: the picture goes to the printer at its source size in packets: a start code, the
// image header with the lines per page and the pixel shape, white lines above to centre it, one
// packet of interleaved light samples per source line, white lines below and the end code.
// Every byte goes straight to the first parallel port with the status lines checked after it.
#include <cstdint>
#include <cstring>

#include "driver_core/printer_scaling.h"
#include "driver_core/single_pass/frame.h"
#include "drivers/direct_port/frame.h"
#include "drivers/direct_port/tek4693/image_header.h"
#include "drivers/direct_port/tek4693/device.h"

namespace {

using namespace driver;
using namespace direct_port;
using namespace tek4693;

// 5-bit samples spread evenly over 0..255, truncated.
constexpr std::array<std::uint8_t, 32> kFiveBitLinear = [] {
  std::array<std::uint8_t, 32> t{};
  for (int i = 0; i < 32; ++i) t[i] = static_cast<std::uint8_t>(i * 255 / 31);
  return t;
}();

// The guarded send on the first parallel port, as the frame builds a channel.
struct GuardedPort {
  using State = GuardedPortChannel::State;
  GuardedPort(ModuleEnv& env, State& state) : channel{PortAccess(env.machine, state.port_base), state} {}
  GuardedPortChannel channel;
  std::int16_t operator()(std::uint8_t byte) const { return channel(byte); }
  std::int16_t put_block(const std::uint8_t* bytes, std::uint16_t count) const { return channel.put_block(bytes, count); }
};

// The picture at its source size: samples through the 5-bit table and the tone table (light to
// light), the planes interleaved pixel by pixel into the packet line, whatever the colour mode.
struct PacketStage {
  struct Line {
    const std::uint8_t* bytes;
    std::uint16_t count;
  };

  ToneTable tone;
  std::uint8_t packet_line[3 * kMaxSourceWidth + 1];
  std::int16_t device_value = kDevice.device_setting.value;
  std::int16_t color_selection = kDevice.color.selection;
  std::int16_t bits_per_sample = 8;
  std::int16_t source_width = 0;  // the job's geometry, as taken at BeginJob
  std::int16_t source_height = 0;
  std::int16_t lines_per_page = 0;
  std::int16_t scale = 0;  // across relative to down, in 1/kShapeSteps
  std::uint16_t open = 0;

  // Describe: the device value and colour selection kept from job to job go back to the defaults.
  void reset_defaults() {
    device_value = kDevice.device_setting.value;
    color_selection = kDevice.color.selection;
  }

  // Wider than the line buffer, or a colour selection with no mode byte: refused.
  bool begin(DriverBlock b) {
    open = 0;
    const std::int16_t sw = b.source_width(), sh = b.source_height();
    const std::int8_t colour = b.color_options().selection();
    if (sw < 1 || sw > kMaxSourceWidth || sh < 0 || colour < 0 || colour >= static_cast<int>(kModeBytes.size())) return false;
    source_width = sw;
    source_height = sh;
    const PrinterScaling scaling = printer_scaling(ScaleGeometry{sw, sh, b.output_width(), b.output_height()}, b.page_height(),
                                                   kDevice.layout.shape_steps);
    lines_per_page = scaling.lines_per_page;
    scale = scaling.shape;
    bits_per_sample = b.bits_per_sample();
    build_tone_table(tone, b.contrast().value(), b.brightness().value(), ToneShape{CurveLift::none, false});
    color_selection = colour;
    accept_device_setting(kDevice.device_setting, b.device_setting(), device_value);
    open = 1;
    return true;
  }

  Line whole_line() const { return Line{packet_line, static_cast<std::uint16_t>(3 * source_width + 1)}; }

  void whiten() {
    std::memset(packet_line, kWhite, static_cast<std::size_t>(3 * source_width));
    packet_line[3 * source_width] = kLineEnd;
  }

  template <class PrintLine>
  std::int16_t put_line(DriverBlock, std::uint8_t* line, PrintLine&& print) {
    if (!open) return 0;
    const std::size_t w = static_cast<std::size_t>(source_width);
    const bool five_bit = bits_per_sample == 5;
    for (std::size_t i = 0; i < 3 * w; ++i) line[i] = tone.entry[five_bit ? kFiveBitLinear[line[i] & 0x1F] : line[i]];
    for (std::size_t i = 0; i < w; ++i) {
      packet_line[3 * i] = line[i];
      packet_line[3 * i + 1] = line[w + i];
      packet_line[3 * i + 2] = line[2 * w + i];
    }
    Line l = whole_line();
    return print(l);
  }
};

struct State {
  ImageHeader header{};
};

template <class Page>
inline std::int16_t white_lines(Page& p, int count) {
  p.stage.whiten();
  const PacketStage::Line white = p.stage.whole_line();
  for (int i = 0; i < count; ++i)
    if (!put_block(p.put, white.bytes, white.count)) return 0;
  return 1;
}

constexpr auto kPrinter = printer
    .channel<GuardedPort>()
    .stage<PacketStage>()
    .state<State>()
    .set_up_channel([](ModuleEnv& env, GuardedPort::State& state) {
      state.port_base = platform::bios_data_area::lpt_base(env.machine.memory, 0);
    })
    .begin_page([](auto& p) -> std::int16_t {
      const PacketStage& job = p.stage;
      if (!p.put(kStartCode)) return 0;
      p.state.header = make_image_header(static_cast<std::uint16_t>(job.source_width), static_cast<std::uint16_t>(job.lines_per_page),
                                         static_cast<std::uint16_t>(job.scale), kModeBytes[static_cast<std::size_t>(job.color_selection)]);
      if (!put_block(p.put, p.state.header.data(), kImageHeaderSize)) return 0;
      // The odd blank line goes above.
      return white_lines(p, (job.lines_per_page - job.source_height + 1) / 2);
    })
    .raster_line([](auto& p, PacketStage::Line& line) -> std::int16_t { return put_block(p.put, line.bytes, line.count); })
    // Bottom blank lines and the end code, whose result is not looked at. A job whose geometry
    // BeginJob refused sent nothing, and gets nothing.
    .end_page([](auto& p) -> std::int16_t {
      if (!p.stage.open) return 1;
      p.stage.open = 0;
      if (!white_lines(p, (p.stage.lines_per_page - p.stage.source_height) / 2)) return 0;
      p.put(kEndCode);
      return 1;
    });

}  // namespace

const driver::ModuleImage& drv_tek4693_image() { return single_pass_module_image<kDevice, kPrinter>(); }
