/*
 * Turns the options string of a CUPS job into the module's own settings. The user's choices are
 * first checked against the model, then marked in the PPD over its defaults, and the marks are
 * read back through the model. The card record is built from the same marks, so
 * job_options_from_ppd has to run first on the same `ppd`.
 */
#include "host/cups/cups_options.h"

#include <fmt/format.h>

#include <charconv>
#include <string>

#include "host/host_error.h"
#include "platform/cards/card_settings.h"

namespace host {
namespace {

// The keywords a refusal offers; a run of consecutive numbers (a number setting's 0 to 99) is
// given by its ends.
template <class Choices>
std::string choice_list(const Choices& choices) {
  long first = 0;
  const std::string& front = choices.empty() ? std::string() : choices.front().keyword;
  const auto [end, error] = std::from_chars(front.data(), front.data() + front.size(), first);
  // A run needs at least three choices and a first keyword that is wholly a number. Keywords 0, 1,
  // 2, 3 give "0 to 3", while a list starting with "Minus5" is written out in full.
  bool run = choices.size() > 2 && error == std::errc() && end == front.data() + front.size();
  for (std::size_t i = 0; run && i < choices.size(); ++i)
    run = choices[i].keyword == std::to_string(first + static_cast<long>(i));
  if (run) return front + " to " + choices.back().keyword;
  std::string list;
  for (const auto& c : choices) list += (list.empty() ? "" : ", ") + c.keyword;
  return list;
}

void check_asked(const char* keyword, int option_count, cups_option_t* options, auto&& offers, const std::string& list) {
  const char* asked = cupsGetOption(keyword, option_count, options);
  if (asked && !offers(asked)) throw bad_input(fmt::format("option {}={}: not offered (choose from {})", keyword, asked, list));
}

}  // namespace

JobOptions job_options_from_ppd(const PpdModel& model, ppd_file_t* ppd, int option_count, cups_option_t* options) {
  auto paper_of = [&](const std::string& keyword) -> const PpdPaper* {
    for (const auto& p : model.papers)
      if (p.keyword == keyword) return &p;
    return nullptr;
  };
  for (const char* keyword : {"PageSize", "PageRegion"})
    check_asked(keyword, option_count, options, [&](const char* v) { return paper_of(v) != nullptr; }, choice_list(model.papers));
  for (const auto& o : model.options)
    check_asked(o.keyword.c_str(), option_count, options, [&](const char* v) { return find_choice(o, v) != nullptr; },
                choice_list(o.choices));

  // Defaults go first, so that the user's options replace them.
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, option_count, options);
  JobOptions job;
  job.quiet = true;
  // With a single paper nothing is asked of the module: that paper may be the stand-alone entry
  // make_ppd_model adds when the module offers no paper list.
  if (const ppd_choice_t* marked = ppdFindMarkedChoice(ppd, "PageSize"))
    if (const PpdPaper* paper = paper_of(marked->choice); paper && model.papers.size() > 1) job.paper = std::to_string(paper->entry);
  for (const auto& o : model.options) {
    const ppd_choice_t* marked = ppdFindMarkedChoice(ppd, o.keyword.c_str());
    const PpdChoice* choice = marked ? find_choice(o, marked->choice) : nullptr;
    // Reached when nothing is marked or the marked keyword is not in the model; the model's
    // default is then used.
    if (!choice) choice = &o.choices.at(static_cast<std::size_t>(o.default_choice));
    apply_ppd_choice(o, *choice, job);
  }
  return job;
}

std::optional<platform::cards::CardConfig> card_config_from_ppd(const PpdModel& model, ppd_file_t* ppd) {
  std::optional<platform::cards::CardConfig> record;
  for (const auto& o : model.options) {
    if (!is_card_option(o)) continue;
    // Created at the first card option, so a model without any returns nothing. Each later option
    // replaces one of the four settings and keeps the others.
    if (!record) record = platform::cards::dialogue_record(0, 0x2A8, 10, 5);
    const ppd_choice_t* marked = ppdFindMarkedChoice(ppd, o.keyword.c_str());
    const PpdChoice* choice = marked ? find_choice(o, marked->choice) : nullptr;
    if (!choice) choice = &o.choices.at(static_cast<std::size_t>(o.default_choice));
    record = apply_card_choice(o, *choice, *record);
  }
  return record;
}

}  // namespace host
