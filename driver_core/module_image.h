#pragma once
// What a driver module is: its name, its block form, the layout of its data segment, how that
// segment is initialised at load, and its dispatch over function codes.
//
// A module's data segment is a standard-layout struct of fixed arrays whose first member is a
// ModuleFrame. Loading places it at a paragraph boundary of the machine's memory, so everything
// the module publishes is a real far pointer into it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "driver_core/driver_block.h"
#include "driver_core/page_layout.h"
#include "platform/machine.h"

namespace driver {

// Bumped whenever ModuleImage, ModuleFrame or ModuleEnv change layout, so a stale module file is
// refused instead of misbehaving. The machine's side has its own fingerprint.
// 6: the machine checked by Machine::services_layout() instead of its size.
// 7: the printer stuck flag of the frame and how far a module reduces.
// 8: the page layout a module publishes for the host.
// 9: the page layout says when the printer scales the picture itself.
// 10: the board the module's printer needs.
constexpr std::uint32_t kModuleAbiVersion = 10;

// The console handle of a module that has none open.
inline constexpr std::uint16_t kNoConsoleHandle = 0xFFFF;

// The part of every data segment the entry and the shared channels use.
struct ModuleFrame {
  std::uint8_t block[kMaxBlockSize];  // the private copy of the host's block for this call
  std::uint16_t data_segment;         // recorded afresh on every call
  std::uint16_t console_handle = kNoConsoleHandle;
  char console_name[4] = {'C', 'O', 'N', '\0'};
  std::uint16_t printer_number = 0;   // BIOS printer for every printer request
  std::uint16_t timeout_counter = 0;  // printer time-outs since load (polled channel)
  // A bounded channel gave up on a printer that never became ready: every later byte fails at
  // once instead of waiting the whole limit again. A module clears it when a job begins.
  std::uint16_t printer_stuck = 0;
};

// What a dispatch works with during one call.
class ModuleEnv {
 public:
  ModuleEnv(platform::Machine& on, std::uint16_t segment, BlockForm block_form)
      : machine(on), data_segment(segment), form(block_form), base_(on.memory.at(platform::FarPtr{0, segment})) {}

  platform::Machine& machine;
  const std::uint16_t data_segment;
  const BlockForm form;

  std::uint8_t* segment_base() const { return base_; }
  ModuleFrame& frame() const { return *reinterpret_cast<ModuleFrame*>(base_); }
  // The private copy of the block.
  DriverBlock block() const { return DriverBlock(frame().block); }
  bool has_paper_sizes() const { return form == BlockForm::Current; }

  // Offset and far pointer of something inside the data segment.
  std::uint16_t offset_of(const void* p) const {
    return static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(p) - base_);
  }
  platform::FarPtr far(const void* p) const { return platform::FarPtr{offset_of(p), data_segment}; }

 private:
  std::uint8_t* base_;
};

using DispatchFn = std::int16_t (*)(ModuleEnv&);
using InitFn = void (*)(void* segment);

struct ModuleImage {
  // The board the module's printer sits on beside the machine's own parallel port.
  enum class Board : std::uint8_t { none, interface_card };

  std::uint32_t abi_version;
  std::uint32_t services_layout;  // platform::Machine::services_layout() as the module was built
  const char* name;            // deliverable name, e.g. "drv_null"
  const char* printer;         // what it prints on, for listings
  BlockForm form;
  std::uint32_t data_size;            // bytes of the data segment, at most 64 KiB
  std::uint16_t line_buffer_samples;  // samples a plane its line buffer holds; 0: it has none
  PageLayout layout;
  std::uint8_t max_reduction;         // prints down to 1/max_reduction of the source each way; 1: enlarges only
  InitFn init;                        // constructs the data segment in place, as loaded
  DispatchFn dispatch;
  // The largest x or y position the module can pass on to its printer (a field of so many
  // decimal digits); 0: whatever the block's position words hold.
  std::uint16_t position_limit;
  // What the machine must have for the module to reach its printer.
  Board board = Board::none;
};

// `image` for a printer on `board`.
constexpr ModuleImage with_board(ModuleImage image, ModuleImage::Board board) {
  image.board = board;
  return image;
}

// True when a module file was built against the same module interface as this program.
inline bool compatible(const ModuleImage& image) {
  return image.abi_version == kModuleAbiVersion && image.services_layout == platform::Machine::services_layout();
}

// The samples a plane of the segment's `line_buffer` holds (three planes one after the other).
template <class Segment>
constexpr std::uint16_t line_buffer_samples_of() {
  if constexpr (requires { Segment::line_buffer; })
    return static_cast<std::uint16_t>(sizeof(Segment::line_buffer) / 3);
  else
    return 0;
}

// How far the module reduces a picture: the segment's `max_reduction` where it declares one,
// else half size each way, as replication with dropping allows.
template <class Segment>
constexpr std::uint8_t max_reduction_of() {
  if constexpr (requires { Segment::max_reduction; })
    return Segment::max_reduction;
  else
    return 2;
}

template <class Segment, std::int16_t (*Dispatch)(Segment&, ModuleEnv&)>
constexpr ModuleImage make_module_image(const char* name, const char* printer, BlockForm form,
                                         std::uint16_t position_limit = 0, PageLayout layout = {}) {
  static_assert(std::is_standard_layout_v<Segment>, "a data segment is a plain record of fixed arrays");
  static_assert(sizeof(Segment) <= 0x10000, "a data segment fits one 64 KiB segment");
  static_assert(std::is_same_v<decltype(Segment::frame), ModuleFrame>, "the segment starts with its ModuleFrame");
  return ModuleImage{
      kModuleAbiVersion,
      platform::Machine::services_layout(),
      name,
      printer,
      form,
      sizeof(Segment),
      line_buffer_samples_of<Segment>(),
      layout,
      max_reduction_of<Segment>(),
      [](void* at) { ::new (at) Segment(); },
      [](ModuleEnv& env) -> std::int16_t { return Dispatch(*reinterpret_cast<Segment*>(env.segment_base()), env); },
      position_limit,
  };
}

}  // namespace driver
