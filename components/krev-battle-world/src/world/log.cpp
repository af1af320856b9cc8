/*
 * Hands out one spdlog logger per target, from a table filled by expanding the target list.
 */
#include "krev_battle_world/log.hpp"

#include <array>
#include <memory>

#include <spdlog/spdlog.h>

#include "krev_core/logging.hpp"

namespace krev_battle_world::log {

spdlog::logger& logger(Target target) {
  // Filled once, on first call, in list order; a target's value must equal its position there.
  static const std::array<std::shared_ptr<spdlog::logger>, kTargetNames.size()> loggers = {
#define KREV_BATTLE_WORLD_LOGGER(name, text) krev_core::logging::get(text),
      KREV_BATTLE_WORLD_LOG_TARGETS(KREV_BATTLE_WORLD_LOGGER)
#undef KREV_BATTLE_WORLD_LOGGER
  };
  return *loggers[static_cast<std::size_t>(target)];
}

}  // namespace krev_battle_world::log
