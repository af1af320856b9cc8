#pragma once
// The real qh-collab-peer as a child process: its JSON lines, its log, and what the kernel says it holds.

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qh_collab_client::hostile {

using SteadyTime = std::chrono::steady_clock::time_point;
[[nodiscard]] inline SteadyTime after(std::chrono::steady_clock::duration wait) {
  return std::chrono::steady_clock::now() + wait;
}

// The peer tool next to this test program, or the one QH_COLLAB_PEER names.
[[nodiscard]] std::filesystem::path peer_tool();

// What /proc/<pid>/status says, in KiB and threads.
struct ProcessFigures {
  std::int64_t rss_kib = 0;
  std::int64_t peak_rss_kib = 0;
  std::int64_t address_space_kib = 0;
  std::int64_t threads = 0;
};
[[nodiscard]] std::optional<ProcessFigures> figures_of(pid_t pid);
// Starts the peak resident size afresh from the current one.
[[nodiscard]] bool reset_peak(pid_t pid);

// One line-oriented output of a child, kept whole so that a wait can look at lines already seen.
class LineLog {
 public:
  void append(std::string line);
  void close();
  // The index of the first line at or after `from` that matches, waiting until `deadline`.
  [[nodiscard]] std::optional<std::size_t> wait_for(const std::function<bool(const std::string&)>& match,
                                                    SteadyTime deadline, std::size_t from = 0);
  [[nodiscard]] std::vector<std::string> lines() const;
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::string line(std::size_t index) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool closed_ = false;
};

// Matches a JSON event line: {"event": name, ...} whose listed fields equal the given values.
[[nodiscard]] std::function<bool(const std::string&)> event(std::string name, nlohmann::json fields = {});
[[nodiscard]] std::optional<nlohmann::json> parse_line(const std::string& line);

class PeerProcess {
 public:
  PeerProcess(std::string name, std::vector<std::string> arguments);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] bool started() const { return pid_ > 0; }
  // False once it has exited; the status then says how.
  [[nodiscard]] bool alive();
  [[nodiscard]] std::string exit_text();
  // Waits for the process to end by itself.
  [[nodiscard]] bool wait_exit(SteadyTime deadline);
  void send(const nlohmann::json& command);
  void close_stdin();
  void kill_now();

  LineLog out;
  LineLog err;

 private:
  void reap(int options);

  std::string name_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::optional<int> status_;
  std::thread out_reader_;
  std::thread err_reader_;
  std::mutex write_mutex_;
};

// Watches a process while it is attacked: keeps the highest resident size seen, and kills the process
// once it passes `ceiling_kib`, so that a row that fails cannot take the machine's memory with it.
class MemoryGuard {
 public:
  MemoryGuard(pid_t pid, std::int64_t ceiling_kib);
  ~MemoryGuard();
  MemoryGuard(const MemoryGuard&) = delete;
  MemoryGuard& operator=(const MemoryGuard&) = delete;
  [[nodiscard]] bool tripped() const { return tripped_.load(); }
  [[nodiscard]] std::int64_t highest_kib() const { return highest_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> tripped_{false};
  std::atomic<std::int64_t> highest_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace qh_collab_client::hostile
