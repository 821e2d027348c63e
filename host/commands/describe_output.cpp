/*
 * Renders one Description in two forms, plain text lines and an ordered JSON object, without
 * changing it. description_text and description_json are the entry points; both write the scalar
 * fields first and then walk d.lists() and d.numbers(), handing each group to the text or JSON
 * helper of its kind. A value the module did not publish is kept apart from a real one throughout:
 * the text says so or leaves it out, the JSON carries null or a false `published`. A field added
 * to one form has to be added to the other by hand.
 */
#include "host/commands/describe_output.h"

#include <fmt/format.h>

#include "driver_core/driver_block.h"

namespace host {
namespace {

// The empty case must be tested first, because the two lines after it dereference the optional.
std::string position_text(const std::optional<int>& position) {
  if (!position) return "not published (0)";
  if (*position == driver::position_default) return "position_default (the module chooses)";
  return std::to_string(*position);
}

// The same three members whatever the module wrote: whether it wrote the field at all, the
// value the host passes on (0 when not published), and whether that value is position_default.
nlohmann::ordered_json position_json(const std::optional<int>& position) {
  // An empty optional compares unequal to a plain number, so an unpublished position gives false,
  // 0, false. `published` is what tells it from a position published as 0.
  return {{"published", position.has_value()},
          {"value", position.value_or(0)},
          {"position_default", position == driver::position_default}};
}

std::string placement_text(const driver::PageLayout& layout) {
  return layout.reads_position ? "at x_position, y_position" : "by the module itself (the positions have no effect)";
}

void list_text(std::string& out, const ListGroup& g, int block_size) {
  if (!g.published) {
    // The group is recognised by its name, so renaming paper_sizes would silently turn this
    // message into the plain "not published".
    const bool beyond = g.name == "paper_sizes" && block_size < static_cast<int>(driver::kMaxBlockSize);
    out += fmt::format("{}: {}\n", g.name, beyond ? "not exchanged (the earlier block form ends before it)" : "not published");
    return;
  }
  out += fmt::format("{}: {} (kind 0x{:02X})", g.name, group_use_name(g.use), g.kind);
  if (g.selection_published) out += fmt::format(", selection {}", g.selection);
  if (g.count_published) out += fmt::format(", {} entr{}", g.count, g.count == 1 ? "y" : "ies");
  out += "\n";
  // Runs over the entries actually held, not over g.count, which is only the published number
  // printed above.
  for (std::size_t i = 0; i < g.entries.size(); ++i) {
    const ListEntry& e = g.entries[i];
    std::string marks;
    // The index is compared as an int, so a selection that is negative or past the end marks no
    // entry. Hidden groups get no marks at all.
    if (g.selection_published && static_cast<int>(i) == g.selection && g.use != GroupUse::hidden) marks += "  [default]";
    if (!e.available && g.use != GroupUse::hidden) marks += "  [not available]";
    // An entry without text still takes its line, which keeps the printed indexes in step with the
    // selection.
    out += fmt::format("  {} {}{}\n", i, e.text ? quoted(*e.text) : "(unreadable)", marks);
  }
}

void number_text(std::string& out, const NumberGroup& g) {
  if (!g.published) {
    out += fmt::format("{}: not published\n", g.name);
    return;
  }
  // Default and range are published independently. With kind 1, value 0 and range 0 to 100 the
  // line ends "(kind 0x01), default 0, range 0..100".
  out += fmt::format("{}: {} (kind 0x{:02X})", g.name, group_use_name(g.use), g.kind);
  if (g.value_published) out += fmt::format(", default {}", g.value);
  if (g.range_published) out += fmt::format(", range {}..{}", g.minimum, g.maximum);
  out += "\n";
}

nlohmann::ordered_json list_json(const ListGroup& g) {
  nlohmann::ordered_json j = {{"published", g.published}};
  // An unpublished group is just {"published": false}, so a reader must test that key before
  // looking for the others.
  if (!g.published) return j;
  j["kind"] = g.kind;
  j["use"] = group_use_name(g.use);
  // Both arms are wrapped in the JSON type because an integer and nullptr have no common type for
  // the conditional.
  j["selection"] = g.selection_published ? nlohmann::ordered_json(g.selection) : nlohmann::ordered_json(nullptr);
  j["count"] = g.count_published ? nlohmann::ordered_json(g.count) : nlohmann::ordered_json(nullptr);
  // Made an array explicitly: a default JSON value is null, and a group without entries would then
  // print null instead of [].
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < g.entries.size(); ++i) {
    const ListEntry& e = g.entries[i];
    entries.push_back({{"index", i},
                       {"text", e.text ? nlohmann::ordered_json(*e.text) : nlohmann::ordered_json(nullptr)},
                       {"available", e.available}});
  }
  j["entries"] = entries;
  return j;
}

nlohmann::ordered_json number_json(const NumberGroup& g) {
  nlohmann::ordered_json j = {{"published", g.published}};
  if (!g.published) return j;
  j["kind"] = g.kind;
  j["use"] = group_use_name(g.use);
  // Value and range have separate flags, while minimum and maximum share one and so are null
  // together.
  j["value"] = g.value_published ? nlohmann::ordered_json(g.value) : nlohmann::ordered_json(nullptr);
  j["minimum"] = g.range_published ? nlohmann::ordered_json(g.minimum) : nlohmann::ordered_json(nullptr);
  j["maximum"] = g.range_published ? nlohmann::ordered_json(g.maximum) : nlohmann::ordered_json(nullptr);
  return j;
}

}  // namespace

