// The PPD text of a module: the standard header, the cupsFilter2 lines that hand every page and
// picture to printhost-cups, the paper sizes, the resolution and the module's own options.
#include <fmt/format.h>

#include <cctype>

#include "host/cups/ppd_model.h"

namespace host {
namespace {

// An 8.3 file name of capitals, from the module name without its prefix.
std::string pc_file_name(const std::string& module) {
  // "drv_wide_carriage" gives WIDECARR.PPD: the underscore is skipped and the name stops at eight
  // characters. A name without letters or digits becomes PRINTHST.PPD.
  std::string base = module.rfind("drv_", 0) == 0 ? module.substr(4) : module;
  std::string name;
  for (char c : base)
    if (std::isalnum(static_cast<unsigned char>(c)) && name.size() < 8) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return (name.empty() ? std::string("PRINTHST") : name) + ".PPD";
}

// A stable number for the model, from its name.
unsigned model_number(const std::string& module) {
  // Unsigned arithmetic wraps, so a long name still gives a repeatable number from 0 to 99999. For
  // "a": 5381 * 33 + 97 = 177670, which is cut to 77670.
  unsigned h = 5381;
  for (char c : module) h = h * 33 + static_cast<unsigned char>(c);
  return h % 100000;
}

// 300 by 300 gives 300dpi; 360 by 180 gives 360x180dpi.
std::string resolution_keyword(int x, int y) { return x == y ? fmt::format("{}dpi", x) : fmt::format("{}x{}dpi", x, y); }

// Every page reaches the filter as 8-bit RGB: the module does its own colour separation.
constexpr const char* kRasterSetup = "/cupsColorSpace 1/cupsColorOrder 0/cupsBitsPerColor 8";

}  // namespace

std::string write_ppd(const PpdModel& m) {
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\n"; };
  line("*PPD-Adobe: \"4.3\"");
  line(fmt::format("*% The printhost module {}, as it describes itself.", m.module));
  line("*FormatVersion: \"4.3\"");
  line("*FileVersion: \"1.0\"");
  line("*LanguageVersion: English");
  line("*LanguageEncoding: ISOLatin1");
  line(fmt::format("*PCFileName: \"{}\"", pc_file_name(m.module)));
  line(fmt::format("*Product: \"({})\"", m.module));
  line("*Manufacturer: \"printhost\"");
  // Model names take no underscores.
  std::string model = m.module;
  for (char& c : model)
    if (c == '_') c = '-';
  line(fmt::format("*ModelName: \"printhost {}\"", model));
  line(fmt::format("*ShortNickName: \"printhost {}\"", model));
  line(fmt::format("*NickName: \"printhost {}{}\"", m.module, m.printer.empty() ? "" : ", " + m.printer));
  line("*PSVersion: \"(3010.000) 0\"");
  line("*LanguageLevel: \"3\"");
  line(fmt::format("*ColorDevice: {}", m.color ? "True" : "False"));
  line("*DefaultColorSpace: RGB");
  line("*FileSystem: False");
  line("*Throughput: \"1\"");
  line("*LandscapeOrientation: Plus90");
  line("*TTRasterizer: Type42");
  line("*cupsVersion: 2.4");
  line(fmt::format("*cupsModelNumber: {}", model_number(m.module)));
  line("*cupsManualCopies: True");
  for (const char* type : {"application/vnd.cups-raster", "image/png", "image/jpeg", "image/tiff", "image/x-portable-anymap"})
    line(fmt::format("*cupsFilter2: \"{} application/vnd.printhost-stream 0 printhost-cups\"", type));
  line(fmt::format("*printhostModule: \"{}\"", m.module));

  const PpdPaper& default_paper = m.papers.at(static_cast<std::size_t>(m.default_paper));
  for (const char* keyword : {"PageSize", "PageRegion"}) {
    line("");
    line(fmt::format("*OpenUI *{}/Media Size: PickOne", keyword));
    line(fmt::format("*OrderDependency: 10 AnySetup *{}", keyword));
    line(fmt::format("*Default{}: {}", keyword, default_paper.keyword));
    // A paper the module prints at another resolution than the default one sets its own, after
    // the Resolution option's (a lower order runs first), so CUPS renders it in the module's dots.
    for (const auto& p : m.papers) {
      const bool own = (p.x_resolution != m.x_resolution || p.y_resolution != m.y_resolution) && p.x_resolution > 0 && p.y_resolution > 0;
      line(fmt::format("*{} {}/{}: \"<</PageSize[{} {}]{}/ImagingBBox null>>setpagedevice\"", keyword, p.keyword, p.text,
                       points_text(p.width_points), points_text(p.height_points),
                       own ? fmt::format("/HWResolution[{} {}]", p.x_resolution, p.y_resolution) : ""));
    }
    line(fmt::format("*CloseUI: *{}", keyword));
  }
  line("");
  line(fmt::format("*DefaultImageableArea: {}", default_paper.keyword));
  for (const auto& p : m.papers) line(fmt::format("*ImageableArea {}/{}: \"0 0 {} {}\"", p.keyword, p.text, points_text(p.width_points),
                                                   points_text(p.height_points)));
  line(fmt::format("*DefaultPaperDimension: {}", default_paper.keyword));
  for (const auto& p : m.papers) line(fmt::format("*PaperDimension {}/{}: \"{} {}\"", p.keyword, p.text, points_text(p.width_points),
                                                   points_text(p.height_points)));

  const std::string resolution = resolution_keyword(m.x_resolution, m.y_resolution);
  line("");
  line("*OpenUI *Resolution/Resolution: PickOne");
  line("*OrderDependency: 5 AnySetup *Resolution");
  line(fmt::format("*DefaultResolution: {}", resolution));
  line(fmt::format("*Resolution {}/{} x {} dpi: \"<</HWResolution[{} {}]{}>>setpagedevice\"", resolution, m.x_resolution,
                   m.y_resolution, m.x_resolution, m.y_resolution, kRasterSetup));
  line("*CloseUI: *Resolution");

  for (const auto& o : m.options) {
    line("");
    line(fmt::format("*OpenUI *{}/{}: PickOne", o.keyword, o.text));
    line(fmt::format("*OrderDependency: 20 AnySetup *{}", o.keyword));
    line(fmt::format("*Default{}: {}", o.keyword, o.choices.at(static_cast<std::size_t>(o.default_choice)).keyword));
    for (const auto& c : o.choices)
      line(o.target == PpdTarget::color
               ? fmt::format("*{} {}/{}: \"<<{}>>setpagedevice\"", o.keyword, c.keyword, c.text, kRasterSetup)
               : fmt::format("*{} {}/{}: \"\"", o.keyword, c.keyword, c.text));
    line(fmt::format("*CloseUI: *{}", o.keyword));
  }
  return out;
}

}  // namespace host
