/*
 * Builds replay renderer windows, either for a local replay with its own playback or for a replay
 * shown in a collaboration session. Both openers go through new_window for the common cells, then
 * fill the shared state under its lock. The local opener hands the command receiver and replay
 * data to the playback starter last, while the session opener takes its picture from the host's
 * PNG where that decodes. The same PNG format is written by session_replay_info when a window's
 * replay is announced to a session.
 */
#include "quillhaven/replay/window/opener.hpp"

#include "krev_minimap_renderer/assets/image.hpp"
#include "quillhaven/state/render_options/minimap_options.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <png.h>

#include <csetjmp>
#include <functional>
#include <limits>
#include <map>
#include <mutex>

namespace quillhaven::replay::window {

namespace {

constexpr std::string_view kLocalTitlePrefix = "Replay Renderer - ";
constexpr std::string_view kSessionTitlePrefix = "Collab Viewer - ";

std::string as_text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Steps 5 to 8 of both openers: the shared state, title, annotations and the remaining cells.
std::shared_ptr<ReplayRendererWindow> new_window(const state::render_options::SavedRenderOptions& options,
                                                 const WindowHandles& handles, std::string title) {
  auto window = std::make_shared<ReplayRendererWindow>();
  window->saved_options = options;
  window->title = std::move(title);
  // The title has to be set before this call, because the id is derived from it. The open flag is
  // registered along with the id, and the id stays reserved only while that flag lives and is
  // true.
  window->viewport_id = acquire_viewport_id(window->title, window->open);
  window->toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  // Without a flag from the caller the window gets one of its own, so later code need not test for
  // null here.
  window->app_flag = handles.app_flag ? handles.app_flag : make_flag(false);
  window->window_sizes = handles.window_sizes;
  window->save_notify = handles.save_notify;
  window->annotations->with([&](Annotations& annotations) {
    if (auto pending = pending_self_ranges(options)) annotations.pending_range_flags = range_flags(*pending);
  });
  return window;
}

void fill_common_state(RendererSharedState& shared, const state::render_options::SavedRenderOptions& options,
                       bool debug_mode) {
  shared.render_options = state::render_options::export_render_options(options);
  shared.show_dead_ships = options.show_dead_ships;
  shared.debug_mode = debug_mode;
  shared.load_status = RendererLoadStatus{};
}

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// An empty function is needed: given a null flush callback, libpng built with stdio falls back to
// its own, which would treat the Bytes pointer as a FILE.
void flush_png(png_structp) {}

}  // namespace

std::map<std::uint32_t, SelfRanges> self_range_overrides(const RangeOverrides& overrides) {
  std::map<std::uint32_t, SelfRanges> out;
  for (const auto& [entity, flags] : overrides) out.emplace(entity, self_ranges(flags));
  return out;
}

// Returns nullopt when all six switches are off, so new_window leaves the pending flags unset and
// nothing is applied later. If a single one is on, the whole set is returned, including those that
// are off.
std::optional<SelfRanges> pending_self_ranges(const state::render_options::SavedRenderOptions& saved) {
  const SelfRanges ranges{saved.show_self_detection_range, saved.show_self_main_battery_range,
                          saved.show_self_secondary_range, saved.show_self_torpedo_range,
                          saved.show_self_radar_range,     saved.show_self_hydro_range};
  for (bool on : ranges) {
    if (on) return ranges;
  }
  return std::nullopt;
}

std::shared_ptr<ReplayRendererWindow> open_replay_playback(LocalReplay replay,
                                                           const state::render_options::SavedRenderOptions& options,
                                                           const WindowHandles& handles,
                                                           const PlaybackStarter& start_playback) {
  // If no starter is given, the receiver dies when this function returns, and commands sent from
  // the window afterwards are silently dropped.
  auto [command_tx, command_rx] = command_channel();
  auto window = new_window(options, handles, local_window_title(replay.replay_name));
  window->command_tx = std::move(command_tx);
  window->shared->with([&](RendererSharedState& shared) {
    fill_common_state(shared, options, handles.debug_mode);
    if (!replay.merge_replays.empty()) {
      // Several perspectives: the rosters of both teams say more than one player's stats.
      shared.render_options.show_stats_panel = false;
      shared.render_options.show_team_rosters = true;
    }
    shared.replay_name = replay.replay_name;
    shared.map_name = as_text(replay.map_name);
    shared.speed = 20.0F;
  });
  window->prefer_cpu_encoder->store(options.prefer_cpu_encoder);
  window->video_codec->with([&](auto& codec) { codec = options.video_codec; });
  window->include_pre_battle->store(options.include_pre_battle);
  window->speed_multiplier->with([&](auto& speed) { speed = options.speed_multiplier; });

  // The window keeps its own copy of the replay data, so these copies must be made before the same
  // fields are moved into PlaybackInputs below. The timestamp can be moved here already, since the
  // playback does not take it.
  auto source = std::make_shared<PlaybackSource>();
  source->meta_json = replay.meta_json;
  source->packet_data = replay.packet_data;
  source->merge_replays = replay.merge_replays;
  source->map_name = replay.map_name;
  source->timestamp = std::move(replay.timestamp);
  source->game_data = replay.game_data;
  source->asset_cache = handles.asset_cache;
  source->duration_hint = replay.duration_hint;
  window->source = std::move(source);

  // The starter comes last because it receives the shared state and the open flag: everything it
  // may read through them has to be filled in by now.
  if (start_playback) {
    start_playback(PlaybackInputs{std::move(command_rx), std::move(replay.meta_json), std::move(replay.packet_data),
                                  std::move(replay.merge_replays), std::move(replay.map_name),
                                  std::move(replay.game_data), handles.asset_cache, window->shared, window->open,
                                  replay.duration_hint});
  } else {
    window->shared->with([](RendererSharedState& shared) {
      shared.load_status = RendererLoadStatus::failed_with("Replay playback is not available in this build");
    });
  }
  return window;
}

std::shared_ptr<ReplayRendererWindow> open_session_renderer(SessionReplay replay,
                                                            const state::render_options::SavedRenderOptions& options,
                                                            const WindowHandles& handles,
                                                            const SessionAssetSource& assets) {
  // A session window has no playback thread: nobody receives its commands.
  auto window = new_window(options, handles, session_window_title(replay.replay_name));
  // The receiver half is destroyed at the end of this statement. The window still has a valid
  // sender, so closing it can send a stop like any other window.
  window->command_tx = command_channel().first;

  SessionAssets loaded;
  // With no game data or no asset source, loaded keeps its default values and the window opens
  // without icons or fonts.
  if (replay.game_data && assets) loaded = assets(replay.game_data, replay.map_name);
  // The host's picture is what its frames were drawn on; this build's own only stands in for a missing one.
  if (auto peer = decode_peer_map_image(replay.map_image_png)) loaded.icons.map_image = std::move(peer);

  window->shared->with([&](RendererSharedState& shared) {
    fill_common_state(shared, options, handles.debug_mode);
    shared.assets = std::move(loaded.icons);
    shared.game_fonts = std::move(loaded.fonts);
    shared.map_extent = loaded.map_extent;
    shared.game_version = std::move(replay.game_version);
    shared.speed = 1.0F;
  });
  // The export cells start empty whatever the saved options say.
  return window;
}

namespace {
// libpng reports errors by a long jump; only C objects live between it and its target.
bool finish_png_read(png_image& image, std::uint8_t* pixels) {
  return png_image_finish_read(&image, nullptr, pixels, 0, nullptr) != 0;
}
}  // namespace

// Returns null for anything that is not a readable PNG of an accepted size, and
// open_session_renderer then keeps its own map image. The eight signature bytes are compared
// first, so other data never reaches libpng.
std::shared_ptr<const RgbaImage> decode_peer_map_image(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) {
    return nullptr;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    png_image_free(&image);
    return nullptr;
  }
  // Only the header is read so far: an oversized picture is refused before its buffer exists.
  if (image.width == 0 || image.height == 0 || image.width > kMaxPeerMapSide || image.height > kMaxPeerMapSide) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  // The format must be set to RGBA before this, because the size follows from it. A 2 by 3 picture
  // needs 2 * 3 * 4 = 24 bytes, with no padding between rows, which matches the row stride of 0
  // passed to the reader.
  out.data.resize(PNG_IMAGE_SIZE(image));
  if (!finish_png_read(image, out.data.data())) {
    png_image_free(&image);
    return nullptr;
  }
  return std::make_shared<const RgbaImage>(std::move(out));
}

