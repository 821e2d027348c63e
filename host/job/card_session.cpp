/*
 * Builds the session set-ups for modules that print through the interface card. A set-up carries
 * two callbacks: board describes the card for the machine, and prepare installs orvport in it; for
 * a module without the card, board returns a default description and prepare does nothing. One
 * variant takes the configuration from a drive C: folder, the other from a record in memory served
 * by RecordDrive. Refusals are thrown as bad input, partly when the set-up is made and partly when
 * its callbacks run.
 */
#include "host/job/card_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "host/host_error.h"
#include "platform/cards/card_settings.h"
#include "platform/dos/host_files.h"
#include "platform/machine.h"
#include "tools/orvcfg/orvcfg.h"
#include "tools/orvport/orvport.h"

namespace host {

namespace {
// The first line of what a DOS program wrote, without its line end.
std::string first_line(const std::string& text) {
  // Without a line end find_first_of gives npos, and substr then returns the whole text; an empty
  // text stays empty.
  const std::size_t end = text.find_first_of("\r\n");
  return text.substr(0, end);
}
}  // namespace

bool prints_through_card(const driver::ModuleImage& image) { return image.board == driver::ModuleImage::Board::interface_card; }

bool prints_through_card(const std::string& module) {
  try {
    // Finding the file and loading its image may both throw; the handler below turns either into a
    // plain false, so callers can ask about a name that may not exist.
    return prints_through_card(driver::ModuleLibrary(find_module_file(module)).image());
  } catch (const std::exception&) {
    return false;
  }
}

SessionSetup card_session_setup(const std::optional<std::string>& drive_c) {
  SessionSetup setup;
  // drive_c is captured by value because the callback runs after this function has returned. The
  // folder is looked up only for a card module, so other modules work without a configuration.
  setup.board = [drive_c](const driver::ModuleImage& image) {
    if (!prints_through_card(image)) return platform::BoardDescription{};
    const std::string folder = drive_c ? *drive_c : tools::orvcfg::default_drive_c();
    const auto found = tools::orvport::find_config(folder);
    if (!found)
      throw bad_input(fmt::format("{} prints through the interface card, and {} holds no card configuration "
                                  "(orvane/orvtmp.dat): run orvcfg --drive-c {} first",
                                  image.name, folder, folder));
    return tools::orvport::card_board(folder, found);
  };
  setup.prepare = [](platform::Machine& machine, const driver::ModuleImage& image) {
    if (!prints_through_card(image)) return;
    const tools::orvport::Installation installed = tools::orvport::install(machine);
    // The first line of orvport's own output becomes the reason, which keeps the error message to
    // one line.
    if (!installed.resident)
      throw bad_input(fmt::format("orvport did not install: {}", first_line(installed.console)));
  };
  return setup;
}

namespace {

// Drive C: in memory: the folder ORVANE holding the card's record ORVTMP.DAT, read-only. The paths
// are names below kRoot and reach no file of the host.
class RecordDrive final : public platform::HostFiles {
 public:
  static constexpr const char* kRoot = "/card";
  // Copies the record, so the drive does not depend on the lifetime of the config passed in.
  explicit RecordDrive(const platform::cards::CardConfig& config) : record_(config.bytes().begin(), config.bytes().end()) {}

