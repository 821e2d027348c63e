/*
 * Writes standard output and devices directly, and other paths through a temporary file that
 * commit() renames over the target. owns_fd_ tells whether the descriptor is to be closed, and a
 * non-empty temporary_ that a file is still to be renamed or removed. discard() serves as the
 * failure path of commit() and as the destructor.
 */
#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "host/host_error.h"

namespace host {
namespace {

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A slash at index 0 is the root itself: "/a.prn" gives "/", "out/a.prn" gives "out".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

HostError cannot_write(const std::string& path, int error) {
  return bad_input("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  if (path.empty()) throw bad_input("no output path");
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw bad_input("cannot write " + path + ": is a directory");
    if (!S_ISREG(info.st_mode)) {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) throw cannot_write(path, errno);
      owns_fd_ = true;
      return;
    }
    replaces_ = true;
  }
  // Beside the target, because rename() cannot cross file systems: "out/a.prn" gives
  // "out/.a.prn.XXXXXX".
  std::string pattern = directory_of(path) + "/." + base_of(path) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) throw cannot_write(path, errno);
  ::fchmod(fd_, 0644 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
  temporary_ = name.data();
  owns_fd_ = true;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::commit() {
  if (owns_fd_ && fd_ >= 0) {
    const int closed = ::close(fd_);
    // Cleared even when close fails, so that discard() does not close the same number again.
    fd_ = -1;
    if (closed != 0) {
      const int error = errno;
      discard();
      throw cannot_write(path_, error);
    }
  }
  if (!temporary_.empty()) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      // Saved first, since the unlink in discard() can overwrite errno.
      const int error = errno;
      discard();
      throw cannot_write(path_, error);
    }
    temporary_.clear();
  }
}

void OutputFile::discard() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace host
