/*
 * Turns a module's PPD model into the media and options the printer application offers, and a
 * job's choices back into the module's own option values. On the way in, each paper becomes a
 * standard or custom medium, texts become unique keywords, and the inks are split into a
 * monochrome entry and colour ones. On the way back, job_options_for checks every value it looks
 * up and maps keywords to entry values. The two directions are tied together by the option names,
 * which are matched as plain strings.
 */
#include "host/printer_app/module_model.h"

#include <cups/cups.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>

#include "host/host_error.h"
#include "host/job/card_session.h"

namespace host::printer_app {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Hundredths of a millimetre that hold `dots` at `dpi`, rounded up so that a raster made for the
// size has every dot of the page.
int hundredths_up(int dots, int dpi) {
  if (dpi <= 0) return 0;
  // 1000 dots at 300 dpi are 8466.67 hundredths and give 8467. The product is taken in 64 bits
  // because dots times 2540 leaves the range of an int above some 845,000 dots.
  return static_cast<int>((static_cast<long long>(dots) * 2540 + dpi - 1) / dpi);
}

// Numbering starts at 2: a second "plain" becomes "plain-2", and a text without letters or digits
// becomes "entry". Keywords are unique only among those sharing the same set.
std::string unique(std::string keyword, std::set<std::string>& taken) {
  if (keyword.empty()) keyword = "entry";
  std::string candidate = keyword;
  for (int n = 2; taken.count(candidate); ++n) candidate = fmt::format("{}-{}", keyword, n);
  taken.insert(candidate);
  return candidate;
}

// Grey or white settles it at once, so "Black and White" is monochrome; black alone counts only
// when no colour is named, so "Black + Color" is not.
bool monochrome_text(const std::string& text) {
  const std::string t = lower(text);
  if (t.find("grey") != std::string::npos || t.find("gray") != std::string::npos || t.find("white") != std::string::npos)
    return true;
  return t.find("black") != std::string::npos && t.find("color") == std::string::npos && t.find("colour") == std::string::npos;
}

// The whole text must be consumed: "12" passes, while "12a", " 12", "+12" and a number too large
// for an int give nothing.
std::optional<int> whole_number(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// These names are also lookup keys: job_options_for finds the inks by "printhost-inks" and the
// card settings by the prefix "printhost-card-", so a change here must be made there too.
const char* vendor_name(PpdTarget target) {
  switch (target) {
    case PpdTarget::dither: return "printhost-dither";
    case PpdTarget::color: return "printhost-inks";
    case PpdTarget::contrast: return "printhost-contrast";
    case PpdTarget::brightness: return "printhost-brightness";
    case PpdTarget::black_level: return "printhost-black-level";
    case PpdTarget::setting: return "printhost-setting";
    case PpdTarget::card_printer: return "printhost-card-printer";
    case PpdTarget::card_base: return "printhost-card-base";
    case PpdTarget::card_irq: return "printhost-card-interrupt";
    case PpdTarget::card_dma: return "printhost-card-dma";
  }
  return "printhost-option";
}

AppMedium medium_of(const PpdModel& ppd, const PpdPaper& paper, std::set<std::string>& taken) {
  AppMedium m;
  m.text = paper.text;
  m.entry = paper.entry;
  m.page_width_dots = paper.width_dots;
  m.page_height_dots = paper.height_dots;
  const int page_w = hundredths_up(paper.width_dots, ppd.x_resolution);
  const int page_l = hundredths_up(paper.height_dots, ppd.y_resolution);
  // The size named in the text is used only if it holds the module's whole page in both
  // directions; otherwise the page becomes a custom size below.
  if (const auto size = paper_of_text(paper.text); size && size->first >= page_w && size->second >= page_l) {
    // The size found may differ a little from the one asked for, so it is compared with the page
    // again. A name already taken is passed over, which keeps two papers from sharing one standard
    // name.
    if (pwg_media_t* pwg = pwgMediaForSize(size->first, size->second);
        pwg && pwg->pwg && std::string(pwg->pwg).rfind("custom_", 0) != 0 && !taken.count(pwg->pwg) &&
        pwg->width >= page_w && pwg->length >= page_l) {
      taken.insert(pwg->pwg);
      m.pwg_name = pwg->pwg;
      m.width = pwg->width;
      m.length = pwg->length;
      // The module's page sits in the middle of the paper.
      m.left = (m.width - page_w) / 2;
      // The remainder goes to the right, so that margins and page add up to the exact width: with
      // 1269 to spare, left is 634 and right 635.
      m.right = m.width - page_w - m.left;
      m.top = (m.length - page_l) / 2;
      m.bottom = m.length - page_l - m.top;
      return m;
    }
  }
  // No standard paper holds the page: the page itself, edge to edge.
  char name[128];
  pwgFormatSizeName(name, sizeof name, "custom", unique(ipp_keyword(paper.text), taken).substr(0, 40).c_str(), page_w, page_l,
                    "mm");
  m.pwg_name = name;
  // The size is read back from the name so that the two agree; the page's own size serves if the
  // name cannot be parsed.
  if (pwg_media_t* parsed = pwgMediaForPWG(name)) {
    m.width = parsed->width;
    m.length = parsed->length;
  } else {
    m.width = page_w;
    m.length = page_l;
  }
  return m;
}

}  // namespace

// Each run of other characters becomes one hyphen, and none is put at the start: "Letter (8.5 x 11
// in)" gives "letter-8-5-x-11-in".
std::string ipp_keyword(const std::string& text) {
  std::string keyword;
  bool gap = false;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !keyword.empty()) keyword += '-';
      keyword += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      gap = false;
    } else {
      gap = true;
    }
  }
  return keyword.substr(0, 60);
}

