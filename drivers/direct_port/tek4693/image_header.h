#pragma once
// The printer's image header: a print request of 27 bytes whose numbers are written in
// high-bit-marked bytes (a first byte 11xxxxxx, then 10xxxxxx bytes of six bits each), closed by
// a checksum and the line end.
#include <array>
#include <cstdint>

namespace tek4693 {

constexpr std::size_t kImageHeaderSize = 27;
using ImageHeader = std::array<std::uint8_t, kImageHeaderSize>;

// A 16-bit value as a three-byte number: four bits, then six, then six.
constexpr void encode_word3(std::uint8_t* out, std::uint16_t v) {
  out[0] = static_cast<std::uint8_t>(0xC0 | ((v >> 12) & 0x0F));
  out[1] = static_cast<std::uint8_t>(0x80 | ((v >> 6) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (v & 0x3F));
}

// Mode bytes by colour selection 0, 1, 2.
constexpr std::array<std::uint8_t, 3> kModeBytes{0xD3, 0xC3, 0xC4};

namespace header_offset {
constexpr std::size_t length = 1;       // D9: its low six bits count the bytes the checksum covers
constexpr std::size_t width = 2;        // source width
constexpr std::size_t lines = 5;        // lines per page
constexpr std::size_t scale = 11;       // pixel shape: across relative to down, in 1/32
constexpr std::size_t mode = 17;
constexpr std::size_t checksum = 25;
}  // namespace header_offset

// The template with every field the job fills left at zero.
inline constexpr ImageHeader kImageHeaderTemplate{
    0x14,                                         // print request
    0xD9,                                         // 25 bytes under the checksum
    0, 0, 0,                                      // width
    0, 0, 0,                                      // lines per page
    0xC2, 0xC0, 0x81,                             // handshake 2, one print
    0, 0, 0,                                      // pixel shape
    0xCD, 0xC1, 0xC0,                             // 24-bit pixels, data order 1, no interpolation
    0,                                            // mode: grey, three or four colours
    0xC1, 0xC1, 0xC0, 0xC3, 0xC9, 0x95, 0x82,     // conversions, no inversion, centred, media
    0,                                            // checksum
    0x02,                                         // line end
};

// Fills width, lines, scale (marked given by bit 0 of its first byte), mode and checksum.
constexpr ImageHeader make_image_header(std::uint16_t width, std::uint16_t lines_per_page, std::uint16_t scale,
                                        std::uint8_t mode_byte) {
  ImageHeader h = kImageHeaderTemplate;
  encode_word3(&h[header_offset::width], width);
  encode_word3(&h[header_offset::lines], lines_per_page);
  encode_word3(&h[header_offset::scale], scale);
  h[header_offset::scale] |= 0x01;
  h[header_offset::mode] = mode_byte;
  unsigned sum = 0;
  for (std::size_t i = 0; i < header_offset::checksum; ++i) sum += h[i];
  h[header_offset::checksum] = static_cast<std::uint8_t>((sum & 0x7F) | 0x80);
  return h;
}

}  // namespace tek4693
