/*
 * Turns the user's option texts into checked values and writes them into the driver block.
 * apply_choices resolves list options through choose_entry and numeric ones through check_number,
 * both against the Description read earlier, then has the module select the paper and reads the
 * page back. It therefore needs a session that has already been described. The parse functions at
 * the end only convert text, and a refusal anywhere is thrown as bad input naming the option.
 */
#include "host/job/choices.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/host_error.h"

namespace host {
namespace {

std::string lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char above 127 can become.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  // For "  A4 " first is 2 and the last kept character is at 3, so 3 - 2 + 1 = 2 characters
  // remain. The early return above covers text that is blank throughout.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<int> as_index(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "12" and "-1" pass, while "12a", " 5", "+5", an empty text
  // and a value too large for int give nullopt. Callers check the sign and range themselves.
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

std::string entry_list(const ListGroup& group) {
  std::string list;
  for (int i = 0; i < group.count; ++i) {
    // Skipped entries keep their numbers, so the list can have gaps, such as 0 and 2. The numbers
    // shown are the ones the user can type.
    if (!group.entries[static_cast<std::size_t>(i)].available) continue;
    if (!list.empty()) list += ", ";
    list += fmt::format("{} \"{}\"", i, trimmed(group.entries[static_cast<std::size_t>(i)].text.value_or("?")));
  }
  return list;
}

// Fixed and hidden groups are refused just like unpublished ones.
void require_offered(const std::string& option, bool published, GroupUse use, const std::string& group) {
  if (!published || use != GroupUse::offered)
    throw bad_input(fmt::format("{}: the module does not offer a choice of {}", option, group));
}

// The one entry a group the module publishes but does not offer prints in: its selection.
int fixed_entry(const ListGroup& group, const std::string& choice, const std::string& option) {
  const int only = group.selection;
  const std::string text = trimmed(group.entries[static_cast<std::size_t>(only)].text.value_or(""));
  const std::string wanted = lower(trimmed(choice));
  const auto index = as_index(choice);
  // Accepts the fixed entry by its number or by a prefix of its text, ignoring case. If entry 2 is
  // "Plain paper", "2" and "plain" are accepted; "1" is refused as a number and not tried as text,
  // and a blank choice is refused too.
  if ((index && *index == only) || (!index && !wanted.empty() && lower(text).compare(0, wanted.size(), wanted) == 0))
    return only;
  throw bad_input(fmt::format("{} {}: the module prints only in entry {} \"{}\"", option, choice, only, text));
}

}  // namespace

int choose_entry(const ListGroup& group, const std::string& choice, const std::string& option) {
  // Has to come before require_offered, which would refuse a fixed group outright. The bounds test
  // protects fixed_entry, which indexes entries with the selection.
  if (group.published && group.use == GroupUse::fixed && group.selection_published && group.count_published &&
      group.selection >= 0 && group.selection < static_cast<int>(group.entries.size()))
    return fixed_entry(group, choice, option);
  require_offered(option, group.published, group.use, group.name);
  auto available = [&group](int i) { return i >= 0 && i < group.count && group.entries[static_cast<std::size_t>(i)].available; };

  // A number outside the list is not an error yet but is tried as text below: with 4 entries,
  // "300" can still pick one called "300 dpi".
  if (const auto index = as_index(choice); index && *index >= 0 && *index < group.count) {
    if (!available(*index))
      throw bad_input(fmt::format("{} {}: entry {} is not available (choose from {})", option, choice, *index, entry_list(group)));
    return *index;
  }
  const std::string wanted = lower(trimmed(choice));
  std::vector<int> matches;
  for (int i = 0; i < group.count; ++i) {
    const std::string text = lower(trimmed(group.entries[static_cast<std::size_t>(i)].text.value_or("")));
    if (!available(i) || wanted.empty()) continue;
    // An exact text returns at once, even when prefix matches were found before it. With "Fine
    // Art" and "Fine", the choice "fine" takes the second, while "fi" matches both and is refused
    // as ambiguous. Of two equal texts the first wins.
    if (text == wanted) return i;
    if (text.compare(0, wanted.size(), wanted) == 0) matches.push_back(i);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty())
    throw bad_input(fmt::format("{} {}: no such entry (choose from {})", option, choice, entry_list(group)));
  throw bad_input(fmt::format("{} {}: more than one entry starts so (choose from {})", option, choice, entry_list(group)));
}

int check_number(const NumberGroup& group, int value, const std::string& option) {
  require_offered(option, group.published, group.use, group.name);
  // Both ends of the range are allowed.
  if (value < group.minimum || value > group.maximum)
    throw bad_input(fmt::format("{} {}: out of the published range {}..{}", option, value, group.minimum, group.maximum));
  return value;
}

void apply_choices(ModuleSession& session, Description& description, const JobOptions& options) {
  // The choices are written one after another, so a refusal further down leaves the earlier ones
  // in the block. The description's own selections and values are not updated.
  driver::DriverBlock b = session.block();
  if (options.dither) b.dither_options().set_selection(static_cast<std::int8_t>(choose_entry(description.dither_options, *options.dither, "--dither")));
  if (options.color) b.color_options().set_selection(static_cast<std::int8_t>(choose_entry(description.color_options, *options.color, "--color")));
  if (options.paper) b.paper_sizes().set_selection(static_cast<std::int8_t>(choose_entry(description.paper_sizes, *options.paper, "--paper")));
  if (options.contrast) b.contrast().set_value(static_cast<std::int8_t>(check_number(description.contrast, *options.contrast, "--contrast")));
  if (options.brightness)
    b.brightness().set_value(static_cast<std::int8_t>(check_number(description.brightness, *options.brightness, "--brightness")));
  if (options.black_level)
    b.black_level().set_value(static_cast<std::int8_t>(check_number(description.black_level, *options.black_level, "--black-level")));
  if (options.setting)
    b.device_setting().set_value(static_cast<std::int8_t>(check_number(description.device_setting, *options.setting, "--setting")));
  // The depth is only checked here; it reaches the block later, with the job's geometry.
  if (options.bits < 1 || options.bits > 8) throw bad_input(fmt::format("--bits {}: the sample depth is 1 to 8", options.bits));

  // Runs even when the user chose no paper, so that the module applies the selection already in
  // the block. It must follow the write of that selection above.
  if (description.paper_sizes.published && description.paper_sizes.use == GroupUse::offered) {
    if (session.call(driver::DriverFunction::SelectPaper) != 1)
      throw bad_input(fmt::format("--paper: {} refused paper entry {}", description.module, b.paper_sizes().selection()));
    refresh_page(session, description);
  }
}

Size parse_size(const std::string& text) {
  const auto x = text.find_first_of("xX");
  // Splits at the first x, so "800x600" gives 800 and 600, while "800x600x2" fails because "600x2"
  // is no number. A missing separator leaves both halves empty, and zero or negative sizes are
  // refused as well.
  const auto w = x == std::string::npos ? std::nullopt : as_index(text.substr(0, x));
  const auto h = x == std::string::npos ? std::nullopt : as_index(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1) throw bad_input(fmt::format("--size {}: give the size as WIDTHxHEIGHT in printer dots", text));
  return {*w, *h};
}

Position parse_position(const std::string& text) {
  const auto comma = text.find(',');
  // Both halves must be whole numbers without spaces: "10,20" passes, "10, 20" does not. Negative
  // numbers get through here.
  const auto x = comma == std::string::npos ? std::nullopt : as_index(text.substr(0, comma));
  const auto y = comma == std::string::npos ? std::nullopt : as_index(text.substr(comma + 1));
  // The range is the module's to say: output_position checks it.
  if (!x || !y) throw bad_input(fmt::format("--position {}: give the position as X,Y in printer dots", text));
  return {*x, *y};
}

int parse_number(const std::string& option, const std::string& text) {
  const auto value = as_index(text);
  if (!value) throw bad_input(fmt::format("{} {}: give a whole number", option, text));
  return *value;
}

}  // namespace host