  Kind kind(const std::string& path) override {
    if (path == kRoot || path == folder()) return Kind::Directory;
    return path == file() ? Kind::File : Kind::Missing;
  }
  std::vector<std::string> list(const std::string& path) override {
    if (path == kRoot) return {"ORVANE"};
    if (path == folder()) return {"ORVTMP.DAT"};
    return {};
  }
  bool searchable(const std::string& path) override { return kind(path) == Kind::Directory; }
  // A known path is its own canonical form, since there are no links or relative parts to resolve.
  std::optional<std::string> canonical(const std::string& path) override {
    if (kind(path) == Kind::Missing) return std::nullopt;
    return path;
  }
  Opened open(const std::string& root, const std::vector<std::string>& parts, Access access) override {
    // The name is compared before the access, so writing to an unknown file reports Missing and
    // only writing to the record reports Denied. The match is exact, in upper case.
    if (root != kRoot || parts != std::vector<std::string>{"ORVANE", "ORVTMP.DAT"}) return {-1, Failure::Missing};
    if (access != Access::Read) return {-1, Failure::Denied};
    // A handle is the index of its read position: the first open gives 0, the second 1, each
    // reading from the start on its own.
    const int handle = static_cast<int>(positions_.size());
    positions_.push_back(0);
    return {handle, Failure::None};
  }
  Opened create_new(const std::string&, const std::vector<std::string>&) override { return {-1, Failure::Denied}; }
  long read(int handle, std::uint8_t* into, std::size_t count) override {
    if (handle < 0 || static_cast<std::size_t>(handle) >= positions_.size()) return -1;
    std::size_t& at = positions_[static_cast<std::size_t>(handle)];
    // The count is cut to what is left, so the position never passes the end of the record.
    // Reading a 10-byte record 8 bytes at a time would return 8, then 2, then 0.
    const std::size_t n = std::min(count, record_.size() - at);
    std::copy_n(record_.begin() + static_cast<std::ptrdiff_t>(at), n, into);
    at += n;
    return static_cast<long>(n);
  }
  long write(int, const std::uint8_t*, std::size_t) override { return -1; }
  // Only checks the number. The position stays in the vector, so the handles opened later keep
  // their indexes.
  bool close(int handle) override { return handle >= 0 && static_cast<std::size_t>(handle) < positions_.size(); }

 private:
  static std::string folder() { return std::string(kRoot) + "/ORVANE"; }
  static std::string file() { return folder() + "/ORVTMP.DAT"; }

  std::vector<std::uint8_t> record_;
  std::vector<std::size_t> positions_;  // of every handle opened
};

}  // namespace

SessionSetup card_session_setup(const platform::cards::CardConfig& config) {
  // Checked here, before any machine exists, so a bad record is refused even if the module turns
  // out not to use the card.
  if (!platform::cards::dialogue_could_write(config))
    throw bad_input("the card settings are none orvcfg could write (printer 0-3, a base address of 000h-3FCh in steps of 4, "
                    "interrupt 3, 4, 5, 7, 10, 11, 12 or 15, DMA channel 1, 3, 5, 6 or 7)");
  auto drive = std::make_shared<RecordDrive>(config);
  SessionSetup setup;
  // The machine is given the drive by reference, so the set-up holds a share of it to keep it
  // alive.
  setup.keep = drive;
  setup.board = [config](const driver::ModuleImage& image) {
    if (!prints_through_card(image)) return platform::BoardDescription{};
    // The record goes straight to card_board, with no find_config search on the host.
    return tools::orvport::card_board("", tools::orvport::FoundConfig{config, platform::cards::CardConfig::kSize});
  };
  setup.prepare = [drive](platform::Machine& machine, const driver::ModuleImage& image) {
    if (!prints_through_card(image)) return;
    // The drive is mapped before orvport is installed, so that the record is already on C: when
    // orvport runs.
    machine.dos.map_drive(platform::Dos::kDriveC, RecordDrive::kRoot, *drive);
    const tools::orvport::Installation installed = tools::orvport::install(machine);
    if (!installed.resident)
      throw bad_input(fmt::format("orvport did not install: {}", first_line(installed.console)));
  };
  return setup;
}

// Meant for a job that has already stopped: a block still running then means its transfer did not
// end. Without a card, or with no block running, the result is nullopt and the cause lies
// elsewhere.
std::optional<std::string> card_fault(platform::Machine& machine) {
  if (!machine.interface_card() || !tools::orvport::block_running(machine)) return std::nullopt;
  return std::string("the interface card never finished a DMA transfer");
}

}  // namespace host
