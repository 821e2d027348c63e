#pragma once
// What a module says about itself at Describe, read back from the host block and the module's
// memory: resolutions, page, passes, line buffer, and every option group with its kind decoded.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver_core/driver_block.h"
#include "driver_core/module_image.h"
#include "host/job/module_session.h"

namespace host {

// How a group is presented to the user.
enum class GroupUse { offered, fixed, hidden };
const char* group_use_name(GroupUse use);

struct ListEntry {
  std::optional<std::string> text;  // nullopt when its pointer leads nowhere readable
  bool available = true;            // may be chosen
};

// A field the module left as the host passed it reads as 0 and is marked not published.
struct ListGroup {
  std::string name;        // field name in the block, e.g. "dither_options"
  bool published = false;  // false: the module left every byte of the group as the host passed it
  std::uint8_t kind = 0;
  GroupUse use = GroupUse::hidden;
  int selection = 0;
  int count = 0;
  bool selection_published = false;
  bool count_published = false;
  std::vector<ListEntry> entries;  // read when the module published the count and the texts
};

struct NumberGroup {
  std::string name;
  bool published = false;
  std::uint8_t kind = 0;
  GroupUse use = GroupUse::hidden;
  int value = 0;
  int minimum = 0;
  int maximum = 0;
  bool value_published = false;
  bool range_published = false;
};

struct Description {
  std::string module;
  std::string printer;
  std::string file;
  int block_size = 74;
  driver::PageLayout layout;  // from the module file: where it places the picture, how far its walks run
  int x_resolution = 0;
  int y_resolution = 0;
  int page_width = 0;
  int page_height = 0;
  int pass_count = 1;
  bool pass_count_published = false;           // false: the module sets it only at BeginJob
  std::optional<platform::FarPtr> line_buffer;  // nullopt: none published
  int line_buffer_samples = 0;                  // samples a plane the line buffer takes
  int max_reduction = 2;                        // the module prints down to 1/max_reduction each way
  std::optional<int> x_position;                // as the module wrote it; nullopt: not published
  std::optional<int> y_position;
  int position_limit = 32767;  // the largest x or y position the module can pass on to its printer
  std::string console;  // what the module wrote to its console during Describe
  ListGroup dither_options, color_options, status_messages, paper_sizes;
  NumberGroup device_setting, black_level, contrast, brightness;

  std::array<const ListGroup*, 4> lists() const { return {&dither_options, &color_options, &status_messages, &paper_sizes}; }
  std::array<const NumberGroup*, 4> numbers() const { return {&device_setting, &black_level, &contrast, &brightness}; }
};

// Calls Describe and reads what came back. To tell what the module published, the block is
// filled with 0xFF bytes first; afterwards every field the module left alone is cleared to
// zero, so that later calls see a tidy block. Throws HostError when Describe fails.
Description describe_module(ModuleSession& session);

// Reads the page size and the resolutions again after SelectPaper.
void refresh_page(ModuleSession& session, Description& description);

// Samples a plane the line buffer of a module takes.
int line_buffer_samples(const driver::ModuleImage& image);

}  // namespace host
