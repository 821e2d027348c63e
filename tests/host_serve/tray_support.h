#pragma once
// What the tray tests share: a folder of job files, job reports, and HTTP requests written out
// byte for byte (so that a path goes to the server exactly as a hostile client would send it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/picture/png_writer.h"
#include "host/serve/stream_job.h"

namespace tray_test {

namespace fs = std::filesystem;

// A fresh folder of its own under the test's temporary directory.
inline fs::path make_temp_dir(const std::string& stem) {
  std::string name = (fs::path(testing::TempDir()) / (stem + "_XXXXXX")).string();
  if (!::mkdtemp(name.data())) return {};
  return name;
}

inline std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A page PNG of `width` x `height` dots at the given resolution: a black frame on white.
inline void write_page(const fs::path& path, int width, int height, int x_dpi, int y_dpi) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
        for (int p = 0; p < 3; ++p) rgb[(static_cast<std::size_t>(y) * width + x) * 3 + p] = 0;
  std::ofstream out(path, std::ios::binary);
  host::write_png_rgb(out, width, height, rgb.data(), {x_dpi, y_dpi});
}

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// Connects to 127.0.0.1:`port`; -1 when that fails.
inline int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what arrives on `fd` until it closes, `enough` says so, or nothing comes for 10 s.
template <class Enough>
std::string read_until(int fd, Enough enough) {
  std::string got;
  char block[65536];
  while (!enough(got)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) break;
    got.append(block, static_cast<std::size_t>(n));
  }
  return got;
}

// One request, as written, on a connection of its own.
inline Reply request(int port, const std::string& method, const std::string& target, const std::string& headers = "") {
  Reply reply;
  const int fd = connect_to(port);
  if (fd < 0) return reply;
  const std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return reply;
  }
  const std::string got = read_until(fd, [](const std::string&) { return false; });
  ::close(fd);
  const auto end = got.find("\r\n\r\n");
  if (got.size() < 12 || end == std::string::npos) return reply;
  reply.status = std::stoi(got.substr(9, 3));
  reply.head = got.substr(0, end);
  reply.body = got.substr(end + 4);
  return reply;
}

// A report as serve makes one, of a job that ended with the given files.
inline host::JobReport report(long job, const std::string& module, const std::string& peer, std::vector<std::string> files) {
  host::JobReport r;
  r.job = job;
  r.started = std::chrono::system_clock::now();
  r.seconds = 0.25;
  r.module = module;
  r.listener = "127.0.0.1:9100";
  r.peer = peer;
  r.bytes = 1234;
  r.pages = static_cast<int>(files.size());
  r.ended = "closed";
  r.files = std::move(files);
  return r;
}

}  // namespace tray_test
