/*
 * Turns a constexpr device description and a hook table into one printer module, with most choices
 * settled at compile time by if constexpr. The dispatcher reads the function code from the driver
 * block and calls one handler, which works on a Segment that keeps its contents from call to call.
 * BeginJob has to come before PutLine, because it builds the stage and empties the band. PutLine
 * may leave a partly filled band behind for the next PutLine to continue or for EndJob to send. A
 * 0 from the stage or a hook ends the handler at once and becomes its result.
 */
#pragma once
// The frame every single-pass module runs: its data segment (texts, line buffer, conversion stage,
// band, channel state, the printer's own state), the function codes of both block forms, Describe
// and SelectPaper from the device description, and the page loop: BeginJob builds the stage and
// calls the printer's begin_page; PutLine walks the printed lines through the printer's
// raster_line and closes bands through its band hook; EndJob sends an open band and calls
// end_page.
//
// A module is a constexpr SinglePassDevice D and a table of its printer's hooks
// (driver_core/single_pass/hooks.h).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "driver_core/channels/channels.h"
#include "driver_core/console_message.h"
#include "driver_core/dispatch.h"
#include "driver_core/module_image.h"
#include "driver_core/option_texts.h"
#include "driver_core/single_pass/band.h"
#include "driver_core/single_pass/raster_stage.h"
#include "driver_core/single_pass/device.h"
#include "driver_core/single_pass/hooks.h"

namespace driver {

namespace single_pass_detail {

// Cuts the fixed four-slot array down to its first N texts. N may not exceed 4.
template <std::size_t N>
constexpr std::array<std::string_view, N> first_texts(const std::array<std::string_view, 4>& all) {
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = all[i];
  return out;
}

// The stored form of a published list; a list of no entries stores nothing.
template <const PublishedList& L>
struct ListTexts {
  // Sized by stored(), not count: with count 2 and held 3, three texts are kept here, although
  // publish later offers only two.
  static constexpr auto texts = first_texts<L.stored()>(L.texts);
  DRIVER_OPTION_TEXTS(list, texts);
  void fill(const void* base) { list.fill(base, texts); }
};
// Chosen on count alone, so a list with count 0 stores nothing even if held is set. The empty fill
// lets the owner fill all four lists without asking which exist.
template <const PublishedList& L>
  requires(L.count == 0)
struct ListTexts<L> {
  void fill(const void*) {}
};

template <std::size_t Length>
struct MessageText {
  FixedText<Length> text;
  void fill(std::string_view s) { text.fill(s); }
};
// Has no text member, so passing it to message() does not compile. Describe guards the banner
// against this; function_error has no such guard in dispatch, so a device must give a non-empty
// one.
template <>
struct MessageText<0> {
  void fill(std::string_view) {}
};

}  // namespace single_pass_detail

template <const SinglePassDevice& D>
struct SinglePassTexts {
  // Static copies, so that each list can be passed by reference as a template argument to both
  // ListTexts and publish.
  static constexpr PublishedList kDither = D.dither;
  static constexpr PublishedList kColor = D.color;
  static constexpr PublishedList kStatus = D.status;
  static constexpr PublishedList kPaper = D.paper;
  single_pass_detail::ListTexts<kDither> dither;
  single_pass_detail::ListTexts<kColor> color;
  single_pass_detail::ListTexts<kStatus> status;
  single_pass_detail::ListTexts<kPaper> paper;
  single_pass_detail::MessageText<D.banner.size()> banner;
  single_pass_detail::MessageText<D.function_error.size()> function_error;

  void fill(const void* segment_base) {
    dither.fill(segment_base);
    color.fill(segment_base);
    status.fill(segment_base);
    paper.fill(segment_base);
    banner.fill(D.banner);
    function_error.fill(D.function_error);
  }
};

template <const SinglePassDevice& D, const auto& P>
struct SinglePassFrame {
  static_assert(is_single_pass_printer<std::remove_cvref_t<decltype(P)>>,
                "a single-pass module's printer is a driver::SinglePassPrinter table");

  // Whether the printer gave entry K, and the entry.
  template <PrinterHook K>
  static constexpr bool gives = driver::gives<K, P>;
  template <PrinterHook K>
  static constexpr const auto& hook() { return entry<K>(P); }

  // Band::row_bit shifts 0x80 right by the row number: rows 0 to 7 give 0x80 down to 0x01, and a
  // ninth row would have no bit left in the byte. The limit holds for the records form too.
  static_assert(D.band == BandForm::none || (D.band_rows >= 1 && D.band_rows <= 8));
  static_assert(gives<PrinterHook::channel> && gives<PrinterHook::stage> && gives<PrinterHook::raster_line>,
                "a single-pass printer gives its channel, its stage and raster_line");
  static_assert((D.band != BandForm::none) == gives<PrinterHook::band>,
                "a band hook exactly where the device has a band form");
  static_assert(D.band != BandForm::none || !gives<PrinterHook::band_open>, "band_open only with a band form");
  static_assert(D.paper_choice != PaperChoice::table || D.paper.count >= 1 || D.paper_entries >= 1);
  // A published paper list decides the number of entries; paper_entries counts only without one.
  // Either way it must stay within the four slots of D.papers, which set_page indexes.
  static constexpr int kPaperEntries = D.paper.count > 0 ? D.paper.count : D.paper_entries;