// Gives printable ASCII on a single line, whatever bytes the text holds. The loop variable is
// unsigned so that high bytes format as two hex digits: 0xE9 becomes \xE9, where a signed char
// would be negative.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c >= 0x7F)
          out += fmt::format("\\x{:02X}", c);
        else
          out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string description_text(const Description& d) {
  std::string out;
  out += fmt::format("module: {}\n", d.module);
  out += fmt::format("printer: {}\n", d.printer);
  out += fmt::format("file: {}\n", d.file);
  out += fmt::format("block form: {} bytes\n", d.block_size);
  out += fmt::format("console: {}\n", d.console.empty() ? "(nothing)" : quoted(d.console));
  out += fmt::format("resolution: {} x {} dpi\n", d.x_resolution, d.y_resolution);
  // Inches need a positive resolution to divide by; otherwise the dots stand alone. For example,
  // 2550 x 3300 dots at 300 dpi print as 8.50 x 11.00 inches.
  if (d.x_resolution > 0 && d.y_resolution > 0)
    out += fmt::format("page: {} x {} dots ({:.2f} x {:.2f} inches)\n", d.page_width, d.page_height,
                       static_cast<double>(d.page_width) / d.x_resolution, static_cast<double>(d.page_height) / d.y_resolution);
  else
    out += fmt::format("page: {} x {} dots\n", d.page_width, d.page_height);
  out += d.pass_count_published ? fmt::format("passes: {}\n", d.pass_count) : std::string("passes: set at BeginJob\n");
  if (d.line_buffer)
    out += fmt::format("line buffer: {:04X}:{:04X}, 3 planes of {} samples\n", d.line_buffer->segment, d.line_buffer->offset,
                       d.line_buffer_samples);
  else
    out += "line buffer: not published\n";
  out += fmt::format("x_position: {}\n", position_text(d.x_position));
  out += fmt::format("y_position: {}\n", position_text(d.y_position));
  out += fmt::format("positions sent: 0 to {}\n", d.position_limit);
  out += fmt::format("picture placed: {}\n", placement_text(d.layout));
  for (const ListGroup* g : d.lists()) list_text(out, *g, d.block_size);
  for (const NumberGroup* g : d.numbers()) number_text(out, *g);
  return out;
}

nlohmann::ordered_json description_json(const Description& d) {
  nlohmann::ordered_json j;
  j["module"] = d.module;
  j["printer"] = d.printer;
  j["file"] = d.file;
  j["block_size"] = d.block_size;
  // Stored unescaped, unlike in the text form: the JSON writer escapes strings itself, and
  // quoted() would escape them twice.
  j["console"] = d.console;
  j["x_resolution"] = d.x_resolution;
  j["y_resolution"] = d.y_resolution;
  j["page_width"] = d.page_width;
  j["page_height"] = d.page_height;
  j["pass_count"] = d.pass_count_published ? nlohmann::ordered_json(d.pass_count) : nlohmann::ordered_json(nullptr);
  if (d.line_buffer)
    j["line_buffer"] = {{"segment", d.line_buffer->segment}, {"offset", d.line_buffer->offset}, {"samples", d.line_buffer_samples}};
  else
    j["line_buffer"] = nullptr;
  j["x_position"] = position_json(d.x_position);
  j["y_position"] = position_json(d.y_position);
  j["position_limit"] = d.position_limit;
  j["reads_position"] = d.layout.reads_position;
  // Lists and numbers share this one object, keyed by group name, so names must be unique across
  // both kinds or the later group replaces the earlier.
  nlohmann::ordered_json groups;
  for (const ListGroup* g : d.lists()) groups[g->name] = list_json(*g);
  for (const NumberGroup* g : d.numbers()) groups[g->name] = number_json(*g);
  j["groups"] = groups;
  return j;
}

}  // namespace host