std::optional<std::pair<int, int>> paper_of_text(const std::string& text) {
  // Takes the first size in the text, in hundredths of a millimetre: "8.5 x 11 in" gives 21590 by
  // 27940 and "210 x 297 mm" gives 21000 by 29700.
  static const std::regex size(R"((\d+(?:\.\d+)?)\s*x\s*(\d+(?:\.\d+)?)\s*(inches|inch|in|mm)\b)", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(text, match, size)) return std::nullopt;
  const double unit = lower(match[3].str()) == "mm" ? 100.0 : 2540.0;
  return std::pair{static_cast<int>(std::lround(std::stod(match[1].str()) * unit)),
                   static_cast<int>(std::lround(std::stod(match[2].str()) * unit))};
}

ModuleModel make_module_model(const std::string& module) {
  return make_module_model(make_ppd_model(module), prints_through_card(module));
}

ModuleModel make_module_model(PpdModel ppd, bool card) {
  ModuleModel model;
  model.card = card;
  model.make_and_model = ppd.printer.empty() ? ppd.module : ppd.printer;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < ppd.papers.size(); ++i) {
    // Taken before the push, the count of media is the index this paper is about to get.
    if (static_cast<int>(i) == ppd.default_paper) model.default_medium = static_cast<int>(model.media.size());
    model.media.push_back(medium_of(ppd, ppd.papers[i], taken));
  }

  for (const PpdOption& option : ppd.options) {
    // The card's settings are options of the printer's own below, written to its card record.
    if (option.target == PpdTarget::card_printer || option.target == PpdTarget::card_base ||
        option.target == PpdTarget::card_irq || option.target == PpdTarget::card_dma)
      continue;
    if (option.target == PpdTarget::color) {
      std::set<std::string> keywords;
      // at() throws for a default outside the choices, a negative one included, as the cast makes
      // it huge.
      const PpdChoice& chosen = option.choices.at(static_cast<std::size_t>(option.default_choice));
      for (const PpdChoice& c : option.choices) {
        if (monochrome_text(c.text)) {
          // The first monochrome choice stands for them all; later ones are not offered.
          if (!model.monochrome_entry) model.monochrome_entry = c.value;
          continue;
        }
        model.color_entries.push_back({unique(ipp_keyword(c.text), keywords), c.text, c.value});
      }
      model.color_default = !monochrome_text(chosen.text) && !model.color_entries.empty();
      // With a single colour entry there is nothing to choose, so no inks option is made and
      // job_options_for uses that entry directly.
      if (model.color_entries.size() > 1) {
        VendorOption inks{vendor_name(option.target), "Inks for colour", option.target, false, model.color_entries, 0, 0, ""};
        // The first colour stands in when the module's own default is monochrome, since that
        // choice is not in this list.
        inks.default_value = model.color_entries.front().keyword;
        for (const auto& c : model.color_entries)
          if (c.value == chosen.value) inks.default_value = c.keyword;
        model.vendor.push_back(std::move(inks));
      }
      continue;
    }
    VendorOption v{vendor_name(option.target), option.text, option.target, option.target != PpdTarget::dither, {}, 0, 0, ""};
    const PpdChoice& chosen = option.choices.at(static_cast<std::size_t>(option.default_choice));
    if (v.is_number) {
      // The range is read off the first and last choice, so numeric choices must be present and in
      // ascending order.
      v.minimum = option.choices.front().value;
      v.maximum = option.choices.back().value;
      v.default_value = std::to_string(chosen.value);
    } else {
      std::set<std::string> keywords;
      for (const PpdChoice& c : option.choices) {
        v.choices.push_back({unique(ipp_keyword(c.text), keywords), c.text, c.value});
        if (c.value == chosen.value) v.default_value = v.choices.back().keyword;
      }
    }
    model.vendor.push_back(std::move(v));
  }
  if (card) {
    // The target is not what routes these four: job_options_for picks them out by name before it
    // looks at targets, so they never reach the job's setting. Their defaults are those of a fresh
    // CardSettings.
    const CardSettings d;
    model.vendor.push_back({"printhost-card-printer", "Card printer number", PpdTarget::setting, true, {}, 0, 3, std::to_string(d.printer)});
    model.vendor.push_back({"printhost-card-base", "Card base address", PpdTarget::setting, true, {}, 0, 0x3FC, std::to_string(d.base)});
    model.vendor.push_back({"printhost-card-interrupt", "Card interrupt", PpdTarget::setting, true, {}, 0, 15, std::to_string(d.interrupt)});
    model.vendor.push_back({"printhost-card-dma", "Card DMA channel", PpdTarget::setting, true, {}, 0, 7, std::to_string(d.dma)});
  }
  // Moved last, because the loops above still read the papers and options from it.
  model.ppd = std::move(ppd);
  return model;
}

