/*
 * Routes named loggers through one shared fan-out sink into hourly log files. A logging thread
 * escapes control characters, formats the line and queues it; a single writer thread takes the
 * queue in batches and does the file work, so disk delays stay off the logging path. Starting a
 * log first stops the previous one, and stopping drains the queue before the file closes. The
 * registry holds the fan-out and the current writer for the whole process.
 */
#include "krev_core/logging.hpp"
#include "krev_core/log_sinks.hpp"
#include "krev_core/utf8.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace krev_core::logging {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// The Z is literal text, so it is true only while the formatter is built with UTC time, as
// line_formatter and get do.
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%fZ %l %n: %v";

std::unique_ptr<spdlog::formatter> line_formatter() {
  return std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::utc);
}

// One formatted line and the hour it belongs to.
struct QueuedLine {
  Clock::time_point time;
  std::string text;
};

// The hourly files of one stem in one folder; used by the writer thread only.
class HourlyFiles {
 public:
  HourlyFiles(fs::path directory, std::string stem) : directory_(std::move(directory)), stem_(std::move(stem)) {}
  HourlyFiles(const HourlyFiles&) = delete;
  HourlyFiles& operator=(const HourlyFiles&) = delete;
  ~HourlyFiles() { close(); }

  // Opens (appending) the file of the hour of `at`; an earlier hour than the open file's keeps the open file,
  // so lines that cross the hour out of order stay in one file.
  bool open_for(Clock::time_point at) {
    // The hour comes from the line's own time rather than the clock at writing, so a line delayed
    // in the queue can still open its proper file.
    const auto hour = std::chrono::floor<std::chrono::hours>(at);
    if (file_ && hour <= hour_) return true;
    close();
    const fs::path path = directory_ / log_file_name(stem_, at);
    file_ = std::fopen(path.c_str(), "ab");
    // After a failure file_ is null, so the next line tries to open again.
    if (!file_) return false;
    hour_ = hour;
    current_ = path.filename().string();
    prune();
    return true;
  }
  void write(const QueuedLine& line) {
    // A line whose file cannot be opened is dropped.
    if (!open_for(line.time)) return;
    std::fwrite(line.text.data(), 1, line.text.size(), file_);
  }
  void flush() {
    if (file_) std::fflush(file_);
  }
  void close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  // Keeps the newest kMaxLogFiles files of the stem (the stamp sorts by time), never the open one.
  void prune() {
    // Zero-padded stamps make name order equal time order, so the front of the sorted list is the
    // oldest.
    const std::string prefix = stem_ + ".log.";
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.starts_with(prefix) && name != current_) names.push_back(std::move(name));
    }
    std::ranges::sort(names);
    // The open file was left out of names and takes one place itself. With a limit of 5 and six
    // other files, i reaches 0 and 1, and the two oldest are removed.
    const std::size_t keep_others = kMaxLogFiles - 1;
    for (std::size_t i = 0; i + keep_others < names.size(); ++i) fs::remove(directory_ / names[i], ec);
  }

  fs::path directory_;
  std::string stem_;
  std::FILE* file_ = nullptr;
  std::chrono::sys_time<std::chrono::hours> hour_{};
  std::string current_;
};

// The non-blocking file writer: a logging thread formats and queues a line; the writer thread writes it.
class QueueSink final : public spdlog::sinks::sink {
 public:
  QueueSink(std::unique_ptr<HourlyFiles> files, FileLogOptions options)
      : files_(std::move(files)), options_(std::move(options)), formatter_(line_formatter()) {
    // Started in the body, once every member run uses has been constructed.
    writer_ = std::thread([this] { run(); });
  }
  QueueSink(const QueueSink&) = delete;
  QueueSink& operator=(const QueueSink&) = delete;
  ~QueueSink() override { stop(); }

