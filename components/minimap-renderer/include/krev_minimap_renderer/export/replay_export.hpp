#pragma once
// The video export of one battle: reads the replay (merged with further recordings of the same battle),
// scans it once for its clocks, positions and shell flight times, then replays it through a minimap renderer
// and hands the frames to a video job. Every export, the program's and this library's own, draws its frames
// through `render_battle`.

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/error_report.hpp"
#include "krev_core/game_version.hpp"
#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "krev_minimap_renderer/video/video_renderer.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dovuzeruro::rpc {
struct GameConstants;
struct EntitySpec;
}  // namespace dovuzeruro::rpc
namespace krev_battle_world {
class BattleWorld;
class WorldView;
}  // namespace krev_battle_world
namespace krev_replays {
struct ReplayFile;
struct ReplayMeta;
}  // namespace krev_replays

namespace krev_minimap_renderer::video_export {

using dovuzeruro::data::BuildVfs;

// What a battle looks like over its whole length, gathered in one pass before the export.
struct BattleScan {
  std::shared_ptr<PositionHistory> positions = std::make_shared<PositionHistory>();
  std::shared_ptr<krev_battle_world::FlightTimes> flight_times;
  std::optional<float> battle_start_clock;
  std::optional<float> battle_end_clock;
  float last_clock = 0;
  std::size_t packets = 0;
  // For the team rosters: every ship's last known maximum health and the hits each ship dealt.
  CachedShipRecords ship_records;
  DamageHistory damage_history;
  // Set when the stream broke off; what came before it was scanned.
  std::optional<std::string> stream_error;
};

// Plays the replay's packets into `world` (fresh, made for this replay) and records every entity's
// positions at their update clocks and the mean flight time of every salvo.
[[nodiscard]] BattleScan scan_battle(krev_battle_world::BattleWorld& world, const krev_replays::ReplayFile& replay,
                                     std::span<const dovuzeruro::rpc::EntitySpec> entity_specs);

// The recording player's ship silhouette from the build's files, as a white shape with the picture's
// alpha; nothing when the replay names no own ship, the ship is unknown or its picture is missing.
[[nodiscard]] std::optional<RgbaImage> load_self_silhouette(const BuildVfs& vfs,
                                                            const dovuzeruro::game_params::GameMetadataProvider& params,
                                                            const krev_replays::ReplayMeta& meta);

// The icon sets the frame canvas draws, read from the build.
[[nodiscard]] CanvasIcons load_canvas_icons(const BuildVfs& vfs);
// A reader of the build's files for the font loader.
[[nodiscard]] GameFileReader game_file_reader(BuildVfs vfs);
// The canvas layout the display options ask for.
[[nodiscard]] PanelLayout layout_for(const MinimapOptions& options);

// The frames of a battle being replayed: the world as it stands, built by the renderer, drawn on the canvas,
// up to the stop clock when there is one.
class BattleFrameSource final : public video::CanvasFrameSource {
 public:
  BattleFrameSource(MinimapRenderer& renderer, FrameCanvas& canvas, std::optional<float> stop_clock = std::nullopt)
      : CanvasFrameSource(canvas), renderer_(renderer), stop_clock_(stop_clock) {}

  // The view frames are built from, until the world changes again; refreshes the renderer's per-vehicle
  // records, plane icons and vehicle parameters from it.
  void set_view(const krev_battle_world::WorldView& view);

  float clock() const override;
  std::optional<float> battle_end_clock() const override;
  void build_frame(float clock) override;
  void build_final_frame() override;

