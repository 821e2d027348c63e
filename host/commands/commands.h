#pragma once
// The printhost commands list, describe, print, preview, explain and ppd (serve, which runs virtual
// printers, has its own in host/serve/serve_request.h). Each returns the exit status; refusals
// are thrown as HostError.
#include <optional>
#include <string>

#include "host/job/job_options.h"

namespace host {

// Every module found, a line each, or (json) as one JSON array: name, printer, block_size, file.
int list_modules(bool json = false);
// `paper`: the paper entry whose page to show (index or start of its text); else the default.
int describe(const std::string& module, bool json, const std::optional<std::string>& paper = std::nullopt);

struct PrintRequest {
  std::string module;
  std::string picture;              // "-": standard input
  std::optional<std::string> output;  // default: the picture's name with .prn
  JobOptions options;
  std::optional<std::string> drive_c;  // drive C: of a card module (default: orvcfg's)
};
int print(const PrintRequest& request);

struct PreviewRequest {
  std::string stream;               // "-": standard input
  std::string module;
  std::optional<std::string> output;  // default: the stream's name with .preview.png
  JobOptions options;
};
int preview(const PreviewRequest& request);

// Every command the module's virtual printer reads in a stream, a line each (offset, length, what
// it does, the rows and columns it marked), or (json) as one JSON object: module, commands, error.
// A byte the printer cannot read ends the list and is named at its offset (status 2).
struct ExplainRequest {
  std::string stream;  // "-": standard input
  std::string module;
  JobOptions options;  // only the paper
  bool json = false;
};
int explain(const ExplainRequest& request);

// The PPD of a module, to `output` (nullopt or "-": standard output).
int write_ppd_file(const std::string& module, const std::optional<std::string>& output);

// `path` with its extension (if any) replaced by `extension`.
std::string replace_extension(const std::string& path, const std::string& extension);

}  // namespace host
