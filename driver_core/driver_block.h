#pragma once
// DriverBlock: the parameter block a host passes to a module on every call. It is a wire record,
// so it is read and written through offset accessors over its bytes, never by casting a struct.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/far_ptr.h"
#include "platform/little_endian.h"

namespace driver {

using platform::FarPtr;

// Two forms: the current 74-byte block and the earlier 67-byte one without `paper_sizes`.
enum class BlockForm : std::uint8_t { Current = 74, Earlier = 67 };
constexpr std::size_t block_size(BlockForm f) { return static_cast<std::size_t>(f); }
constexpr std::size_t kMaxBlockSize = 74;

enum class DriverFunction : std::uint16_t {
  Describe = 0,
  BeginJob = 1,
  PutLine = 2,
  NextPass = 3,
  Reserved4 = 4,
  EndJob = 5,
  SelectPaper = 6,
};

// In `x_position` or `y_position`: let the driver place the picture.
constexpr std::int16_t position_default = static_cast<std::int16_t>(0x8300);

namespace block_offset {
constexpr std::size_t function_code = 0;
constexpr std::size_t x_resolution = 2;
constexpr std::size_t y_resolution = 4;
constexpr std::size_t page_width = 6;
constexpr std::size_t page_height = 8;
constexpr std::size_t pass_count = 10;
constexpr std::size_t line_buffer = 12;
constexpr std::size_t source_width = 16;
constexpr std::size_t source_height = 18;
constexpr std::size_t x_position = 20;
constexpr std::size_t y_position = 22;
constexpr std::size_t output_width = 24;
constexpr std::size_t output_height = 26;
constexpr std::size_t bits_per_sample = 28;
constexpr std::size_t device_setting = 30;
constexpr std::size_t dither_options = 34;
constexpr std::size_t color_options = 41;
constexpr std::size_t status_messages = 48;
constexpr std::size_t black_level = 55;
constexpr std::size_t contrast = 59;
constexpr std::size_t brightness = 63;
constexpr std::size_t paper_sizes = 67;
}  // namespace block_offset

constexpr std::size_t kOptionListSize = 7;
constexpr std::size_t kNumericSettingSize = 4;
static_assert(block_offset::paper_sizes == block_size(BlockForm::Earlier));
static_assert(block_offset::paper_sizes + kOptionListSize == block_size(BlockForm::Current));
static_assert(block_offset::brightness + kNumericSettingSize == block_offset::paper_sizes);
static_assert(block_offset::status_messages + kOptionListSize == block_offset::black_level);

namespace detail {
using platform::load16;
using platform::store16;
}  // namespace detail

// Option group kind bits.
namespace group_kind {
constexpr std::uint8_t kOffered = 0x01;       // the user chooses
constexpr std::uint8_t kHidden = 0x02;        // not offered at all
constexpr std::uint8_t kFirstEntryBit = 0x04; // bit 2 + k marks entry k available
}  // namespace group_kind

// OptionList: kind, selection, count, far pointer to `count` far pointers to NUL-terminated texts.
class OptionList {
 public:
  explicit OptionList(std::uint8_t* p) : p_(p) {}
  std::uint8_t kind() const { return p_[0]; }
  std::int8_t selection() const { return static_cast<std::int8_t>(p_[1]); }
  std::uint8_t count() const { return p_[2]; }
  FarPtr strings() const { return FarPtr{detail::load16(p_ + 3), detail::load16(p_ + 5)}; }
  void set_kind(std::uint8_t v) { p_[0] = v; }
  void set_selection(std::int8_t v) { p_[1] = static_cast<std::uint8_t>(v); }
  void set_count(std::uint8_t v) { p_[2] = v; }
  void set_strings(FarPtr v) {
    detail::store16(p_ + 3, v.offset);
    detail::store16(p_ + 5, v.segment);
  }

