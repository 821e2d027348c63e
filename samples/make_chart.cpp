// make_chart OUTPUT [WIDTH HEIGHT]: writes the colour test chart as PNG, or as binary PPM when
// OUTPUT ends in .ppm; "-" writes PNG to standard output.
#include <fstream>
#include <iostream>
#include <string>

#include "host/picture/picture_error.h"
#include "host/picture/png_writer.h"
#include "host/picture/pnm_writer.h"
#include "samples/chart.h"
#include "samples/chart_layout.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: make_chart OUTPUT [WIDTH HEIGHT]\n";
    return 2;
  }
  const std::string output = argv[1];
  int width = chart::bundled_width, height = chart::bundled_height;
  if (argc == 4) {
    width = std::atoi(argv[2]);
    height = std::atoi(argv[3]);
    // std::atoi gives 0 for text that is not a number, so "abc" is turned away by the lower bound
    // along with sizes that are too small.
    if (width < 16 || height < 16 || width > 20000 || height > 20000) {
      std::cerr << "make_chart: size must be 16..20000 each way\n";
      return 2;
    }
  }
  try {
    // The chart is drawn before the file is opened, because trunc empties an existing file: a
    // PictureError thrown while drawing leaves the old file as it was.
    const host::Picture picture = chart::make_chart(width, height);
    // The length test keeps size() - 4 from wrapping on short names. "a.ppm" (5 characters)
    // selects PPM, but a bare ".ppm" (4) is written as PNG.
    const bool ppm = output.size() > 4 && output.compare(output.size() - 4, 4, ".ppm") == 0;
    if (output == "-") {
      host::write_png(std::cout, picture);
      return 0;
    }
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::cerr << "make_chart: cannot write " << output << "\n";
      return 2;
    }
    ppm ? host::write_ppm(file, picture) : host::write_png(file, picture);
  } catch (const host::PictureError& error) {
    std::cerr << "make_chart: " << output << ": " << error.what() << "\n";
    return 2;
  }
  return 0;
}
