/*
 * Implements HostFiles with POSIX calls. The path queries (kind, list, searchable, canonical)
 * follow links and serve to resolve a name; open and create_new then go through open_beneath,
 * which walks from the root again without following links below it. Errors from errno are reduced
 * to the few Failure values DOS needs, and the descriptors handed out are used by read, write and
 * close.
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

// Whatever has no case of its own, such as EACCES or EMFILE, comes out as Denied.
HostFiles::Failure failure_of(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return HostFiles::Failure::Missing;
    case EEXIST: return HostFiles::Failure::Exists;
    default: return HostFiles::Failure::Denied;
  }
}

// Reads errno, so it must run directly after the failing call.
HostFiles::Opened opened(int fd) {
  if (fd < 0) return {-1, failure_of(errno)};
  return {fd, HostFiles::Failure::None};
}

// Walks `parts` down from `root` one directory at a time, following no link, and opens the last
// part with `flags`. A link anywhere fails with ELOOP (or ENOTDIR for a directory part), which is
// Denied; a directory as the last part is Denied too, as DOS cannot open one.
HostFiles::Opened open_beneath(const std::string& root, const std::vector<std::string>& parts, int flags, mode_t mode) {
  if (parts.empty()) return {-1, HostFiles::Failure::Denied};
  // The root itself may be a link, as O_NOFOLLOW is left out here; the rule against links starts
  // with the first part.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return opened(dir);
  // Only one directory is held open at a time. For {"a", "b", "c.txt"} it opens a in the root,
  // then b in a, and leaves c.txt to the last openat.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved because the close that follows may overwrite errno.
    const int error = errno;
    ::close(dir);
    if (next < 0) {
      errno = error;
      // failure_of would turn ENOTDIR into Missing, yet here it can be the answer to a link, so it
      // is sorted out first.
      return {-1, error == ELOOP || error == ENOTDIR ? HostFiles::Failure::Denied : failure_of(error)};
    }
    dir = next;
  }
  const int fd = ::openat(dir, parts.back().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  const int error = errno;
  ::close(dir);
  if (fd < 0) return {-1, error == ELOOP ? HostFiles::Failure::Denied : failure_of(error)};
  // Asks the open descriptor, not the path, so the answer is about the very file that was opened.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {-1, HostFiles::Failure::Denied};
  }
  // Reads and writes on a regular file block as usual; O_NONBLOCK only kept a FIFO from hanging the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {fd, HostFiles::Failure::None};
}

class PosixHostFiles final : public HostFiles {
 public:
  Kind kind(const std::string& path) override {
    struct stat st {};
    // Failures of stat all count as Missing, including a link whose target is gone.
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

  Opened open(const std::string& root, const std::vector<std::string>& parts, Access access) override {
    const int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    return open_beneath(root, parts, flags, 0);
  }

  Opened create_new(const std::string& root, const std::vector<std::string>& parts) override {
    // O_EXCL makes the check for an existing name and the creation one step. The umask still takes
    // bits away from 0666.
    return open_beneath(root, parts, O_WRONLY | O_CREAT | O_EXCL, 0666);
  }

  // Goes on after short reads and signals until count is reached or the file ends: with 70 bytes
  // left and count 100, it returns 70. An error gives -1 even after some bytes have arrived.
  long read(int handle, std::uint8_t* into, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(handle, into + done, count - done);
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
      // A write that moves nothing is a failure too; retrying it could loop forever.
      if (n <= 0) return -1;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

  bool close(int handle) override { return ::close(handle) == 0; }
};

}  // namespace

HostFiles& real_host_files() {
  // Built on the first call and shared by the drives mapped without a HostFiles of their own.
  static PosixHostFiles files;
  return files;
}

}  // namespace platform