// An empty result stands for failure: a zero side, a size that overflows, too few pixel bytes or
// an encoder error. A buffer longer than needed is accepted and its tail ignored.
Bytes encode_png_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) return {};
  // Sizes come from other machines' images too: a product that would wrap is too large for any buffer.
  if (std::size_t{height} > std::numeric_limits<std::size_t>::max() / 4 / width) return {};
  if (rgba.size() < std::size_t{width} * height * 4) return {};
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  // With no error handler installed, libpng reports an error by jumping back to this setjmp, which
  // then returns nonzero. Both png and info are assigned before it and unchanged until then, so
  // they can still be destroyed here. Keep objects with destructors out of the code below, since a
  // jump would skip them.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    // Whatever the encoder wrote so far is dropped: peers get no picture rather than a broken one.
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_png_bytes, flush_png);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Widening y before the multiplication keeps the row offset from wrapping at 32 bits in large
    // pictures.
    png_write_row(png, const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string local_window_title(std::string_view replay_name) {
  return std::string(kLocalTitlePrefix) + std::string(replay_name);
}

std::string session_window_title(std::string_view replay_name) {
  return std::string(kSessionTitlePrefix) + std::string(replay_name);
}

// Gives each open window an id of its own, never 0. If a title hashes to 42 and 42 is taken, the
// second window gets 43. The registry is shared by all callers and guarded by the mutex.
std::uint64_t acquire_viewport_id(std::string_view title, const Flag& open) {
  static std::mutex mutex;
  static std::map<std::uint64_t, std::weak_ptr<std::atomic<bool>>> taken;
  std::lock_guard lock(mutex);
  // Entries of closed or destroyed windows are removed first, so reopening a replay can give it
  // the same id again. A closed window frees its id even while something still holds the object.
  std::erase_if(taken, [](const auto& entry) {
    const auto flag = entry.second.lock();
    return !flag || !flag->load();
  });
  std::uint64_t id = std::hash<std::string_view>{}(title);
  // A second window with the same title takes the next free id; the first keeps the title's hash.
  while (id == 0 || taken.contains(id)) ++id;
  taken.emplace(id, open);
  return id;
}

// Missing names become empty strings. If there is no map image or it fails to encode,
// map_image_png stays empty, which decode_peer_map_image turns into null on the receiving side.
session_steps::ReplayInfo session_replay_info(const RendererSharedState& shared, std::uint64_t replay_id,
                                              std::string display_name) {
  session_steps::ReplayInfo header;
  header.replay_id = replay_id;
  header.replay_name = shared.replay_name.value_or("");
  header.game_version = shared.game_version.value_or("");
  header.map_name = shared.map_name.value_or("");
  header.display_name = std::move(display_name);
  if (shared.assets && shared.assets->map_image) {
    const RgbaImage& image = *shared.assets->map_image;
    header.map_image_png = encode_png_rgba(image.width, image.height, image.data);
  }
  return header;
}

}  // namespace quillhaven::replay::window
