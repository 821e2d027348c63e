#pragma once
// The tray's page, its style sheet and its script, built into the program.
#include <string_view>

namespace host::tray {

// The page; "@SEQ@", "@EMPTY@" and "@JOBS@" are filled in when it is served.
extern const std::string_view page_html;
extern const std::string_view tray_css;
extern const std::string_view tray_js;

}  // namespace host::tray
