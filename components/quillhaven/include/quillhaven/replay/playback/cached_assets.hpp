#pragma once
// What a renderer window draws with of a game build, taken from the program's renderer asset cache so that a
// second window or export on the same build reads none of it again: the eleven icon sets, the game fonts and
// the map picture with its size.

#include "quillhaven/replay/window/opener.hpp"

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/game_version.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace quillhaven::replay::assets {
class RendererAssetCache;
}

namespace quillhaven::replay::playback {

struct BuildAssets {
  window::RendererAssets assets;  // the icon sets and, when the map has one, its picture
  std::optional<window::MapInfo> map_extent;
  std::shared_ptr<const window::GameFonts> fonts;
};

// Asks the cache for the icon sets (in the playback's order), the fonts, then the map. The caller holds the
// cache's mutex.
BuildAssets assets_from_cache(assets::RendererAssetCache& cache, const dovuzeruro::data::BuildVfs& fs,
                              const std::optional<krev_core::GameVersion>& version, std::string_view map_name);

// A session window's icon sets and fonts of the current build, and the named map's picture and size when the
// build has that map: the build's handles are copied under its reader lock, which is let go before the cache's
// mutex is taken. Empty without a cache or game parameters.
window::SessionAssetSource session_asset_source(window::AssetCacheHandle cache);

}  // namespace quillhaven::replay::playback
