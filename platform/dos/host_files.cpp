/*
 * Carries out the host file operations with direct POSIX calls and folds errno into a few failure
 * reasons. Descriptors from open and create_new go back to the caller, who passes them to read,
 * write and close. The object holds no state between calls, so one shared instance is enough.
 */
#include "platform/dos/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

namespace {

HostFiles::Failure failure_of(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return HostFiles::Failure::Missing;
    case EEXIST: return HostFiles::Failure::Exists;
    // Whatever is not listed, such as a permission error or too many open files, becomes Denied.
    default: return HostFiles::Failure::Denied;
  }
}

HostFiles::Opened opened(int fd) {
  // errno is read before another library call can change it.
  if (fd < 0) return {-1, failure_of(errno)};
  return {fd, HostFiles::Failure::None};
}

class PosixHostFiles final : public HostFiles {
 public:
  Kind kind(const std::string& path) override {
    struct stat st {};
    // A dangling link, or a path that cannot be examined, also counts as Missing.
    if (::stat(path.c_str(), &st) != 0) return Kind::Missing;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Directory;
    return Kind::Other;
  }

  std::vector<std::string> list(const std::string& path) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  bool searchable(const std::string& path) override { return ::access(path.c_str(), X_OK) == 0; }

  std::optional<std::string> canonical(const std::string& path) override {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
  }

  Opened open(const std::string& path, Access access) override {
    // POSIX lets a directory be opened for reading, so it is refused here. A missing path goes on
    // to ::open, whose errno gives the reason.
    if (kind(path) == Kind::Directory) return {-1, Failure::Denied};
    const int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    return opened(::open(path.c_str(), flags | O_CLOEXEC));
  }

  Opened create_new(const std::string& path) override {
    // O_EXCL makes the existence check and the creation one step, so an existing file is never
    // truncated.
    return opened(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  }

  long read(int handle, std::uint8_t* into, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(handle, into + done, count - done);
      // A signal may interrupt the call before any byte moves; the same request is repeated. Short
      // reads also continue, so a count below the request means end of file.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

  long write(int handle, const std::uint8_t* from, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(handle, from + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero counts as failure too; otherwise a write without progress would loop forever.
      if (n <= 0) return -1;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

  bool close(int handle) override { return ::close(handle) == 0; }
};

}  // namespace

HostFiles& real_host_files() {
  static PosixHostFiles files;
  return files;
}

}  // namespace platform
