#pragma once
// Reads a picture of any supported kind, recognised by its first bytes (not by its name):
// PNG, JPEG, TIFF and PNM (P1-P6). Throws PictureError with a one-line message.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

#include "host/picture/page_buffer.h"
#include "host/picture/picture.h"

namespace host {

enum class PictureFormat { unknown, png, jpeg, tiff, pnm };

PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes);
const char* picture_format_name(PictureFormat format);

// Decodes a whole file held in memory.
Picture decode_picture(std::span<const std::uint8_t> bytes);

// Reads `path` ("-" is standard input); error messages start with the path.
Picture read_picture(const std::string& path);
Picture read_picture(std::istream& in);

// The whole content of a file ("-" is standard input): a regular file is mapped, anything else
// read to its end.
PageBuffer read_whole_file(const std::string& path);

}  // namespace host
