#pragma once
// The sample installation's game data, loaded once as the program loads it; a failed load ends the benchmark.

#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/registry.hpp"

#include <stdexcept>
#include <variant>

namespace qh_bench {

inline const quillhaven::data::game_data::GameDataRegistry& sample_registry() {
  static const quillhaven::data::game_data::GameDataRegistry registry = [] {
    auto outcome =
        quillhaven::data::game_data::load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
    if (!outcome) throw std::runtime_error(outcome.error().to_string());
    return *std::get<quillhaven::state::task::BackgroundTaskResult::DataLoaded>(outcome->value).krev_data;
  }();
  return registry;
}

}  // namespace qh_bench
