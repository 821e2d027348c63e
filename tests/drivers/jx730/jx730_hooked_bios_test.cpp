// A resident program that hooks the printer or keyboard interrupt sees every request a BIOS-channel
// module makes, as on a PC: every byte of a job, every status check and every keystroke check,
// also when it hooks the vector while the module waits for a busy printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver_core/channels/bios_channel.h"
#include "tests/drivers/jx730/jx730_host.h"
#include "tests/support/resident_recorder.h"

using namespace jx730_test;
using test_support::first_difference;
using test_support::ResidentRecorder;

namespace {

const Picture kPicture = Picture::mixed(40, 9);
const Job kJob{.output_width = 60, .output_height = 13, .color = 0, .dither = 1};

}  // namespace

TEST(HookedBios, AHookedPrinterInterruptSeesEveryByteOfAJob) {
  Jx730Host plain;
  const Bytes expected = plain.print(kPicture, kJob);
  ASSERT_GT(expected.size(), 500u);

  Jx730Host host;
  ResidentRecorder resident(host.pc.machine);
  resident.hook_printer();
  resident.hook_keyboard();
  const Bytes sent = host.print(kPicture, kJob);
  EXPECT_EQ(first_difference(sent, expected), "") << "hooking changes nothing in the stream";
  EXPECT_EQ(first_difference(resident.printed, sent), "") << "every byte passed through the hook";
  // A ready printer: one status request and one keystroke check per byte.
  EXPECT_EQ(resident.printer_status_requests, sent.size());
  EXPECT_EQ(resident.keystroke_checks, sent.size());
}

// A printer that stays busy for `busy_polls` status reads and, at poll `hook_at` of them, has a
// resident program hook both vectors.
class HookWhileBusyPrinter final : public platform::PrinterDevice {
 public:
  HookWhileBusyPrinter(ResidentRecorder& resident, platform::ByteSink& sink, int busy_polls, int hook_at)
      : resident_(resident), inner_(sink), hook_at_(hook_at) {
    inner_.busy_for(static_cast<std::uint64_t>(busy_polls));
  }
  std::uint8_t status_lines() override {
    if (++polls_ == hook_at_) {
      resident_.hook_printer();
      resident_.hook_keyboard();
    }
    return inner_.status_lines();
  }
  void strobe(std::uint8_t byte) override { inner_.strobe(byte); }
  void flush() override { inner_.flush(); }

 private:
  ResidentRecorder& resident_;
  platform::ScriptedPrinter inner_;
  int hook_at_;
  int polls_ = 0;
};

TEST(HookedBios, AHookInstalledWhileThePrinterIsBusySeesTheRestOfTheWait) {
  struct Case {
    const char* name;
    int busy_polls, hook_at;
    std::uint64_t checks_seen, status_seen;
  };
  // Each busy status read is one round of keystroke check and status request; the round that
  // finds the printer ready sends the byte. A hook installed during round n sees rounds n + 1 on.
  const Case cases[] = {
      {"hooked in the first busy round", 5, 1, 5, 5},
      {"hooked in the last busy round", 5, 5, 1, 1},
      {"hooked at the transfer's own status read", 5, 7, 0, 0},
  };
  for (const Case& c : cases) {
    Jx730Host host;
    ResidentRecorder resident(host.pc.machine);
    HookWhileBusyPrinter printer(resident, host.pc.capture, c.busy_polls, c.hook_at);
    host.pc.port.attach(&printer);
    driver::ModuleEnv env(host.pc.machine, host.module.segment(), driver::BlockForm::Current);
    EXPECT_EQ(driver::printer_put_byte(env, 0x5A), 1) << c.name;
    printer.flush();
    EXPECT_EQ(host.pc.capture.bytes, Bytes{0x5A}) << c.name;
    EXPECT_EQ(resident.keystroke_checks, c.checks_seen) << c.name;
    EXPECT_EQ(resident.printer_status_requests, c.status_seen) << c.name;
    EXPECT_EQ(resident.printed, c.checks_seen ? Bytes{0x5A} : Bytes{}) << c.name;
  }
}
