#pragma once
// The host file system as the DOS drives see it. DOS reaches host files only through this seam, so
// a test can put a drive on a temporary directory or on a file system that fails on purpose.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class HostFiles {
 public:
  enum class Kind : std::uint8_t { Missing, File, Directory, Other };
  enum class Access : std::uint8_t { Read, Write, ReadWrite };
  // Why an open or create failed.
  enum class Failure : std::uint8_t { None, Missing, Exists, Denied };

  struct Opened {
    int handle = -1;  // the host's handle, valid when `failure` is None
    Failure failure = Failure::None;
  };

  virtual ~HostFiles() = default;

  // What `path` is, following links.
  virtual Kind kind(const std::string& path) = 0;
  // The names in directory `path`, without "." and ".."; empty when it cannot be read.
  virtual std::vector<std::string> list(const std::string& path) = 0;
  // True when directory `path` may be entered (search permission).
  virtual bool searchable(const std::string& path) = 0;
  // `path` with every link resolved, or nothing when it does not exist.
  virtual std::optional<std::string> canonical(const std::string& path) = 0;

  // The file `parts` below directory `root`, each part a name in the directory before it. No
  // link on the way is followed, so a link swapped in after the path was checked cannot lead the
  // open out of `root`; a link there fails with Denied.
  virtual Opened open(const std::string& root, const std::vector<std::string>& parts, Access access) = 0;
  // Creates `parts` below `root` for writing, following no link; fails with Exists when anything
  // of that name is there.
  virtual Opened create_new(const std::string& root, const std::vector<std::string>& parts) = 0;
  // Bytes moved, or -1 on failure.
  virtual long read(int handle, std::uint8_t* into, std::size_t count) = 0;
  virtual long write(int handle, const std::uint8_t* from, std::size_t count) = 0;
  virtual bool close(int handle) = 0;
};

// The machine's real file system.
HostFiles& real_host_files();

}  // namespace platform
