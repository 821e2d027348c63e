/*
 * Answers the two questions asked of modules without printing: which ones are there, and what one
 * of them publishes. Listing opens each module file in turn and reads its image; describing opens
 * a session on one module and, when a paper is named, applies it before the description is written
 * out. A path helper used for default output names stands at the end.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <iostream>

#include "driver_core/module_library.h"
#include "host/commands/commands.h"
#include "host/commands/describe_output.h"
#include "host/host_error.h"
#include "host/job/choices.h"
#include "host/job/description.h"

namespace host {

int list_modules(bool json) {
  const auto dirs = driver::default_module_dirs();
  const auto files = driver::list_module_files(dirs);
  if (files.empty()) {
    std::string searched;
    for (const auto& d : dirs) searched += (searched.empty() ? "" : ", ") + d.string();
    throw bad_input("no modules found (searched " + (searched.empty() ? std::string("no directory") : searched) + ")");
  }
  int status = exit_status::ok;
  nlohmann::ordered_json modules = nlohmann::ordered_json::array();
  for (const auto& file : files) {
    // One unreadable module does not end the list: the rest are still shown, and the exit status
    // alone carries the failure.
    try {
      driver::ModuleLibrary library(file);
      const driver::ModuleImage& image = library.image();
      // The printer's name may be null, which a std::string cannot be built from.
      const std::string printer = image.printer ? image.printer : "";
      if (json)
        modules.push_back({{"name", image.name},
                           {"printer", printer},
                           {"block_size", driver::block_size(image.form)},
                           {"file", file.string()}});
      else
        fmt::print("{:<20} {}-byte block  {}\n", image.name, driver::block_size(image.form), printer);
    } catch (const driver::ModuleError& error) {
      fmt::print(stderr, "printhost: {}: {}\n", file.string(), error.what());
      status = exit_status::job_failed;
    }
  }
  // A module that could not be read is said on standard error and left out of the array.
  if (json) fmt::print("{}\n", modules.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  std::fflush(stdout);
  return status;
}

int describe(const std::string& module, bool json, const std::optional<std::string>& paper) {
  ModuleSession session(module);
  Description description = describe_module(session);
  if (paper) {
    JobOptions options;
    options.paper = paper;
    apply_choices(session, description, options);
    // Read back from the block after apply_choices, so the description shows the entry the session
    // now holds.
    description.paper_sizes.selection = session.block().paper_sizes().selection();
  }
  if (json)
    std::cout << description_json(description).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  else
    std::cout << description_text(description);
  std::cout.flush();
  return exit_status::ok;
}

std::string replace_extension(const std::string& path, const std::string& extension) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot counts only past the first character of the last path component. In "a.b/c" the dot (1)
  // is not beyond 4, and in ".prn" it is not beyond 0, so both keep their whole name and the
  // extension is appended.
  const bool has_extension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
  return (has_extension ? path.substr(0, dot) : path) + extension;
}

}  // namespace host
