// What a module offers as an IPP printer: media named and sized from its paper entries, colour
// modes and vendor options from its groups, and a job's attributes back to the module's choices.
#include "host/printer_app/module_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_error.h"

namespace {

using host::printer_app::AppMedium;
using host::printer_app::ModuleModel;

// Finds a medium by its exact name. The pointer leads into model.media, so the model must outlive
// it and its list must not change meanwhile. Null means the model has no such medium.
const AppMedium* medium(const ModuleModel& model, const std::string& name) {
  // The loop takes each element by reference because its address is returned; a copy would be gone
  // by then.
  for (const auto& m : model.media)
    if (m.pwg_name == name) return &m;
  return nullptr;
}

TEST(PrinterAppModel, PaperSizesAreReadFromEntryTexts) {
  struct Case {
    const char* text;
    // Width then height in hundredths of a millimetre: 8.5 inches x 2540 gives 21590, and 210 mm x
    // 100 gives 21000. It is empty when the text holds no pair of sizes.
    std::optional<std::pair<int, int>> size;
  };
  // The sizes keep the order of the text: 17x11 stays wider than high (43180 by 27940) and is not
  // turned upright. The roll paper gives a single number, which is no size.
  const std::vector<Case> cases = {
      {"A size - 8.5x11 inches ", std::pair{21590, 27940}},
      {"B size  17x11 inches.", std::pair{43180, 27940}},
      {"A4 size      210x297 mm", std::pair{21000, 29700}},
      {"Legal size   8.5x14 inches", std::pair{21590, 35560}},
      {"10 inch wide roll paper ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::printer_app::paper_of_text(c.text), c.size) << c.text;
}

TEST(PrinterAppModel, KeywordsAreLowerCaseWordsJoinedByDashes) {
  // Spaces at either end and the final full stop leave no dash behind, and a dash already in the
  // text stays, so "4-color output" becomes 4-color-output.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"3 color output.", "3-color-output"},
      {"Full color output ", "full-color-output"},
      {"  Newsprint dither.", "newsprint-dither"},
      {"4-color output", "4-color-output"},
  };
  for (const auto& [text, keyword] : cases) EXPECT_EQ(host::printer_app::ipp_keyword(text), keyword) << text;
}

// Standard names where a page fits a standard paper (the paper around it as margins), custom
// sizes of the page itself otherwise; the resolution as published, 120 x 72 included.
TEST(PrinterAppModel, MediaOfEveryPaperEntry) {
  struct Case {
    const char* module;
    const char* pwg_name;
    // The paper entry's number in the module, counted from 0. The same number, as text, is what a
    // job carries as its paper.
    int entry;
    // The margins centre the module's page on the paper. drv_jx730's page is 1350 dots at 180 dpi,
    // 7.5 inches, so 8.5 inch paper leaves 0.5 inch a side, 1270. A left of -1 means that neither
    // margin is pinned for the case.
    int left, top;  // hundredths of a millimetre
  };
  const std::vector<Case> cases = {
      {"drv_jx730", "na_letter_8.5x11in", 0, 1270, 1270},
      {"drv_jx730", "na_ledger_11x17in", 1, -1, -1},
      {"drv_sep300_4paper", "iso_a4_210x297mm", 3, -1, -1},
      {"drv_sep300_4paper", "iso_a3_297x420mm", 2, -1, -1},
      {"drv_dotmatrix", "na_letter_8.5x11in", 0, 635, 1270},
      {"drv_tek4693", "na_legal_8.5x14in", 1, -1, -1},
  };
  for (const auto& c : cases) {
    const ModuleModel model = host::printer_app::make_module_model(c.module);
    const AppMedium* m = medium(model, c.pwg_name);
    // The lines below read through m, so a missing medium has to end the test here.
    ASSERT_NE(m, nullptr) << c.module << " " << c.pwg_name;
    EXPECT_EQ(m->entry, c.entry) << c.module << " " << c.pwg_name;
    EXPECT_GE(m->left, 0);
    EXPECT_GE(m->top, 0);
    if (c.left >= 0) {
      EXPECT_EQ(m->left, c.left) << c.module << " " << c.pwg_name;
      EXPECT_EQ(m->top, c.top) << c.module << " " << c.pwg_name;
    }
  }
  const ModuleModel jx = host::printer_app::make_module_model("drv_jx730");
  // default_medium is an index into media, not an entry number; at() throws if it lies outside the
  // list.
  EXPECT_EQ(jx.media.at(static_cast<std::size_t>(jx.default_medium)).pwg_name, "na_letter_8.5x11in");
  // The count is asserted first because media[2] below is not bounds-checked.
  ASSERT_EQ(jx.media.size(), 4u);
  // rfind with position 0 tests for a prefix, so the size at the end of the custom name is left
  // open.
  EXPECT_EQ(jx.media[2].pwg_name.rfind("custom_10-inch-wide-roll-paper_", 0), 0u) << jx.media[2].pwg_name;
  EXPECT_EQ(jx.media[2].left, 0);

  const ModuleModel dm = host::printer_app::make_module_model("drv_dotmatrix");
  EXPECT_EQ(dm.ppd.x_resolution, 120);
  EXPECT_EQ(dm.ppd.y_resolution, 72);
  // The B size page (13.6 x 10 inches across the carriage) is no portrait paper: its own size.
  ASSERT_EQ(dm.media.size(), 2u);
  EXPECT_EQ(dm.media[1].pwg_name.rfind("custom_", 0), 0u) << dm.media[1].pwg_name;
  EXPECT_GT(dm.media[1].width, dm.media[1].length);
}

TEST(PrinterAppModel, ColourModesAndVendorOptions) {
  struct Case {
    const char* module;
    bool monochrome, color_default;
    // The black-only entry is not among the inks: drv_jx730 has it as colour entry 1, so
    // black-with-undercolor is the second choice here but colour entry 2 in a job.
    std::vector<std::string> inks;     // printhost-inks values; empty: no such option
    std::vector<std::string> vendor;  // every vendor attribute
  };
  const std::vector<Case> cases = {
      {"drv_jx730", true, true, {"full-color-output", "black-with-undercolor"},
       {"printhost-inks", "printhost-dither", "printhost-contrast", "printhost-brightness"}},
      {"drv_sep300_4paper", true, true, {"3-color-output", "4-color-output"},
       {"printhost-inks", "printhost-dither", "printhost-contrast", "printhost-brightness", "printhost-black-level"}},
      {"drv_tek4693", true, true, {"3-color-output", "4-color-output"},
       {"printhost-inks", "printhost-contrast", "printhost-brightness", "printhost-setting"}},
      {"drv_dotmatrix", false, false, {}, {"printhost-contrast", "printhost-brightness"}},
      {"drv_orvane", true, true, {"3-color-output", "4-color-output"},
       {"printhost-inks", "printhost-dither", "printhost-contrast", "printhost-brightness", "printhost-black-level",
        "printhost-card-printer", "printhost-card-base", "printhost-card-interrupt", "printhost-card-dma"}},
  };
  for (const auto& c : cases) {
    const ModuleModel model = host::printer_app::make_module_model(c.module);
    EXPECT_EQ(model.monochrome_entry.has_value(), c.monochrome) << c.module;
    EXPECT_EQ(model.color_default, c.color_default) << c.module;
    std::vector<std::string> names;
    for (const auto& v : model.vendor) names.push_back(v.name);
    // Comparing whole lists pins the order of the options too, and an extra option fails as well
    // as a missing one.
    EXPECT_EQ(names, c.vendor) << c.module;
    // A module without the option gives null, which leaves values empty and so matches the empty
    // list of drv_dotmatrix.
    const auto* inks = host::printer_app::find_vendor(model, "printhost-inks");
    std::vector<std::string> values;
    if (inks)
      for (const auto& choice : inks->choices) values.push_back(choice.keyword);
    EXPECT_EQ(values, c.inks) << c.module;
  }
  // The module's defaults and ranges.
  const ModuleModel tek = host::printer_app::make_module_model("drv_tek4693");
  const auto* setting = host::printer_app::find_vendor(tek, "printhost-setting");
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(setting->minimum, 1);
  EXPECT_EQ(setting->maximum, 63);
  // Defaults are held as text, for number options too.
  EXPECT_EQ(setting->default_value, "1");
  // The default is the second of the two inks, so it cannot be taken to be the first choice.
  EXPECT_EQ(host::printer_app::find_vendor(tek, "printhost-inks")->default_value, "4-color-output");
}

TEST(PrinterAppModel, ValuesOutsideTheModuleAreRefusedNamingWhatItTakes) {
  const ModuleModel jx = host::printer_app::make_module_model("drv_jx730");
  struct Case {
    const char* option;
    const char* value;
    // The exact wording matters beyond this test: the server tests expect the same texts as a
    // job's job-state-message.
    const char* refusal;  // nullptr: taken
  };
  // Both ends of the range are taken. A number outside it, text that is no number and a word not
  // in the list each have their own message.
  const std::vector<Case> cases = {
      {"printhost-contrast", "99", nullptr},
      {"printhost-contrast", "0", nullptr},
      {"printhost-contrast", "150", "printhost-contrast 150 is outside the range 0 to 99"},
      {"printhost-brightness", "-1", "printhost-brightness -1 is outside the range 0 to 99"},
      {"printhost-brightness", "ten", "printhost-brightness 'ten' is not a whole number (the range is 0 to 99)"},
      {"printhost-dither", "newsprint-dither", nullptr},
      {"printhost-dither", "random", "printhost-dither 'random' is not one of newsprint-dither, diffusion-dither"},
  };
  for (const auto& c : cases) {
    const auto* option = host::printer_app::find_vendor(jx, c.option);
    ASSERT_NE(option, nullptr) << c.option;
    const auto refusal = host::printer_app::refuse_value(*option, c.value);
    // value_or turns a value wrongly taken into a readable mismatch instead of a read of an empty
    // optional.
    if (c.refusal)
      EXPECT_EQ(refusal.value_or("(taken)"), c.refusal);
    else
      EXPECT_FALSE(refusal) << *refusal;
  }
  // job_options_for checks the values itself and throws, so a caller that has not asked
  // refuse_value first still gets no job options from a bad value.
  EXPECT_THROW(host::printer_app::job_options_for(jx, nullptr, false, {{"printhost-contrast", "150"}}), host::HostError);
}

TEST(PrinterAppModel, JobAttributesBecomeTheModulesChoices) {
  const ModuleModel jx = host::printer_app::make_module_model("drv_jx730");
  const ModuleModel sep = host::printer_app::make_module_model("drv_sep300_4paper");
  struct Case {
    const ModuleModel* model;
    const char* medium;
    bool monochrome;
    std::map<std::string, std::string> vendor;
    // Entry numbers as text, so "0" is the first entry and not an unset choice.
    std::optional<std::string> paper, color, dither;
    std::optional<int> contrast;
  };
  // Monochrome wins over inks: drv_sep300_4paper asked for both gives colour 0, its black entry,
  // while 4-color-output alone gives 2. With nothing asked, the module's own defaults are filled
  // in, such as paper 1 for that module.
  const std::vector<Case> cases = {
      {&jx, nullptr, false, {}, "0", "0", "1", 0},
      {&jx, "na_ledger_11x17in", true, {}, "1", "1", "1", 0},
      {&jx, nullptr, false, {{"printhost-inks", "black-with-undercolor"}, {"printhost-contrast", "40"}}, "0", "2", "1", 40},
      {&jx, nullptr, false, {{"printhost-dither", "newsprint-dither"}}, "0", "0", "0", 0},
      {&sep, nullptr, false, {}, "1", "1", "0", 0},
      {&sep, "iso_a4_210x297mm", true, {{"printhost-inks", "4-color-output"}}, "3", "0", "0", 0},
      {&sep, nullptr, false, {{"printhost-inks", "4-color-output"}}, "1", "2", "0", 0},
  };
  for (const auto& c : cases) {
    // A null medium asks for the default paper. A name not found would also give null, and would
    // show as a wrong paper, since both named media differ from their module's default.
    const AppMedium* m = c.medium ? medium(*c.model, c.medium) : nullptr;
    const host::JobOptions job = host::printer_app::job_options_for(*c.model, m, c.monochrome, c.vendor);
    const std::string what = c.model->ppd.module + " " + (c.medium ? c.medium : "default");
    EXPECT_EQ(job.paper, c.paper) << what;
    EXPECT_EQ(job.color, c.color) << what;
    EXPECT_EQ(job.dither, c.dither) << what;
    EXPECT_EQ(job.contrast, c.contrast) << what;
    // Quiet is expected of every job, whatever its attributes.
    EXPECT_TRUE(job.quiet);
  }
}

}  // namespace
