/*
 * Sets up a PAPPL server that offers the driver modules found on disk as printer drivers. The App
 * constructor lists the modules by name only; system_cb then creates the system and hands PAPPL
 * that list along with driver_cb. When PAPPL asks for a driver, driver_cb gets the module's model,
 * made on first use and cached behind a mutex, and fill_driver_data turns it into PAPPL data and
 * IPP attributes. These structures point into the App's strings and models, so the App must
 * outlive the system. stop() reaches the system through `system_`, which system_cb sets.
 */
#include "host/printer_app/app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_core/module_library.h"
#include "host/printer_app/client_reads.h"
#include "host/printer_app/devices.h"
#include "host/printer_app/print_jobs.h"
#include "host/printer_app/state_folder.h"

namespace host::printer_app {
namespace {

namespace fs = std::filesystem;

// Identify-Printer: the printers have no panel; the request is logged.
void identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s", message ? message : "(no message)");
}

// The inks the module prints with, their levels unknown: the printers report none.
bool status(pappl_printer_t* printer) {
  // Supplies already set are left alone, so the list is built on the first call that finds none.
  if (papplPrinterGetSupplies(printer, 0, nullptr) > 0) return true;
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  // Tests the color bit that fill_driver_data sets: a monochrome module gets black only, a color
  // one all four inks.
  const bool color = data.color_supported & PAPPL_COLOR_MODE_COLOR;
  std::vector<pappl_supply_t> supplies;
  auto add = [&](pappl_supply_color_t c, const char* text) {
    pappl_supply_t s{};
    s.color = c;
    std::snprintf(s.description, sizeof s.description, "%s", text);
    s.is_consumed = true;
    s.level = -1;
    s.type = PAPPL_SUPPLY_TYPE_INK;
    supplies.push_back(s);
  };
  add(PAPPL_SUPPLY_COLOR_BLACK, "Black ink");
  if (color) {
    add(PAPPL_SUPPLY_COLOR_CYAN, "Cyan ink");
    add(PAPPL_SUPPLY_COLOR_MAGENTA, "Magenta ink");
    add(PAPPL_SUPPLY_COLOR_YELLOW, "Yellow ink");
  }
  papplPrinterSetSupplies(printer, static_cast<int>(supplies.size()), supplies.data());
  return true;
}

// The value is returned as a string of its own, so the caller need not care how long the option
// array lives. An option that was not given yields `fallback`.
std::string option(int num_options, cups_option_t* options, const char* name, const char* fallback) {
  const char* value = cupsGetOption(name, num_options, options);
  return value ? value : fallback;
}

}  // namespace

// The driver entries hold bare pointers into `names_` and `descriptions_`, so they are made last,
// once both vectors are complete. Adding a string later could move the others and leave those
// pointers dangling.
App::App() {
  for (const auto& file : driver::list_module_files(driver::default_module_dirs())) {
    names_.push_back(file.stem().string());
  }
  descriptions_.reserve(names_.size());
  for (const auto& name : names_) descriptions_.push_back("printhost " + name);
  for (std::size_t i = 0; i < names_.size(); ++i)
    drivers_.push_back({names_[i].c_str(), descriptions_[i].c_str(), nullptr, nullptr});
}

// Returns the cached model or makes it, null on failure. The lock is held while a model is made,
// so two requests for one module cannot make it twice, but a slow one holds up the rest. A failure
// is logged and not remembered: the next request tries again.
const ModuleModel* App::model(const std::string& module) {
  std::lock_guard lock(mutex_);
  for (const auto& m : models_)
    if (m->ppd.module == module) return m.get();
  try {
    // Each model sits behind its own unique_ptr, so pointers given out earlier stay good when the
    // vector grows.
    models_.push_back(std::make_unique<ModuleModel>(make_module_model(module)));
    return models_.back().get();
  } catch (const std::exception& error) {
    papplLog(nullptr, PAPPL_LOGLEVEL_ERROR, "%s: %s", module.c_str(), error.what());
    return nullptr;
  }
}

