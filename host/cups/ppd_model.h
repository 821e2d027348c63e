#pragma once
// What a module's PPD offers, made from its Describe: the paper sizes and the options with their
// choices. The PPD writer prints it and the CUPS filter reads the marked choices back through it,
// so both agree on every keyword.
#include <optional>
#include <string>
#include <vector>

#include "host/job/description.h"
#include "host/job/job_options.h"
#include "host/job/module_session.h"
#include "platform/cards/card_config.h"

namespace host {

struct PpdChoice {
  std::string keyword;  // PPD choice keyword
  std::string text;     // what a user sees
  int value = 0;        // entry index, or the number itself
};

// Which job option a PPD option sets.
// The card options set the interface card's switches, as orvcfg asks for them.
enum class PpdTarget { dither, color, contrast, brightness, black_level, setting, card_printer, card_base, card_irq, card_dma };

struct PpdOption {
  std::string keyword;  // main keyword without the '*'
  std::string text;
  PpdTarget target;
  std::vector<PpdChoice> choices;
  int default_choice = 0;  // index into `choices`
};

struct PpdPaper {
  std::string keyword;  // "w612h792"
  std::string text;
  int entry = 0;        // the module's paper entry
  // The module's page in points, to a thousandth: at the PPD's resolution CUPS makes a raster
  // of exactly the module's dots from it, which whole points would miss by a dot or two.
  double width_points = 0;
  double height_points = 0;
  // The module's resolution with this paper selected; most modules keep one for every paper.
  int x_resolution = 0;
  int y_resolution = 0;
  int width_dots = 0;  // the page as the module gives it after SelectPaper
  int height_dots = 0;
};

struct PpdModel {
  std::string module;
  std::string printer;
  int x_resolution = 0;  // with the default paper selected
  int y_resolution = 0;
  bool color = false;
  std::vector<PpdPaper> papers;
  int default_paper = 0;  // index into `papers`
  std::vector<PpdOption> options;
};

// Describes the module, and selects every paper it offers in turn to learn its size. Throws
// HostError when the module cannot describe itself.
PpdModel make_ppd_model(const std::string& module);

// The choice of `option` whose keyword is `keyword`, or nullptr.
const PpdChoice* find_choice(const PpdOption& option, const std::string& keyword);

// Sets the job option that `option` stands for to `choice` (nothing for a card option).
void apply_ppd_choice(const PpdOption& option, const PpdChoice& choice, JobOptions& options);

// Whether `option` sets one of the card's switches.
bool is_card_option(const PpdOption& option);
// The card's record with `choice` of card option `option` in it, the rest as `record` has it.
platform::cards::CardConfig apply_card_choice(const PpdOption& option, const PpdChoice& choice,
                                              const platform::cards::CardConfig& record);

// The PPD file text.
std::string write_ppd(const PpdModel& model);

// A length in points as the PPD writes it: up to three decimals, no trailing zeros ("765.449").
std::string points_text(double points);

}  // namespace host
