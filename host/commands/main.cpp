// printhost: lists, describes and drives the printer driver modules, and previews their streams.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands/commands.h"
#include "host/host_error.h"
#include "host/serve/serve_request.h"

namespace {

// The job options shared by print and preview. Numbers are taken as text and read by the host,
// so that one that is no number is refused in the same words as one out of range.
struct JobFlags {
  // An empty size or position means that it was not given. The optional texts below keep "not
  // given" apart from an empty value, which still goes to the number parser.
  std::string size, position;
  std::optional<std::string> contrast, brightness, black_level, setting, bits;
  host::JobOptions options;

  // The parser keeps references to these members and writes to them during the parse, so the
  // object must neither move nor go away before then. Dither, colour, paper and quiet land in the
  // options directly; the others wait as text for resolve.
  void add_to(CLI::App& command) {
    auto& o = options;
    command.add_option("--dither", o.dither, "halftone: entry index or the start of its text");
    command.add_option("--color", o.color, "colour mode: entry index or the start of its text");
    command.add_option("--paper", o.paper, "paper size: entry index or the start of its text");
    command.add_option("--contrast", contrast, "contrast, within the published range")->type_name("INT");
    command.add_option("--brightness", brightness, "brightness, within the published range")->type_name("INT");
    command.add_option("--black-level", black_level, "black generation, within the published range")->type_name("INT");
    command.add_option("--setting", setting, "the module's own setting, within the published range")->type_name("INT");
    command.add_option("--size", size, "printed size WxH in printer dots (default: the largest that fits the page)");
    command.add_option("--position", position, "position X,Y in printer dots (default: the module's choice)");
    // The text behind this option is unset until the user gives it, so the default shown in the
    // help is taken from the options themselves.
    command.add_option("--bits", bits, "sample depth sent, 1-8")->type_name("INT")->default_str(std::to_string(o.bits));
    command.add_flag("-q,--quiet", o.quiet, "no messages but errors");
  }

  // Call this after the parse. Only what was given is overwritten, so the rest keeps the defaults
  // of JobOptions. The parsers it calls can refuse a value by throwing, which is why main calls it
  // inside the try block that reports host errors.
  host::JobOptions resolve() {
    if (!size.empty()) options.size = host::parse_size(size);
    if (!position.empty()) options.position = host::parse_position(position);
    if (contrast) options.contrast = host::parse_number("--contrast", *contrast);
    if (brightness) options.brightness = host::parse_number("--brightness", *brightness);
    if (black_level) options.black_level = host::parse_number("--black-level", *black_level);
    if (setting) options.setting = host::parse_number("--setting", *setting);
    if (bits) options.bits = host::parse_number("--bits", *bits);
    return options;
  }
};

// What the parser could not place, in the user's words: the first argument on the command line
// that no option or positional took, named with the command it was given to.
std::string unexpected_argument(const CLI::App& app, int argc, char** argv) {
  std::string command;
  // Leftovers are kept by the app and by each command apart, so both are gathered here. The last
  // command in the loop gives its name to the message; main allows just one.
  std::vector<std::string> left = app.remaining();
  for (const CLI::App* sub : app.get_subcommands()) {
    command = sub->get_name();
    for (const std::string& argument : sub->remaining()) left.push_back(argument);
  }
  if (left.empty()) return "unexpected argument";
  std::optional<std::string> first;
  // The gathered list does not keep the order of the command line, so argv is walked to find the
  // leftover typed first. The comparison with "=" covers a value joined to its option: for a
  // leftover --foo, the word --foo=3 matches and --foo is named.
  for (int i = 1; i < argc && !first; ++i)
    for (const std::string& argument : left)
      if (argv[i] == argument || std::string_view(argv[i]).starts_with(argument + "=")) {
        first = argument;
        break;
      }
  // A leftover that matches no word of argv as typed is still named.
  if (!first) first = left.front();
  const std::string help = command.empty() ? "--help" : command + " --help";
  const std::string of = command.empty() ? "" : " for " + command;
  // A lone "-" is an argument and not an option, as it stands for standard input or output.
  if (first->size() > 1 && first->front() == '-')
    return fmt::format("unknown option {}{} ({} lists the options)", *first, of, help);
  return fmt::format("unexpected argument {}{} ({} shows what it takes)", *first, of, help);
}

// An option that takes one value and was given more than once, named with the command it was
// given to; nothing when there is none. (A flag given again is taken as given once.)
std::optional<std::string> repeated_option(const CLI::App& app) {
  // The app itself comes first, then the commands that were parsed, so an option of the app is
  // reported before one of a command.
  std::vector<const CLI::App*> commands{&app};
  for (const CLI::App* sub : app.get_subcommands()) commands.push_back(sub);
  for (const CLI::App* command : commands)
    for (const CLI::Option* option : command->get_options()) {
      const std::size_t given = option->count();
      // Options that may rightly repeat are passed over, such as --module and --listen of serve,
      // which collect a list.
      if (given < 2 || option->get_positional() || option->get_items_expected_max() != 1 ||
          option->get_multi_option_policy() != CLI::MultiOptionPolicy::Throw)
        continue;
      // The long name is preferred, whichever form was typed: "-o a -o b" after print gives
      // "--output given twice for print: give it once".
      const std::string name = option->get_lnames().empty() ? "-" + option->get_snames().front() : "--" + option->get_lnames().front();
      const std::string of = command == &app ? "" : " for " + command->get_name();
      return fmt::format("{} given {}{}: give it once", name, given == 2 ? std::string("twice") : fmt::format("{} times", given), of);
    }
  return std::nullopt;
}

}  // namespace

