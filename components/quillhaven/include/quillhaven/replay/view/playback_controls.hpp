#pragma once
// The renderer overlay's row of playback controls: transport buttons, the timeline slider, the elapsed
// battle time, the speed box, the two panel buttons, the export cells and the map zoom. The row never plays
// the battle itself: every action becomes a playback command, and play, pause and speed are also written
// into the shared state at once. The rules are plain functions so the keys and panels can share them.

#include "quillhaven/replay/view/flex_row.hpp"
#include "quillhaven/replay/window/window.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quillhaven::replay::view {

struct MapFrame;

// Icon glyphs of the row (the icon font's code points).
inline constexpr const char* kGlyphJumpToStart = "\uE5A4";
inline constexpr const char* kGlyphPreviousEvent = "\uE6A8";
inline constexpr const char* kGlyphBack10s = "\uE1A0";
inline constexpr const char* kGlyphPause = "\uE39E";
inline constexpr const char* kGlyphPlay = "\uE3D0";
inline constexpr const char* kGlyphForward10s = "\uE19E";
inline constexpr const char* kGlyphNextEvent = "\uE6A6";
inline constexpr const char* kGlyphJumpToEnd = "\uE5A6";
inline constexpr const char* kGlyphSettingsPanel = "\uE87C";
inline constexpr const char* kGlyphTimelinePanel = "\uE2F2";
inline constexpr const char* kGlyphZoom = "\uE30C";

inline constexpr std::array<float, 6> kSpeedChoices = {1.0F, 5.0F, 10.0F, 20.0F, 40.0F, 60.0F};
inline constexpr float kSeekStep = 10.0F;           // seconds of game time
inline constexpr float kPreviousEventSlack = 0.5F;  // so pressing again right after a jump goes further back
inline constexpr float kMapHalf = 384.0F;           // half the map's side, the pivot of the zoom slider
inline constexpr float kTickWidth = 1.5F;

// Back and forward ten seconds, bounded by the IEEE total order (a negative zero becomes 0.0).
float back_10s_target(float clock);
float forward_10s_target(float clock, float duration);

// The event that "previous event" jumps to: the last one whose time lies below the elapsed time less half a
// second. None without one.
std::optional<std::size_t> previous_event_index(std::span<const window::TimelineEvent> events, float clock,
                                                float battle_start);
// The first event strictly after the elapsed time.
std::optional<std::size_t> next_event_index(std::span<const window::TimelineEvent> events, float clock,
                                            float battle_start);

// "mm:ss" of the battle time at `clock`; 00:00 before the battle starts, whole seconds saturated.
std::string elapsed_time_text(float clock, float battle_start);

// Where a timeline tick for `clock` goes on a slider: its fraction of the duration (0 without a positive
// duration) between the grab's half-widths at both ends.
float tick_fraction(float clock, float duration);
float tick_x(float left, float width, float height, float fraction);
// The tick colour's alpha: the overlay opacity times 255, clamped and truncated.
std::uint8_t opacity_alpha(float opacity);

// The speed box's face and list entries: the speed without decimals, then "x".
std::string speed_label(float speed);

// Keeps the centre of the view on the same map point when the zoom slider moves from `from` to `to`; a
// component that comes out as not-a-number is kept as computed.
std::array<float, 2> rescale_pan(std::array<float, 2> pan, float from, float to);

// A panel button as the overlay anchors its panel to it.
struct PanelButton {
  ImGuiID id = 0;
  ImVec2 min;
  ImVec2 max;
  bool clicked = false;
  bool pressed = false;  // the pointer went down on it in this frame
};

// Cells that other parts add to the row (the export buttons), after the two panel buttons.
using ExtraCells = std::function<void(MapFrame& frame, FlexRow& row, const FlexStyle& cell_style)>;

struct PlaybackControlsStyles {
  FlexStyle cell;
  FlexStyle slider_cell;
};

// Adds the row's cells to `row`; they act on their clicks while the row is drawn. The two panel buttons
// are written to `settings_button` and `timeline_button` once the row has drawn them.
void show_playback_controls(MapFrame& frame, FlexRow& row, const PlaybackControlsStyles& styles, float opacity,
                            const ExtraCells& export_cells, PanelButton& settings_button, PanelButton& timeline_button);

// The row's seek: marks the armor bridges for a resync under the shared lock, then sends the command.
void seek_playback(window::ReplayRendererWindow& window, float clock);

}  // namespace quillhaven::replay::view
