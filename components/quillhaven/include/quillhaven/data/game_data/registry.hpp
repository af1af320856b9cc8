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

namespace quillhaven::state::tab_state {
class NetworkJobSender;
}

namespace quillhaven::data::game_data {

// The newest build of the game-data cache's index, opened through its content store.
struct NewestDump {
  dovuzeruro::data::VirtualPath vfs;
  std::optional<krev_core::GameVersion> version;  // from the entry's version text and build
};
// None without a cache folder, without index entries, or when the newest entry's dump has no readable
// metadata (older entries are not tried).
std::optional<NewestDump> open_newest_dump(std::string_view game_data_cache_dir);

struct GameDataRegistry {
  struct LoadedBuilds {
    std::optional<std::pair<std::uint32_t, game_data::SharedBuildData>> current;
    std::deque<std::pair<std::uint32_t, game_data::SharedBuildData>> recent;  // least recently used first
    std::size_t max_recent = 2;
  };
  // Loads one build from an installation; from_live_install (with the build's stored constants) unless a
  // test replaces it.
  using LiveLoader = std::function<std::expected<game_data::BuildData, krev_core::ErrorReport>(
      const std::filesystem::path& krev_directory, std::uint32_t build, std::string_view locale,
      std::shared_ptr<const std::string> fallback, std::optional<krev_core::GameVersion> version)>;
  // Loads one build from a dump folder of the game-data cache; from_dump (with the build's stored
  // constants) unless a test replaces it.
  using DumpLoader = std::function<std::expected<game_data::BuildData, krev_core::ErrorReport>(
      const std::filesystem::path& dump_dir, std::uint32_t build, std::string_view locale,
      std::shared_ptr<const std::string> fallback, std::optional<krev_core::GameVersion> version)>;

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
  // Drops the build when it was loaded from another build's dump of its version, so that the next look-up
  // loads its own data; whether it was such a stand-in.
  bool forget_stand_in(std::uint32_t build) const;
  bool is_unavailable(std::uint32_t build) const;

  // The icon tables of the loaded build with the greatest number, else (none loaded, or its table empty) of
  // the cache's newest dump, read on the spot; empty when neither has any.
  game_data::ShipIconMap ship_icons() const;
  game_data::RibbonIconMap ribbon_icons() const;
  game_data::RibbonIconMap subribbon_icons() const;

  // Rebuilds every loaded build with the constants now on disk, one build's write lock at a time; true when
  // each rebuild succeeded (also with none loaded). Every build is rebuilt even after a failure.
  bool rebuild_all_with_new_constants(const std::function<bool(game_data::BuildData&)>& rebuild) const;

  std::filesystem::path krev_directory;
  std::string locale;
  std::string game_data_cache_dir;  // kept as configured; resolved at each load
  LiveLoader load_live = default_live_loader();
  DumpLoader load_dump = default_dump_loader();
  // Asked for the versioned constants of a build whose own do not fit; installed by the frame loop.
  std::shared_ptr<state::tab_state::NetworkJobSender> networking_jobs;

  static LiveLoader default_live_loader();
  static DumpLoader default_dump_loader();

 private:
  struct Shared {
    mutable std::shared_mutex builds_lock;
    LoadedBuilds builds;
    mutable std::shared_mutex unavailable_lock;
    std::set<std::uint32_t> unavailable;
    std::set<std::uint32_t> stand_ins;  // loaded builds served by another build's dump; under builds_lock
    std::mutex load_locks_mutex;
    std::map<std::uint32_t, std::shared_ptr<std::mutex>> load_locks;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();

  std::optional<game_data::SharedBuildData> load_from_cache(std::uint32_t build,
                                                            const std::optional<krev_core::GameVersion>& version,
                                                            const std::shared_ptr<const std::string>& fallback) const;
  game_data::SharedBuildData store_loaded(std::uint32_t build, game_data::BuildData data,
                                          const std::optional<krev_core::GameVersion>& version,
                                          bool may_ask_for_constants, bool stand_in = false) const;
  void insert_loaded(std::uint32_t build, game_data::SharedBuildData data, bool stand_in) const;
};

}  // namespace quillhaven::data::game_data

namespace quillhaven::data::game_data {
using GameDataRegistry = game_data::GameDataRegistry;
}