// Runs in three stages: the commands and their options are declared, the first word is checked by
// hand and the line parsed, and then the chosen command is run. The variables bound to options are
// filled by the parse, so their values mean nothing before it. Trouble with the command line
// returns bad_input; trouble while running returns the status its exception carries, or job_failed
// for other exceptions.
int main(int argc, char** argv) {
  CLI::App app{"printhost: print pictures through the printer driver modules"};
  // Exactly one command must be given. The dispatch at the end leans on this: when no other
  // command was parsed, it must be preview.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("printhost ") + PRINTHOST_VERSION, "the program's name and version");

  bool list_json = false;
  auto* list = app.add_subcommand("list", "every module found, with its printer and block form");
  list->add_flag("--json", list_json, "as a JSON array: name, printer, block form and file of each module");

  std::string describe_module;
  bool json = false;
  auto* describe = app.add_subcommand("describe", "what a module publishes: resolution, page, passes and option groups");
  describe->add_option("MODULE", describe_module, "module name or path")->required();
  describe->add_flag("--json", json, "as JSON");
  std::string describe_paper;
  describe->add_option("--paper", describe_paper, "show the page of this paper entry (index or the start of its text)");

  host::PrintRequest print_request;
  JobFlags print_flags;
  std::string print_output;
  auto* print = app.add_subcommand("print", "print a picture (PNG, JPEG, TIFF, PNM; - for standard input) into a stream");
  print->add_option("MODULE", print_request.module, "module name or path")->required();
  print->add_option("PICTURE", print_request.picture, "the picture")->required();
  print->add_option("-o,--output", print_output, "the stream (default: the picture's name with .prn; - for standard output)");
  print_flags.add_to(*print);
  std::string print_drive_c;
  print->add_option("--drive-c", print_drive_c,
                    "for a module on the interface card: the folder that is drive C:, holding the card's configuration "
                    "(default: orvcfg's)");

  host::PreviewRequest preview_request;
  JobFlags preview_flags;
  std::string preview_output;
  auto* preview = app.add_subcommand("preview", "show a stream as its printer would print it, as a PNG");
  preview->add_option("STREAM", preview_request.stream, "the stream (- for standard input)")->required();
  preview->add_option("--module", preview_request.module, "the module that made the stream")->required();
  preview->add_option("-o,--output", preview_output, "the PNG, or a PDF when it ends in .pdf (default: the stream's name with .preview.png)");
  preview_flags.add_to(*preview);
  // The options that shape a print have nothing to shape in a preview, which shows the stream as
  // it was printed: they stay out of its help and are refused by name.
  constexpr const char* preview_refuses[] = {"--dither", "--color", "--contrast", "--brightness", "--black-level",
                                             "--setting", "--size", "--position", "--bits"};
  // An empty group hides an option from the help, but it is still parsed, so that the check before
  // the preview can refuse it by name. get_option throws for a name it does not know, so each name
  // in the list must match one that JobFlags adds.
  for (const char* name : preview_refuses) preview->get_option(name)->group("");

  host::ExplainRequest explain_request;
  std::string explain_paper;
  auto* explain = app.add_subcommand("explain", "list every command a stream holds, as its printer reads it");
  explain->add_option("STREAM", explain_request.stream, "the stream (- for standard input)")->required();
  explain->add_option("--module", explain_request.module, "the module that made the stream")->required();
  explain->add_option("--paper", explain_paper, "paper size: entry index or the start of its text");
  explain->add_flag("--json", explain_request.json, "as one JSON object: module, commands, error");

  std::string ppd_module, ppd_output;
  auto* ppd = app.add_subcommand("ppd", "write the CUPS PPD of a module, made from what it describes");
  ppd->add_option("MODULE", ppd_module, "module name or path")->required();
  ppd->add_option("-o,--output", ppd_output, "the PPD file (default: standard output)");

  // The limits below show the values this object holds as their defaults, because
  // capture_default_str reads the bound variable when it is called. A default changed after that
  // call would not show in the help.
  host::ServeRequest serve_request;
  std::vector<std::string> serve_modules, serve_listens;
  auto* serve = app.add_subcommand("serve", "serve virtual printers on TCP ports: each connection is a job, each page a PNG");
  // Modules and addresses are collected as two separate lists; they are matched up only after the
  // parse, in pair_printers.
  serve->add_option("--module", serve_modules, "a module to serve (repeat for several printers)")->required();
  serve->add_option("--listen", serve_listens, "HOST:PORT for the module in the same place (default 127.0.0.1:9100, 9101, ...)");
  serve->add_option("--out", serve_request.out_dir, "directory for the PNG pages")->capture_default_str();
  serve->add_option("--paper", serve_request.paper, "paper size: entry index or the start of its text");
  serve->add_option("--idle-seconds", serve_request.idle_seconds, "end a job whose peer sends nothing this long")
      ->capture_default_str()->check(CLI::Range(1, 86400));
  serve->add_option("--max-seconds", serve_request.max_seconds, "end a job that lasts longer than this")
      ->capture_default_str()->check(CLI::Range(1, 86400));
  // Both bounds are long, since Range takes its two bounds as one type; zero is allowed and turns
  // the limit off.
  serve->add_option("--min-rate", serve_request.min_rate,
                    "end a job whose peer sends fewer bytes a second than this over each --idle-seconds (0: any rate)")
      ->capture_default_str()->check(CLI::Range(0L, 1L << 30));
  serve->add_option("--workers", serve_request.workers, "jobs at once (default: one per CPU the process may run on)")->check(CLI::Range(0, 1024));
  // Counted in MiB, so the upper bound of 1 << 22 is 4194304 MiB, or 4 TiB.
  serve->add_option("--memory", serve_request.memory_mb, "MiB of memory for the pages of the jobs at once; a job waits for room")
      ->capture_default_str()->check(CLI::Range(16, 1 << 22));
  serve->add_option("--queue", serve_request.queue, "connections accepted and waiting for their first bytes or a worker, at most")
      ->capture_default_str()->check(CLI::Range(1, 65536));
  serve->add_flag("-q,--quiet", serve_request.quiet, "no messages but errors");
  // IsMember lets only the two words through, so the later comparison with "pdf" settles the
  // format.
  std::string serve_format = "png";
  serve->add_option("--format", serve_format, "png: a PNG a page; pdf: each job's pages as one PDF at the paper's size")
      ->check(CLI::IsMember({"png", "pdf"}))
      ->capture_default_str();
  std::string serve_http;
  serve->add_option("--http", serve_http, "HOST:PORT or PORT (on loopback) for the web page of the jobs received");

  // No command, or a first word that names none, would otherwise be reported as a missing command.
  std::string names;
  bool known = false;
  // The empty filter yields every command declared. The call without arguments yields only those
  // parsed, which would be none at this point.
  for (const CLI::App* command : app.get_subcommands({})) {
    known = known || (argc > 1 && command->get_name() == argv[1]);
    names += (names.empty() ? "" : ", ") + command->get_name();
  }
  // This comes before the checks below, which read argv[1].
  if (argc == 1) {
    fmt::print(stderr, "printhost: give a command: one of {} (--help for more)\n", names);
    return host::exit_status::bad_input;
  }
  // An empty first word begins with the terminating zero, not a dash, and so is reported as an
  // unknown command too.
  if (argv[1][0] != '-' && !known) {
    fmt::print(stderr, "printhost: unknown command {}: give one of {} (--help for more)\n", argv[1], names);
    return host::exit_status::bad_input;
  }
  // Only help and version may stand before the command. "printhost -q print ..." is refused here,
  // although print itself takes -q.
  if (argv[1][0] == '-' && std::string_view(argv[1]) != "-h" && std::string_view(argv[1]) != "--help" &&
      std::string_view(argv[1]) != "--version") {
    fmt::print(stderr, "printhost: unknown option {}: give a command first, one of {} (--help for more)\n", argv[1], names);
    return host::exit_status::bad_input;
  }

  // The handlers run from the particular to the general: CallForHelp and ExtrasError derive from
  // ParseError, which would catch them if it stood first.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return app.exit(CLI::CallForHelp());
  } catch (const CLI::ExtrasError&) {
    fmt::print(stderr, "printhost: {}\n", unexpected_argument(app, argc, argv));
    return host::exit_status::bad_input;
  } catch (const CLI::ParseError& error) {
    // A request for the version also arrives as a ParseError, with exit code 0; app.exit prints
    // its text and returns success.
    if (error.get_exit_code() == 0) return app.exit(error);
    // Looked for ahead of the parser's own message, so a line that repeats an option and has
    // another fault as well is reported for the repetition.
    if (const std::optional<std::string> repeated = repeated_option(app)) {
      fmt::print(stderr, "printhost: {}\n", *repeated);
      return host::exit_status::bad_input;
    }
    fmt::print(stderr, "printhost: {}\n", error.what());
    return host::exit_status::bad_input;
  }

  // A command converts to true when it was parsed. Values are converted and commands run inside
  // this one block, so a refused number and a failed job are reported in the same way.
  try {
    if (*list) return host::list_modules(list_json);
    if (*describe)
      return host::describe(describe_module, json,
                            describe->count("--paper") > 0 ? std::optional<std::string>(describe_paper) : std::nullopt);
    if (*explain) {
      // The count tells an option that was given from one left out, even when its value is empty;
      // without it an empty paper would be passed on each time.
      if (explain->count("--paper") > 0) explain_request.options.paper = explain_paper;
      return host::explain(explain_request);
    }
    if (*ppd) return host::write_ppd_file(ppd_module, ppd_output.empty() ? std::nullopt : std::optional(ppd_output));
    if (*serve) {
      serve_request.printers = host::pair_printers(serve_modules, serve_listens);
      if (serve->count("--http") > 0) serve_request.http = host::parse_listen_address(serve_http, "--http");
      serve_request.pdf = serve_format == "pdf";
      // The tray shows each page as the PNG it was written as.
      if (serve_request.pdf && serve_request.http)
        throw host::bad_input("--format pdf and --http: the tray's page shows PNG pages (and offers each job as a PDF); give one of them");
      return host::serve(serve_request);
    }
    if (*print) {
      print_request.options = print_flags.resolve();
      // Left unset when the option is absent, so that the default name can be worked out from the
      // picture. An empty --drive-c, in contrast, counts as not given.
      if (print->count("--output") > 0) print_request.output = print_output;
      if (!print_drive_c.empty()) print_request.drive_c = print_drive_c;
      return host::print(print_request);
    }
    // Only preview is left here. The refused options are gathered first, so that one message names
    // them all: "--dither, --size".
    std::string refused;
    for (const char* name : preview_refuses)
      if (preview->count(name) > 0) refused += (refused.empty() ? "" : ", ") + std::string(name);
    if (!refused.empty())
      throw host::bad_input("preview takes no print options (" + refused +
                            "): it shows the stream as it was printed; keep --paper as print had it");
    // Past the refusal, only --paper and --quiet can have been set, so resolve has no text to
    // convert and returns them beside the defaults.
    preview_request.options = preview_flags.resolve();
    if (preview->count("--output") > 0) preview_request.output = preview_output;
    return host::preview(preview_request);
  } catch (const host::HostError& error) {
    fmt::print(stderr, "printhost: {}\n", error.what());
    // A host error brings its own exit status, so bad input and a failed job stay distinct to the
    // caller of the program.
    return error.status();
  } catch (const std::exception& error) {
    fmt::print(stderr, "printhost: {}\n", error.what());
    return host::exit_status::job_failed;
  }
}
