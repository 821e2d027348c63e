#pragma once
// Texts a module keeps in its data segment: fixed console messages and option lists with the
// far-pointer arrays a host walks to read them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver_core/module_image.h"

namespace driver {

// Bytes needed to hold every text with its terminating NUL.
template <std::size_t Count>
constexpr std::size_t texts_size(const std::array<std::string_view, Count>& texts) {
  std::size_t n = 0;
  for (auto t : texts) n += t.size() + 1;
  return n;
}

// An option list as stored in the module: the array of far pointers and the texts they point at.
// The offsets are set when the module is loaded; the segment words when the list is published.
template <std::size_t Count, std::size_t TextBytes>
struct OptionTexts {
  platform::FarPtrWords pointers[Count];
  char text[TextBytes];

  // `segment_base` is the start of the data segment this list lives in.
  void fill(const void* segment_base, const std::array<std::string_view, Count>& texts) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < Count; ++i) {
      std::memcpy(text + at, texts[i].data(), texts[i].size());
      text[at + texts[i].size()] = '\0';
      pointers[i].offset = static_cast<std::uint16_t>(reinterpret_cast<const std::uint8_t*>(text + at) -
                                                      static_cast<const std::uint8_t*>(segment_base));
      pointers[i].segment = 0;
      at += texts[i].size() + 1;
    }
  }
};

// Declares an OptionTexts member sized for a constexpr std::array<std::string_view, N> of texts.
#define DRIVER_OPTION_TEXTS(member, texts) ::driver::OptionTexts<(texts).size(), ::driver::texts_size(texts)> member

// A fixed text of the module (a console message), stored without terminator.
template <std::size_t Length>
struct FixedText {
  char bytes[Length];
  void fill(std::string_view s) { std::memcpy(bytes, s.data(), Length); }
  static constexpr std::uint16_t length = Length;
};
#define DRIVER_FIXED_TEXT(member, literal) ::driver::FixedText<sizeof(literal) - 1> member

// Writes kind, selection and count, points `strings` at the module's array and completes every
// pointer of the array with the module's data segment.
template <std::size_t Count, std::size_t TextBytes>
void publish_list(ModuleEnv& env, OptionList list, std::uint8_t kind, std::int8_t selection,
                  OptionTexts<Count, TextBytes>& texts) {
  list.set_kind(kind);
  list.set_selection(selection);
  list.set_count(static_cast<std::uint8_t>(Count));
  for (auto& p : texts.pointers) p.segment = env.data_segment;
  list.set_strings(env.far(texts.pointers));
}

}  // namespace driver
