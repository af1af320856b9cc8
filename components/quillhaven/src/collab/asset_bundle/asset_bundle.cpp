/*
 * Collects the icon sets and game fonts of the current build and encodes them into the bundle sent
 * to web peers. share_asset_bundle takes the build through a port, reads the cache into a plain
 * AssetBundleMessage and hands that to the encode port; encode_asset_bundle turns such a message
 * into the wire form within a payload limit. The build's read lock is taken first and the cache
 * lock second, and both are held until the encoding is done. A missing port, build or cache, or a
 * failed encoding, gives no bundle.
 */
#include "quillhaven/collab/asset_bundle/asset_bundle.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <utility>

namespace quillhaven::collab::asset_bundle {

namespace {

// A set the cache does not have becomes an empty list, so one missing kind of icon does not stop
// the bundle.
std::vector<BundleIcon> icons_of(const std::shared_ptr<const IconSet>& set) {
  return set ? asset_bundle_icons(*set) : std::vector<BundleIcon>{};
}

std::vector<std::uint8_t> bytes_of(const FontBytes& font) { return font ? *font : std::vector<std::uint8_t>{}; }

// No value means the build has no fallback at this index, while an entry without bytes gives an
// empty vector. With one fallback font, index 0 gives its bytes and indexes 1 and 2 give no value.
std::optional<std::vector<std::uint8_t>> fallback(const GameFontBytes& fonts, std::size_t index) {
  if (index >= fonts.fallbacks.size()) return std::nullopt;
  return bytes_of(fonts.fallbacks[index]);
}

std::vector<qh_collab_protocol::protocol::IconAsset> wire_icons(const std::vector<BundleIcon>& icons) {
  std::vector<qh_collab_protocol::protocol::IconAsset> out;
  out.reserve(icons.size());
  for (const BundleIcon& icon : icons) out.push_back({icon.name, icon.rgba, icon.width, icon.height});
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_asset_bundle(const AssetBundleMessage& message,
                                                                          std::uint64_t max_payload) {
  namespace proto = qh_collab_protocol::protocol;
  proto::CollabMessage::AssetBundle bundle;
  bundle.ship_icons = wire_icons(message.ship_icons);
  bundle.plane_icons = wire_icons(message.plane_icons);
  bundle.consumable_icons = wire_icons(message.consumable_icons);
  bundle.ribbon_icons = wire_icons(message.ribbon_icons);
  bundle.subribbon_icons = wire_icons(message.subribbon_icons);
  bundle.death_cause_icons = wire_icons(message.death_cause_icons);
  bundle.powerup_icons = wire_icons(message.powerup_icons);
  // Without a primary font a web peer keeps its own; the fallbacks alone are of no use to it.
  if (!message.font.empty()) {
    bundle.game_fonts = proto::GameFonts{message.font, message.fallback_font_1, message.fallback_font_2,
                                         message.fallback_font_3};
  }
  auto encoded = proto::encode_message(proto::CollabMessage{std::move(bundle)}, max_payload);
  // Just the message text of the encoder's error is passed on, because the result type carries a
  // plain string.
  if (!encoded) return std::unexpected(encoded.error().message);
  return std::move(*encoded);
}

std::vector<BundleIcon> asset_bundle_icons(const IconSet& icons) {
  std::vector<BundleIcon> out;
  out.reserve(icons.size());
  for (const auto& [name, image] : icons) out.push_back({name, image.data, image.width, image.height});
  return out;
}

std::optional<replay::session_steps::AssetBundle> share_asset_bundle(const AssetBundlePorts& ports) {
  // All three ports are needed; if one is unset there is nothing to share, and that is not logged
  // as a failure.
  if (!ports.read_current_build || !ports.renderer_assets || !ports.encode_message) return std::nullopt;
  std::optional<CurrentBuildRead> build = ports.read_current_build();
  if (!build) return std::nullopt;
  SharedAssetCache& shared = *ports.renderer_assets;
  std::expected<std::vector<std::uint8_t>, std::string> encoded;
  {
    // The lock covers the cache pointer as well as its use, so the null check below stays true
    // until the message is encoded.
    std::lock_guard lock(shared.lock);
    if (!shared.cache) return std::nullopt;
    RendererAssetCache& cache = *shared.cache;
    const BuildAssetsKey& key = build->key;
    AssetBundleMessage message;
    message.ship_icons = icons_of(cache.ship_icons(key));
    message.plane_icons = icons_of(cache.plane_icons(key));
    message.consumable_icons = icons_of(cache.consumable_icons(key));
    message.ribbon_icons = icons_of(cache.ribbon_icons(key));
    message.subribbon_icons = icons_of(cache.subribbon_icons(key));
    message.death_cause_icons = icons_of(cache.death_cause_icons(key));
    message.powerup_icons = icons_of(cache.powerup_icons(key));
    const GameFontBytes fonts = cache.game_fonts(key);
    message.font = bytes_of(fonts.primary);
    // Web peers take three fallbacks at most; further ones are not sent.
    message.fallback_font_1 = fallback(fonts, 0);
    message.fallback_font_2 = fallback(fonts, 1);
    message.fallback_font_3 = fallback(fonts, 2);
    encoded = ports.encode_message(message);
  }
  // Gives up the build's read lock before the logging, as the encoded bytes no longer depend on
  // the build.
  build.reset();
  if (!encoded) {
    krev_core::logging::get("quillhaven::app")->warn("Failed to serialize AssetBundle: {}", encoded.error());
    return std::nullopt;
  }
  return std::move(*encoded);
}

}  // namespace quillhaven::collab::asset_bundle
