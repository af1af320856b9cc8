/*
 * Holds small stateless helpers for protocol messages. One maps a variant index to a message name,
 * one turns a user name into a repeatable colour, and one reduces two sets of display options to
 * the entries that differ. None depends on another or on call order, and the same input gives the
 * same result.
 */
#include "qh_collab_protocol/protocol/messages.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qh_collab_protocol::protocol {
namespace {

// A name's place is the variant index that message_name looks up, so the order must follow the
// message variant. Too many names do not compile, while too few leave empty names at the end.
constexpr std::array<std::string_view, COLLAB_MESSAGE_VARIANTS> kNames = {
    "Join",          "SessionInfo",        "Rejected",         "PeerAnnounce",
    "MeshHello",     "CursorPosition",     "SetAnnotation",    "RemoveAnnotation",
    "ClearAnnotations", "ToggleDisplayOption", "ShipRangeOverrides", "ShipTrailOverrides",
    "Ping",          "Permissions",        "RenderOptions",    "AnnotationSync",
    "PlaybackState", "UserJoined",         "UserLeft",         "PromoteToCoHost",
    "FrameSourceChanged", "Frame",         "ReplayOpened",     "ReplayClosed",
    "TacticsMapOpened", "TacticsMapClosed", "SetCapPoint",     "RemoveCapPoint",
    "CapPointSync",  "OpenWindowForEveryone", "RequestAssets", "AssetBundle",
    "SelfSilhouette", "Heartbeat",
};

std::uint8_t channel(float component, float offset) {
  // The clamp keeps the cast in range and the cast rounds down: 0.675 + 0.225 gives 229.5, stored
  // as 229.
  const float v = std::clamp((component + offset) * 255.0F, 0.0F, 255.0F);
  return static_cast<std::uint8_t>(v);
}

}  // namespace

std::vector<std::uint8_t> collab_alpn() { return {COLLAB_ALPN.begin(), COLLAB_ALPN.end()}; }

std::string_view message_name(std::size_t variant_index) {
  return variant_index < kNames.size() ? kNames[variant_index] : std::string_view{"Unknown"};
}

Color3 color_for_name(std::string_view name) {
  std::uint32_t hash = 2166136261U;
  for (const char c : name) {
    // FNV-1a over the bytes; the cast stops bytes above 0x7F from being sign-extended where char
    // is signed.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619U;
  }
  const std::uint32_t hue_degrees = hash % 360U;
  const auto hue = static_cast<float>(hue_degrees);
  // HSV to RGB with value 0.9 and saturation 0.75, so only the hue varies. An empty name keeps the
  // start hash, 2166136261 % 360 = 61, and gives (226, 229, 57).
  const float c = 0.9F * 0.75F;
  const float m = 0.9F - c;
  const float x = c * (1.0F - std::fabs(std::fmod(hue / 60.0F, 2.0F) - 1.0F));
  float r = 0;
  float g = 0;
  float b = 0;
  if (hue_degrees < 60) {
    r = c, g = x;
  } else if (hue_degrees < 120) {
    r = x, g = c;
  } else if (hue_degrees < 180) {
    g = c, b = x;
  } else if (hue_degrees < 240) {
    g = x, b = c;
  } else if (hue_degrees < 300) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  return {channel(r, m), channel(g, m), channel(b, m)};
}

std::vector<std::pair<std::uint8_t, bool>> display_option_changes(const DisplayOptions& previous,
                                                                 const DisplayOptions& current) {
  std::vector<std::pair<std::uint8_t, bool>> changes;
  for (std::size_t i = 0; i < DISPLAY_OPTION_COUNT; ++i) {
    if (previous[i] != current[i]) changes.emplace_back(static_cast<std::uint8_t>(i), current[i]);
  }
  return changes;
}

}  // namespace qh_collab_protocol::protocol
