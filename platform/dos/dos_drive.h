#pragma once
// A DOS drive on a host directory: its current directory, and DOS paths turned into host paths.
//
// Both '\' and '/' separate path parts. Names match the host's entries without regard to case; a
// name that matches nothing keeps the spelling it was given, so a new file is created as the
// program spelled it. A path that would leave the mapped directory, by ".." past its root or
// through a link that points elsewhere, does not resolve.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/host_files.h"

namespace platform {

class DosDrive {
 public:
  DosDrive(HostFiles& files, std::string root);

  // A path on this drive (its drive letter already taken off) resolved to the host.
  struct Resolved {
    std::string host;                // the host path
    std::vector<std::string> parts;  // the DOS path from the drive's root, in host spelling
    HostFiles::Kind kind;            // what the last part is
  };
  // Nothing when a directory on the way is missing, or the path leaves the drive.
  std::optional<Resolved> resolve(std::string_view path);

  // Makes `path` the current directory; false (and nothing changed) when it is not an existing
  // directory that may be entered.
  bool change_directory(std::string_view path);
  // Starts the current directory at a host directory inside the drive (a process's working
  // directory); false, leaving it at the root, when the directory lies outside.
  bool start_at_host_directory(const std::string& host_directory);

  // The current directory as DOS reports it: parts joined by '\', no drive, no leading '\'.
  std::string current_directory() const;
  const std::string& root() const { return root_; }
  HostFiles& files() { return files_; }

 private:
  std::string host_path(const std::vector<std::string>& parts) const;
  bool inside(const std::string& host) const;

  HostFiles& files_;
  std::string root_;
  std::vector<std::string> current_;
};

}  // namespace platform
