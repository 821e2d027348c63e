#pragma once
// The hooks a separation module may give its frame: one constexpr table, built from `hooks` by
// naming each hook it gives, in any order; every hook is optional. A module passes the table to
// separation_module_image<Device, Hooks>(); a misspelt hook does not build.
//
//   .state<State>()           more module storage, in the segment as `own`
//   .channel<C>()             the card channel (SeparationChannel::card): a driver::ByteChannel
//                             built from (ModuleEnv&, Segment&), a BlockChannel for whole lines
//   .described((Segment&, driver::ModuleEnv&))   at the end of Describe: what else it reads
//   .job_begun((Segment&, driver::DriverBlock))  after BeginJob accepted the job
//   .line_geometry((Segment&))                   after the frame's line geometry: a walk of its own
//   .page_start((Segment&, const Out&) -> int16) in place of page_start and its header
//   .pass_switched((Segment&, const Out&) -> int16)   after the pass switch and its header
//   .convert_line((Segment&, driver::DriverBlock) -> bool)   the conversion stage: the ink of the
//                             pass for every source pixel into converted_line; false refuses the line
//   .own_halftone((Segment&, const LineWalk&, const Out&) -> int16)   HalftoneKind::own
//   .send_raster_line((Segment&, const Out&) -> int16)   the output stage: one raster line
//   .page_end((Segment&, const Out&) -> int16)   in place of page_end at EndJob
//
// The hooks are generic lambdas: the segment's type is the frame's, made from the table itself.
#include <tuple>

#include "driver_core/frame_hooks.h"

namespace separation {

// The entries of the table, in order.
enum class Hook {
  state,
  channel,
  described,
  job_begun,
  line_geometry,
  page_start,
  pass_switched,
  convert_line,
  own_halftone,
  send_raster_line,
  page_end,
};

template <class... Entries>
struct Hooks {
  std::tuple<Entries...> entries;

  template <class T>
  constexpr auto state() const { return driver::with_entry<Hook::state>(*this, driver::type_of<T>); }
  template <class T>
  constexpr auto channel() const { return driver::with_entry<Hook::channel>(*this, driver::type_of<T>); }
  template <class F>
  constexpr auto described(F f) const { return driver::with_entry<Hook::described>(*this, f); }
  template <class F>
  constexpr auto job_begun(F f) const { return driver::with_entry<Hook::job_begun>(*this, f); }
  template <class F>
  constexpr auto line_geometry(F f) const { return driver::with_entry<Hook::line_geometry>(*this, f); }
  template <class F>
  constexpr auto page_start(F f) const { return driver::with_entry<Hook::page_start>(*this, f); }
  template <class F>
  constexpr auto pass_switched(F f) const { return driver::with_entry<Hook::pass_switched>(*this, f); }
  template <class F>
  constexpr auto convert_line(F f) const { return driver::with_entry<Hook::convert_line>(*this, f); }
  template <class F>
  constexpr auto own_halftone(F f) const { return driver::with_entry<Hook::own_halftone>(*this, f); }
  template <class F>
  constexpr auto send_raster_line(F f) const { return driver::with_entry<Hook::send_raster_line>(*this, f); }
  template <class F>
  constexpr auto page_end(F f) const { return driver::with_entry<Hook::page_end>(*this, f); }
};

// The table with no hook given: every step is the frame's.
inline constexpr Hooks<driver::FrameStep, driver::FrameStep, driver::FrameStep, driver::FrameStep, driver::FrameStep,
                       driver::FrameStep, driver::FrameStep, driver::FrameStep, driver::FrameStep, driver::FrameStep,
                       driver::FrameStep>
    hooks{};

// Whether T is a table of separation hooks (the frame takes no other).
template <class T>
inline constexpr bool is_hooks = false;
template <class... Entries>
inline constexpr bool is_hooks<Hooks<Entries...>> = true;

}  // namespace separation
