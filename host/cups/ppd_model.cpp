/*
 * Builds the PPD model of a module and carries its choices back into a job. make_ppd_model loads
 * the module, tries each paper it offers to learn the page size, and turns the other settings into
 * pick lists. Every choice pairs a PPD keyword with the module's own number. find_choice goes from
 * keyword to choice, and apply_ppd_choice or apply_card_choice puts that number into the job
 * options or the card record.
 */
#include "host/cups/ppd_model.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <set>

#include "host/job/card_session.h"
#include "host/job/choices.h"
#include "platform/cards/card_settings.h"
#include "platform/machine.h"

namespace host {
namespace {

// Strips spaces only; a text of nothing but spaces becomes empty.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A translation string: printable ASCII without the characters the PPD syntax reserves.
std::string ppd_text(const std::string& text) {
  // Each refused byte becomes one space, so "A/B" gives "A B" and a character of several bytes
  // leaves several spaces. The result is cut to 80 characters.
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
  // Cut before the duplicate test, so two long texts that agree in their first 32 letters and
  // digits are seen as equal. The later one, say entry 7, becomes "Entry7".
  keyword = keyword.substr(0, 32);
  if (keyword.empty() || taken.count(keyword)) keyword = fmt::format("Entry{}", index);
  taken.insert(keyword);
  return keyword;
}

// Gives nothing when the group is not published, not offered or has no usable entry, so an option
// made here has at least one choice.
std::optional<PpdOption> list_option(const ListGroup& group, const char* keyword, const char* text, PpdTarget target) {
  if (!group.published || group.use != GroupUse::offered) return std::nullopt;
  PpdOption option{keyword, text, target, {}, 0};
  std::set<std::string> taken;
  for (int i = 0; i < group.count; ++i) {
    const auto& entry = group.entries[static_cast<std::size_t>(i)];
    if (!entry.available || !entry.text) continue;
    // The default is a position among the kept choices, not an entry number. With entries 0 to 2,
    // entry 1 unavailable and entry 2 selected, default_choice is 1 while that choice's value
    // stays 2. If the selected entry is skipped, the first choice is the default.
    if (i == group.selection) option.default_choice = static_cast<int>(option.choices.size());
    option.choices.push_back({keyword_of(*entry.text, i, taken), ppd_text(*entry.text), i});
  }
  if (option.choices.empty()) return std::nullopt;
  return option;
}

// Numbers go out as a pick of every value in range, which CUPS shows and checks like any list.
std::optional<PpdOption> number_option(const NumberGroup& group, const char* keyword, const char* text, PpdTarget target) {
  if (!group.published || group.use != GroupUse::offered || !group.range_published) return std::nullopt;
  // Limits the list to 256 choices and refuses a reversed range.
  if (group.maximum < group.minimum || group.maximum - group.minimum > 255) return std::nullopt;
  PpdOption option{keyword, text, target, {}, 0};
  for (int v = group.minimum; v <= group.maximum; ++v) {
    if (v == group.value) option.default_choice = static_cast<int>(option.choices.size());
    // The keyword spells out the sign, so -5 is "Minus5", while the text shown stays "-5".
    option.choices.push_back({v < 0 ? fmt::format("Minus{}", -v) : std::to_string(v), std::to_string(v), v});
  }
  return option;
}

// Dots to points of 1/72 inch, rounded to three decimals: 2550 dots at 300 dpi give 612, and 2552
// give 612.48. An unknown resolution gives 0.
double points(int dots, int dpi) { return dpi > 0 ? std::round(dots * 72000.0 / dpi) / 1000.0 : 0; }

// Reads the page size and resolution `d` holds now, so the paper has to be applied to `d`
// beforehand.
PpdPaper paper_of(const Description& d, int entry, const std::string& text, std::set<std::string>& taken) {
  PpdPaper p{"",           ppd_text(text), entry, points(d.page_width, d.x_resolution), points(d.page_height, d.y_resolution),
             d.x_resolution, d.y_resolution, d.page_width, d.page_height};
  // The keyword names the size in whole points, as CUPS names sizes of its own.
  const long width = std::lround(p.width_points), height = std::lround(p.height_points);
  p.keyword = fmt::format("w{}h{}", width, height);
  // Papers that round to the same whole points are told apart by a suffix: after w612h792 come
  // w612h792.2 and w612h792.3.
  for (int n = 2; taken.count(p.keyword); ++n) p.keyword = fmt::format("w{}h{}.{}", width, height, n);
  taken.insert(p.keyword);
  if (p.text.empty()) p.text = fmt::format("{} x {} dots", d.page_width, d.page_height);
  return p;
}

// The card's switches, with the choices orvcfg takes and the defaults of the PPD: printer 0, base
// address 2A8h, interrupt 10, DMA channel 5. Only base addresses whose four ports are free on the
// board (the interrupt and DMA controllers have theirs) are offered.
std::vector<PpdOption> card_options() {
  std::vector<PpdOption> options;
  PpdOption printer{"printhostCardPrinter", "Card Printer Number", PpdTarget::card_printer, {}, 0};
  for (int n = 0; n <= 3; ++n) printer.choices.push_back({std::to_string(n), std::to_string(n), n});
  options.push_back(printer);

  PpdOption base{"printhostCardBase", "Card Base Address", PpdTarget::card_base, {}, 0};
  // A machine with the default board and no card added, asked which ports are already in use.
  const platform::Machine plain(platform::BoardDescription{});
  for (unsigned at = 0; at <= platform::cards::kMaxBaseAddress; at += 4) {
    bool free = true;
    for (unsigned p = 0; p < platform::cards::kCardPorts; ++p) free = free && !plain.io.device_at(static_cast<std::uint16_t>(at + p));
    if (!free) continue;
    // The default is stored as a position in the list, which depends on how many lower addresses
    // were left out.
    if (at == 0x2A8) base.default_choice = static_cast<int>(base.choices.size());
    base.choices.push_back({fmt::format("{:03X}", at), fmt::format("{:03X}h", at), static_cast<int>(at)});
  }
  options.push_back(base);

  PpdOption irq{"printhostCardInterrupt", "Card Interrupt", PpdTarget::card_irq, {}, 0};
  for (unsigned n = 0; n < platform::cards::kIrqRecords.size(); ++n) {
    // Refused numbers are skipped, so a choice's position can differ from its interrupt number;
    // `value` keeps the number itself.
    if (!platform::cards::irq_setting_accepted(n)) continue;
    if (n == 10) irq.default_choice = static_cast<int>(irq.choices.size());
    irq.choices.push_back({std::to_string(n), std::to_string(n), static_cast<int>(n)});
  }
  options.push_back(irq);

  PpdOption dma{"printhostCardDma", "Card DMA Channel", PpdTarget::card_dma, {}, 0};
  for (unsigned n = 0; n < platform::cards::kDmaRecords.size(); ++n) {
    if (!platform::cards::dma_setting_accepted(n)) continue;
    if (n == 5) dma.default_choice = static_cast<int>(dma.choices.size());
    dma.choices.push_back({std::to_string(n), std::to_string(n), static_cast<int>(n)});
  }
  options.push_back(dma);
  return options;
}

}  // namespace

// The session and `d` are shared by all steps, and apply_choices updates both as the papers are
// tried.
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
    // Copied before the loop because `paper` refers into `d`, which apply_choices may change when
    // it selects another paper.
    const int chosen = paper.selection;
    for (int i = 0; i < paper.count; ++i) {
      const auto& entry = paper.entries[static_cast<std::size_t>(i)];
      if (!entry.available || !entry.text) continue;
      JobOptions pick;
      pick.paper = std::to_string(i);
      apply_choices(session, d, pick);
      // The filter selects the paper of every job, and a module may give another resolution once
      // a paper is selected: the PPD's resolution is the default paper's, as the filter sees it.
      if (i == chosen) {
        model.default_paper = static_cast<int>(model.papers.size());
        model.x_resolution = d.x_resolution;
        model.y_resolution = d.y_resolution;
      }
      model.papers.push_back(paper_of(d, i, *entry.text, taken));
    }
  }
  // A model needs at least one paper. Without a usable list, the page as currently described
  // becomes entry 0, named after the selected entry if that has a text and otherwise by its size
  // in dots.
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
  // A printer on the interface card is configured in the PPD: the filter runs as CUPS's user,
  // with no drive C: of orvcfg's.
  if (prints_through_card(session.image()))
    for (auto& option : card_options()) model.options.push_back(std::move(option));
  // Looked up after the last push_back, since growing the vector would leave the pointer dangling.
  // A module with a single color mode does not count as a color printer.
  const PpdOption* color = nullptr;
  for (const auto& o : model.options)
    if (o.target == PpdTarget::color) color = &o;
  model.color = color && color->choices.size() > 1;
  return model;
}

