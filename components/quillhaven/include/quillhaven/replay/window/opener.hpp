#pragma once
// Opening replay renderer windows: one for a replay this program parses itself (it starts the window's
// "replay-playback" thread) and one for a replay that a collaboration session presents (it prepares the
// map image, icon sets and fonts at once and starts no thread). Both run on the GUI thread; the caller
// appends the window to the program's list of open renderer windows.

#include "quillhaven/replay/window/window.hpp"

#include "dovuzeruro/game_params/provider.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::replay::window {

using Bytes = std::vector<std::uint8_t>;

// The six self-range toggles, or none when all six are off.
std::optional<SelfRanges> pending_self_ranges(const state::render_options::SavedRenderOptions& saved);

// The program's handles that every renderer window receives.
struct WindowHandles {
  Flag app_flag = make_flag(false);
  WindowSizes window_sizes;
  std::shared_ptr<util::threads::Wakeup> save_notify;
  AssetCacheHandle asset_cache;
  bool debug_mode = false;
};

// A replay this program parsed, with what its window and a later video export need.
struct LocalReplay {
  Bytes meta_json;
  Bytes packet_data;  // deciphered and inflated
  std::vector<std::pair<Bytes, Bytes>> merge_replays;
  Bytes map_name;
  std::string replay_name;
  std::string timestamp;  // "%Y-%m-%d_%H-%M-%S", or an export's output name
  float duration_hint = 0.0F;
  std::shared_ptr<data::game_data::SharedBuild> game_data;
};

// Everything the "replay-playback" thread receives; the thread owns it.
struct PlaybackInputs {
  CommandReceiver command_rx;
  Bytes meta_json;
  Bytes packet_data;
  std::vector<std::pair<Bytes, Bytes>> merge_replays;
  Bytes map_name;
  std::shared_ptr<data::game_data::SharedBuild> game_data;
  AssetCacheHandle asset_cache;
  SharedState shared;
  Flag open;
  float duration_hint = 0.0F;
};
// Starts the playback thread on the inputs; the thread runs detached.
using PlaybackStarter = std::function<void(PlaybackInputs inputs)>;

std::shared_ptr<ReplayRendererWindow> open_replay_playback(LocalReplay replay,
                                                           const state::render_options::SavedRenderOptions& options,
                                                           const WindowHandles& handles,
                                                           const PlaybackStarter& start_playback);

// The icon sets, fonts and the named map of the current build for a session window; all empty without game
// data, the map's parts also when the build does not have that map.
struct SessionAssets {
  RendererAssets icons;  // its map image stands in only when the peer's picture is unusable
  std::shared_ptr<const GameFonts> fonts;
  std::optional<MapInfo> map_extent;
};
// Reads the current build's handles under its reader lock, releases it, then asks the asset cache.
using SessionAssetSource = std::function<SessionAssets(const std::shared_ptr<data::game_data::SharedBuild>& game_data,
                                                       std::string_view map_name)>;

struct SessionReplay {
  std::string replay_name;
  Bytes map_image_png;  // from a peer
  std::string game_version;
  std::shared_ptr<data::game_data::SharedBuild> game_data;  // the current build's data, if any
  // The map as the host's replay names it; its size in this build's data lets measurements read in km.
  std::string map_name;
};

std::shared_ptr<ReplayRendererWindow> open_session_renderer(SessionReplay replay,
                                                            const state::render_options::SavedRenderOptions& options,
                                                            const WindowHandles& handles,
                                                            const SessionAssetSource& assets);

// The largest side of a map picture a peer may send.
inline constexpr std::uint32_t kMaxPeerMapSide = 8192;
// A map picture sent by another member: PNG only, at most kMaxPeerMapSide on either side (checked on the
// header, before the pixels get a buffer), decoded to straight-alpha RGBA. None for anything else.
std::shared_ptr<const RgbaImage> decode_peer_map_image(std::span<const std::uint8_t> png);

// PNG (RGBA, 8 bits per channel) of a picture; empty when the buffer is short or encoding fails, never
// a partial file.
Bytes encode_png_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// The window title: "Replay Renderer - " or "Collab Viewer - " and the replay name.
std::string local_window_title(std::string_view replay_name);
std::string session_window_title(std::string_view replay_name);

// The window's viewport id: the hash of its title, made distinct from every other window that is still
// open, so two windows with the same title never share one ImGui window. Thread-safe.
std::uint64_t acquire_viewport_id(std::string_view title, const Flag& open);

// What a hosted session tells its members of the window's replay, from the shared state (called under its
// lock). The map picture is encoded here; an encoding failure leaves the field empty.
session_steps::ReplayInfo session_replay_info(const RendererSharedState& shared, std::uint64_t replay_id,
                                      std::string display_name);

}  // namespace quillhaven::replay::window
