#pragma once
// Structured logging: one named logger per log target, and `get` is the one way to obtain one. A target is
// the one documented for the events, otherwise the logging code's component and module
// ("dovuzeruro::game_params::cache"); a library never logs under the application's `quillhaven` names.
// Nothing is written until start_file_logging is called (the `enable_logging` setting).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace spdlog {
class logger;
}

namespace krev_core::logging {

// How many hourly files are kept next to the executable.
inline constexpr unsigned kMaxLogFiles = 3;
// Events waiting for the writer thread beyond this many push the oldest waiting one out, so a stalled
// disk never makes a logging thread wait.
inline constexpr std::size_t kMaxQueuedEvents = 16384;

// The logger of one module target, created on first use with that target's default level. Its events are one
// line each: control characters in a message reach every sink escaped (see escape_control_characters).
std::shared_ptr<spdlog::logger> get(std::string_view target);

// `text` as a log line shows it: line feed, carriage return and tab as \n, \r and \t, the other C0 controls
// and DEL as \xNN, the C1 controls and the line and paragraph separators as \uNNNN; everything else
// unchanged. Outside text (a peer's name, a file name) thus cannot start a log line of its own.
std::string escape_control_characters(std::string_view text);

// What the file writer may be given besides its folder; tests set the clock and stall the writer.
struct FileLogOptions {
  // The hour of an event picks its file; the events carry their own time, this clock names the first file.
  std::function<std::chrono::system_clock::time_point()> clock;
  // Runs on the writer thread before each batch it writes.
  std::function<void()> before_write;
};

// The file name of the hour that holds `at` (UTC): "<stem>.log.YYYY-MM-DD-HH".
std::string log_file_name(std::string_view stem, std::chrono::system_clock::time_point at);

// Starts the non-blocking hourly file writer in `directory`: events are queued by the logging thread and
// written by the writer thread "log-writer" into "<stem>.log.YYYY-MM-DD-HH" (appending within the hour);
// of the files "<stem>.log.*" only the kMaxLogFiles newest are kept. Only the targets of the application
// and the replay libraries are written (see writes_target). Returns false (and logs nothing) when the folder
// cannot be written; an earlier writer is stopped first.
bool start_file_logging(const std::filesystem::path& directory, std::string_view stem,
                        const FileLogOptions& options = {});

// Writes out what is queued, then closes the file and ends the writer thread; loggers stay valid and write
// nowhere.
void stop_file_logging();

// Keeps the file writer running; dropping it writes out what is queued and stops the writer.
class LogGuard {
 public:
  LogGuard() = default;
  LogGuard(const LogGuard&) = delete;
  LogGuard& operator=(const LogGuard&) = delete;
  LogGuard(LogGuard&& other) noexcept : active_(std::exchange(other.active_, false)) {}
  LogGuard& operator=(LogGuard&& other) noexcept {
    if (this != &other) {
      release();
      active_ = std::exchange(other.active_, false);
    }
    return *this;
  }
  ~LogGuard() { release(); }
  // Starts the writer as start_file_logging does; none when it cannot be started.
  static std::unique_ptr<LogGuard> start(const std::filesystem::path& directory, std::string_view stem,
                                         const FileLogOptions& options = {});

 private:
  explicit LogGuard(bool active) : active_(active) {}
  void release() {
    if (active_) stop_file_logging();
    active_ = false;
  }
  bool active_ = false;
};

// Debug for the application and insights modules, info for the others.
bool is_debug_target(std::string_view target);
// Whether the file log takes events of this target: the application and its modules, the replay insights
// (both from debug), the replay reader and the game-data manager (from info). Others are not written.
bool writes_target(std::string_view target);

}  // namespace krev_core::logging
