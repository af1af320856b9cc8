/*
 * Fetches the named logger on first use and returns the same object on later calls.
 */
#include "log.hpp"

#include <spdlog/spdlog.h>

#include "krev_core/logging.hpp"

namespace krev_replay_insights::cap_layout {

spdlog::logger& cap_layout_log() {
  static const auto logger = krev_core::logging::get("krev_replay_insights::cap_layout");
  return *logger;
}

}  // namespace krev_replay_insights::cap_layout
