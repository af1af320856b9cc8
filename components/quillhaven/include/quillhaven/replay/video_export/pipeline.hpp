#pragma once
// The one video export of the program: a replay (and further recordings of the same battle) replayed through
// a minimap renderer and handed frame by frame to the video renderer, which writes the MP4 file. Every export
// (a renderer window's file and clipboard exports, the batch exports, a battle post's video) runs here, on a
// background thread.

#include "krev_core/error_report.hpp"
#include "krev_core/game_version.hpp"
#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/canvas/labels.hpp"
#include "krev_minimap_renderer/encoder/types.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/export_threads/export_threads.hpp"
#include "quillhaven_i18n/worded.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::replay::assets {
struct LockedAssetCache;
}
namespace krev_minimap_renderer::video {
class EncoderStart;
}

namespace quillhaven::replay::video_export {

using export_threads::ExportProgress;
using export_threads::SharedExportProgress;
using krev_minimap_renderer::MinimapOptions;
using krev_minimap_renderer::encoder::EncoderPreference;
using krev_minimap_renderer::encoder::EncoderSettings;
using krev_minimap_renderer::encoder::VideoCodec;

// The handles an export takes out of a build's data, so that nothing holds the build's lock while it renders.
struct BuildHandles {
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;  // none: the built-in tables
  dovuzeruro::data::VirtualPath vfs;
  std::optional<krev_core::GameVersion> version;
};

// What one export draws with: its own copies, so that the frame loop never touches the shared cache.
struct ExportAssets {
  krev_minimap_renderer::CanvasIcons icons;
  krev_minimap_renderer::FontSet fonts;
  std::optional<krev_minimap_renderer::RgbImage> map_image;  // water and land composited, as the canvas takes it
  std::optional<std::int32_t> space_size;                    // the map's size in world units
};

// The program's renderer asset cache as an export sees it: the eight icon sets, the fonts and the map of one
// build, copied out under the cache's lock, loading what the cache does not hold yet (from the game-data store's
// folder, which the source knows, when the build lacks them). Called once per export, before the battle is read.
using ExportAssetSource =
    std::function<std::expected<ExportAssets, std::string>(const BuildHandles& build, std::string_view map_name)>;

// Reads the assets from the build's own files on every call, caching nothing; fails only without any usable
// font.
[[nodiscard]] ExportAssetSource build_files_assets();
// The program's renderer asset cache: sets, fonts and map are loaded once per build and copied out under the
// cache's mutex; fails only when the build has no usable font.
[[nodiscard]] ExportAssetSource cached_assets(std::shared_ptr<assets::LockedAssetCache> cache);

// One further recording of the same battle.
struct MergeReplayBytes {
  std::vector<std::uint8_t> meta_json;
  std::vector<std::uint8_t> packet_data;
};

// What an export's first frame waits for, made ahead of the export (while its user picks the file): the assets
// with the frame canvas made from them, and the encoder's set-up, for `game_data`'s map `map_name`.
struct FirstFrameParts {
  data::game_data::SharedBuildData game_data;
  std::string map_name;
  // As the frames are drawn with, the canvas made for the request's layout; none: the export loads them
  // itself, and fails as it would.
  std::optional<krev_minimap_renderer::video_export::BattleAssets> assets;
  std::shared_ptr<krev_minimap_renderer::video::EncoderStart> encoder;  // none: the export sets its own up
};

struct ExportReplayVideo {
  std::filesystem::path output_path;
  std::vector<std::uint8_t> meta_json;
  std::vector<std::uint8_t> packet_data;  // deciphered and decompressed
  std::vector<MergeReplayBytes> merge_replays;
  std::string map_name;
  float duration_hint = 0;  // seconds: the metadata's duration
  MinimapOptions render_options;
  data::game_data::SharedBuildData game_data;
  ExportAssetSource asset_cache;
  SharedExportProgress progress;  // replaced by each report; never cleared here
  // Also told of each report, on the export's thread, after `progress` took it.
  std::function<void(const ExportProgress&)> on_progress;
  EncoderPreference encoder_preference = EncoderPreference::Auto;
  std::optional<double> speed_multiplier;  // game seconds per video second; none: fit to length
  std::optional<VideoCodec> video_codec;   // none: the video renderer chooses
  std::optional<float> stop_clock;         // game clock to export up to
  EncoderSettings encoder_settings;
  bool include_pre_battle = false;
  // Texts drawn into frames; none: the program's translations in the current language.
  std::shared_ptr<const krev_minimap_renderer::LabelProvider> labels;
  // Made ahead by `prepare_first_frame`; the export takes what it holds when made for its build and map, and
  // the encoder's set-up only when it fits the export's settings.
  std::shared_ptr<FirstFrameParts> prepared;
};

// What a failed export tells its user, carried in its error report beside the English text the logs take: a
// catalogue key and the values of its placeholders. A value is shown as it stands (a parser's diagnostic, a version
// text), or, when `worded`, is itself a key of the program's own words.
struct ShownFailure {
  struct Fill {
    std::string name;
    std::string value;
    bool worded = false;
  };
  std::string key;
  std::vector<Fill> fills;
};

// The report's reason for the user, in the language shown now: the program's own words through the catalogue,
// a report without them (a library's, an encoder's) as it reads.
[[nodiscard]] std::string shown_reason(const krev_core::ErrorReport& report);
// The same reason kept to be worded later, for a text that stays on screen.
[[nodiscard]] quillhaven_i18n::Worded worded_reason(const krev_core::ErrorReport& report);

// Blocks until the MP4 file is written or the export failed; never call it on the GUI thread.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> export_replay_video(const ExportReplayVideo& request);

// The request's assets, the canvas for its layout and the encoder set-up, made as `export_replay_video` makes
// them, for a later export of the same build and map. A failure leaves its part out, for the export to meet again.
// `stop` is asked before the assets are loaded and before the canvas is made: once it says so, they are not.
// Blocks until the assets and canvas are made and the encoder's set-up has ended; never call it on the GUI thread.
[[nodiscard]] FirstFrameParts prepare_first_frame(const ExportReplayVideo& request,
                                                  const std::function<bool()>& stop = {});

// The frame budget: 30 frames per video second of the battle at the speed, at least one second; 1800 frames
// (a minute) without a usable speed.
inline constexpr std::uint64_t FIT_TO_LENGTH_FRAMES = 1800;
[[nodiscard]] std::optional<double> usable_speed(std::optional<double> speed);
[[nodiscard]] std::uint64_t frame_budget(float duration, std::optional<double> speed);
// The frames up to a stop clock: the full video's frame spacing from `start` over the duration, and the frames
// that fit between `start` and the stop clock; the budget when the spacing is not positive.
[[nodiscard]] std::uint64_t frames_until_stop(float duration, float start, float stop_clock,
                                              std::optional<double> speed);

// The frame canvas's texts from the program's translations, in the current language.
[[nodiscard]] std::shared_ptr<const krev_minimap_renderer::LabelProvider> translated_labels();

}  // namespace quillhaven::replay::video_export