 private:
  std::uint8_t* p_;
};

// NumericSetting: kind, value, minimum, maximum; drivers read the value as a signed byte.
class NumericSetting {
 public:
  explicit NumericSetting(std::uint8_t* p) : p_(p) {}
  std::uint8_t kind() const { return p_[0]; }
  std::int8_t value() const { return static_cast<std::int8_t>(p_[1]); }
  std::uint8_t minimum() const { return p_[2]; }
  std::uint8_t maximum() const { return p_[3]; }
  void set_kind(std::uint8_t v) { p_[0] = v; }
  void set_value(std::int8_t v) { p_[1] = static_cast<std::uint8_t>(v); }
  void set_range(std::uint8_t minimum, std::uint8_t maximum) {
    p_[2] = minimum;
    p_[3] = maximum;
  }
  void set(std::uint8_t kind, std::int8_t value, std::uint8_t minimum, std::uint8_t maximum) {
    set_kind(kind);
    set_value(value);
    set_range(minimum, maximum);
  }

 private:
  std::uint8_t* p_;
};

// A view of a DriverBlock's bytes. The view does not own the bytes; `paper_sizes` exists only in
// the current form.
class DriverBlock {
 public:
  explicit DriverBlock(std::uint8_t* bytes) : b_(bytes) {}
  std::uint8_t* bytes() const { return b_; }

#define DRIVER_BLOCK_WORD(name, type)                                                            \
  type name() const { return static_cast<type>(detail::load16(b_ + block_offset::name)); }     \
  void set_##name(type v) { detail::store16(b_ + block_offset::name, static_cast<std::uint16_t>(v)); }
  DRIVER_BLOCK_WORD(function_code, std::uint16_t)
  DRIVER_BLOCK_WORD(x_resolution, std::int16_t)
  DRIVER_BLOCK_WORD(y_resolution, std::int16_t)
  DRIVER_BLOCK_WORD(page_width, std::int16_t)
  DRIVER_BLOCK_WORD(page_height, std::int16_t)
  DRIVER_BLOCK_WORD(pass_count, std::int16_t)
  DRIVER_BLOCK_WORD(source_width, std::int16_t)
  DRIVER_BLOCK_WORD(source_height, std::int16_t)
  DRIVER_BLOCK_WORD(x_position, std::int16_t)
  DRIVER_BLOCK_WORD(y_position, std::int16_t)
  DRIVER_BLOCK_WORD(output_width, std::int16_t)
  DRIVER_BLOCK_WORD(output_height, std::int16_t)
  DRIVER_BLOCK_WORD(bits_per_sample, std::int16_t)
#undef DRIVER_BLOCK_WORD

  FarPtr line_buffer() const {
    return FarPtr{detail::load16(b_ + block_offset::line_buffer), detail::load16(b_ + block_offset::line_buffer + 2)};
  }
  void set_line_buffer(FarPtr p) {
    detail::store16(b_ + block_offset::line_buffer, p.offset);
    detail::store16(b_ + block_offset::line_buffer + 2, p.segment);
  }

  NumericSetting device_setting() const { return NumericSetting(b_ + block_offset::device_setting); }
  OptionList dither_options() const { return OptionList(b_ + block_offset::dither_options); }
  OptionList color_options() const { return OptionList(b_ + block_offset::color_options); }
  OptionList status_messages() const { return OptionList(b_ + block_offset::status_messages); }
  NumericSetting black_level() const { return NumericSetting(b_ + block_offset::black_level); }
  NumericSetting contrast() const { return NumericSetting(b_ + block_offset::contrast); }
  NumericSetting brightness() const { return NumericSetting(b_ + block_offset::brightness); }
  OptionList paper_sizes() const { return OptionList(b_ + block_offset::paper_sizes); }

 private:
  std::uint8_t* b_;
};

// A block held by value, e.g. by a host before it copies it into machine memory.
struct DriverBlockBytes {
  std::uint8_t bytes[kMaxBlockSize] = {};
  DriverBlock view() { return DriverBlock(bytes); }
};

}  // namespace driver