  using Channel = entry_type<PrinterHook::channel, P, void>;
  using Stage = entry_type<PrinterHook::stage, P, void>;
  using Line = typename Stage::Line;
  using State = entry_type<PrinterHook::state, P, NoState>;
  using ChannelState = typename Channel::State;
  using BandStore = Band<D.band, D.max_output_width>;

  struct Segment {
    static constexpr std::uint8_t max_reduction = D.max_reduction;

    ModuleFrame frame;
    SinglePassTexts<D> texts;
    // Room for three planes of the widest source line. Describe publishes its address and PutLine
    // reads the samples from here.
    std::uint8_t line_buffer[3 * D.max_source_width];
    Stage stage;
    BandStore band;
    ChannelState channel_state;
    State state;

    Segment() : stage{}, band{}, channel_state{}, state{} { texts.fill(this); }
  };

  // What a hook works with during one call.
  struct Page {
    // A Page is built afresh for each call. State, band and stage are references into the segment,
    // so changes to them last; the channel is held by value, so whatever it must remember belongs
    // in its State.
    Segment& segment;
    ModuleEnv& env;
    DriverBlock block;
    Channel put;
    State& state;
    BandStore& band;
    Stage& stage;
  };

  static Channel open_channel(Segment& s, ModuleEnv& env) {
    // A channel that can take its saved state gets it; otherwise the braces also accept a plain
    // aggregate holding just the environment.
    if constexpr (std::is_constructible_v<Channel, ModuleEnv&, ChannelState&>)
      return Channel(env, s.channel_state);
    else
      return Channel{env};
  }
  static Page page(Segment& s, ModuleEnv& env) {
    return Page{s, env, env.block(), open_channel(s, env), s.state, s.band, s.stage};
  }

  // --- the console ---

  template <class Text>
  static void message(ModuleEnv& env, const Text& t) {
    if constexpr (D.console == ConsoleUse::per_message)
      console_message(env, t.text);
    else if constexpr (D.console == ConsoleUse::kept_handle)
      console_write(env, env.frame().console_handle, t.text.bytes, t.text.length);
    else
      console_write(env, 0, t.text.bytes, t.text.length);
  }

  // --- function codes ---

  template <const PublishedList& L, class Texts>
  static void publish(ModuleEnv& env, OptionList list, Texts& texts) {
    // Needed for compiling as well as for leaving the host's list alone: the texts of an empty
    // list have no `list` member.
    if constexpr (L.count > 0) {
      publish_list(env, list, L.kind, L.selection, texts.list);
      // Written last, because the stored texts can outnumber the offered ones.
      list.set_count(L.count);
    }
  }
  static void publish(NumericSetting setting, const PublishedSetting& p) {
    if (p.published())
      setting.set(p.kind, p.value, p.minimum, p.maximum);
  }

  static void set_page(DriverBlock b, int entry) {
    const SinglePassPaper& paper = D.papers[static_cast<std::size_t>(entry)];
    b.set_page_width(paper.page_width);
    b.set_page_height(paper.page_height);
    // Zero leaves the block's value standing. Describe therefore writes the device's resolution
    // before it calls set_page.
    if (paper.x_resolution) b.set_x_resolution(paper.x_resolution);
    if (paper.y_resolution) b.set_y_resolution(paper.y_resolution);
  }

  static std::int16_t describe(Segment& s, ModuleEnv& env) {
    s.stage.reset_defaults();
    if constexpr (D.console == ConsoleUse::kept_handle) {
      if (env.frame().console_handle == kNoConsoleHandle) console_open(env);  // one handle, however often
    }
    if constexpr (D.banner.size() > 0 && D.console != ConsoleUse::handle_zero) message(env, s.texts.banner);
    DriverBlock b = env.block();
    using T = SinglePassTexts<D>;
    publish<T::kDither>(env, b.dither_options(), s.texts.dither);
    publish<T::kColor>(env, b.color_options(), s.texts.color);
    publish<T::kStatus>(env, b.status_messages(), s.texts.status);
    if (env.has_paper_sizes()) publish<T::kPaper>(env, b.paper_sizes(), s.texts.paper);
    publish(b.contrast(), D.contrast);
    publish(b.brightness(), D.brightness);
    publish(b.black_level(), D.black_level);
    publish(b.device_setting(), D.device_setting);
    b.set_x_resolution(D.x_resolution);
    b.set_y_resolution(D.y_resolution);
    b.set_pass_count(1);
    if constexpr (D.publishes_positions) {
      b.set_x_position(position_default);
      b.set_y_position(position_default);
    }
    b.set_line_buffer(env.far(s.line_buffer));
    // The default selection is used as an index without a range check, so the device must name a
    // valid entry of D.papers.
    set_page(b, D.paper_choice == PaperChoice::table ? D.paper.selection : 0);
    return 1;
  }

