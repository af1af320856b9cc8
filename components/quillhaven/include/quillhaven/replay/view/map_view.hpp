#pragma once
// The central area of a renderer window: the current minimap frame and everything drawn over it. The
// window's show takes one snapshot of its shared state per frame and hands it here; each step of the view
// gets the frame's `MapFrame`.

#include "qh_collab_ui/interaction/pointer.hpp"
#include "quillhaven/replay/view/annotation_ports.hpp"
#include "quillhaven/replay/view/draw_command_filter.hpp"
#include "quillhaven/replay/view/map_geometry.hpp"
#include "quillhaven/replay/window/window.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct ImDrawList;

namespace quillhaven::replay::view {

struct FrameInfo {
  std::uint64_t frame_index = 0;
  std::uint64_t total_frames = 0;
  float clock = 0.0F;          // game seconds
  float game_duration = 0.0F;  // the clock of the last frame
};

// The show's copy of the shared state, taken under its lock once per frame.
struct MapViewInputs {
  bool is_loading = true;
  std::optional<std::string> failed_text;
  krev_minimap_renderer::MinimapOptions options;
  bool show_dead_ships = true;
  bool playing = false;
  float speed = 1.0F;
  std::optional<float> timeline_clock;
  float timeline_origin = 0.0F;  // the clock of the battle start
  std::optional<float> end_clock;
  std::optional<FrameInfo> frame_info;
  std::optional<std::uint32_t> self_entity;
  bool new_frame = false;
};

// Hover regions that painting the frame reports, in screen points.
struct ConsumableRegion {
  std::string key;
  ScreenRect rect;
  std::uint32_t entity_id = 0;  // the ship whose roster row shows the icon
};
struct RosterRowRegion {
  ScreenRect rect;
  std::uint32_t entity_id = 0;
  std::uint64_t player_key = 0;
};

// The pointer shape the map view asks for. The platform has no hand shapes for grabbing; the view shows
// the nearest cursor it has (see map_view.cpp).
enum class MapCursor : std::uint8_t { Default, PointingHand, OpenHand, Grabbing, Crosshair, Move, Text, NotAllowed };

// One frame of the map view after its canvas is laid out.
struct MapFrame {
  window::ReplayRendererWindow& window;
  const MapViewInputs& inputs;
  ScreenRect region;  // the map area that senses clicks and drags
  CanvasPlacement placement;
  MapTransform transform;
  ImDrawList* painter = nullptr;
  bool hovered = false;
  bool dragging = false;
  std::optional<Point> pointer;
  std::vector<ConsumableRegion> consumables;
  std::vector<RosterRowRegion> roster_rows;
  bool repaint_requested = false;  // the window repaints when this or `playing` is set
  // The last frame's commands, shared with the painter; none while the window has no frame.
  std::shared_ptr<const window::DrawCommands> commands = nullptr;
  bool clicked = false;            // a primary click on the map in this frame
  bool secondary_clicked = false;  // a right click on the map in this frame
  MapCursor cursor = MapCursor::Default;
  // The map area's pointer in this frame, read once off its widget.
  qh_collab_ui::PointerResponse response{};
  // The top edge of the playback controls while they float over the map in this frame.
  std::optional<float> controls_top = std::nullopt;
};

// What painting one frame needs. The caller holds no lock while the painter runs.
struct FramePaintRequest {
  std::shared_ptr<const window::DrawCommands> commands;  // never null; empty before the first frame
  std::uint64_t frame_identity = 0;  // changes whenever the commands do
  const krev_minimap_renderer::MinimapOptions* options = nullptr;
  const std::set<std::string, std::less<>>* hidden_trails = nullptr;
  const std::map<std::uint32_t, window::SelfRanges>* range_overrides = nullptr;
  bool show_dead_ships = true;
  // The trail and range choices of the map's context menu, applied to every command the options allow.
  const MapDrawCommandFilter* filter = nullptr;
  const ShipIconSet* ship_icons = nullptr;  // of `commands`

  bool paints(const window::DrawCommand& command) const {
    return filter == nullptr || ship_icons == nullptr || filter->paints(command, *ship_icons);
  }
};
struct FramePaintResult {
  std::vector<ConsumableRegion> consumables;
  std::vector<RosterRowRegion> roster_rows;
};

// Paints a frame into `frame.painter` over `frame.placement.canvas` through `frame.transform`.
using FramePainter = std::function<FramePaintResult(MapFrame& frame, const FramePaintRequest& request)>;
// Wheel zoom, drag panning and the double-click reset of the map; true when zoom or pan changed.
using MapZoomHandler = std::function<bool(MapFrame& frame, window::MapViewState& zoom)>;

// The cursor of the annotation being drawn or edited under the pointer, or none.
using AnnotationCursor = std::function<std::optional<MapCursor>(MapFrame& frame)>;

// One step of the map view; empty steps are skipped.
using MapViewStep = std::function<void(MapFrame& frame)>;

// The steps the map view runs in its order, each on the frame's `MapFrame`. The first three run only while
// the window has a frame.
struct MapViewSteps {
  MapViewStep roster_hovers;       // consumable and build tooltips over the roster rows
  MapViewStep advantage_tooltip;   // the team advantage breakdown over the score bar
  MapViewStep draw_annotations;    // annotations, selection, tool preview, remote cursors, pings
  MapViewStep annotation_overlay;  // ship-placement hint, right-click target and menu opening, tool shortcuts
  MapViewStep shortcut_overlay;    // the tools' keyboard shortcuts while Ctrl is held
  MapViewStep annotation_edits;    // keys and pointer edits of annotations, undo, pings
  MapViewStep context_menu;        // the map context menu while it is open
  MapViewStep annotation_popup;    // the edit popup of the one selected annotation
  MapViewStep export_progress;
  MapViewStep controls_overlay;
  MapViewStep gpu_notice;
};

// The map view's reach into subsystems outside the window. Empty members draw or do nothing.
struct MapViewPorts {
  FramePainter paint_frame;
  MapZoomHandler handle_zoom;
  AnnotationCursor annotation_cursor;
  MapViewSteps steps;
  AnnotationPorts annotations;
};

// True while a text field has the keyboard; window-wide keys are then the text's, not the window's.
bool text_field_has_keyboard();

// The window's toasts in the map's bottom-right corner, newest at the bottom and above the playback controls
// while those show; they count down while shown.
void draw_window_toasts(MapFrame& frame);

// Draws the map area of one window frame into the current ImGui window's remaining space and handles the
// playback keys while that window has the keyboard. Returns true when the window should be drawn again
// (the window also repaints while it plays).
bool map_view(window::ReplayRendererWindow& window, const MapViewInputs& inputs);

}  // namespace quillhaven::replay::view
