#pragma once
// One frame of the pointer over a map canvas, as the GUI reports it for the canvas widget. The interaction
// decisions take this value, so they run without a GUI; `pointer_response_from_imgui` fills it.

#include "qh_collab_ui/types/geometry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qh_collab_ui {

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

struct PointerResponse {
  std::optional<Point> hover;      // screen position while the pointer is over the canvas
  bool clicked = false;            // a primary click (press and release without a drag)
  bool double_clicked = false;     // primary
  bool drag_started = false;       // this frame; `dragged` is true in the same frame
  bool dragged = false;            // a drag is under way in this frame
  bool drag_stopped = false;       // the drag ended in this frame
  std::array<bool, 3> down{};      // buttons held, by PointerButton
  std::array<bool, 3> released{};  // buttons released in this frame
  Point drag_delta;                // screen pixels moved in this frame while dragged
  float scroll = 0.0F;             // vertical, positive away from the user
  bool shift = false;
  bool ctrl = false;

  bool is_down(PointerButton b) const { return down[static_cast<std::size_t>(b)]; }
  bool was_released(PointerButton b) const { return released[static_cast<std::size_t>(b)]; }
  bool drag_started_with(PointerButton b) const { return drag_started && is_down(b); }
  bool dragged_with(PointerButton b) const { return dragged && is_down(b); }
  bool drag_stopped_with(PointerButton b) const { return drag_stopped && was_released(b); }
};

// The pointer shapes the canvas asks for; the app maps them onto the platform's cursors.
enum class CanvasCursor : std::uint8_t { Default, Crosshair, Cell, Grab, Grabbing, Alias };

// A wheel step scrolls this many points: one step zooms by half.
inline constexpr float kScrollPointsPerStep = 50.0F;

// Lays an invisible button over `rect` (screen) at the current window's draw position and reads the
// pointer's frame off it. Drags of any button count; the drag state lives in the GUI's per-id memory.
PointerResponse pointer_response_from_imgui(ScreenRect rect, const char* id);
// The same for an item the caller has just laid out itself.
PointerResponse pointer_response_of_last_item();

}  // namespace qh_collab_ui