// Shortest form of a size: 612.000 becomes "612" and 612.480 becomes "612.48". The three decimals
// guarantee a point, which stops the trimming before the whole part, so 100 keeps its zeros.
std::string points_text(double points) {
  std::string text = fmt::format("{:.3f}", points);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Exact, case-sensitive match. The pointer refers into `option` and is valid only while its
// choices are unchanged; an unknown keyword gives null.
const PpdChoice* find_choice(const PpdOption& option, const std::string& keyword) {
  for (const auto& c : option.choices)
    if (c.keyword == keyword) return &c;
  return nullptr;
}

// List settings are passed as the entry number in text form, numeric ones as the number itself.
// Card options leave the job options untouched, as they go through apply_card_choice.
void apply_ppd_choice(const PpdOption& option, const PpdChoice& choice, JobOptions& options) {
  switch (option.target) {
    case PpdTarget::dither: options.dither = std::to_string(choice.value); break;
    case PpdTarget::color: options.color = std::to_string(choice.value); break;
    case PpdTarget::contrast: options.contrast = choice.value; break;
    case PpdTarget::brightness: options.brightness = choice.value; break;
    case PpdTarget::black_level: options.black_level = choice.value; break;
    case PpdTarget::setting: options.setting = choice.value; break;
    case PpdTarget::card_printer:
    case PpdTarget::card_base:
    case PpdTarget::card_irq:
    case PpdTarget::card_dma: break;
  }
}

bool is_card_option(const PpdOption& option) {
  return option.target == PpdTarget::card_printer || option.target == PpdTarget::card_base ||
         option.target == PpdTarget::card_irq || option.target == PpdTarget::card_dma;
}

// Takes the record apart into its four settings, replaces the one the option targets and builds a
// new record from them. An option that is not the card's returns the record unchanged.
platform::cards::CardConfig apply_card_choice(const PpdOption& option, const PpdChoice& choice,
                                              const platform::cards::CardConfig& record) {
  auto printer = record.printer_number();
  auto base = record.base_address();
  auto irq = record.irq_setting();
  auto dma = record.dma_setting();
  switch (option.target) {
    case PpdTarget::card_printer: printer = static_cast<std::uint8_t>(choice.value); break;
    case PpdTarget::card_base: base = static_cast<std::uint16_t>(choice.value); break;
    case PpdTarget::card_irq: irq = static_cast<std::uint8_t>(choice.value); break;
    case PpdTarget::card_dma: dma = static_cast<std::uint8_t>(choice.value); break;
    default: return record;
  }
  return platform::cards::dialogue_record(printer, base, irq, dma);
}

}  // namespace host
