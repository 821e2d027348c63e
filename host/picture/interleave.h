#pragma once
// Conversions between interleaved RGB rows (files, pages) and the three planes of a picture line.
// They are the hot loops of reading and writing pictures, built for the vector units the running
// machine has.
#include <cstdint>

namespace host {

void split_rgb(const std::uint8_t* rgb, int width, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);
void merge_rgb(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, int width, std::uint8_t* rgb);

}  // namespace host