// `data` keeps pointers into `model` (the extension, media names and vendor option names), so the
// model must stay alive and unchanged as long as the printer uses it.
void fill_driver_data(const ModuleModel& model, pappl_pr_driver_data_t* data, ipp_t** attrs) {
  data->extension = const_cast<ModuleModel*>(&model);
  fill_job_callbacks(data);
  data->identify_cb = identify;
  data->status_cb = status;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->has_supplies = true;
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model.make_and_model.c_str());
  data->ppm = 1;
  data->kind = PAPPL_KIND_DOCUMENT;
  const bool color = !model.color_entries.empty();
  // A module with no color entries counts as monochrome even without a monochrome entry, so at
  // least one mode is offered. With color entries alone, `mono` is false and the default below
  // becomes color whatever `color_default` says.
  const bool mono = model.monochrome_entry.has_value() || !color;
  data->color_supported = PAPPL_COLOR_MODE_AUTO | (mono ? PAPPL_COLOR_MODE_MONOCHROME : 0) | (color ? PAPPL_COLOR_MODE_COLOR : 0);
  data->color_default = model.color_default || !mono ? PAPPL_COLOR_MODE_COLOR : PAPPL_COLOR_MODE_MONOCHROME;
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8 | (color ? PAPPL_PWG_RASTER_TYPE_SRGB_8 : 0);
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->num_resolution = 1;
  data->x_resolution[0] = data->x_default = model.ppd.x_resolution;
  data->y_resolution[0] = data->y_default = model.ppd.y_resolution;

  // One set of margins for every medium: the narrowest paper around a module page.
  int left_right = -1, bottom_top = -1;
  // -1 means no medium seen yet. Side margins of 300 and 500 give 300; a next medium whose smaller
  // one is 250 brings it to 250. Custom sizes are passed over, and if nothing else is listed the
  // -1 ends up as 0.
  for (const auto& m : model.media) {
    if (m.pwg_name.rfind("custom_", 0) == 0) continue;
    const int lr = std::min(m.left, m.right), bt = std::min(m.top, m.bottom);
    left_right = left_right < 0 ? lr : std::min(left_right, lr);
    bottom_top = bottom_top < 0 ? bt : std::min(bottom_top, bt);
  }
  data->left_right = std::max(0, left_right);
  data->bottom_top = std::max(0, bottom_top);
  data->borderless = false;
  // The PAPPL array has a fixed size, so media beyond PAPPL_MAX_MEDIA are left out.
  data->num_media = static_cast<int>(std::min<std::size_t>(model.media.size(), PAPPL_MAX_MEDIA));
  for (int i = 0; i < data->num_media; ++i) data->media[i] = model.media[static_cast<std::size_t>(i)].pwg_name.c_str();
  data->num_source = 1;
  data->source[0] = "main";
  data->num_type = 1;
  data->type[0] = "stationery";
  pappl_media_col_t& def = data->media_default;
  def = {};
  // Without media the default keeps an empty name and zero size. Otherwise `default_medium` must
  // be an index into the list: `at` throws for anything outside it.
  if (!model.media.empty()) {
    const AppMedium& m = model.media.at(static_cast<std::size_t>(model.default_medium));
    std::snprintf(def.size_name, sizeof def.size_name, "%s", m.pwg_name.c_str());
    def.size_width = m.width;
    def.size_length = m.length;
  }
  def.left_margin = def.right_margin = data->left_right;
  def.top_margin = def.bottom_margin = data->bottom_top;
  std::snprintf(def.source, sizeof def.source, "main");
  std::snprintf(def.type, sizeof def.type, "stationery");
  // This is a copy, so it has to come after the size, margins, source and type are filled in.
  data->media_ready[0] = def;

  // A set of attributes passed in by the caller is added to, not replaced.
  if (!*attrs) *attrs = ippNew();
  static const char* const overrides[] = {"document-number", "pages"};
  ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr, overrides);
  ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr, "normal");
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
  data->num_vendor = 0;
  for (const VendorOption& v : model.vendor) {
    // Stops before the attributes are added too, so an option that does not fit in `vendor` is not
    // advertised either.
    if (data->num_vendor >= PAPPL_MAX_VENDOR) break;
    data->vendor[data->num_vendor++] = v.name.c_str();
    // An option named "density" would be published as "density-supported" and "density-default".
    const std::string supported = v.name + "-supported", def_name = v.name + "-default";
    if (v.is_number) {
      ippAddRange(*attrs, IPP_TAG_PRINTER, supported.c_str(), v.minimum, v.maximum);
      // The default is kept as text; atoi makes 0 of one that does not start with a number.
      ippAddInteger(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def_name.c_str(), std::atoi(v.default_value.c_str()));
    } else {
      std::vector<const char*> values;
      for (const auto& c : v.choices) values.push_back(c.keyword.c_str());
      ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(), static_cast<int>(values.size()), nullptr,
                    values.data());
      ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, def_name.c_str(), nullptr, v.default_value.c_str());
    }
  }
}

