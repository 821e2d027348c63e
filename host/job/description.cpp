/*
 * Asks a module to describe itself and turns the driver block it fills into a Description.
 * describe_module fills the block with a marker byte, calls Describe, and then tests each field
 * for the marker before reading it; a field still holding it is zeroed and counts as not
 * published. read_list and read_number do the same for the option groups, and read_list also
 * fetches entry texts from the module's memory. refresh_page later rereads the page fields, after
 * SelectPaper has changed them.
 */
#include "host/job/description.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/host_error.h"

namespace host {
namespace {

using driver::DriverBlock;
using driver::group_kind::kFirstEntryBit;
using driver::group_kind::kHidden;
using driver::group_kind::kOffered;

constexpr std::uint8_t untouched = 0xFF;

bool all_untouched(const std::uint8_t* bytes, std::size_t count) {
  // One byte that differs is enough to count as written: a two-byte field holding FF 00 is
  // published, FF FF is not.
  return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == untouched; });
}

GroupUse list_use(std::uint8_t kind) {
  // Hidden is tested first, so a kind with both bits set is hidden.
  if (kind & kHidden) return GroupUse::hidden;
  return (kind & kOffered) ? GroupUse::offered : GroupUse::fixed;
}

// Kind 4 is the separation drivers' black level: a value the user sets, like kind 1.
GroupUse number_use(std::uint8_t kind) {
  // The hidden bit wins here too. Kind 4 is compared as a whole value, so other kinds that merely
  // contain that bit are not offered by this test.
  if (kind & kHidden) return GroupUse::hidden;
  return (kind & kOffered) || kind == 4 ? GroupUse::offered : GroupUse::fixed;
}

// Marks each field still holding the fill and clears it; the group's bytes start at `at`.
bool take_field(std::uint8_t* at, std::size_t size) {
  // Returns true and leaves the bytes alone if the module wrote the field. Because the marker is
  // erased otherwise, a second call on the same field would report it as published.
  if (!all_untouched(at, size)) return true;
  std::memset(at, 0, size);
  return false;
}

ListGroup read_list(ModuleSession& session, std::string name, std::size_t offset) {
  std::uint8_t* at = session.host_block().bytes() + offset;
  ListGroup group;
  group.name = std::move(name);
  // Must look at the whole group before the take_field calls below, which erase the marker. The
  // group is laid out as one byte each for kind, selection and count, then a four-byte pointer to
  // the texts.
  group.published = !all_untouched(at, driver::kOptionListSize);
  const bool kind_published = take_field(at, 1);
  group.selection_published = take_field(at + 1, 1);
  group.count_published = take_field(at + 2, 1);
  const bool strings_published = take_field(at + 3, 4);
  const driver::OptionList list(at);
  group.kind = list.kind();
  // An unpublished kind has just been cleared to 0, which list_use would read as fixed, so it is
  // made hidden here instead.
  group.use = kind_published ? list_use(group.kind) : GroupUse::hidden;
  group.selection = list.selection();
  group.count = list.count();
  // With no count or no text pointer there is nothing to follow, and entries stays empty even if
  // count is not 0.
  if (!group.count_published || !strings_published) return group;
  const auto texts = driver::read_list_texts(session.machine().memory, list);
  const std::uint8_t entry_bits = group.kind & static_cast<std::uint8_t>(~(kOffered | kHidden));
  for (int i = 0; i < group.count; ++i) {
    ListEntry entry;
    entry.text = texts[static_cast<std::size_t>(i)];
    // If the kind has bits besides offered and hidden, they pick the available entries one by one,
    // for the first six only: with the first and third entry bits set, entries 0 and 2 can be
    // chosen. With no such bits, an offered group allows all its entries and any other group just
    // its current selection.
    if (entry_bits != 0)
      entry.available = i < 6 && (entry_bits & (kFirstEntryBit << i)) != 0;
    else
      entry.available = group.use == GroupUse::offered || i == group.selection;
    group.entries.push_back(std::move(entry));
  }
  return group;
}

NumberGroup read_number(ModuleSession& session, std::string name, std::size_t offset) {
  std::uint8_t* at = session.host_block().bytes() + offset;
  NumberGroup group;
  group.name = std::move(name);
  group.published = !all_untouched(at, driver::kNumericSettingSize);
  const bool kind_published = take_field(at, 1);
  group.value_published = take_field(at + 1, 1);
  // Minimum and maximum are taken as one field, so writing either of them publishes the range.
  group.range_published = take_field(at + 2, 2);
  const driver::NumericSetting setting(at);
  group.kind = setting.kind();
  group.use = kind_published ? number_use(group.kind) : GroupUse::hidden;
  group.value = setting.value();
  group.minimum = setting.minimum();
  group.maximum = setting.maximum();
  return group;
}

}  // namespace

