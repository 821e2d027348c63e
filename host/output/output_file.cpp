#include "host/output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host_error.h"
#include "host/output/signal_cleanup.h"

namespace host {
namespace {

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

HostError cannot_write(const std::string& path, const std::string& why) { return bad_input("cannot write " + path + ": " + why); }
HostError cannot_write(const std::string& path, int error) { return cannot_write(path, std::strerror(error)); }

// `path` with every symbolic link at its end followed, also one that leads to no file yet (the
// file is then created where the link points).
std::string follow_links(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(at.c_str(), target.data(), PATH_MAX);
    if (length < 0) return at;
    const std::string next(target.data(), static_cast<std::size_t>(length));
    at = next.front() == '/' ? next : directory_of(at) + "/" + next;
  }
  throw cannot_write(path, std::strerror(ELOOP));
}

// Holds hang-up, quit, interrupt and termination for the life of the object.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGHUP, SIGQUIT, SIGINT, SIGTERM}) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  if (path.empty()) throw bad_input("the output path is empty");
  target_ = follow_links(path);
  struct stat info {};
  const bool exists = ::stat(target_.c_str(), &info) == 0;
  if (exists) {
    if (S_ISDIR(info.st_mode)) throw cannot_write(path, "is a directory");
    if (!S_ISREG(info.st_mode)) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) throw cannot_write(path, errno);
      owns_fd_ = true;
      return;
    }
    // The file is replaced by renaming, which its own permissions would not stop: ask them.
    if ((info.st_mode & 0222) == 0) throw cannot_write(path, "the file is read-only");
    if (::access(target_.c_str(), W_OK) != 0) throw cannot_write(path, errno);
    replaces_ = true;
  }
  const std::string directory = directory_of(target_);
  std::string pattern = directory + "/." + base_of(target_) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  {
    // A signal between making the file and registering it would leave it behind: the signals the
    // clean-up takes wait until it knows the name.
    const SignalsHeld held;
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      throw cannot_write(path, "no new file can be made in " + directory + " (" + std::strerror(error) + ")");
    }
    temporary_ = name.data();
    owns_fd_ = true;
    slot_ = signal_cleanup::add(temporary_.c_str());
  }
  if (exists) {
    ::fchmod(fd_, info.st_mode & 07777);
    if (::fchown(fd_, info.st_uid, info.st_gid) != 0) {
      // Another owner cannot be given away without privilege; the permissions still hold.
    }
  } else {
    ::fchmod(fd_, creation_mode());
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::close_for_commit() {
  if (owns_fd_ && fd_ >= 0) {
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
      const int error = errno;
      discard();
      throw cannot_write(path_, error);
    }
  }
}

void OutputFile::commit() {
  close_for_commit();
  if (!temporary_.empty()) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      discard();
      throw cannot_write(path_, error);
    }
    signal_cleanup::remove(slot_);
    slot_ = -1;
    temporary_.clear();
  }
}

namespace {

// `path` with "-N" before its extension (N from 2), or `path` itself for N 1.
std::string numbered(const std::string& path, int n) {
  if (n == 1) return path;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
  const std::size_t at = has_extension ? dot : path.size();
  return path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
}

// Renames `from` to `to` unless something is there; false with errno EEXIST when it is.
bool rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails just as surely on a name taken.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

std::string OutputFile::commit_new_name() {
  if (temporary_.empty()) {
    commit();
    return path_;
  }
  close_for_commit();
  for (int n = 1; n <= 100000; ++n) {
    if (rename_no_replace(temporary_, numbered(target_, n))) {
      signal_cleanup::remove(slot_);
      slot_ = -1;
      temporary_.clear();
      return numbered(path_, n);
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  discard();
  throw cannot_write(path_, error);
}

void OutputFile::discard() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  signal_cleanup::remove(slot_);
  slot_ = -1;
  temporary_.clear();
}

const std::string& refuse_terminal_output(const std::string& path, const char* what) {
  if (path == "-" && ::isatty(STDOUT_FILENO))
    throw bad_input(std::string("-o -: standard output is a terminal, which cannot take the ") + what +
                    "; redirect it to a file or a pipe");
  return path;
}

void refuse_output_over_input(const std::string& output, const std::string& input, const char* what) {
  if (output == "-") return;
  struct stat in {}, out {};
  const int got = input == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in);
  if (got != 0 || ::stat(output.c_str(), &out) != 0) return;
  if (!S_ISREG(in.st_mode)) return;  // a pipe or terminal is never replaced
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    throw cannot_write(output, std::string("it is the ") + what + " being read");
}

}  // namespace host