  // Called under the fan-out sink's lock, which also guards the formatter.
  void log(const spdlog::details::log_msg& msg) override {
    if (!writes_target(std::string_view(msg.logger_name.data(), msg.logger_name.size()))) return;
    spdlog::memory_buf_t buffer;
    formatter_->format(msg, buffer);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // A full queue loses its oldest line instead of making the logging thread wait.
      if (queue_.size() >= kMaxQueuedEvents) queue_.pop_front();
      // The text is copied out, since the message only borrows its payload from the caller.
      queue_.push_back({msg.time, std::string(buffer.data(), buffer.size())});
    }
    wake_.notify_one();
  }

  // Waits until everything queued before the call is in the file.
  void flush() override {
    std::unique_lock lock(mutex_);
    if (stopped_) return;
    // Each flush takes a higher number, and the writer reports the highest one it has covered, so
    // one pass can release several waiting callers.
    const std::uint64_t ticket = ++flush_requested_;
    wake_.notify_one();
    // stopped_ also ends the wait, as no writer is left to advance flush_done_ after that.
    flushed_.wait(lock, [&] { return flush_done_ >= ticket || stopped_; });
  }

  void set_pattern(const std::string& pattern) override {
    formatter_ = std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::utc);
  }
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override { formatter_ = std::move(formatter); }

  // Refuses new lines, lets the writer drain what is queued and joins it. The joinable test makes
  // a second call, such as the destructor's, harmless.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) writer_.join();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "log-writer");
    for (;;) {
      std::deque<QueuedLine> batch;
      std::uint64_t ticket = 0;
      bool last = false;
      {
        std::unique_lock lock(mutex_);
        // A pending flush wakes the writer even with an empty queue, or its caller would wait for
        // the next line.
        wake_.wait(lock, [&] { return !queue_.empty() || stopping_ || flush_requested_ > flush_done_; });
        // Taking the whole queue by swap frees the lock during file writes. The ticket is read
        // under the same lock, so every line queued before that flush request is in this batch or
        // an earlier one.
        batch.swap(queue_);
        ticket = flush_requested_;
        last = stopping_;
      }
      try {
        if (!batch.empty() && options_.before_write) options_.before_write();
        for (const auto& line : batch) files_->write(line);
        files_->flush();
      } catch (...) {
        // A hook that throws loses this batch; the writer itself goes on.
      }
      {
        std::lock_guard lock(mutex_);
        // Runs after a throwing hook as well, so callers waiting in flush are still released.
        flush_done_ = ticket;
        // The queue stays empty after the final swap, because log adds nothing once stopping_ is
        // set.
        if (last && queue_.empty()) stopped_ = true;
      }
      flushed_.notify_all();
      if (last) break;
    }
    files_->close();
  }

  std::unique_ptr<HourlyFiles> files_;
  FileLogOptions options_;
  std::unique_ptr<spdlog::formatter> formatter_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  std::deque<QueuedLine> queue_;
  std::uint64_t flush_requested_ = 0;
  std::uint64_t flush_done_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;
  std::thread writer_;
};

// A logger whose events reach the sinks with control characters escaped, whichever sink writes them.
class OneLineLogger final : public spdlog::logger {
 public:
  using spdlog::logger::logger;

 protected:
  // Clean messages pass through without a copy. Otherwise the copied message views escaped, which
  // has to live until the sinks return.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    bool clean = true;
    for (std::size_t i = 0; i < payload.size() && clean; ++i) clean = krev_core::control_character_length(payload.substr(i)) == 0;
    if (clean) return spdlog::logger::sink_it_(msg);
    const std::string escaped = escape_control_characters(payload);
    spdlog::details::log_msg copy(msg);
    copy.payload = spdlog::string_view_t(escaped.data(), escaped.size());
    spdlog::logger::sink_it_(copy);
  }
};

// mutex guards looking up and creating loggers; writer_mutex guards only the writer pointer.
struct Registry {
  std::mutex mutex;
  // Every logger writes into this one sink; the file writer joins it once logging is enabled.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::mutex writer_mutex;
  std::shared_ptr<QueueSink> writer;
};

