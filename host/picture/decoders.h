#pragma once
// Limits every picture reader applies before it allocates for a picture.
#include <cstdint>

namespace host {

// Largest picture any reader accepts, to refuse absurd headers at once.
inline constexpr std::uint64_t max_picture_side = 65535;
inline constexpr std::uint64_t max_picture_pixels = std::uint64_t{1} << 28;
// Largest picture a reader holds whole (an interlaced PNG, a JPEG that must be turned).
inline constexpr std::uint64_t max_held_picture_bytes = std::uint64_t{256} << 20;
// Throws PictureError naming the limit when the size is beyond it, or the picture has no pixels.
void check_picture_size(std::uint64_t width, std::uint64_t height, const char* format);

}  // namespace host
