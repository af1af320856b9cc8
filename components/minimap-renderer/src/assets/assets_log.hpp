/*
 * Gives the asset loaders one shared logger, fetched by name on the first call and reused
 * afterwards.
 */
#pragma once

#include "krev_core/logging.hpp"

#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

namespace krev_minimap_renderer::assets {

inline const std::shared_ptr<spdlog::logger>& assets_log() {
  static const auto logger = krev_core::logging::get("krev_minimap_renderer::assets");
  return logger;
}

}  // namespace krev_minimap_renderer::assets
