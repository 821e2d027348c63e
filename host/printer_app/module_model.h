#pragma once
// What one module offers as an IPP printer, made from the PPD model of host/cups (its Describe
// and SelectPaper over every paper entry): the media with their PWG names and margins, the colour
// modes, and the vendor options with the module's defaults and ranges. It knows nothing of PAPPL,
// so the mapping both ways (driver data out, a job's attributes back to JobOptions) is testable
// on its own.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/cups/ppd_model.h"
#include "host/job/job_options.h"

namespace host::printer_app {

// One paper entry as an IPP medium. Sizes in hundredths of a millimetre, as IPP has them.
struct AppMedium {
  std::string pwg_name;  // "na_letter_8.5x11in", or "custom_..." when no standard size matches
  std::string text;      // the entry's text
  int entry = 0;         // the module's paper entry
  int width = 0;         // the paper
  int length = 0;
  int left = 0, right = 0, top = 0, bottom = 0;  // the paper around the module's page
  int page_width_dots = 0;                         // the module's page
  int page_height_dots = 0;
};

struct VendorChoice {
  std::string keyword;  // IPP keyword
  std::string text;     // the module's entry text
  int value = 0;        // the module's entry
};

// A vendor attribute: a keyword out of a list, or a whole number in a range.
struct VendorOption {
  std::string name;  // "printhost-dither"
  std::string text;  // what the web page shows
  PpdTarget target = PpdTarget::dither;
  bool is_number = false;
  std::vector<VendorChoice> choices;  // a keyword option's values
  int minimum = 0, maximum = 0;       // a number option's range
  std::string default_value;          // keyword or number, as IPP text
};

// The interface card's settings, as orvcfg asks for them: the defaults are those of the
// configuration `printf '12A8\n10\n5\n' | orvcfg` writes.
struct CardSettings {
  int printer = 1;    // printer number, 0 to 3
  int base = 0x2A8;   // base address, a multiple of 4 up to 3FCh
  int interrupt = 10;
  int dma = 5;
};

struct ModuleModel {
  PpdModel ppd;
  std::string make_and_model;
  std::vector<AppMedium> media;
  int default_medium = 0;  // index into media
  // The colour list split into what print-color-mode chooses between: the monochrome entry, and
  // the colour entries (more than one: printhost-inks says which of them "color" prints).
  std::optional<int> monochrome_entry;
  std::vector<VendorChoice> color_entries;
  bool color_default = false;  // print-color-mode-default is color
  std::vector<VendorOption> vendor;
  bool card = false;  // the module prints through the interface card
};

ModuleModel make_module_model(const std::string& module);
ModuleModel make_module_model(PpdModel ppd, bool card);

// An IPP keyword from an entry text: lower case, words joined by '-' ("3 color output." gives
// "3-color-output").
std::string ipp_keyword(const std::string& text);

// The standard paper size an entry text names ("A4 size  210x297 mm", "8.5x11 inches"), in
// hundredths of a millimetre, width first as the text has it.
std::optional<std::pair<int, int>> paper_of_text(const std::string& text);

// The medium a job asked for: by PWG name, else by size within a millimetre; nullptr for none.
const AppMedium* find_medium(const ModuleModel& model, const std::string& name, int width, int length);

// The vendor option called `name`, or nullptr.
const VendorOption* find_vendor(const ModuleModel& model, const std::string& name);

// Why `value` is no value of `option` ("printhost-contrast 150 is outside the range 0 to 99"),
// or nullopt when it is one.
std::optional<std::string> refuse_value(const VendorOption& option, const std::string& value);

// The module's JobOptions for a job: the medium (nullptr: the default), print-color-mode
// monochrome or not, and the vendor attributes as text. A value that is no value of its option
// throws HostError naming the option and what it takes. Card settings go to `card`.
JobOptions job_options_for(const ModuleModel& model, const AppMedium* medium, bool monochrome,
                           const std::map<std::string, std::string>& vendor, CardSettings* card = nullptr);

}  // namespace host::printer_app
