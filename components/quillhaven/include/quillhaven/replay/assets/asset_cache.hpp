#pragma once
// The process-wide store of what the minimap needs from a game build: map pictures and sizes, the game's
// fonts and eleven icon sets. Each is loaded once per build and handed out shared; icon sets that come out
// identical for two builds are kept once.

#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/assets/asset_sources.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillhaven::replay::assets {

using krev_minimap_renderer::RgbaImage;
using krev_minimap_renderer::RgbImage;
using IconSet = krev_minimap_renderer::assets::IconSet;
using SharedIconSet = std::shared_ptr<const IconSet>;
// The primary game font and its Korean, Japanese and Chinese fallbacks; copies share the font bytes.
using GameFonts = krev_minimap_renderer::FontSet;

enum class IconKind : std::uint8_t {
  Ship,
  Plane,
  Building,
  Consumable,
  Ribbon,
  Subribbon,
  DeathCause,
  Powerup,
  Modernization,
  SignalFlag,
  CrewSkill,  // always the requested build's own files, never borrowed
};
inline constexpr std::size_t kIconKindCount = 11;
// The side every crew skill icon is resized to.
inline constexpr std::uint32_t kCrewSkillIconSide = 36;

struct MapInfo {
  std::int32_t space_size = 0;  // side of the square map in world units
  bool operator==(const MapInfo&) const = default;
};

struct MapData {
  std::shared_ptr<const RgbaImage> image;  // water and land composited
  std::optional<MapInfo> info;
};

// The map name is compared byte for byte: "spaces/x" and "x" are two keys.
struct MapKey {
  VersionKey version;
  std::string map_name;
  bool operator==(const MapKey&) const = default;
};

// The readers of game files the cache fills its misses with. None of them fails: what is missing comes
// back empty or absent.
struct AssetLoaders {
  std::function<IconSet(IconKind, const BuildVfs&)> icons;
  std::function<std::optional<RgbImage>(std::string_view map_name, const BuildVfs&)> minimap_image;
  std::function<std::optional<std::int32_t>(std::string_view map_name, const BuildVfs&)> map_metadata;
  std::function<GameFonts(const BuildVfs&, std::span<const BuildVfs> fallbacks)> fonts;
  DumpOpener open_dump;
};

// The minimap renderer's own loaders, with `open_dump` for the builds of the game-data store (none: no
// dump is ever borrowed from).
AssetLoaders minimap_asset_loaders(DumpOpener open_dump);

class RendererAssetCache;
// The one cache of the program behind its mutex. Lock order: the game data's reader lock before this one.
struct LockedAssetCache {
  explicit LockedAssetCache(AssetLoaders loaders);
  std::mutex mutex;
  std::unique_ptr<RendererAssetCache> cache;
};
using SharedAssetCache = std::shared_ptr<LockedAssetCache>;

// Every operation but the two `_shared` ones expects the caller to hold the cache's mutex.
class RendererAssetCache {
 public:
  static constexpr std::size_t kMaxMaps = 8;

  explicit RendererAssetCache(AssetLoaders loaders);

  MapData map_data(std::string_view map_name, const BuildVfs& fs, const VersionKey& version);
  GameFonts game_fonts(const BuildVfs& fs, const VersionKey& version,
                       const std::optional<std::filesystem::path>& game_data_dir);

