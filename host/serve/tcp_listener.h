#pragma once
// A listening TCP socket and the connections it accepts.
#include <optional>
#include <string>

#include "host/serve/serve_request.h"

namespace host {

struct Connection {
  int fd = -1;
  std::string peer;  // "127.0.0.1:53422"
};

class TcpListener {
 public:
  // Binds and listens; throws HostError (bad input) naming the address when it cannot.
  explicit TcpListener(const ListenAddress& address);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  int fd() const { return fd_; }
  int port() const { return port_; }
  const std::string& name() const { return name_; }  // "127.0.0.1:9100", with the port taken

  // A connection waiting to be accepted, or nothing: then `error` is the errno of accept (EAGAIN
  // when none is waiting, EMFILE when the process has no descriptor left, ...).
  std::optional<Connection> accept_one(int& error);
  void close();

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string name_;
};

}  // namespace host
