#include "platform/dos/dos_drive.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The parts of `path` after the separators, without the empty ones.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (is_separator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::string join(const std::string& directory, const std::string& name) {
  return directory.empty() || directory.back() == '/' ? directory + name : directory + '/' + name;
}

// True when canonical host path `path` is `root` or lies below it.
bool within(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

DosDrive::DosDrive(HostFiles& files, std::string root) : files_(files), root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string DosDrive::host_path(const std::vector<std::string>& parts) const {
  std::string host = root_;
  for (const auto& part : parts) host = join(host, part);
  return host;
}

bool DosDrive::inside(const std::string& host) const {
  const auto root = files_.canonical(root_);
  const auto real = files_.canonical(host);
  if (!root || !real) return true;  // nothing there to lead anywhere else
  return within(*root, *real);
}

std::optional<DosDrive::Resolved> DosDrive::resolve(std::string_view path) {
  if (path.empty()) return std::nullopt;
  // The DOS path from the root: "." stays, ".." goes up and may not pass the root.
  std::vector<std::string> wanted = is_separator(path.front()) ? std::vector<std::string>{} : current_;
  for (auto& part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (wanted.empty()) return std::nullopt;
      wanted.pop_back();
      continue;
    }
    wanted.push_back(std::move(part));
  }

  Resolved r{root_, {}, HostFiles::Kind::Directory};
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (r.kind != HostFiles::Kind::Directory) return std::nullopt;  // a part on the way is not a directory
    std::string name = wanted[i];
    HostFiles::Kind kind = files_.kind(join(r.host, name));
    if (kind == HostFiles::Kind::Missing) {  // the exact spelling is not there: look for another case
      for (const auto& entry : files_.list(r.host)) {
        if (same_ignoring_case(entry, name)) {
          name = entry;
          kind = files_.kind(join(r.host, name));
          break;
        }
      }
    }
    if (kind == HostFiles::Kind::Missing && i + 1 < wanted.size()) return std::nullopt;
    r.parts.push_back(name);
    r.host = host_path(r.parts);
    r.kind = kind;
  }
  // A link on the way may lead out of the drive; for a name not there yet its directory counts.
  std::vector<std::string> existing = r.parts;
  if (r.kind == HostFiles::Kind::Missing) existing.pop_back();
  if (!inside(host_path(existing))) return std::nullopt;
  return r;
}

bool DosDrive::change_directory(std::string_view path) {
  auto r = resolve(path);
  if (!r || r->kind != HostFiles::Kind::Directory || !files_.searchable(r->host)) return false;
  current_ = std::move(r->parts);
  return true;
}

bool DosDrive::start_at_host_directory(const std::string& host_directory) {
  current_.clear();
  const auto root = files_.canonical(root_);
  const auto dir = files_.canonical(host_directory);
  if (!root || !dir) return false;
  if (!within(*root, *dir)) return false;
  current_ = split(std::string_view(*dir).substr(*root == "/" ? 0 : root->size()));
  return true;
}

std::string DosDrive::current_directory() const {
  std::string text;
  for (const auto& part : current_) {
    if (!text.empty()) text.push_back('\\');
    text += part;
  }
  return text;
}

}  // namespace platform
