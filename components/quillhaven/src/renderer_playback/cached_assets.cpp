/*
 * Collects the icons, fonts and map picture a replay renderer needs from the shared asset cache.
 * One entry point serves a build whose files and version are already at hand, including its map;
 * the other returns a function that looks these up in a shared build for a session window, without
 * a map. Both use the same icon helper, and only the session function takes the cache's lock
 * itself.
 */
#include "quillhaven/renderer_playback/cached_assets.hpp"

#include "quillhaven/game_data/build_data.hpp"
#include "quillhaven/renderer_assets/asset_cache.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quillhaven::renderer_playback {

namespace {

namespace ra = renderer_assets;
namespace rw = renderer_window;

rw::RendererAssets icon_sets(ra::RendererAssetCache& cache, const dovuzeruro::data::BuildVfs& fs,
                             const ra::VersionKey& version) {
  // No game-data store to borrow icons from is known to the playback.
  const std::optional<std::filesystem::path> store;
  rw::RendererAssets out;
  out.ships = cache.ship_icons(fs, version, store);
  out.planes = cache.plane_icons(fs, version, store);
  out.buildings = cache.building_icons(fs, version, store);
  out.consumables = cache.consumable_icons(fs, version, store);
  out.ribbons = cache.ribbon_icons(fs, version, store);
  out.subribbons = cache.subribbon_icons(fs, version, store);
  out.death_causes = cache.death_cause_icons(fs, version, store);
  out.powerups = cache.powerup_icons(fs, version, store);
  out.crew_skills = cache.crew_skill_icons(fs, version);
  out.modernizations = cache.modernization_icons(fs, version, store);
  out.signal_flags = cache.signal_flag_icons(fs, version, store);
  return out;
}

}  // namespace

// Takes no lock, so a caller that shares the cache between threads has to hold its mutex. The map
// extent stays unset when the map has no info.
BuildAssets assets_from_cache(ra::RendererAssetCache& cache, const dovuzeruro::data::BuildVfs& fs,
                              const std::optional<krev_core::GameVersion>& version, std::string_view map_name) {
  BuildAssets out;
  out.assets = icon_sets(cache, fs, version);
  out.fonts = std::make_shared<const rw::GameFonts>(cache.game_fonts(fs, version, std::nullopt));
  const ra::MapData map = cache.map_data(map_name, fs, version);
  out.assets.map_image = map.image;
  if (map.info) out.map_extent = rw::MapInfo{map.info->space_size};
  return out;
}

// The returned function owns its cache handle and can be called later. It gives empty assets when
// the cache, the build or the build's metadata is absent.
rw::SessionAssetSource session_asset_source(rw::AssetCacheHandle cache) {
  return [cache = std::move(cache)](const std::shared_ptr<game_data::SharedBuild>& game_data) -> rw::SessionAssets {
    if (!cache || !game_data) return {};
    std::optional<std::pair<dovuzeruro::data::BuildVfs, ra::VersionKey>> handles;
    {
      // The file system handle and version are copied under the shared lock, which is then
      // released. Loading assets can take long, and this way it neither blocks writers of the
      // build nor holds both locks at once.
      const std::shared_lock lock(game_data->lock);
      if (game_data->data.game_metadata) handles.emplace(game_data->data.vfs, game_data->data.version);
    }
    if (!handles) return {};
    const std::lock_guard lock(cache->mutex);
    rw::SessionAssets out;
    out.icons = icon_sets(*cache->cache, handles->first, handles->second);
    out.fonts =
        std::make_shared<const rw::GameFonts>(cache->cache->game_fonts(handles->first, handles->second, std::nullopt));
    return out;
  };
}

}  // namespace quillhaven::renderer_playback
