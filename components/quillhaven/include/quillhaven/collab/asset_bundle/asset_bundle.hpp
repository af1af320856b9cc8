#pragma once
// The icons and fonts of the current game build, prepared as one collaboration message for the web
// peers of a hosted session, which have no game files of their own.

#include "krev_minimap_renderer/canvas/pixmap.hpp"
#include "quillhaven/replay/session_steps/ports.hpp"

#include "qh_collab_protocol/protocol/codec.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::data::game_data {
struct SharedBuild;
}
namespace quillhaven::replay::assets {
struct LockedAssetCache;
}

namespace quillhaven::collab::asset_bundle {

// Icon name to picture, as the renderer's asset cache keeps each icon group.
using IconSet = std::map<std::string, krev_minimap_renderer::RgbaImage, std::less<>>;

// One icon of an asset bundle: a full copy of the picture.
struct BundleIcon {
  std::string name;
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const BundleIcon&) const = default;
};
// Every icon of `icons`, in the set's order.
std::vector<BundleIcon> asset_bundle_icons(const IconSet& icons);

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// A build's game fonts: the primary one and its fallbacks in order of preference.
struct GameFontBytes {
  FontBytes primary;
  std::vector<FontBytes> fallbacks;
};

// Which build's assets: its files and what is known of its version.
struct BuildAssetsKey {
  std::shared_ptr<const replay::session_steps::BuildFiles> files;
  std::optional<std::array<std::uint32_t, 3>> version;  // major, minor, patch
  std::optional<std::string> version_text;
  std::uint32_t build = 0;  // the build number beside a known version, which the cache also keys by
};

// The renderer's cache of assets per build; each getter loads its set from the build's files on first use.
class RendererAssetCache {
 public:
  virtual ~RendererAssetCache() = default;
  virtual std::shared_ptr<const IconSet> ship_icons(const BuildAssetsKey& build) = 0;
  virtual std::shared_ptr<const IconSet> plane_icons(const BuildAssetsKey& build) = 0;
  virtual std::shared_ptr<const IconSet> consumable_icons(const BuildAssetsKey& build) = 0;
  virtual std::shared_ptr<const IconSet> ribbon_icons(const BuildAssetsKey& build) = 0;
  virtual std::shared_ptr<const IconSet> subribbon_icons(const BuildAssetsKey& build) = 0;
  virtual std::shared_ptr<const IconSet> death_cause_icons(const BuildAssetsKey& build) = 0;
  virtual std::shared_ptr<const IconSet> powerup_icons(const BuildAssetsKey& build) = 0;
  virtual GameFontBytes game_fonts(const BuildAssetsKey& build) = 0;
};
// The one cache of the program, used under its mutex.
struct SharedAssetCache {
  std::mutex lock;
  std::shared_ptr<RendererAssetCache> cache;
};

// The current build's data, read-locked until `read_lock` is released.
struct CurrentBuildRead {
  std::shared_ptr<void> read_lock;
  BuildAssetsKey key;
};

// The collaboration message, its fields in wire order.
struct AssetBundleMessage {
  std::vector<BundleIcon> ship_icons;
  std::vector<BundleIcon> plane_icons;
  std::vector<BundleIcon> consumable_icons;
  std::vector<BundleIcon> ribbon_icons;
  std::vector<BundleIcon> subribbon_icons;
  std::vector<BundleIcon> death_cause_icons;
  std::vector<BundleIcon> powerup_icons;
  std::vector<std::uint8_t> font;
  std::optional<std::vector<std::uint8_t>> fallback_font_1;
  std::optional<std::vector<std::uint8_t>> fallback_font_2;
  std::optional<std::vector<std::uint8_t>> fallback_font_3;
  bool operator==(const AssetBundleMessage&) const = default;
};
// The message in its wire form, or why it cannot be sent (for one, too large once compressed).
using EncodeMessage = std::function<std::expected<std::vector<std::uint8_t>, std::string>(const AssetBundleMessage&)>;

// The collaboration protocol's AssetBundle message, encoded as the session sends it; refused when its
// compressed payload is over `max_payload` (the protocol's 16 MiB limit unless a test asks for less).
std::expected<std::vector<std::uint8_t>, std::string> encode_asset_bundle(
    const AssetBundleMessage& message, std::uint64_t max_payload = qh_collab_protocol::protocol::MAX_MESSAGE_SIZE);

// What the bundle is made from. A missing piece means the feature is not part of this build.
struct AssetBundlePorts {
  // None while no game data is loaded.
  std::function<std::optional<CurrentBuildRead>()> read_current_build;
  std::shared_ptr<SharedAssetCache> renderer_assets;
  EncodeMessage encode_message = [](const AssetBundleMessage& message) { return encode_asset_bundle(message); };
};

// The program's pieces: the current build (none while no game data is loaded), read-locked while a bundle is
// made, and the renderer's one asset cache, whose mutex each set is fetched under.
AssetBundlePorts program_asset_bundle_ports(
    std::function<std::shared_ptr<data::game_data::SharedBuild>()> current_build,
    std::shared_ptr<replay::assets::LockedAssetCache> cache);

// The encoded bundle of the current build; none without game data or when it cannot be encoded (logged
// as a warning). Holds the build's read lock, then the cache's mutex, until the encoding is done.
std::optional<replay::session_steps::AssetBundle> share_asset_bundle(const AssetBundlePorts& ports);

}  // namespace quillhaven::collab::asset_bundle
