#pragma once
// What a single-pass module gives its frame beside its device: one constexpr table of its
// printer, built from `printer` by naming each entry it gives, in any order. channel, stage and
// raster_line are required, band with a band form; every other entry is optional. A module passes
// the table to single_pass_module_image<Device, Printer>(); a misspelt entry does not build.
//
//   .channel<C>()             the printer channel (driver_core/channels); built from (ModuleEnv&)
//                             or (ModuleEnv&, C::State&)
//   .stage<S>()               the conversion stage: RasterStage<D, tone_shape> or one of the same
//                             shape (a `Line` type, `bool begin(DriverBlock)`, `void reset_defaults()`
//                             at Describe, and `std::int16_t put_line(DriverBlock, std::uint8_t*
//                             line_buffer, print)` that calls print(Line&) for every printed line)
//   .state<State>()           the printer's own job state, in the Page as `state`
//   .set_up_channel((ModuleEnv&, C::State&))   at BeginJob, before anything is sent: where the
//                             channel finds its port
//   .begin_page((Page&) -> int16)   after BeginJob built the stage (else 1)
//   .raster_line((Page&, S::Line&) -> int16)   one printed line
//   .band_open((Page&) -> bool)   whether EndJob has a band to close (else: a band holds a printed
//                             line). For printers that send a line in parts, so that a line cut
//                             short has already opened its band
//   .band((Page&) -> int16)   a full band, or the open band at EndJob
//   .next_pass((Page&) -> int16)   NextPass (else 1)
//   .end_page((Page&) -> int16)    EndJob, after the open band (else 1)
//
// Every hook returns 1, or 0 at the first refused byte; the frame passes the 0 up at once. The
// hooks are generic lambdas: the Page is the frame's, made from the table itself.
#include <tuple>

#include "driver_core/frame_hooks.h"

namespace driver {

// The entries of the table, in order.
enum class PrinterHook {
  channel,
  stage,
  state,
  set_up_channel,
  begin_page,
  raster_line,
  band_open,
  band,
  next_pass,
  end_page,
};

template <class... Entries>
struct SinglePassPrinter {
  std::tuple<Entries...> entries;

  template <class T>
  constexpr auto channel() const { return with_entry<PrinterHook::channel>(*this, type_of<T>); }
  template <class T>
  constexpr auto stage() const { return with_entry<PrinterHook::stage>(*this, type_of<T>); }
  template <class T>
  constexpr auto state() const { return with_entry<PrinterHook::state>(*this, type_of<T>); }
  template <class F>
  constexpr auto set_up_channel(F f) const { return with_entry<PrinterHook::set_up_channel>(*this, f); }
  template <class F>
  constexpr auto begin_page(F f) const { return with_entry<PrinterHook::begin_page>(*this, f); }
  template <class F>
  constexpr auto raster_line(F f) const { return with_entry<PrinterHook::raster_line>(*this, f); }
  template <class F>
  constexpr auto band_open(F f) const { return with_entry<PrinterHook::band_open>(*this, f); }
  template <class F>
  constexpr auto band(F f) const { return with_entry<PrinterHook::band>(*this, f); }
  template <class F>
  constexpr auto next_pass(F f) const { return with_entry<PrinterHook::next_pass>(*this, f); }
  template <class F>
  constexpr auto end_page(F f) const { return with_entry<PrinterHook::end_page>(*this, f); }
};

// The table with nothing given yet.
inline constexpr SinglePassPrinter<FrameStep, FrameStep, FrameStep, FrameStep, FrameStep, FrameStep, FrameStep,
                                   FrameStep, FrameStep, FrameStep>
    printer{};

// Whether T is a single-pass printer table (the frame takes no other).
template <class T>
inline constexpr bool is_single_pass_printer = false;
template <class... Entries>
inline constexpr bool is_single_pass_printer<SinglePassPrinter<Entries...>> = true;

}  // namespace driver
