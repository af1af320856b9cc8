#pragma once
// The two floating panels over a renderer window's map: the controls overlay (the playback row and the
// buttons of the display settings and event timeline panels), which fades out while the map is left alone,
// and the keyboard-shortcut overlay of the annotation tools, shown while Ctrl is held.

#include "quillhaven/replay/view/playback_controls.hpp"

#include <array>
#include <cstdint>
#include <functional>

#include <imgui.h>

namespace quillhaven::replay::view {

struct MapFrame;

inline constexpr const char* kControlsOverlayId = "controls_overlay";
inline constexpr const char* kShortcutOverlayId = "replay_shortcut_overlay";
inline constexpr float kActivityDistance = 0.5F;  // points of pointer travel that count as activity
inline constexpr double kFullyVisibleSeconds = 2.0;
inline constexpr double kHiddenSeconds = 2.5;
inline constexpr float kBackgroundAlpha = 180.0F;
inline constexpr float kContentAlpha = 255.0F;
inline constexpr float kOverlayMargin = 8.0F;
inline constexpr float kRowGap = 4.0F;
inline constexpr float kSliderMinWidth = 60.0F;

// What the overlay draws of other parts of the window; an empty member draws nothing.
struct OverlayPanels {
  // The display settings panel, inside the pop-up of the first panel button.
  std::function<void(MapFrame& frame)> display_settings;
  // The event timeline panel, inside the pop-up of the second panel button.
  std::function<void(MapFrame& frame)> event_timeline;
  // The save and copy export cells (row keys 14 and 15).
  ExtraCells export_cells;
};

// Opacity of the controls overlay after `idle` seconds without activity: 1 while shown, fading to 0 between
// 2.0 and 2.5 seconds; a pop-up open or the pointer on the overlay keeps it at 1.
float overlay_opacity(double idle, bool popup_open, bool pointer_on_overlay);

struct OverlayAlphas {
  std::uint8_t background = 0;
  std::uint8_t content = 0;
  friend bool operator==(const OverlayAlphas&, const OverlayAlphas&) = default;
};
// 180 and 255 scaled by the opacity, clamped and truncated (0.5 gives 90 and 127).
OverlayAlphas overlay_alphas(float opacity);

// Whether the pointer's travel or a click in this frame counts as activity.
bool pointer_activity(ImVec2 pointer_delta, bool click_completed);

// The overlay's narrowest width over a map area `map_width` wide.
float overlay_min_width(float map_width);

// A fill colour at half strength: every channel, alpha included, halved and rounded half up.
std::array<std::uint8_t, 4> half_strength(std::array<std::uint8_t, 4> rgba);

// Step of the map view: notes pointer activity over the window in its last-activity time, works out the
// opacity, keeps the fade running with repaint requests and shows the overlay while it is visible.
void show_controls_overlay(MapFrame& frame, const OverlayPanels& panels);

// The overlay's content at `opacity`: the playback row laid out as a flexbox row, then the two panels'
// pop-ups, anchored at their buttons and toggled by them.
void show_renderer_overlay(MapFrame& frame, float opacity, const OverlayPanels& panels);

// While Ctrl is held, a non-interactive floating area `id` in front of all windows whose bottom-right corner
// sits 8 points left of and above `corner`; `body` draws its content. Nothing otherwise.
void show_shortcut_overlay_area(const char* id, ImVec2 corner, const std::function<void()>& body);

// Step of the map view: the annotation shortcuts overlay at the map's bottom-right corner.
void show_map_shortcut_overlay(MapFrame& frame, const std::function<void()>& body);

}  // namespace quillhaven::replay::view
