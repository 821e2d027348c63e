#pragma once
// An output that appears whole or not at all. A regular file is written under a temporary name
// in the same directory and renamed over the target at commit; a device or pipe (a printer on
// /dev/usb/lp0, say) and standard output ("-") are written directly.
#include <string>

namespace host {

class OutputFile {
 public:
  // Creates the temporary file (or opens the device); throws HostError (bad input) when the
  // path cannot be written.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // What messages call it.
  std::string shown() const { return path_ == "-" ? "standard output" : path_; }
  // Whether the bytes reach the path only at commit (a regular file), so discard takes them back;
  // and whether a file was there before, which discard leaves as it was.
  bool written_at_commit() const { return !temporary_.empty(); }
  bool replaces_a_file() const { return replaces_; }

  // Closes and renames into place; throws HostError when that fails.
  void commit();
  // Gives up: closes and removes the temporary file.
  void discard();

 private:
  std::string path_;
  std::string temporary_;  // empty when written directly
  int fd_ = -1;
  bool owns_fd_ = false;
  bool replaces_ = false;
};

}  // namespace host
