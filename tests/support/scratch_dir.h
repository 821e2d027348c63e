#pragma once
// Folders of a test's own. Everything a test process makes on disk lies under one folder of that
// process, made with mkstemp and mkdir in the temporary directory (TEST_TMPDIR, TMPDIR or /tmp)
// and locked with flock while the process lives: two suites running at once never meet, and the
// first use in a process removes the folders of test processes that are gone, so a test that was
// killed leaves nothing behind for longer than the next run. Within it every test makes its own
// folder with mkdtemp, removed with everything in it when the test is done.
//
// On disk: `printhost-tests.XXXXXX` is the lock file, `printhost-tests.XXXXXX.d` the folder. The
// lock file is made and locked before the folder and removed after it, so a folder without its
// lock file belongs to nobody, and a lock file that can be locked belongs to a process that ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace test_support {

namespace fs = std::filesystem;

// Removes `path` with everything in it, giving the owner back the permissions a test took away
// from folders inside, so that nothing stays behind for want of them. Errors are ignored.
inline void remove_tree(const fs::path& path) noexcept {
  std::error_code ignored;
  if (path.empty() || !fs::exists(fs::symlink_status(path, ignored))) return;
  if (fs::is_directory(fs::symlink_status(path, ignored))) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path, ignored);
}

namespace detail {

inline constexpr std::string_view kPrefix = "printhost-tests.";
inline constexpr std::string_view kFolderEnd = ".d";

// True while `fd` is still the file named `path` (and not one removed and made again).
inline bool same_file(int fd, const fs::path& path) {
  struct stat open_file {}, named {};
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// Removes, under `base`, the folders of test processes that have ended.
inline void sweep(const fs::path& base) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    if (!name.starts_with(kPrefix)) continue;
    std::error_code ignored;
    const fs::file_status status = fs::symlink_status(entry, ignored);
    if (name.ends_with(kFolderEnd)) {
      const fs::path lock = base / name.substr(0, name.size() - kFolderEnd.size());
      if (fs::is_directory(status) && !fs::exists(fs::symlink_status(lock, ignored))) remove_tree(entry);
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    const int fd = ::open(entry.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, entry)) {
      remove_tree(fs::path(entry.string() + std::string(kFolderEnd)));
      ::unlink(entry.c_str());
    }
    ::close(fd);
  }
}

// The temporary directory, as gtest names it, without its closing slash.
inline fs::path temp_base() {
  std::string base = testing::TempDir();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base.empty() ? fs::path("/tmp") : fs::path(base);
}

}  // namespace detail

// The folder of this process under `base`, locked while the process lives and removed when it
// ends normally. Made once per process and base.
class ProcessFolder {
 public:
  explicit ProcessFolder(const fs::path& base) {
    detail::sweep(base);
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::string lock = (base / (std::string(detail::kPrefix) + "XXXXXX")).string();
      const int fd = ::mkostemp(lock.data(), O_CLOEXEC);
      if (fd < 0) break;
      // Another process sweeping may have taken the lock file for a dead one's in the moment
      // before flock; then it is gone, and the next name is tried.
      if (::flock(fd, LOCK_EX) == 0 && detail::same_file(fd, lock)) {
        const std::string folder = lock + std::string(detail::kFolderEnd);
        if (::mkdir(folder.c_str(), 0700) == 0) {
          fd_ = fd;
          lock_ = lock;
          path_ = folder;
          owner_ = ::getpid();
          return;
        }
        ::unlink(lock.c_str());
      }
      ::close(fd);
    }
    throw std::runtime_error("cannot make a folder for the test under " + base.string());
  }
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;
  ~ProcessFolder() {
    // A child forked by a test that ends through exit() does not remove its parent's folder.
    if (owner_ != ::getpid()) return;
    if (!kept_) {
      remove_tree(path_);
      ::unlink(lock_.c_str());
    }
    ::close(fd_);
  }

  const fs::path& path() const { return path_; }
  // Leaves the folder in place at exit, unlocked: the next test run removes it.
  void keep() { kept_ = true; }

 private:
  int fd_ = -1;
  std::string lock_;
  fs::path path_;
  pid_t owner_ = -1;
  bool kept_ = false;
};

// The folder of this test process in the temporary directory.
inline ProcessFolder& process_folder() {
  static ProcessFolder folder(detail::temp_base());
  return folder;
}

// True when every folder from the root down to `dir` lets others through (their search bit).
inline bool others_can_enter(const fs::path& dir) {
  std::error_code ec;
  fs::path walked;
  for (const fs::path& part : fs::canonical(dir, ec)) {
    walked /= part;
    if (ec || (fs::status(walked, ec).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
  }
  return !ec && !walked.empty();
}

// The folder of this process in a directory every user can enter (the temporary directory, else
// /tmp or /var/tmp), open for others to pass through but not to list (mode 711): for what a test
// runs as another user, such as the filters of a private cupsd. Null when there is none.
inline ProcessFolder* shared_process_folder() {
  static std::optional<ProcessFolder> folder;
  static bool looked = false;
  if (!looked) {
    looked = true;
    for (const fs::path& base : {detail::temp_base(), fs::path("/tmp"), fs::path("/var/tmp")}) {
      if (!others_can_enter(base)) continue;
      folder.emplace(base);
      fs::permissions(folder->path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
      break;
    }
  }
  return folder ? &*folder : nullptr;
}

// A folder of the test's own, `name.XXXXXX` made by mkdtemp in a process's folder (by default
// the one in the temporary directory), removed with everything in it when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view name) : ScratchDir(name, process_folder()) {}
  ScratchDir(std::string_view name, ProcessFolder& parent) : parent_(&parent) {
    std::string pattern = (parent.path() / (std::string(name) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder for the test under " + parent.path().string());
    path_ = pattern;
  }
  // The folder goes with the object moved to; the one moved from removes nothing.
  ScratchDir(ScratchDir&& other) noexcept : parent_(other.parent_), path_(std::move(other.path_)), kept_(other.kept_) {
    other.path_.clear();
  }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ~ScratchDir() {
    if (!kept_) remove_tree(path_);
  }

  const fs::path& path() const { return path_; }
  operator const fs::path&() const { return path_; }
  fs::path operator/(const fs::path& relative) const { return path_ / relative; }
  std::string string() const { return path_.string(); }
  // Leaves the folder, and the process's folder, in place for a look after the test.
  void keep() {
    kept_ = true;
    parent_->keep();
  }

 private:
  ProcessFolder* parent_;
  fs::path path_;
  bool kept_ = false;
};

}  // namespace test_support
