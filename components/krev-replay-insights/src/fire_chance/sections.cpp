/*
 * Finds the fire-section positions of hull models, trying the cheapest source first.
 * resolve_fire_sections_with asks the saved cache of the build, then drops hulls and builds
 * already known to fail, and only then calls a loader, which in normal use parses assets.bin. The
 * outcome may be partial: an unresolved hull is simply absent from the map, and failures are
 * logged instead of returned. The record of failures is shared by the whole process and guarded by
 * its own lock. A separate helper at the end builds rotation matrices from angles.
 */
#include "krev_replay_insights/fire_chance/sections.hpp"

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/models/fire_nodes.hpp"
#include "dovuzeruro/models/fire_nodes_cache.hpp"
#include "krev_core/logging.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

namespace krev_replay_insights::fire_chance {
namespace {

constexpr std::string_view kLogTarget = "krev_replay_insights::fire_chance::sections";

using dovuzeruro::models::FireSectionCache;

std::shared_ptr<spdlog::logger> logger() { return krev_core::logging::get(kLogTarget); }

// Row-major 3x3 product a * b.
std::array<float, 9> multiply(const std::array<float, 9>& a, const std::array<float, 9>& b) {
  std::array<float, 9> out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    }
  }
  return out;
}

constexpr std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

std::string AssetsBinLoadError::to_string() const {
  switch (kind) {
    case Kind::ResolvePath: return "could not resolve assets.bin's path in the game vfs: " + cause;
    case Kind::Open: return "could not open assets.bin: " + cause;
    case Kind::Read: return "could not read assets.bin: " + cause;
    case Kind::Parse: return "could not parse assets.bin: " + cause;
  }
  return cause;
}

// Keeps one request per hull path. If a hull comes again with another node count, the count of the
// first request stays.
void add_fire_section_request(std::vector<FireSectionRequest>& requests, std::string_view hull,
                              std::size_t node_count) {
  if (std::ranges::any_of(requests, [&](const FireSectionRequest& r) { return r.hull == hull; })) return;
  requests.push_back({hull, node_count});
}

// One instance for the process, created on first use; the language guarantees that concurrent
// first calls construct it once.
FireSectionCaches& fire_section_caches() {
  static FireSectionCaches caches;
  return caches;
}

// Takes no lock itself. The caller must hold caches.lock exclusively, as
// resolve_fire_sections_with does.
void remember_unresolved_hull(FireSectionCaches& caches, std::uint32_t build, std::string_view hull) {
  caches.unresolved_hulls[build].emplace(hull);
}

// Drops only the remembered failures, so the next call tries the loader again. Cache files on disk
// are not touched.
void clear_fire_section_caches(FireSectionCaches& caches) {
  std::unique_lock lock(caches.lock);
  caches.unavailable_builds.clear();
  caches.unresolved_hulls.clear();
}

void forget_fire_sections_of_build(std::uint32_t build, FireSectionCaches& caches) {
  std::unique_lock lock(caches.lock);
  caches.unavailable_builds.erase(build);
  caches.unresolved_hulls.erase(build);
}

// Example: of the requests A, B and C, A is in the saved cache and B is remembered as unresolved,
// so the loader receives only C. The result then holds A, and C if the loader found it.
FireSectionMap resolve_fire_sections_with(const FireSectionLoader& loader, FireSectionCaches& caches,
                                          const std::optional<std::filesystem::path>& cache_folder, std::uint32_t build,
                                          std::span<const FireSectionRequest> requests) {
  std::optional<FireSectionCache> saved;
  // Without a cache folder saved stays empty, which turns off both the lookup below and the
  // recording and saving at the end.
  if (cache_folder) saved = FireSectionCache::load(*cache_folder, build);

  FireSectionMap result;
  std::vector<FireSectionRequest> misses;
  for (const auto& request : requests) {
    auto positions = saved ? saved->get(request.hull, request.node_count) : std::nullopt;
    if (positions) {
      result.insert_or_assign(std::string(request.hull), std::move(*positions));
    } else {
      misses.push_back(request);
    }
  }

  {
    // The shared lock covers only this block. It has to be released before the loader runs,
    // because the code below takes the same lock exclusively and because loading is slow. Two
    // threads may therefore load the same build at the same time.
    std::shared_lock lock(caches.lock);
    if (misses.empty()) return result;
    if (const auto known = caches.unresolved_hulls.find(build); known != caches.unresolved_hulls.end()) {
      std::erase_if(misses, [&](const FireSectionRequest& r) { return known->second.contains(r.hull); });
    }
    // A build marked unavailable still returns whatever the saved cache supplied.
    if (misses.empty() || caches.unavailable_builds.contains(build)) return result;
  }

  auto loaded = loader(misses);
  if (!loaded) {
    const auto error = loaded.error().to_string();
    // A parse failure means the file was found and read but not understood, so it is logged as a
    // warning; the other kinds are logged at debug level.
    if (loaded.error().kind == AssetsBinLoadError::Kind::Parse) {
      logger()->warn("could not parse assets.bin for fire-section geometry error={}", error);
    } else {
      logger()->debug("assets.bin unavailable for fire-section geometry error={}", error);
    }
    std::unique_lock lock(caches.lock);
    // One failed load marks the whole build, and later calls skip the loader until
    // clear_fire_section_caches or forget_fire_sections_of_build removes the mark.
    caches.unavailable_builds.insert(build);
    return result;
  }

  bool saved_changed = false;
  for (const auto& miss : misses) {
    const auto found = loaded->find(miss.hull);
    if (found == loaded->end()) {
      std::unique_lock lock(caches.lock);
      // The load worked but lacks this hull, so only the hull is remembered and other hulls of the
      // build can still be loaded.
      remember_unresolved_hull(caches, build, miss.hull);
      continue;
    }
    // The positions are moved out before erase invalidates the iterator. As the entry is then
    // gone, a hull may occur only once among the requests, which add_fire_section_request ensures;
    // a second occurrence would be taken as unresolved.
    auto positions = std::move(found->second);
    loaded->erase(found);
    if (saved) {
      // If the cache refuses the new positions, they still go into the result below; only the
      // cache is left as it was.
      if (auto recorded = saved->insert(miss.hull, miss.node_count, positions)) {
        saved_changed = true;
      } else {
        logger()->warn("freshly resolved fire-section geometry disagreed with the cache hull={} error={}", miss.hull,
                       recorded.error().to_string());
      }
    }
    result.insert_or_assign(std::string(miss.hull), std::move(positions));
  }

  if (saved_changed && cache_folder) {
    if (auto written = saved->save(*cache_folder); !written) {
      logger()->warn("could not save fire-section cache error={}", written.error().to_string());
    }
  }
  return result;
}

