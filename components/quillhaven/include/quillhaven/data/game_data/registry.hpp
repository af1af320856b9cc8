#pragma once
// The game data session: the current build's data and a short most-recently-used list of other builds
// loaded on demand. Copies share the loaded data, the memory of unavailable builds and the load locks.

#include "quillhaven/data/game_data/build_data.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::task {

struct GameDataRegistry {
  struct LoadedBuilds {
    std::optional<std::pair<std::uint32_t, game_data::SharedBuildData>> current;
    std::deque<std::pair<std::uint32_t, game_data::SharedBuildData>> recent;  // least recently used first
    std::size_t max_recent = 2;
  };
  // Loads one build from an installation; from_live_install unless a test replaces it.
  using LiveLoader = std::function<std::expected<game_data::BuildData, krev_core::ErrorReport>(
      const std::filesystem::path& krev_directory, std::uint32_t build, std::string_view locale,
      std::shared_ptr<const std::string> fallback, std::optional<krev_core::GameVersion> version)>;
  // Loads one build from a dumped build's folder in the same way; from_dump unless a test replaces it.
  using DumpLoader = LiveLoader;

  GameDataRegistry(std::filesystem::path krev_dir, std::string locale_code, std::string cache_dir_text);

  void set_current(std::uint32_t build, game_data::SharedBuildData data) const;
  std::optional<game_data::SharedBuildData> cached_build(std::uint32_t build) const;
  void insert_build(std::uint32_t build, game_data::SharedBuildData data) const;
  // The current build first, then the others from least to most recently used.
  std::vector<game_data::SharedBuildData> loaded_builds() const;

  // Look-up, else a load on first use; none (remembered) when the build cannot be loaded. May block for a
  // whole game data load.
  std::optional<game_data::SharedBuildData> resolve(const krev_core::GameVersion& version) const;
  std::optional<game_data::SharedBuildData> resolve_build(std::uint32_t build) const;
  std::optional<game_data::SharedBuildData> resolve_build_with_version(
      std::uint32_t build, std::optional<krev_core::GameVersion> version) const;

  // A build that was downloaded may be loaded again; whether it was remembered as unavailable.
  bool forget_unavailable(std::uint32_t build) const;
  bool is_unavailable(std::uint32_t build) const;

  std::filesystem::path krev_directory;
  std::string locale;
  std::string game_data_cache_dir;  // kept as configured; resolved at each load
  LiveLoader load_live = game_data::from_live_install;
  DumpLoader load_dump = [](const std::filesystem::path& dump_dir, std::uint32_t build, std::string_view locale_code,
                            std::shared_ptr<const std::string> fallback,
                            std::optional<krev_core::GameVersion> version) {
    return game_data::from_dump(dump_dir, build, locale_code, std::move(fallback), version);
  };

 private:
  // The build from a dump of the game-data cache: the index's entry for it (or the nearest build of its
  // version), else, with no index, a folder named for the build.
  std::optional<game_data::BuildData> load_from_cache(std::uint32_t build,
                                                      const std::optional<krev_core::GameVersion>& version,
                                                      const std::shared_ptr<const std::string>& fallback) const;

  struct Shared {
    mutable std::shared_mutex builds_lock;
    LoadedBuilds builds;
    mutable std::shared_mutex unavailable_lock;
    std::set<std::uint32_t> unavailable;
    std::mutex load_locks_mutex;
    std::map<std::uint32_t, std::shared_ptr<std::mutex>> load_locks;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace quillhaven::task

namespace quillhaven::game_data {
using GameDataRegistry = task::GameDataRegistry;
}
