#include "krev_battle_world/log.hpp"

#include <memory>

#include <spdlog/spdlog.h>

#include "krev_core/logging.hpp"

namespace krev_battle_world::log {

spdlog::logger& logger(Target target) {
  static const auto loggers = [] {
    std::array<std::shared_ptr<spdlog::logger>, kTargetNames.size()> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = krev_core::logging::get(kTargetNames[i]);
    return all;
  }();
  return *loggers[static_cast<std::size_t>(target)];
}

}  // namespace krev_battle_world::log