  static std::int16_t select_paper(Segment& s, ModuleEnv& env) {
    if constexpr (D.paper_choice == PaperChoice::fixed) {
      return 1;
    } else if constexpr (D.paper_choice == PaperChoice::refused) {
      message(env, s.texts.function_error);
      return 0;
    } else {
      DriverBlock b = env.block();
      if constexpr (D.paper_shared_geometry_first) {
        b.set_x_resolution(D.x_resolution);
        b.set_y_resolution(D.y_resolution);
        b.set_page_height(D.papers[0].page_height);
      }
      const std::int8_t entry = b.paper_sizes().selection();
      // The selection is signed and comes from the block, so both ends are checked: with three
      // entries, 0 to 2 pass, while -1 and 3 return 0.
      if (entry < 0 || entry >= kPaperEntries) return 0;
      set_page(b, entry);
      return 1;
    }
  }

  static std::int16_t begin_job(Segment& s, ModuleEnv& env) {
    env.frame().printer_stuck = 0;  // every job tries the printer afresh
    // A refused job returns before the band, the channel or the printer is touched.
    if (!s.stage.begin(env.block())) return 0;
    // Drops rows left by a job that was cut short or whose band was refused; they would otherwise
    // be printed at the top of this page.
    s.band.clear();
    // Runs before page(), which constructs the channel from the state this hook fills in.
    if constexpr (gives<PrinterHook::set_up_channel>) hook<PrinterHook::set_up_channel>()(env, s.channel_state);
    if constexpr (gives<PrinterHook::begin_page>) {
      Page p = page(s, env);
      return hook<PrinterHook::begin_page>()(p);
    } else {
      return 1;
    }
  }

  // A printed line the printer took counts in the band; a full band goes to the printer.
  static std::int16_t count_band_row(Page& p) {
    if constexpr (D.band == BandForm::none) {
      return 1;
    } else {
      // With band_rows 8, the first seven lines only raise the count; the eighth makes it 8 and
      // calls the band hook. During that hook rows equals band_rows, so row_bit() no longer names
      // a row.
      if (++p.band.rows < D.band_rows) return 1;
      if (!hook<PrinterHook::band>()(p)) return 0;
      p.band.clear();
      return 1;
    }
  }

  static std::int16_t put_line(Segment& s, ModuleEnv& env) {
    Page p = page(s, env);
    return s.stage.put_line(p.block, s.line_buffer, [&p](Line& line) -> std::int16_t {
      // The && keeps a refused line out of the band count and reduces the hook's result to 1 or 0.
      // This runs once per printed line, so an enlarged source line can fill a band midway and
      // start the next.
      return hook<PrinterHook::raster_line>()(p, line) && count_band_row(p);
    });
  }

  static std::int16_t next_pass(Segment& s, ModuleEnv& env) {
    if constexpr (gives<PrinterHook::next_pass>) {
      Page p = page(s, env);
      return hook<PrinterHook::next_pass>()(p);
    } else {
      return 1;
    }
  }

  static std::int16_t reserved4(Segment&, ModuleEnv&) { return D.reserved4_result; }

  static bool band_open(Page& p) {
    if constexpr (gives<PrinterHook::band_open>)
      return hook<PrinterHook::band_open>()(p);
    else
      return p.band.open();
  }

  static std::int16_t end_job(Segment& s, ModuleEnv& env) {
    Page p = page(s, env);
    if constexpr (D.band != BandForm::none) {
      // Sends the short last band: with band_rows 8 and 20 printed lines, PutLine has sent two
      // bands and this one goes out with rows at 4. If it is refused, end_page is not called and
      // the band is kept.
      if (band_open(p)) {
        if (!hook<PrinterHook::band>()(p)) return 0;
        s.band.clear();
      }
    }
    if constexpr (gives<PrinterHook::end_page>)
      return hook<PrinterHook::end_page>()(p);
    else
      return 1;
  }

  // The entries are matched by position and all have the same signature, so swapping two would
  // still compile and misroute calls.
  static constexpr FunctionTable<Segment> kTable{describe, begin_job, put_line, next_pass,
                                                 reserved4, end_job,   select_paper};

  static std::int16_t dispatch(Segment& s, ModuleEnv& env) {
    switch (env.block().function_code()) {
      case 0: return kTable.describe(s, env);
      case 1: return kTable.begin_job(s, env);
      case 2: return kTable.put_line(s, env);
      case 3: return kTable.next_pass(s, env);
      case 4: return kTable.reserved4(s, env);
      case 5: return kTable.end_job(s, env);
      case 6: return kTable.select_paper(s, env);
      default:
        message(env, s.texts.function_error);
        return 0;
    }
  }
};

// The module image of a single-pass device and its printer.
template <const SinglePassDevice& D, const auto& P>
const ModuleImage& single_pass_module_image() {
  using Frame = SinglePassFrame<D, P>;
  // Static, so the returned reference stays valid; each pair of device and printer table has its
  // own image.
  static constexpr ModuleImage image =
      make_module_image<typename Frame::Segment, Frame::dispatch>(D.module, D.printer, D.form, 0, D.layout);
  return image;
}

}  // namespace driver
