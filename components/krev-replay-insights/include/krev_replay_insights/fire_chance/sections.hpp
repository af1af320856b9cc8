#pragma once
// Where the fire sections of each hull lie along the ship, taken from the build's assets.bin. Results are
// kept in the build's saved cache (fire_sections.json), and two process-wide negative caches remember the
// builds whose assets.bin failed and the hulls whose fire nodes could not be found, so that neither is
// tried again while the program runs.

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/string_map.hpp"
#include "krev_replay_insights/build_data.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace krev_replay_insights::fire_chance {

// Hull .model path -> fire-section positions in section order.
using FireSectionMap = krev_core::StringMap<std::vector<float>>;

// One hull to resolve with its burn node count; the hull text is borrowed from the caller.
struct FireSectionRequest {
  std::string_view hull;
  std::size_t node_count = 0;
};

// Appends the pair unless the hull is already requested: the first pair met for a hull is kept.
void add_fire_section_request(std::vector<FireSectionRequest>& requests, std::string_view hull, std::size_t node_count);

struct AssetsBinLoadError {
  enum class Kind { ResolvePath, Open, Read, Parse };
  Kind kind = Kind::Open;
  std::string cause;

  std::string to_string() const;
};

// The negative caches, guarded by one reader-writer lock: held for reading only while checking them, and
// for writing only for single insertions; assets.bin is never read with the lock held.
struct FireSectionCaches {
  std::shared_mutex lock;
  std::unordered_set<std::uint32_t> unavailable_builds;
  std::unordered_map<std::uint32_t, std::unordered_set<std::string, krev_core::StringHash, std::equal_to<>>>
      unresolved_hulls;
};

// The process-wide instance, created empty on first use.
FireSectionCaches& fire_section_caches();
// Adds the hull to the build's unresolved hulls; the caller holds the write lock.
void remember_unresolved_hull(FireSectionCaches& caches, std::uint32_t build, std::string_view hull);
// Empties both negative caches (another game folder or game-data folder).
void clear_fire_section_caches(FireSectionCaches& caches = fire_section_caches());
// Lets a build be tried again (its files have just been downloaded).
void forget_fire_sections_of_build(std::uint32_t build, FireSectionCaches& caches = fire_section_caches());

// Resolves the hulls still missing; fails only when assets.bin itself cannot be used.
using FireSectionLoader =
    std::function<std::expected<FireSectionMap, AssetsBinLoadError>(std::span<const FireSectionRequest> misses)>;

// The fire sections of the requested hulls from the saved cache in `cache_folder` (none: no saved cache),
// the rest from one call of `loader` unless the negative caches rule them out. Never fails: what cannot
// be resolved is missing from the result.
FireSectionMap resolve_fire_sections_with(const FireSectionLoader& loader, FireSectionCaches& caches,
                                          const std::optional<std::filesystem::path>& cache_folder, std::uint32_t build,
                                          std::span<const FireSectionRequest> requests);

// Reads and parses the build's content/assets.bin once and resolves each miss from it; a hull whose fire
// nodes cannot be found is logged and left out.
[[nodiscard]] std::expected<FireSectionMap, AssetsBinLoadError> load_fire_sections_from_assets(
    const dovuzeruro::data::VirtualPath& file_system, std::span<const FireSectionRequest> misses);

// resolve_fire_sections_with over the build's assets.bin and the process-wide negative caches.
FireSectionMap resolve_fire_sections(const BuildData& build_data,
                                     const std::optional<std::filesystem::path>& cache_folder, std::uint32_t build,
                                     std::span<const FireSectionRequest> requests);

// A copy of one hull's positions, or nothing.
std::optional<std::vector<float>> fire_sections_for_hull(const FireSectionMap& map, std::string_view hull);

// The saved cache's folder of a build: "fire_sections/<build>" in the game-data folder.
std::filesystem::path fire_sections_cache_folder(const std::filesystem::path& game_data_dir, std::uint32_t build);

// A 3x3 rotation as nine floats, column by column.
using Mat3 = std::array<float, 9>;

// Rz(roll) * Rx(pitch) * Ry(yaw), right-handed on column vectors: applied to a vector, yaw turns it first
// (about y), then pitch (about x), then roll (about z). Angles in radians; a zero angle is an exact identity.
Mat3 rotation_from_angles(float yaw, float pitch, float roll);

}  // namespace krev_replay_insights::fire_chance
