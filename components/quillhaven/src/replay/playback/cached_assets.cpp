/*
 * Gathers the icons, fonts and map data that the renderer needs from the shared asset cache. One
 * path works on a cache and build the caller already has, the other returns a function that takes
 * both from shared handles and does the locking itself.
 */
#include "quillhaven/replay/playback/cached_assets.hpp"

#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quillhaven::replay::playback {

namespace {

namespace ra = assets;
namespace rw = window;

rw::RendererAssets icon_sets(ra::RendererAssetCache& cache, const dovuzeruro::data::BuildVfs& fs,
                             const ra::VersionKey& version) {
  // No game-data store to borrow icons from is known to the playback.
  const app::textures::BuildIconSets sets = ra::load_build_icon_sets(cache, fs, version, std::nullopt);
  // The map image is not part of a build's icon sets, so it stays unset here and the callers add
  // it.
  rw::RendererAssets out;
  out.ships = sets.ships;
  out.planes = sets.planes;
  out.buildings = sets.buildings;
  out.consumables = sets.consumables;
  out.ribbons = sets.ribbons;
  out.subribbons = sets.subribbons;
  out.death_causes = sets.death_causes;
  out.powerups = sets.powerups;
  out.crew_skills = sets.crew_skills;
  out.modernizations = sets.modernizations;
  out.signal_flags = sets.signal_flags;
  return out;
}

}  // namespace

// Takes no lock, so a cache shared between threads must be locked by the caller.
BuildAssets assets_from_cache(ra::RendererAssetCache& cache, const dovuzeruro::data::BuildVfs& fs,
                              const std::optional<krev_core::GameVersion>& version, std::string_view map_name) {
  BuildAssets out;
  out.assets = icon_sets(cache, fs, version);
  out.fonts = std::make_shared<const rw::GameFonts>(cache.game_fonts(fs, version, std::nullopt));
  const ra::MapData map = cache.map_data(map_name, fs, version);
  out.assets.map_image = map.image;
  // Without map info the extent keeps its default, while the image is still passed on.
  if (map.info) out.map_extent = rw::MapInfo{map.info->space_size};
  return out;
}

rw::SessionAssetSource session_asset_source(rw::AssetCacheHandle cache) {
  return [cache = std::move(cache)](const std::shared_ptr<data::game_data::SharedBuild>& game_data,
                                    std::string_view map_name) -> rw::SessionAssets {
    // Missing handles, like a build without metadata below, give empty assets instead of an error.
    if (!cache || !game_data) return {};
    std::optional<std::pair<dovuzeruro::data::BuildVfs, ra::VersionKey>> handles;
    {
      // Held just long enough to copy the file system handle and version. It is released before
      // the cache mutex is taken, so slow loading does not block writers of the build and the two
      // locks are not nested.
      const std::shared_lock lock(game_data->lock);
      if (game_data->data.game_metadata) handles.emplace(game_data->data.vfs, game_data->data.version);
    }
    if (!handles) return {};
    // Stays locked until the return, covering the icon, font and map loads.
    const std::lock_guard lock(cache->mutex);
    rw::SessionAssets out;
    out.icons = icon_sets(*cache->cache, handles->first, handles->second);
    out.fonts =
        std::make_shared<const rw::GameFonts>(cache->cache->game_fonts(handles->first, handles->second, std::nullopt));
    if (!map_name.empty()) {
      const ra::MapData map = cache->cache->map_data(map_name, handles->first, handles->second);
      out.icons.map_image = map.image;
      if (map.info) out.map_extent = rw::MapInfo{map.info->space_size};
    }
    return out;
  };
}

}  // namespace quillhaven::replay::playback
