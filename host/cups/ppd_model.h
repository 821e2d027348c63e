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

namespace host {

struct PpdChoice {
  std::string keyword;  // PPD choice keyword
  std::string text;     // what a user sees
  int value = 0;        // entry index, or the number itself
};

// Which job option a PPD option sets.
enum class PpdTarget { dither, color, contrast, brightness, black_level, setting };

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
  int width_points = 0;
  int height_points = 0;
  int width_dots = 0;   // the page as the module gives it after SelectPaper
  int height_dots = 0;
};

struct PpdModel {
  std::string module;
  std::string printer;
  int x_resolution = 0;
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

// Sets the job option that `option` stands for to `choice`.
void apply_ppd_choice(const PpdOption& option, const PpdChoice& choice, JobOptions& options);

// The PPD file text.
std::string write_ppd(const PpdModel& model);

}  // namespace host
