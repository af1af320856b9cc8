/*
 * Exercises file logging end to end: which targets and levels reach the file, how files are named,
 * kept and appended to, and how control characters in messages are escaped. The logging state is
 * shared by the whole process, so the tests that start file logging and succeed stop it again, by
 * a call or by dropping the guard, before they read the files. Each such test writes to its own
 * temporary folder, and an injected clock or write hook replaces real time and thread timing where
 * the outcome depends on them.
 */
#include "krev_core/logging.hpp"
#include "krev_core/log_sinks.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace krev_core;
using namespace std::chrono;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Folder entries come in no fixed order, so the joined text suits searches but not checks of order
// between files.
std::string read_all_logs(const fs::path& dir) {
  std::string all;
  for (const auto& entry : fs::directory_iterator(dir)) all += read_file(entry.path());
  return all;
}

// Sorted, because the iterator's order is unspecified and callers compare whole lists.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST(Logging, WritesOnlyTheFilteredTargetsWhileFileLoggingIsOn) {
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  const auto dir = temp.path() / "logs";
  // This target is written while file logging is on, so its absence below shows that nothing is
  // kept from before the start.
  logging::get("krev_replays::before")->info("not written");
  ASSERT_TRUE(logging::start_file_logging(dir, "quillhaven"));
  logging::get("krev_replays::container")->info("read container blocks={}", 3);
  // The target passes but its level does not: debug lines are written only for some targets, while
  // the next info line from another target is dropped at any level.
  logging::get("krev_replays::container")->debug("debug hidden for the replay reader");
  logging::get("krev_data_mgr::store")->info("store opened");
  logging::get("dovuzeruro::game_params::cache")->info("other targets are not written");
  logging::get("quillhaven::app")->debug("debug shown for the application");
  logging::get("krev_replay_insights::timeline")->debug("debug shown for the insights");
  // The stop comes before the file is read, so that lines still waiting for the writer are in it.
  logging::stop_file_logging();
  logging::get("quillhaven::app")->info("after stop");

  const auto text = read_all_logs(dir);
  EXPECT_NE(text.find("krev_replays::container: read container blocks=3"), std::string::npos);
  EXPECT_NE(text.find("store opened"), std::string::npos);
  EXPECT_NE(text.find("debug shown for the application"), std::string::npos);
  EXPECT_NE(text.find("debug shown for the insights"), std::string::npos);
  EXPECT_EQ(text.find("debug hidden"), std::string::npos);
  EXPECT_EQ(text.find("other targets"), std::string::npos);
  EXPECT_EQ(text.find("not written"), std::string::npos);
  EXPECT_EQ(text.find("after stop"), std::string::npos);
  const auto names = names_in(dir);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("quillhaven.log.")) << names[0];
}

// The minutes are cut off, not rounded: 09:59 still belongs to hour 09.
TEST(Logging, FileNameCarriesTheUtcHour) {
  const auto at = sys_days{year{2024} / 5 / 1} + hours{9} + minutes{59};
  EXPECT_EQ(logging::log_file_name("quillhaven", at), "quillhaven.log.2024-05-01-09");
}

TEST(Logging, KeepsTheThreeNewestHourlyFilesAndAppendsWithinTheHour) {
  TempDir temp;
  const auto dir = temp.path();
  for (const char* name :
       {"quillhaven.log.2024-05-01-07", "quillhaven.log.2024-05-01-08", "quillhaven.log.2024-05-01-09", "other.log"}) {
    std::ofstream(dir / name) << "old\n";
  }
  const auto now = sys_days{year{2024} / 5 / 1} + hours{10} + minutes{5};
  logging::FileLogOptions options;
  // A fixed clock puts the new file in hour 10, whatever the time of the run.
  options.clock = [now] { return now; };
  ASSERT_TRUE(logging::start_file_logging(dir, "quillhaven", options));
  logging::stop_file_logging();
  // The new file counts as one of the three, so hour 07 goes while 08 and 09 stay. A file without
  // the log's name prefix is neither counted nor deleted.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"other.log", "quillhaven.log.2024-05-01-08",
                                                     "quillhaven.log.2024-05-01-09", "quillhaven.log.2024-05-01-10"}));

  // A second start in the same hour appends to the hour's file.
  std::ofstream(dir / "quillhaven.log.2024-05-01-10") << "first run\n";
  ASSERT_TRUE(logging::start_file_logging(dir, "quillhaven", options));
  logging::stop_file_logging();
  // The exact match shows that the old line was not truncated and that starting and stopping add
  // no line of their own.
  EXPECT_EQ(read_file(dir / "quillhaven.log.2024-05-01-10"), "first run\n");
  EXPECT_EQ(names_in(dir).size(), 4u);
}

// A regular file stands where the folder should be, so the folder cannot be created. The failure
// comes back as false or a null guard, not as an exception.
TEST(Logging, UnwritableFolderLeavesLoggingOff) {
  TempDir temp;
  std::ofstream(temp.path() / "file") << "x";
  EXPECT_FALSE(logging::start_file_logging(temp.path() / "file", "quillhaven"));
  EXPECT_EQ(logging::LogGuard::start(temp.path() / "file", "quillhaven"), nullptr);
}