const char* group_use_name(GroupUse use) {
  switch (use) {
    case GroupUse::offered: return "offered";
    case GroupUse::fixed: return "fixed";
    case GroupUse::hidden: return "hidden";
  }
  return "hidden";
}

int line_buffer_samples(const driver::ModuleImage& image) { return image.line_buffer_samples; }

Description describe_module(ModuleSession& session) {
  // Must come before Describe, since the marker is what later shows which fields the module wrote.
  session.host_block().fill(untouched);
  // The console text keeps growing over the session; remembering its length lets the substr below
  // cut out what Describe added.
  const std::size_t console_before = session.machine().console.text.size();
  if (session.call(driver::DriverFunction::Describe) != 1)
    throw HostError(exit_status::job_failed, session.name() + " failed to describe itself (Describe returned 0)");

  std::uint8_t* bytes = session.host_block().bytes();
  DriverBlock b = session.block();
  Description d;
  d.module = session.image().name;
  // The image may have no printer name, and building a std::string from a null pointer is
  // undefined.
  d.printer = session.image().printer ? session.image().printer : "";
  d.file = session.file();
  d.block_size = static_cast<int>(driver::block_size(session.image().form));
  d.layout = session.image().layout;
  // The results are ignored on purpose: an unpublished resolution or page size is simply cleared
  // and then reads as 0.
  for (std::size_t offset : {driver::block_offset::x_resolution, driver::block_offset::y_resolution,
                             driver::block_offset::page_width, driver::block_offset::page_height})
    take_field(bytes + offset, 2);
  d.x_resolution = b.x_resolution();
  d.y_resolution = b.y_resolution();
  d.page_width = b.page_width();
  d.page_height = b.page_height();
  d.pass_count_published = take_field(bytes + driver::block_offset::pass_count, 2);
  // A module that sets its passes only at BeginJob counts as 1 until then; probe_pass_count can
  // find the real number.
  d.pass_count = d.pass_count_published ? b.pass_count() : 1;
  d.console = session.machine().console.text.substr(console_before);
  // The buffer size and reduction come from the image, not the block, and are filled in only along
  // with a published address. A reduction below 1 is raised to 1.
  if (take_field(bytes + driver::block_offset::line_buffer, 4)) {
    d.line_buffer = b.line_buffer();
    d.line_buffer_samples = line_buffer_samples(session.image());
    d.max_reduction = std::max<int>(1, session.image().max_reduction);
  }
  if (take_field(bytes + driver::block_offset::x_position, 2)) d.x_position = b.x_position();
  if (take_field(bytes + driver::block_offset::y_position, 2)) d.y_position = b.y_position();
  // A limit of 0 in the image means none is given, and the default in Description stays.
  if (session.image().position_limit != 0) d.position_limit = session.image().position_limit;
  // The geometry is the host's to write.
  for (std::size_t offset : {driver::block_offset::source_width, driver::block_offset::source_height,
                             driver::block_offset::output_width, driver::block_offset::output_height,
                             driver::block_offset::bits_per_sample})
    std::memset(bytes + offset, 0, 2);
  d.dither_options = read_list(session, "dither_options", driver::block_offset::dither_options);
  d.color_options = read_list(session, "color_options", driver::block_offset::color_options);
  d.status_messages = read_list(session, "status_messages", driver::block_offset::status_messages);
  d.paper_sizes = read_list(session, "paper_sizes", driver::block_offset::paper_sizes);
  d.device_setting = read_number(session, "device_setting", driver::block_offset::device_setting);
  d.black_level = read_number(session, "black_level", driver::block_offset::black_level);
  d.contrast = read_number(session, "contrast", driver::block_offset::contrast);
  d.brightness = read_number(session, "brightness", driver::block_offset::brightness);
  return d;
}

void refresh_page(ModuleSession& session, Description& description) {
  DriverBlock b = session.block();
  // Read without a marker test, because describe_module has already cleared unpublished fields to
  // 0. The option groups are not read again.
  description.page_width = b.page_width();
  description.page_height = b.page_height();
  // SelectPaper may publish another resolution than Describe worked out for the same paper.
  description.x_resolution = b.x_resolution();
  description.y_resolution = b.y_resolution();
}

}  // namespace host
