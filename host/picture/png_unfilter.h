#pragma once
// PNG row unfiltering: a row of filtered bytes back to the image's bytes, given the row above
// (already unfiltered; zeros above the first row). `bpp` is the bytes per complete pixel, at
// least 1 (sub-byte depths use 1), as the PNG filters reckon the byte to the left. The Paeth rows
// of three- and four-byte pixels go a pixel at a time in vector lanes, the others through plain
// loops; every result is the same as libspng's.
#include <cstddef>
#include <cstdint>

namespace host {

// Filter types of the byte that leads each row.
enum class PngFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// Unfilters `length` bytes of `row` in place. False for a filter type above 4.
bool png_unfilter_row(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above, std::size_t length, int bpp);

// Two consecutive Paeth rows, `row` and then `next` below it, unfiltered together in place: the
// same bytes as png_unfilter_row on each in turn.
bool png_unfilter_two_rows(std::uint8_t* row, const std::uint8_t* above, std::uint8_t* next, std::size_t length,
                           int bpp);

// The same for two rows of three-byte pixels (`pixels` of them), each row's pixels also written as
// planes: red, green and blue of `pixels` bytes each at `row_planes` and at `next_planes`.
void png_unfilter_two_rgb_rows(std::uint8_t* row, const std::uint8_t* above, std::uint8_t* next, std::size_t pixels,
                               std::uint8_t* row_planes, std::uint8_t* next_planes);

// Four consecutive Paeth rows of three-byte pixels unfiltered together in place (rows[0] the top
// one, `above` the row above it), each row's planes written at planes[k] as
// png_unfilter_two_rgb_rows writes them; only where the processor has AVX2: false, with nothing
// done, elsewhere.
bool png_unfilter_four_rgb_rows(std::uint8_t* const* rows, const std::uint8_t* above, std::size_t pixels,
                                std::uint8_t* const* planes);

}  // namespace host
