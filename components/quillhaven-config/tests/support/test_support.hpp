#pragma once
// Shared helpers of the component's tests: private temporary folders, the sqlite3 shell, captured log events.

#include "krev_core/logging.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qh_test {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qh-cfg-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Runs the sqlite3 shell on `db` with `sql` on its standard input; returns its standard output.
inline std::string sqlite3_shell(const std::filesystem::path& db, const std::string& sql) {
  auto script = std::filesystem::path(db).concat(".sql-in");
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fwrite(sql.data(), 1, sql.size(), f);
    std::fclose(f);
  }
  std::string cmd = "sqlite3 -batch '" + db.string() + "' < '" + script.string() + "' 2>&1";
  std::string out;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  std::filesystem::remove(script);
  return out;
}

struct LogEvent {
  std::string target;
  spdlog::level::level_enum level;
  std::string message;
};

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogEvent> events;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    events.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                      std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

// Captures every event of the given targets (at trace level and up) while it lives.
class LogCapture {
 public:
  explicit LogCapture(std::vector<std::string> targets) : targets_(std::move(targets)) {
    sink_ = std::make_shared<CaptureSink>();
    for (const auto& t : targets_) {
      auto logger = krev_core::logging::get(t);
      levels_.push_back(logger->level());
      logger->set_level(spdlog::level::trace);
      logger->sinks().push_back(sink_);
    }
  }
  ~LogCapture() {
    for (std::size_t i = 0; i < targets_.size(); ++i) {
      auto logger = krev_core::logging::get(targets_[i]);
      auto& sinks = logger->sinks();
      std::erase(sinks, std::shared_ptr<spdlog::sinks::sink>(sink_));
      logger->set_level(levels_[i]);
    }
  }
  std::vector<LogEvent> events() const {
    std::lock_guard lock(mutex_);
    return sink_->events;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.message);
    return out;
  }
  void clear() { sink_->events.clear(); }

 private:
  std::vector<std::string> targets_;
  std::vector<spdlog::level::level_enum> levels_;
  std::shared_ptr<CaptureSink> sink_;
  mutable std::mutex mutex_;
};

}  // namespace qh_test