// `data` is the App that system_cb registered. If the model cannot be made it returns false with
// `driver_data` untouched.
bool App::driver_cb(pappl_system_t*, const char* driver_name, const char*, const char*, pappl_pr_driver_data_t* driver_data,
                    ipp_t** driver_attrs, void* data) {
  auto* app = static_cast<App*>(data);
  const ModuleModel* model = app->model(driver_name);
  if (!model) return false;
  fill_driver_data(*model, driver_data, driver_attrs);
  return true;
}

// Null means no driver is proposed for a device PAPPL finds, so no printer is added by itself.
const char* App::autoadd_cb(const char*, const char*, const char*, void*) { return nullptr; }

// Printing and client reads are told to end before the system is asked to shut down. If system_cb
// has not stored a system yet, that last step is skipped.
void App::stop() {
  stop_printing();
  shut_client_reads();
  if (pappl_system_t* system = system_.load()) papplSystemShutdown(system);
}

// Returning null tells PAPPL there is no system to run.
pappl_system_t* App::system_cb(int num_options, cups_option_t* options, void* data) {
  auto* app = static_cast<App*>(data);
  const std::string folder = state_folder();
  const std::string spool = folder + "/spool";
  std::error_code error;
  // With an error_code this does not throw, and a folder that already exists counts as success.
  fs::create_directories(spool, error);
  const int port = std::atoi(option(num_options, options, "server-port", "8000").c_str());
  const std::string level = option(num_options, options, "log-level", "warn");
  // A level that is not one of the names tested here falls back to warnings.
  const pappl_loglevel_t loglevel = level == "debug" ? PAPPL_LOGLEVEL_DEBUG
                                    : level == "info"  ? PAPPL_LOGLEVEL_INFO
                                    : level == "error" ? PAPPL_LOGLEVEL_ERROR
                                                       : PAPPL_LOGLEVEL_WARN;
  const std::string log = option(num_options, options, "log-file", "-");
  pappl_system_t* system =
      papplSystemCreate(PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_NO_TLS,
                        "printhost", port, "_print,_universal", spool.c_str(), log.c_str(), loglevel, nullptr, false);
  if (!system) return nullptr;
  // Stored as soon as the system exists, so that stop() can reach it during the rest of the setup.
  app->system_ = system;
  // Loopback only unless told otherwise.
  const std::string listen = option(num_options, options, "listen-hostname", "localhost");
  // "*" becomes null, which PAPPL takes as all interfaces. Failing to listen ends the setup only
  // if `listeners_required` is set.
  if (!papplSystemAddListeners(system, listen == "*" ? nullptr : listen.c_str()) && app->listeners_required) {
    papplSystemDelete(system);
    return nullptr;
  }
  // Must come before the state is loaded: PAPPL recreates the saved printers then, and needs the
  // driver list and driver_cb for it.
  papplSystemSetPrinterDrivers(system, static_cast<int>(app->drivers_.size()), app->drivers_.data(), autoadd_cb, nullptr,
                               driver_cb, app);
  papplSystemSetFooterHTML(system, "printhost: every driver module as an IPP Everywhere printer");
  add_document_filters(system);
  add_device_schemes();
  // Static because the save callback gets a pointer to these characters and uses it long after
  // this function has returned.
  static std::string state_file;
  state_file = folder + "/printhost-printer-app.state";
  // The result is not looked at: on a first start there is no file to load, and the system simply
  // begins without saved printers.
  papplSystemLoadState(system, state_file.c_str());
  papplSystemSetSaveCallback(system, reinterpret_cast<pappl_save_cb_t>(papplSystemSaveState), state_file.data());
  return system;
}

}  // namespace host::printer_app
