#pragma once
// One decoder per picture format; each takes the whole file and throws PictureError.
#include <cstdint>
#include <span>

#include "host/picture/picture.h"

namespace host {

Picture decode_png(std::span<const std::uint8_t> bytes);
Picture decode_jpeg(std::span<const std::uint8_t> bytes);
Picture decode_tiff(std::span<const std::uint8_t> bytes);
Picture decode_pnm(std::span<const std::uint8_t> bytes);

// Largest picture any decoder accepts, to refuse absurd headers before allocating.
inline constexpr std::uint64_t max_picture_pixels = std::uint64_t{1} << 28;
void check_picture_size(std::uint64_t width, std::uint64_t height, const char* format);

}  // namespace host
