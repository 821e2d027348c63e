#pragma once
// An output that appears whole or not at all. A regular file is written under a temporary name
// in the same directory and renamed over the target at commit; a device or pipe (a printer on
// /dev/usb/lp0, say) and standard output ("-") are written directly.
//
// A symbolic link is followed: the file it leads to is replaced, the link stays. An existing
// file keeps its permissions (and its owner, where the process may set it); a read-only one is
// refused. Should the process be ended by a signal (hang-up, quit, interrupt, termination)
// before commit, the temporary file is removed on the way out.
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
  // Closes and renames into place without replacing anything: when a file of the name is there
  // (another job, another server on the folder), the name steps to NAME-2.EXT, NAME-3.EXT, ...
  // Returns the path as written (spelled like `path()`); throws HostError when that fails.
  std::string commit_new_name();
  // Gives up: closes and removes the temporary file; an existing file stays as it was.
  void discard();

 private:
  // Closes a descriptor of our own before the rename; throws HostError (after discarding) when
  // the close reports a write that failed.
  void close_for_commit();

  std::string path_;
  std::string target_;     // the file replaced at commit: `path_` with its links followed
  std::string temporary_;  // empty when written directly
  int slot_ = -1;          // where the signal clean-up knows the temporary name
  int fd_ = -1;
  bool owns_fd_ = false;
  bool replaces_ = false;
};

// Refuses (HostError, bad input) an output that is the file being read: the same file under
// another name, through a link, or standard input's file when `input` is "-". `what` names the
// input in the message ("picture", "stream").
void refuse_output_over_input(const std::string& output, const std::string& input, const char* what);

// `path` itself, unless it is "-" while standard output is a terminal: the `what` (a printer
// stream, a PNG) would only scramble the screen, so that is refused (HostError, bad input).
const std::string& refuse_terminal_output(const std::string& path, const char* what);

}  // namespace host
