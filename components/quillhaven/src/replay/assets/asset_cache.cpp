#include "quillhaven/replay/assets/asset_cache.hpp"

#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/assets/map.hpp"

#include <spdlog/spdlog.h>

#include <functional>
#include <string_view>
#include <utility>

namespace quillhaven::replay::assets {
namespace {

namespace mr = krev_minimap_renderer;
namespace assets = krev_minimap_renderer::assets;

constexpr const char* kLogTarget = "quillhaven::replay::renderer";
// The sides at which the tooltips and frame panels draw these icons.
constexpr std::uint32_t kSmallIconSide = 16;
constexpr std::uint32_t kBuildIconSide = 36;

std::uint64_t mix(std::uint64_t seed, std::uint64_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

std::uint64_t hash_bytes(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

IconSet load_icons(IconKind kind, const BuildVfs& fs) {
  switch (kind) {
    case IconKind::Ship: return assets::load_minimap_ship_icons(fs);
    case IconKind::Plane: return assets::load_minimap_plane_icons(fs);
    case IconKind::Building: return assets::load_minimap_building_icons(fs);
    case IconKind::Consumable: return assets::load_minimap_consumable_icons(fs);
    case IconKind::Ribbon: return assets::load_minimap_ribbon_icons(fs, assets::RibbonDirKind::Ribbons);
    case IconKind::Subribbon: return assets::load_minimap_ribbon_icons(fs, assets::RibbonDirKind::SubRibbons);
    case IconKind::DeathCause: return assets::load_minimap_death_cause_icons(fs, kSmallIconSide);
    case IconKind::Powerup: return assets::load_minimap_powerup_icons(fs, kSmallIconSide);
    case IconKind::Modernization: return assets::load_minimap_modernization_icons(fs, kBuildIconSide);
    case IconKind::SignalFlag: return assets::load_minimap_signal_flag_icons(fs, kBuildIconSide);
    case IconKind::CrewSkill: return assets::load_minimap_crew_skill_icons(fs, kCrewSkillIconSide);
  }
  return {};
}

mr::GameFileReader reader_of(BuildVfs fs) {
  return [fs = std::move(fs)](std::string_view path) { return assets::read_game_file(fs, path); };
}

GameFonts load_game_fonts(const BuildVfs& fs, std::span<const BuildVfs> fallbacks) {
  std::vector<mr::GameFileReader> others;
  others.reserve(fallbacks.size());
  for (const auto& other : fallbacks) others.push_back(reader_of(other));
  auto fonts = mr::load_minimap_fonts(reader_of(fs), others);
  if (fonts) return std::move(*fonts);
  // Not even a system font: texts fall back to the GUI's own fonts.
  krev_core::logging::get(kLogTarget)->warn("no minimap fonts: {}", fonts.error());
  return {};
}

}  // namespace

std::shared_ptr<const RgbaImage> to_rgba(const RgbImage& image) {
  auto out = std::make_shared<RgbaImage>();
  out->width = image.width;
  out->height = image.height;
  const std::size_t pixels = std::min<std::size_t>(image.data.size() / 3, std::size_t{image.width} * image.height);
  out->data.resize(std::size_t{image.width} * image.height * 4, 0);
  for (std::size_t i = 0; i < pixels; ++i) {
    out->data[i * 4] = image.data[i * 3];
    out->data[i * 4 + 1] = image.data[i * 3 + 1];
    out->data[i * 4 + 2] = image.data[i * 3 + 2];
    out->data[i * 4 + 3] = 255;
  }
  return out;
}

AssetLoaders minimap_asset_loaders(DumpOpener open_dump) {
  AssetLoaders loaders;
  loaders.icons = load_icons;
  loaders.minimap_image = [](std::string_view map, const BuildVfs& fs) { return assets::load_minimap_image(map, fs); };
  loaders.map_metadata = [](std::string_view map, const BuildVfs& fs) { return assets::load_map_metadata(map, fs); };
  loaders.fonts = load_game_fonts;
  loaders.open_dump = std::move(open_dump);
  return loaders;
}

LockedAssetCache::LockedAssetCache(AssetLoaders loaders)
    : cache(std::make_unique<RendererAssetCache>(std::move(loaders))) {}

bool same_icon_sets(const IconSet& a, const IconSet& b) { return a == b; }

std::uint64_t icon_set_fingerprint(const IconSet& set) {
  std::uint64_t seed = set.size();
  for (const auto& [name, image] : set) {
    seed = mix(seed, hash_bytes(name));
    seed = mix(seed, (std::uint64_t{image.width} << 32) | image.height);
    seed = mix(seed, hash_bytes({reinterpret_cast<const char*>(image.data.data()), image.data.size()}));
  }
  return seed;
}

std::size_t RendererAssetCache::VersionHash::operator()(const VersionKey& version) const {
  if (!version) return 0x51ED27;
  std::uint64_t seed = 1;
  for (const std::uint32_t part : {version->major, version->minor, version->patch, version->build}) {
    seed = mix(seed, part);
  }
  return static_cast<std::size_t>(seed);
}

std::size_t RendererAssetCache::MapKeyHash::operator()(const MapKey& key) const {
  return static_cast<std::size_t>(mix(VersionHash{}(key.version), hash_bytes(key.map_name)));
}

RendererAssetCache::RendererAssetCache(AssetLoaders loaders) : loaders_(std::move(loaders)) {}

MapData RendererAssetCache::load_map_data(std::string_view map_name, const BuildVfs& fs) const {
  MapData data;
  if (loaders_.minimap_image) {
    if (auto image = loaders_.minimap_image(map_name, fs)) data.image = to_rgba(*image);
  }
  if (loaders_.map_metadata) {
    if (auto size = loaders_.map_metadata(map_name, fs)) data.info = MapInfo{*size};
  }
  return data;
}

std::optional<MapData> RendererAssetCache::cached_map_data(const MapKey& key) const {
  const auto found = maps_.find(key);
  if (found == maps_.end()) return std::nullopt;
  return found->second;
}

void RendererAssetCache::insert_map_data(MapKey key, MapData data) {
  std::erase(map_order_, key);
  map_order_.push_back(key);
  maps_.insert_or_assign(std::move(key), std::move(data));
  while (map_order_.size() > kMaxMaps) {
    maps_.erase(map_order_.front());
    map_order_.pop_front();
  }
}

MapData RendererAssetCache::map_data(std::string_view map_name, const BuildVfs& fs, const VersionKey& version) {
  MapKey key{version, std::string(map_name)};
  if (auto hit = cached_map_data(key)) return std::move(*hit);
  MapData data = load_map_data(map_name, fs);
  insert_map_data(std::move(key), data);
  return data;
}

MapData RendererAssetCache::map_data_shared(LockedAssetCache& shared, std::string_view map_name, const BuildVfs& fs,
                                            const VersionKey& version) {
  MapKey key{version, std::string(map_name)};
  {
    std::lock_guard lock(shared.mutex);
    if (auto hit = shared.cache->cached_map_data(key)) return std::move(*hit);
  }
  // The loaders never change after construction, so reading them needs no lock.
  MapData data = shared.cache->load_map_data(map_name, fs);
  std::lock_guard lock(shared.mutex);
  shared.cache->insert_map_data(std::move(key), data);
  return data;
}

GameFonts RendererAssetCache::load_fonts(const BuildVfs& fs,
                                         const std::optional<std::filesystem::path>& game_data_dir) const {
  if (!loaders_.fonts) return {};
  const auto fallbacks = font_fallback_sources(game_data_dir, loaders_.open_dump);
  return loaders_.fonts(fs, fallbacks);
}

GameFonts RendererAssetCache::game_fonts(const BuildVfs& fs, const VersionKey& version,
                                         const std::optional<std::filesystem::path>& game_data_dir) {
  if (const auto found = fonts_.find(version); found != fonts_.end()) return found->second;
  GameFonts fonts = load_fonts(fs, game_data_dir);
  fonts_.insert_or_assign(version, fonts);
  return fonts;
}

GameFonts RendererAssetCache::game_fonts_shared(LockedAssetCache& shared, const BuildVfs& fs, const VersionKey& version,
                                                const std::optional<std::filesystem::path>& game_data_dir) {
  {
    std::lock_guard lock(shared.mutex);
    if (const auto found = shared.cache->fonts_.find(version); found != shared.cache->fonts_.end()) {
      return found->second;
    }
  }
  GameFonts fonts = shared.cache->load_fonts(fs, game_data_dir);
  std::lock_guard lock(shared.mutex);
  shared.cache->fonts_.insert_or_assign(version, fonts);
  return fonts;
}

IconSource RendererAssetCache::icon_source(const BuildVfs& fs, const VersionKey& version,
                                           const std::optional<std::filesystem::path>& game_data_dir) {
  if (const auto found = icon_sources.find(version); found != icon_sources.end()) return found->second;
  IconSource source = resolve_icon_source(fs, version, game_data_dir, loaders_.open_dump);
  icon_sources.insert_or_assign(version, source);
  return source;
}

SharedIconSet RendererAssetCache::deduplicated(KindStore& store, IconSet loaded) {
  const std::uint64_t fingerprint = icon_set_fingerprint(loaded);
  for (const auto& known : store.distinct) {
    if (known.fingerprint == fingerprint && same_icon_sets(*known.set, loaded)) return known.set;
  }
  auto shared = std::make_shared<const IconSet>(std::move(loaded));
  store.distinct.push_back({fingerprint, shared});
  return shared;
}

SharedIconSet RendererAssetCache::icons(IconKind kind, const BuildVfs& fs, const VersionKey& version,
                                        const std::optional<std::filesystem::path>& game_data_dir) {
  KindStore& store = icon_sets_[static_cast<std::size_t>(kind)];
  // Crew skills are resized for the build's own tooltips and never borrowed.
  const IconSource source =
      kind == IconKind::CrewSkill ? IconSource{fs, version} : icon_source(fs, version, game_data_dir);
  if (const auto found = store.by_version.find(source.version); found != store.by_version.end()) return found->second;
  IconSet loaded = loaders_.icons ? loaders_.icons(kind, source.fs) : IconSet{};
  SharedIconSet set = deduplicated(store, std::move(loaded));
  store.by_version.insert_or_assign(source.version, set);
  return set;
}

app::textures::BuildIconSets load_build_icon_sets(RendererAssetCache& cache, const BuildVfs& fs,
                                                  const VersionKey& version,
                                                  const std::optional<std::filesystem::path>& game_data_dir) {
  app::textures::BuildIconSets sets;
  sets.ships = cache.ship_icons(fs, version, game_data_dir);
  sets.planes = cache.plane_icons(fs, version, game_data_dir);
  sets.buildings = cache.building_icons(fs, version, game_data_dir);
  sets.consumables = cache.consumable_icons(fs, version, game_data_dir);
  sets.ribbons = cache.ribbon_icons(fs, version, game_data_dir);
  sets.subribbons = cache.subribbon_icons(fs, version, game_data_dir);
  sets.death_causes = cache.death_cause_icons(fs, version, game_data_dir);
  sets.powerups = cache.powerup_icons(fs, version, game_data_dir);
  sets.crew_skills = cache.crew_skill_icons(fs, version);
  sets.modernizations = cache.modernization_icons(fs, version, game_data_dir);
  sets.signal_flags = cache.signal_flag_icons(fs, version, game_data_dir);
  return sets;
}

}  // namespace quillhaven::replay::assets
