#pragma once
// What `printhost serve` is asked to do: which printers listen where, and where pages go.
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ListenAddress {
  std::string host = "127.0.0.1";  // loopback unless another address is given
  int port = 9100;                 // 0: any free port (the one taken is reported)
};

struct ServedPrinter {
  std::string module;
  ListenAddress listen;
};

struct ServeRequest {
  std::vector<ServedPrinter> printers;
  std::string out_dir = ".";
  std::optional<std::string> paper;  // entry index or the start of its text
  int idle_seconds = 30;             // a connection silent this long ends its job
  int max_seconds = 600;             // no job reads for longer than this
  long min_rate = 1024;              // bytes a second over each idle window, at least; 0: any
  int workers = 0;                   // jobs at once; 0: one per CPU the process may run on
  int memory_mb = 1024;              // memory for the pages of the jobs at once, MiB
  int queue = 128;                   // connections waiting for their first bytes or a worker, at most
  bool quiet = false;
  std::optional<ListenAddress> http;  // the output tray's web page, when asked for
  bool pdf = false;                   // each job's pages as one PDF rather than a PNG each
};

// "127.0.0.1:9100", "[::1]:9100", "9100"; throws HostError (bad input) naming the option.
ListenAddress parse_listen_address(const std::string& text, const char* option = "--listen");

// Pairs the i-th module with the i-th address; with no addresses, ports 9100, 9101, ... on
// loopback. Throws HostError (bad input) when the counts differ otherwise.
std::vector<ServedPrinter> pair_printers(const std::vector<std::string>& modules, const std::vector<std::string>& listens);

int serve(const ServeRequest& request);

}  // namespace host