 private:
  MinimapRenderer& renderer_;
  std::optional<float> stop_clock_;
  std::shared_ptr<const krev_battle_world::WorldView> view_;
};

struct ExportSettings {
  MinimapOptions options;
  bool include_pre_battle = false;
  std::optional<double> speed_multiplier;  // used only when above 0 and finite
  std::optional<std::string> output_path;
  std::optional<video::FrameSelection> frame_selection;
  bool dump_frames = false;
  std::optional<encoder::VideoCodec> codec;
  encoder::EncoderPreference encoder_preference = encoder::EncoderPreference::Auto;
  encoder::EncoderSettings encoder_settings;
  std::shared_ptr<const LabelProvider> labels;  // absent: the English texts
  std::function<void(video::VideoProgress)> progress;
  std::optional<float> stop_clock;  // game clock to export up to
  // The battle's expected length in seconds, which sets the frame timing; absent: the metadata's duration.
  std::optional<float> duration;
  // The encoder set up ahead by `start_encoder_ahead`; taken by the first `render_battle` with these settings.
  std::shared_ptr<video::EncoderStart> encoder_start;
};

// Starts setting up the encoder of an MP4 export with `settings` (frame size from its display options) on a thread
// of its own, for `render_battle` to take, so that it overlaps loading the assets and reading the replays. With
// time to spare (a dialog open), `Touched` memory makes the first frames cheaper.
[[nodiscard]] std::shared_ptr<video::EncoderStart> start_encoder_ahead(
    const ExportSettings& settings, encoder::WorkerMemory memory = encoder::WorkerMemory::OnFirstUse);

struct ExportInputs {
  const krev_replays::ReplayFile& replay;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_params;
  const dovuzeruro::rpc::GameConstants* constants = nullptr;  // absent: the built-in ones
  BuildVfs vfs;
  std::span<const GameFileReader> other_builds = {};  // font fallbacks, in order of preference
  std::span<const std::string_view> system_font_paths = {};
};

// What the export did, for its caller's message.
struct ExportSummary {
  float start_clock = 0;
  float end_clock = 0;      // where the battle ended, or the world's last clock when it never did
  std::int64_t frames = 0;  // frames delivered
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<encoder::VideoCodec> codec;
  // The scan's account of a primary stream that broke off: packets read, the clock reached, the parse error.
  std::size_t packets = 0;
  float last_clock = 0;
  std::optional<std::string> stream_error;
};

// What the frames are drawn with, loaded by the caller.
struct BattleAssets {
  CanvasIcons icons;
  FontSet fonts;
  std::optional<RgbImage> map_image;
  std::optional<std::int32_t> space_size;  // the map's size in world units
  // The canvas made ahead from these by `make_battle_canvas`, holding the icons; `render_battle` draws on it
  // when it has the settings' layout.
  std::optional<FrameCanvas> canvas;
};

// Makes the frame canvas of `assets` for the options' layout ahead of `render_battle` (its base layer and the
// ships' outlines, which the first frame would otherwise wait for); the icons move into it.
void make_battle_canvas(BattleAssets& assets, const MinimapOptions& options);

// The recordings of one battle and the build they are read with; all borrowed for the call.
struct BattleRecordings {
  const krev_replays::ReplayFile& primary;
  std::span<const krev_replays::ReplayFile* const> merges;  // further recordings of the same battle
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_params;  // not null
  const dovuzeruro::rpc::GameConstants& constants;
  krev_core::GameVersion version;  // frames every replay's packets
  BuildVfs vfs;                    // the recording player's silhouette
};

// Draws the battle's frames and hands them to a video job made from `settings`: the one frame loop of every
// export. Fails with the merged battle's, a packet's or the video job's error text, unchanged.
[[nodiscard]] std::expected<ExportSummary, krev_core::ErrorReport> render_battle(const BattleRecordings& battle,
                                                                                 BattleAssets assets,
                                                                                 const ExportSettings& settings);

// The battle's assets read from its build's files, without any cache.
[[nodiscard]] std::expected<BattleAssets, std::string> load_battle_assets(
    const BuildVfs& vfs, std::string_view map_name, std::span<const GameFileReader> other_builds = {},
    std::span<const std::string_view> system_font_paths = {});

[[nodiscard]] std::expected<ExportSummary, krev_core::ErrorReport> export_replay(const ExportInputs& inputs,
                                                                                 const ExportSettings& settings);

}  // namespace krev_minimap_renderer::video_export
