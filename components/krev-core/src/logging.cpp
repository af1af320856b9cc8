#include "krev_core/logging.hpp"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/hourly_file_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <system_error>

namespace krev_core::logging {
namespace {

struct Registry {
  std::mutex mutex;
  // Every logger writes into this one sink; the file sink joins it once logging is enabled.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout = std::make_shared<spdlog::sinks::dist_sink_mt>();
};

Registry& registry() {
  static Registry* instance = new Registry();  // outlives every static logger user
  return *instance;
}

}  // namespace

bool is_debug_target(std::string_view target) {
  return target.starts_with("quillhaven") || target.starts_with("krev_replay_insights");
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  // The file sink buffers its writes, so a log call never waits on the disk.
  auto logger = std::make_shared<spdlog::logger>(name, reg.fanout);
  logger->set_level(is_debug_target(target) ? spdlog::level::debug : spdlog::level::info);
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %l %n: %v", spdlog::pattern_time_type::utc);
  spdlog::register_logger(logger);
  return logger;
}

bool start_file_logging(const std::filesystem::path& directory, std::string_view stem) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  try {
    auto file = std::make_shared<spdlog::sinks::hourly_file_sink_mt>(
        (directory / (std::string(stem) + ".log")).string(), false, static_cast<std::uint16_t>(kMaxLogFiles));
    file->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %l %n: %v",
                                                                     spdlog::pattern_time_type::utc));
    auto& reg = registry();
    reg.fanout->set_sinks({file});
    return true;
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
}

void stop_file_logging() {
  auto& reg = registry();
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
  reg.fanout->flush();
  reg.fanout->set_sinks({});
}

}  // namespace krev_core::logging
