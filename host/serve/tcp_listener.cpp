/*
 * Opens one listening TCP socket from a host and port, then hands out accepted connections one at
 * a time. The constructor turns the host into a socket address, binds, listens, and asks the
 * kernel which address it got, so the name and port are valid once it returns. The listener owns
 * its own descriptor, while each accepted one passes to the caller.
 */
#include "host/serve/tcp_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_error.h"

namespace host {
namespace {

// IPv6 addresses get brackets so that the port's colon stands apart, as in "[::1]:9100"; any other
// family is read as IPv4.
std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(a.sin6_port));
  }
  const auto& a = reinterpret_cast<const sockaddr_in&>(address);
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace

TcpListener::TcpListener(const ListenAddress& address) {
  const std::string wanted = address.host + ":" + std::to_string(address.port);
  auto refuse = [&](const char* what) { return bad_input("cannot listen on " + wanted + ": " + what); };
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (sockaddr_in a{}; ::inet_pton(AF_INET, address.host.c_str(), &a.sin_addr) == 1) {
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(address.port));
    std::memcpy(&storage, &a, sizeof a);
    size = sizeof a;
  } else if (sockaddr_in6 a6{}; ::inet_pton(AF_INET6, address.host.c_str(), &a6.sin6_addr) == 1) {
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(static_cast<std::uint16_t>(address.port));
    std::memcpy(&storage, &a6, sizeof a6);
    size = sizeof a6;
  } else {
    // A host name (localhost, the machine's own name): its first address, as the resolver orders them.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int failed = ::getaddrinfo(address.host.c_str(), nullptr, &hints, &found);
    if (failed != 0 || !found) throw refuse(failed != 0 ? ::gai_strerror(failed) : "the name has no address");
    std::memcpy(&storage, found->ai_addr, found->ai_addrlen);
    size = found->ai_addrlen;
    ::freeaddrinfo(found);
    // The lookup was given no service, so the port must be put into the result by hand, at the
    // place its family keeps it.
    const auto port = htons(static_cast<std::uint16_t>(address.port));
    if (storage.ss_family == AF_INET6)
      reinterpret_cast<sockaddr_in6&>(storage).sin6_port = port;
    else if (storage.ss_family == AF_INET)
      reinterpret_cast<sockaddr_in&>(storage).sin_port = port;
    else
      throw refuse("the name has no IPv4 or IPv6 address");
  }
  // Non-blocking, so that accept_one returns with EAGAIN instead of waiting when no connection is
  // there.
  fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) throw refuse(std::strerror(errno));
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd_, 128) != 0) {
    // close may overwrite errno, so the reason is saved first; the destructor does not run when a
    // constructor throws, so the socket is closed here.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw refuse(std::strerror(error));
  }
  // With port 0 the kernel picks the port, and only the bound socket can tell which.
  sockaddr_storage bound{};
  socklen_t bound_size = sizeof bound;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &bound_size);
  name_ = address_text(bound);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

TcpListener::~TcpListener() { close(); }

void TcpListener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<Connection> TcpListener::accept_one(int& error) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // On Linux the accepted socket does not inherit the listener's non-blocking mode.
  const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  error = fd < 0 ? errno : 0;
  if (fd < 0) return std::nullopt;
  return Connection{fd, address_text(peer)};
}

}  // namespace host