Registry& registry() {
  static Registry* instance = new Registry();  // outlives every static logger user
  return *instance;
}

}  // namespace

// Matches by prefix, so longer target names that begin the same way count too.
bool is_debug_target(std::string_view target) {
  return target.starts_with("quillhaven") || target.starts_with("krev_replay_insights");
}

bool writes_target(std::string_view target) {
  return is_debug_target(target) || target.starts_with("krev_replays") || target.starts_with("krev_data_mgr");
}

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A result of 0 marks ordinary text, copied byte by byte; otherwise it is the byte length of
    // the control character.
    const std::size_t length = krev_core::control_character_length(text.substr(i));
    if (length == 0) {
      out += text[i++];
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (length == 1) {
      out += fmt::format("\\x{:02X}", byte);
    } else {
      // Decoded from its two or three UTF-8 bytes.
      const unsigned code = length == 2 ? ((byte & 0x1FU) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3FU)
                                        : 0x2000U | (static_cast<unsigned char>(text[i + 2]) & 0x3FU);
      out += fmt::format("\\u{:04X}", code);
    }
    i += length;
  }
  return out;
}

// Builds the name from the UTC hour: stem "app" at 07:30 on 5 January 2024 gives
// app.log.2024-01-05-07. prune relies on this ".log." prefix and on the fixed-width stamp.
std::string log_file_name(std::string_view stem, Clock::time_point at) {
  const std::time_t seconds = Clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour);
  return std::string(stem) + ".log." + stamp;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) { registry().fanout->add_sink(std::move(sink)); }

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().fanout->remove_sink(sink); }

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  auto& reg = registry();
  // Held across lookup and registration, since two threads creating the same name would make
  // register_logger throw for the second.
  std::lock_guard lock(reg.mutex);
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<OneLineLogger>(name, reg.fanout);
  logger->set_level(is_debug_target(target) ? spdlog::level::debug : spdlog::level::info);
  // The sink is shared, so this also resets the formatter of each sink now in the fan-out, to the
  // same pattern.
  logger->set_pattern(kPattern, spdlog::pattern_time_type::utc);
  spdlog::register_logger(logger);
  return logger;
}

// Returns false when the first file cannot be opened, and the fan-out is then left without sinks.
bool start_file_logging(const fs::path& directory, std::string_view stem, const FileLogOptions& options) {
  stop_file_logging();
  std::error_code ec;
  // The error is not examined here; a missing folder shows up as a failed open below.
  fs::create_directories(directory, ec);
  auto files = std::make_unique<HourlyFiles>(directory, std::string(stem));
  // Opened before the writer thread exists, so failure reaches the caller directly and the files
  // object is never used by two threads at once.
  if (!files->open_for(options.clock ? options.clock() : Clock::now())) return false;
  auto& reg = registry();
  auto writer = std::make_shared<QueueSink>(std::move(files), options);
  {
    std::lock_guard lock(reg.writer_mutex);
    reg.writer = writer;
  }
  // Replaces the whole sink list, so a sink given to add_sink earlier has to be added again after
  // this call.
  reg.fanout->set_sinks({writer});
  return true;
}

void stop_file_logging() {
  auto& reg = registry();
  std::shared_ptr<QueueSink> writer;
  {
    std::lock_guard lock(reg.writer_mutex);
    writer = std::move(reg.writer);
  }
  // Order matters: flush what is queued, detach the writer so that no new line reaches it, then
  // stop it. Lines that slip in between flush and detach are still written, because stop drains
  // the queue.
  reg.fanout->flush();
  reg.fanout->set_sinks({});
  if (writer) writer->stop();
}

std::unique_ptr<LogGuard> LogGuard::start(const fs::path& directory, std::string_view stem,
                                          const FileLogOptions& options) {
  // A null result means that no file log is running.
  if (!start_file_logging(directory, stem, options)) return nullptr;
  return std::unique_ptr<LogGuard>(new LogGuard(true));
}

}  // namespace krev_core::logging
