/*
 * Turns the command line's text into printers with their addresses, throwing bad_input on what
 * does not parse. pair_printers() matches modules and addresses by position and leaves each given
 * address to parse_listen_address().
 */
#include "host/serve/serve_request.h"

#include <charconv>

#include "host/host_error.h"

namespace host {

ListenAddress parse_listen_address(const std::string& text, const char* option) {
  auto refuse = [&] { return bad_input(std::string(option) + " " + text + ": give HOST:PORT, [IPV6]:PORT or PORT (0-65535)"); };
  ListenAddress address;
  std::string port_text = text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // [::1]:9100 has its closing bracket at index 4, so the host is ::1 and the port text starts
    // at 6; [::1] alone is refused.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') throw refuse();
    address.host = text.substr(1, close - 1);
    port_text = text.substr(close + 2);
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    // The last colon splits, so ::1:9100 also gives the host ::1; without a colon the address
    // keeps its default host.
    address.host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  if (address.host.empty() || port_text.empty()) throw refuse();
  int port = -1;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The end check refuses 91x, the range check -1 and 70000; 0 passes.
  if (error != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535) throw refuse();
  address.port = port;
  return address;
}

std::vector<ServedPrinter> pair_printers(const std::vector<std::string>& modules, const std::vector<std::string>& listens) {
  if (modules.empty()) throw bad_input("serve needs at least one --module");
  if (!listens.empty() && listens.size() != modules.size())
    throw bad_input("give one --listen for every --module (" + std::to_string(modules.size()) + " modules, " +
                    std::to_string(listens.size()) + " addresses)");
  std::vector<ServedPrinter> printers;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    ServedPrinter p{modules[i], {}};
    // Three modules without addresses get 9100, 9101 and 9102.
    if (listens.empty())
      p.listen.port = 9100 + static_cast<int>(i);
    else
      p.listen = parse_listen_address(listens[i]);
    printers.push_back(std::move(p));
  }
  return printers;
}

}  // namespace host
