/*
 * Shuts the reading side of the process's accepted connections by walking its open descriptors.
 * One pass over /proc/self/fd sorts the sockets into listening ones and others, each with its
 * local name; a second pass shuts those others whose name is also a listener's. Two passes are
 * needed because a connection may be met before the listener it came from.
 */
#include "host/printer_app/client_reads.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace host::printer_app {
namespace {

// What a socket's local address is called here: the port for IP, the path for a local socket;
// empty for anything else. An accepted connection has the address of the socket it was
// accepted on.
std::string local_name(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  switch (address.ss_family) {
    case AF_INET:
      return "ip:" + std::to_string(ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port));
    case AF_INET6:
      return "ip:" + std::to_string(ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port));
    case AF_UNIX: {
      const auto* un = reinterpret_cast<sockaddr_un*>(&address);
      // An unnamed local socket returns no path bytes, so the length is 0 and the name empty;
      // strnlen bounds the read because sun_path need not end in a NUL.
      const std::size_t length = size > offsetof(sockaddr_un, sun_path) ? size - offsetof(sockaddr_un, sun_path) : 0;
      return length > 0 ? "unix:" + std::string(un->sun_path, strnlen(un->sun_path, length)) : std::string();
    }
    default:
      return {};
  }
}

}  // namespace

int shut_client_reads() {
  std::vector<std::string> listening;
  std::vector<std::pair<int, std::string>> connections;
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return 0;
  const int own = ::dirfd(fds);
  while (const dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which hold no number, and the descriptor this walk itself reads through.
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    std::string name = local_name(static_cast<int>(fd));
    if (name.empty()) continue;
    int accepting = 0;
    socklen_t size = sizeof accepting;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0) continue;
    if (accepting)
      listening.push_back(std::move(name));
    else
      connections.emplace_back(static_cast<int>(fd), std::move(name));
  }
  ::closedir(fds);
  int shut = 0;
  // With a listener named "ip:8000", an accepted connection is also "ip:8000" and is shut, while
  // an outgoing one has a local port of its own, say "ip:49152", and stays open.
  for (const auto& [fd, name] : connections)
    if (std::find(listening.begin(), listening.end(), name) != listening.end() && ::shutdown(fd, SHUT_RD) == 0) ++shut;
  return shut;
}

}  // namespace host::printer_app