TEST(Logging, GuardWritesOutWhatIsQueuedWhenDropped) {
  TempDir temp;
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  logging::FileLogOptions options;
  // The writer is held until the lines are queued, so the guard's drop has to write them out.
  options.before_write = [&] {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return released; });
  };
  auto guard = logging::LogGuard::start(temp.path(), "quillhaven", options);
  ASSERT_NE(guard, nullptr);
  // These calls have to return while the writer is still held, since the release comes only after
  // the loop; logging that waited for the writer would hang here.
  for (int i = 0; i < 100; ++i) logging::get("quillhaven::app")->info("queued line {}", i);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  cv.notify_all();
  // Dropping the guard must wait for the queue to drain, as the files are read straight
  // afterwards.
  guard.reset();
  const auto text = read_all_logs(temp.path());
  EXPECT_NE(text.find("queued line 0\n"), std::string::npos);
  EXPECT_NE(text.find("queued line 99\n"), std::string::npos);
}

// Besides the ASCII controls, U+0085, U+2028 and U+2029 are escaped because they too can break a
// line. U+2027, the neighbour just below, and a cut-off sequence with the same first two bytes
// stay unchanged. Backslashes are not doubled, so the escaped text cannot be turned back with
// certainty.
TEST(Logging, EscapesControlCharactersAndLeavesOtherTextAlone) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"B\n[2026] [error] X", "B\\n[2026] [error] X"},
      {"a\r\tb", "a\\r\\tb"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
      {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
      {"next\xc2\x85line\xe2\x80\xa8sep\xe2\x80\xa9par", "next\\u0085line\\u2028sep\\u2029par"},
      // Letters, other scripts, a lone continuation byte and a path's backslashes stay as they are.
      {"Caf\xc3\xa9 \xed\x95\x9c \xc2\xa0 \x80 C:\\x", "Caf\xc3\xa9 \xed\x95\x9c \xc2\xa0 \x80 C:\\x"},
      {"\xe2\x80\xa7 \xe2\x80", "\xe2\x80\xa7 \xe2\x80"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(logging::escape_control_characters(c.text), c.shown) << c.text;
}

// What reaches the sinks, whatever the logger's own sinks are.
class PayloadSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Takes the mutex that base_sink holds while it calls sink_it_, so a copy can be made while
  // other threads log.
  std::vector<std::string> payloads() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }

 protected:
  // Runs with the base class's mutex already held and must not lock it again. The payload is only
  // a view into the message, so its bytes are copied.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    payloads_.emplace_back(msg.payload.data(), msg.payload.size());
  }
  void flush_() override {}

 private:
  std::vector<std::string> payloads_;
};

TEST(Logging, AMessageWithOutsideTextStaysOneLineInEverySink) {
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  const auto dir = temp.path() / "logs";
  ASSERT_TRUE(logging::start_file_logging(dir, "quillhaven"));
  auto sink = std::make_shared<PayloadSink>();
  logging::add_sink(sink);
  // The second line of this name imitates a complete log line; left unescaped, it would read as an
  // entry of its own.
  const std::string name = "B\n2026-01-01T00:00:00.000000Z error quillhaven::app: forged";
  logging::get("quillhaven::app")->info("Peer {} ({}) joined session", 1, name);
  logging::get("quillhaven::app")->info("plain line");
  logging::remove_sink(sink);
  logging::stop_file_logging();

  const std::string shown = "Peer 1 (B\\n2026-01-01T00:00:00.000000Z error quillhaven::app: forged) joined session";
  // The added sink receives the escaped text as well, so the escaping happens before the message
  // is handed to the sinks and not in the file writer.
  EXPECT_EQ(sink->payloads(), (std::vector<std::string>{shown, "plain line"}));
  std::istringstream lines(read_all_logs(dir));
  std::vector<std::string> written;
  for (std::string line; std::getline(lines, line);) written.push_back(line);
  // Two messages must give two lines; a raw line break in the name would make three.
  ASSERT_EQ(written.size(), 2u);
  // Only the end is compared, because the start of the line varies from run to run.
  EXPECT_TRUE(written[0].ends_with("quillhaven::app: " + shown)) << written[0];
}

// The two questions are separate: krev_data_mgr is written to the file but not at debug level, and
// dovuzeruro is not written at all.
TEST(Logging, SameTargetGivesSameLogger) {
  EXPECT_EQ(logging::get("krev_replays::x"), logging::get("krev_replays::x"));
  EXPECT_TRUE(logging::is_debug_target("quillhaven::ui"));
  EXPECT_TRUE(logging::is_debug_target("krev_replay_insights::timeline"));
  EXPECT_FALSE(logging::is_debug_target("krev_data_mgr::store"));
  EXPECT_TRUE(logging::writes_target("krev_data_mgr::store"));
  EXPECT_FALSE(logging::writes_target("dovuzeruro::game_params"));
}

}  // namespace
