/*
 * Writes a module's PPD to standard output or to a named file. The text is complete before the
 * file is opened, so a module that fails to load leaves the output alone.
 */
#include <fmt/format.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/commands/commands.h"
#include "host/cups/ppd_model.h"
#include "host/host_error.h"
#include "host/output/output_file.h"

namespace host {

int write_ppd_file(const std::string& module, const std::optional<std::string>& output) {
  const std::string text = write_ppd(make_ppd_model(module));
  if (!output || *output == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? exit_status::ok : exit_status::job_failed;
  }
  OutputFile file(*output);
  // One write may take only part of the text, so the rest is sent again from `done`; commit
  // follows once all of it is written.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(file.fd(), text.data() + done, text.size() - done);
    if (n < 0) throw bad_input(fmt::format("cannot write {}: {}", file.shown(), std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
  file.commit();
  return exit_status::ok;
}

}  // namespace host
