#pragma once
// The single-replay video export: reads the map, icons and fonts of the replay's build, scans the battle
// once for its clocks, positions and shell flight times, then replays it through a minimap renderer and
// hands each new clock to a video job.

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/error_report.hpp"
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

// The frames of a battle being replayed: the world as it stands, built by the renderer, drawn on the canvas.
class BattleFrameSource final : public video::CanvasFrameSource {
 public:
  BattleFrameSource(MinimapRenderer& renderer, FrameCanvas& canvas) : CanvasFrameSource(canvas), renderer_(renderer) {}

  // The view frames are built from, until the world changes again.
  void set_view(const krev_battle_world::WorldView& view);

  float clock() const override;
  std::optional<float> battle_end_clock() const override;
  void build_frame(float clock) override;
  void build_final_frame() override;

 private:
  MinimapRenderer& renderer_;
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
};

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
  float end_clock = 0;
  std::int64_t frames = 0;  // frames delivered
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<encoder::VideoCodec> codec;
};

[[nodiscard]] std::expected<ExportSummary, krev_core::ErrorReport> export_replay(const ExportInputs& inputs,
                                                                                 const ExportSettings& settings);

}  // namespace krev_minimap_renderer::video_export
