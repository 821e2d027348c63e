#include "host/cups/ppd_model.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <set>

#include "host/job/choices.h"

namespace host {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A translation string: printable ASCII without the characters the PPD syntax reserves.
std::string ppd_text(const std::string& text) {
  std::string out;
  for (char c : trimmed(text)) {
    if (c == ':' || c == '"' || c == '/' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
    out += c;
  }
  return out.substr(0, 80);
}

// A choice keyword from an entry text: its letters and digits, words run together ("3 color
// output." gives "3ColorOutput"); made unique with the entry number where needed.
std::string keyword_of(const std::string& text, int index, std::set<std::string>& taken) {
  std::string keyword;
  bool word_start = true;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      keyword += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      word_start = false;
    } else {
      word_start = true;
    }
  }
  keyword = keyword.substr(0, 32);
  if (keyword.empty() || taken.count(keyword)) keyword = fmt::format("Entry{}", index);
  taken.insert(keyword);
  return keyword;
}

std::optional<PpdOption> list_option(const ListGroup& group, const char* keyword, const char* text, PpdTarget target) {
  if (!group.published || group.use != GroupUse::offered) return std::nullopt;
  PpdOption option{keyword, text, target, {}, 0};
  std::set<std::string> taken;
  for (int i = 0; i < group.count; ++i) {
    const auto& entry = group.entries[static_cast<std::size_t>(i)];
    if (!entry.available || !entry.text) continue;
    if (i == group.selection) option.default_choice = static_cast<int>(option.choices.size());
    option.choices.push_back({keyword_of(*entry.text, i, taken), ppd_text(*entry.text), i});
  }
  if (option.choices.empty()) return std::nullopt;
  return option;
}

// Numbers go out as a pick of every value in range, which CUPS shows and checks like any list.
std::optional<PpdOption> number_option(const NumberGroup& group, const char* keyword, const char* text, PpdTarget target) {
  if (!group.published || group.use != GroupUse::offered || !group.range_published) return std::nullopt;
  if (group.maximum < group.minimum || group.maximum - group.minimum > 255) return std::nullopt;
  PpdOption option{keyword, text, target, {}, 0};
  for (int v = group.minimum; v <= group.maximum; ++v) {
    if (v == group.value) option.default_choice = static_cast<int>(option.choices.size());
    option.choices.push_back({v < 0 ? fmt::format("Minus{}", -v) : std::to_string(v), std::to_string(v), v});
  }
  return option;
}

int points(int dots, int dpi) { return dpi > 0 ? static_cast<int>(std::lround(dots * 72.0 / dpi)) : 0; }

PpdPaper paper_of(const Description& d, int entry, const std::string& text, std::set<std::string>& taken) {
  PpdPaper p{"", ppd_text(text), entry, points(d.page_width, d.x_resolution), points(d.page_height, d.y_resolution),
             d.page_width, d.page_height};
  p.keyword = fmt::format("w{}h{}", p.width_points, p.height_points);
  for (int n = 2; taken.count(p.keyword); ++n) p.keyword = fmt::format("w{}h{}.{}", p.width_points, p.height_points, n);
  taken.insert(p.keyword);
  if (p.text.empty()) p.text = fmt::format("{} x {} dots", d.page_width, d.page_height);
  return p;
}

}  // namespace

PpdModel make_ppd_model(const std::string& module) {
  ModuleSession session(module);
  Description d = describe_module(session);
  PpdModel model;
  model.module = d.module;
  model.printer = d.printer;
  model.x_resolution = d.x_resolution;
  model.y_resolution = d.y_resolution;

  std::set<std::string> taken;
  const ListGroup& paper = d.paper_sizes;
  if (paper.published && paper.use == GroupUse::offered) {
    const int chosen = paper.selection;
    for (int i = 0; i < paper.count; ++i) {
      const auto& entry = paper.entries[static_cast<std::size_t>(i)];
      if (!entry.available || !entry.text) continue;
      JobOptions pick;
      pick.paper = std::to_string(i);
      apply_choices(session, d, pick);
      if (i == chosen) model.default_paper = static_cast<int>(model.papers.size());
      model.papers.push_back(paper_of(d, i, *entry.text, taken));
    }
  }
  if (model.papers.empty()) {
    const bool named = paper.published && paper.count > 0 && paper.selection >= 0 && paper.selection < paper.count &&
                       paper.entries[static_cast<std::size_t>(paper.selection)].text;
    model.papers.push_back(paper_of(d, 0, named ? *paper.entries[static_cast<std::size_t>(paper.selection)].text : "", taken));
  }

  for (auto option : {list_option(d.color_options, "ColorModel", "Color Mode", PpdTarget::color),
                      list_option(d.dither_options, "printhostDither", "Halftone", PpdTarget::dither),
                      number_option(d.contrast, "printhostContrast", "Contrast", PpdTarget::contrast),
                      number_option(d.brightness, "printhostBrightness", "Brightness", PpdTarget::brightness),
                      number_option(d.black_level, "printhostBlackLevel", "Black Level", PpdTarget::black_level),
                      number_option(d.device_setting, "printhostSetting", "Printer Setting", PpdTarget::setting)})
    if (option) model.options.push_back(std::move(*option));
  const PpdOption* color = nullptr;
  for (const auto& o : model.options)
    if (o.target == PpdTarget::color) color = &o;
  model.color = color && color->choices.size() > 1;
  return model;
}

const PpdChoice* find_choice(const PpdOption& option, const std::string& keyword) {
  for (const auto& c : option.choices)
    if (c.keyword == keyword) return &c;
  return nullptr;
}

void apply_ppd_choice(const PpdOption& option, const PpdChoice& choice, JobOptions& options) {
  switch (option.target) {
    case PpdTarget::dither: options.dither = std::to_string(choice.value); break;
    case PpdTarget::color: options.color = std::to_string(choice.value); break;
    case PpdTarget::contrast: options.contrast = choice.value; break;
    case PpdTarget::brightness: options.brightness = choice.value; break;
    case PpdTarget::black_level: options.black_level = choice.value; break;
    case PpdTarget::setting: options.setting = choice.value; break;
  }
}

}  // namespace host