// An exact name wins over any size; failing that, the first medium within 100 hundredths (1 mm)
// both ways is taken, so 21050 by 29650 finds 21000 by 29700. The result points into the model's
// media and lasts no longer than they do.
const AppMedium* find_medium(const ModuleModel& model, const std::string& name, int width, int length) {
  for (const auto& m : model.media)
    if (!name.empty() && m.pwg_name == name) return &m;
  // In 64 bits: the size is the client's, any IPP integer.
  const auto near = [](int a, int b) { return std::llabs(static_cast<long long>(a) - b) <= 100; };
  for (const auto& m : model.media)
    if (width > 0 && near(m.width, width) && near(m.length, length)) return &m;
  return nullptr;
}

const VendorOption* find_vendor(const ModuleModel& model, const std::string& name) {
  for (const auto& v : model.vendor)
    if (v.name == name) return &v;
  return nullptr;
}

// Returns the reason for a refusal, or nothing when the value is good. Both ends of a range are
// allowed, and keywords must match exactly, case included.
std::optional<std::string> refuse_value(const VendorOption& option, const std::string& value) {
  if (option.is_number) {
    const auto number = whole_number(value);
    if (!number) return fmt::format("{} '{}' is not a whole number (the range is {} to {})", option.name, value, option.minimum, option.maximum);
    if (*number < option.minimum || *number > option.maximum)
      return fmt::format("{} {} is outside the range {} to {}", option.name, *number, option.minimum, option.maximum);
    return std::nullopt;
  }
  std::string list;
  for (const auto& c : option.choices) {
    if (c.keyword == value) return std::nullopt;
    list += (list.empty() ? "" : ", ") + c.keyword;
  }
  return fmt::format("{} '{}' is not one of {}", option.name, value, list);
}

JobOptions job_options_for(const ModuleModel& model, const AppMedium* medium, bool monochrome,
                           const std::map<std::string, std::string>& vendor, CardSettings* card) {
  // Defaults pass the same check as the job's values, and a refusal ends the whole call with an
  // exception. Names in the job that the model lacks are never looked up, so they are ignored.
  auto value_of = [&](const VendorOption& option) {
    const auto it = vendor.find(option.name);
    const std::string value = it == vendor.end() ? option.default_value : it->second;
    if (const auto why = refuse_value(option, value)) throw bad_input(*why);
    return value;
  };
  JobOptions job;
  job.quiet = true;
  if (!medium && !model.media.empty()) medium = &model.media.at(static_cast<std::size_t>(model.default_medium));
  // A module with one paper has nothing to select, so the option stays unset.
  if (medium && model.ppd.papers.size() > 1) job.paper = std::to_string(medium->entry);

  // A monochrome job on a module without a monochrome entry falls through to the colour entries.
  if (monochrome && model.monochrome_entry) {
    job.color = std::to_string(*model.monochrome_entry);
  } else if (!model.color_entries.empty()) {
    int entry = model.color_entries.front().value;
    if (const VendorOption* inks = find_vendor(model, "printhost-inks")) {
      const std::string keyword = value_of(*inks);
      for (const auto& c : inks->choices)
        if (c.keyword == keyword) entry = c.value;
    } else if (!monochrome && !model.color_default && model.monochrome_entry) {
      entry = model.color_entries.front().value;
    }
    job.color = std::to_string(entry);
  }

  for (const VendorOption& option : model.vendor) {
    if (option.name == "printhost-inks") continue;
    const std::string value = value_of(option);
    if (option.name.rfind("printhost-card-", 0) == 0) {
      // Without a card record the values have still been checked above, but are not stored.
      if (card) {
        const int n = *whole_number(value);
        if (option.name == "printhost-card-printer") card->printer = n;
        if (option.name == "printhost-card-base") card->base = n;
        if (option.name == "printhost-card-interrupt") card->interrupt = n;
        if (option.name == "printhost-card-dma") card->dma = n;
      }
      continue;
    }
    // The inks were skipped above, so the option with keywords that remains is the dither one.
    if (!option.is_number) {
      for (const auto& c : option.choices)
        if (c.keyword == value) job.dither = std::to_string(c.value);
      continue;
    }
    // value_of has already refused anything but a whole number in range, so the result here is
    // never empty.
    const int n = *whole_number(value);
    switch (option.target) {
      case PpdTarget::contrast: job.contrast = n; break;
      case PpdTarget::brightness: job.brightness = n; break;
      case PpdTarget::black_level: job.black_level = n; break;
      case PpdTarget::setting: job.setting = n; break;
      default: break;
    }
  }
  return job;
}

}  // namespace host::printer_app
