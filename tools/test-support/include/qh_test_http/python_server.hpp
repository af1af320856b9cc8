#pragma once
// A test's own HTTP server written in Python: runs `python3 <script> <args...> --port <port>` bound to
// 127.0.0.1, waits for the port the script prints as its first stdout line, and ends the process when
// it goes out of scope, or when this process ends without stopping it (a crashed test).

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace qh_test {

class PythonServer {
 public:
  // Port 0 lets the script pick a free port. Throws std::runtime_error when the script exits or
  // prints no port within `startup_seconds`.
  explicit PythonServer(const std::filesystem::path& script, std::vector<std::string> args = {}, std::uint16_t port = 0,
                        int startup_seconds = 30);
  ~PythonServer();
  PythonServer(const PythonServer&) = delete;
  PythonServer& operator=(const PythonServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  [[nodiscard]] std::string url(const std::string& path = "/") const;
  // Ends the process now (kill + waitpid); the destructor does it too.
  void stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int life_ = -1;  // the script's stdin: it exits when this end closes
  std::uint16_t port_ = 0;
  std::thread drain_;  // forwards the script's later stdout to ours, so it never blocks on a full pipe
};

// A port on 127.0.0.1 that was free a moment ago, for a server a test starts later on purpose.
std::uint16_t reserve_loopback_port();

}  // namespace qh_test
