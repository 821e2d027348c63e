#pragma once
// What stops printhost: a one-line message and the exit status it ends with.
#include <stdexcept>
#include <string>

namespace host {

namespace exit_status {
constexpr int ok = 0;
constexpr int job_failed = 1;  // the job was abandoned or a module call failed
constexpr int bad_input = 2;   // a picture, module, option or output path that cannot be used
}  // namespace exit_status

class HostError : public std::runtime_error {
 public:
  HostError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline HostError bad_input(const std::string& message) { return HostError(exit_status::bad_input, message); }

}  // namespace host
