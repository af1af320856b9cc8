#pragma once
// What the construction and start-up tests share: stand-ins for the networking thread's queues, the log as
// text and the database read back with SQLite itself.

#include "qh_test_log/capture.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace construction_test {

// Stands in for the networking thread's result queue; counts its closing.
class CountingReceiver final : public quillhaven::state::tab_state::NetworkResultReceiver {
 public:
  explicit CountingReceiver(int& closed) : closed_(closed) {}
  ~CountingReceiver() override { ++closed_; }

 private:
  int& closed_;
};
class NullSender final : public quillhaven::state::tab_state::NetworkJobSender {
 public:
  std::unique_ptr<quillhaven::state::tab_state::NetworkJob> send(
      std::unique_ptr<quillhaven::state::tab_state::NetworkJob> job) override {
    return job;
  }
};

// Every captured event as "level message", a line each.
inline std::string joined(const qh_test::LogCapture& log) {
  std::string out;
  for (const auto& event : log.events()) {
    const auto level = spdlog::level::to_string_view(event.level);
    out.append(level.data(), level.size()).append(" ").append(event.message).append("\n");
  }
  return out;
}

// The stored text of one query's first column, read with SQLite itself; empty when the file does not open.
inline std::string query_text(const std::filesystem::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);  // the App's last connection may still be closing
    sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int, char** values, char**) {
          *static_cast<std::string*>(text) += values[0] ? values[0] : "NULL";
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace construction_test