  // One icon set of the build, read from its icon source (crew skills: from the build itself).
  SharedIconSet icons(IconKind kind, const BuildVfs& fs, const VersionKey& version,
                      const std::optional<std::filesystem::path>& game_data_dir);
  SharedIconSet ship_icons(const BuildVfs& fs, const VersionKey& v, const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::Ship, fs, v, dir);
  }
  SharedIconSet plane_icons(const BuildVfs& fs, const VersionKey& v, const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::Plane, fs, v, dir);
  }
  SharedIconSet building_icons(const BuildVfs& fs, const VersionKey& v,
                               const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::Building, fs, v, dir);
  }
  SharedIconSet consumable_icons(const BuildVfs& fs, const VersionKey& v,
                                 const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::Consumable, fs, v, dir);
  }
  SharedIconSet ribbon_icons(const BuildVfs& fs, const VersionKey& v, const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::Ribbon, fs, v, dir);
  }
  SharedIconSet subribbon_icons(const BuildVfs& fs, const VersionKey& v,
                                const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::Subribbon, fs, v, dir);
  }
  SharedIconSet death_cause_icons(const BuildVfs& fs, const VersionKey& v,
                                  const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::DeathCause, fs, v, dir);
  }
  SharedIconSet powerup_icons(const BuildVfs& fs, const VersionKey& v,
                              const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::Powerup, fs, v, dir);
  }
  SharedIconSet modernization_icons(const BuildVfs& fs, const VersionKey& v,
                                    const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::Modernization, fs, v, dir);
  }
  SharedIconSet signal_flag_icons(const BuildVfs& fs, const VersionKey& v,
                                  const std::optional<std::filesystem::path>& dir) {
    return icons(IconKind::SignalFlag, fs, v, dir);
  }
  SharedIconSet crew_skill_icons(const BuildVfs& fs, const VersionKey& version) {
    return icons(IconKind::CrewSkill, fs, version, std::nullopt);
  }

  // For callers that must not hold the lock while files are read: locked for the look-up and the insert
  // only. Two threads missing the same key both load; the later insert wins.
  static MapData map_data_shared(LockedAssetCache& shared, std::string_view map_name, const BuildVfs& fs,
                                 const VersionKey& version);
  static GameFonts game_fonts_shared(LockedAssetCache& shared, const BuildVfs& fs, const VersionKey& version,
                                     const std::optional<std::filesystem::path>& game_data_dir);

  std::optional<MapData> cached_map_data(const MapKey& key) const;
  // Evicts by order of insertion beyond kMaxMaps; a hit never refreshes a key.
  void insert_map_data(MapKey key, MapData data);
  IconSource icon_source(const BuildVfs& fs, const VersionKey& version,
                         const std::optional<std::filesystem::path>& game_data_dir);
  const std::deque<MapKey>& map_order() const { return map_order_; }

 private:
  struct VersionHash {
    std::size_t operator()(const VersionKey& version) const;
  };
  struct MapKeyHash {
    std::size_t operator()(const MapKey& key) const;
  };
  // One stored set with the fingerprint that spares most full comparisons.
  struct DistinctSet {
    std::uint64_t fingerprint = 0;
    SharedIconSet set;
  };
  struct KindStore {
    std::unordered_map<VersionKey, SharedIconSet, VersionHash> by_version;
    std::vector<DistinctSet> distinct;
  };

  MapData load_map_data(std::string_view map_name, const BuildVfs& fs) const;
  GameFonts load_fonts(const BuildVfs& fs, const std::optional<std::filesystem::path>& game_data_dir) const;
  SharedIconSet deduplicated(KindStore& store, IconSet loaded);

  const AssetLoaders loaders_;
  std::unordered_map<MapKey, MapData, MapKeyHash> maps_;
  std::deque<MapKey> map_order_;
  std::unordered_map<VersionKey, GameFonts, VersionHash> fonts_;
  std::unordered_map<VersionKey, IconSource, VersionHash> icon_sources;
  std::array<KindStore, kIconKindCount> icon_sets_;
};

// Every icon set of a build, asked in the order of the playback and the export: ship, plane, building,
// consumable, ribbon, subribbon, death cause, powerup, crew skill, modernization, signal flag. The caller
// holds the cache's mutex.
app::textures::BuildIconSets load_build_icon_sets(RendererAssetCache& cache, const BuildVfs& fs,
                                                  const VersionKey& version,
                                                  const std::optional<std::filesystem::path>& game_data_dir);

// Whether two icon sets hold the same names with the same pictures (sizes and every byte).
bool same_icon_sets(const IconSet& a, const IconSet& b);
// An RGB picture as opaque RGBA (pixels past the end of a short buffer stay transparent).
std::shared_ptr<const RgbaImage> to_rgba(const RgbImage& image);
// A fast digest of a set's names, sizes and pixels: unequal digests mean unequal sets.
std::uint64_t icon_set_fingerprint(const IconSet& set);

}  // namespace quillhaven::replay::assets