// Fails as a whole only if the file cannot be located, opened, read or parsed. A single hull that
// does not resolve is logged and left out, which the caller recognises by its absence from the
// map.
std::expected<FireSectionMap, AssetsBinLoadError> load_fire_sections_from_assets(
    const dovuzeruro::data::VirtualPath& file_system, std::span<const FireSectionRequest> misses) {
  using Kind = AssetsBinLoadError::Kind;
  auto path = file_system.join("content/assets.bin");
  if (!path) return std::unexpected(AssetsBinLoadError{Kind::ResolvePath, path.error().to_string()});
  auto reader = path->open_file();
  if (!reader) return std::unexpected(AssetsBinLoadError{Kind::Open, reader.error().to_string()});
  std::vector<std::uint8_t> bytes;
  if (auto read = reader->read_to_end(bytes); !read) {
    return std::unexpected(AssetsBinLoadError{Kind::Read, read.error().to_string()});
  }
  const auto assets = dovuzeruro::data::AssetsBin::parse(bytes);
  if (!assets) return std::unexpected(AssetsBinLoadError{Kind::Parse, assets.error().to_string()});

  // Built once and reused for all hulls of this call.
  const auto index = assets->build_path_id_index();
  FireSectionMap out;
  for (const auto& miss : misses) {
    auto positions = dovuzeruro::models::fire_nodes_for_model(*assets, index, miss.hull, miss.node_count);
    if (!positions) {
      logger()->debug("fire-section geometry unresolved hull={} error={}", miss.hull, positions.error().to_string());
      continue;
    }
    out.insert_or_assign(std::string(miss.hull), std::move(*positions));
  }
  return out;
}

FireSectionMap resolve_fire_sections(const BuildData& build_data,
                                     const std::optional<std::filesystem::path>& cache_folder, std::uint32_t build,
                                     std::span<const FireSectionRequest> requests) {
  const auto root = build_data.vfs_root();
  const FireSectionLoader loader = [&root](std::span<const FireSectionRequest> misses) {
    return load_fire_sections_from_assets(root, misses);
  };
  return resolve_fire_sections_with(loader, fire_section_caches(), cache_folder, build, requests);
}

std::optional<std::vector<float>> fire_sections_for_hull(const FireSectionMap& map, std::string_view hull) {
  const auto found = map.find(hull);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

std::filesystem::path fire_sections_cache_folder(const std::filesystem::path& game_data_dir, std::uint32_t build) {
  return game_data_dir / "fire_sections" / std::to_string(build);
}

// Takes angles in radians and returns the product roll * pitch * yaw, so a column vector is turned
// by yaw first and by roll last. With only yaw set to a quarter turn, c is 0 and s is 1, and the
// vector (0, 0, 1) becomes (1, 0, 0).
Mat3 rotation_from_angles(float yaw, float pitch, float roll) {
  auto ry = kIdentity, rx = kIdentity, rz = kIdentity;
  // An angle of zero leaves its factor as the identity and skips the trigonometry.
  if (yaw != 0.0F) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    ry = {c, 0, s, 0, 1, 0, -s, 0, c};
  }
  if (pitch != 0.0F) {
    const float c = std::cos(pitch), s = std::sin(pitch);
    rx = {1, 0, 0, 0, c, -s, 0, s, c};
  }
  if (roll != 0.0F) {
    const float c = std::cos(roll), s = std::sin(roll);
    rz = {c, -s, 0, s, c, 0, 0, 0, 1};
  }
  const auto m = multiply(multiply(rz, rx), ry);
  Mat3 columns{};
  for (int r = 0; r < 3; ++r) {
    // The product is stored by rows and the result by columns, so the indices swap: the value in
    // row 0, column 2 moves from m[2] to columns[6].
    for (int c = 0; c < 3; ++c) columns[c * 3 + r] = m[r * 3 + c];
  }
  return columns;
}

}  // namespace krev_replay_insights::fire_chance
