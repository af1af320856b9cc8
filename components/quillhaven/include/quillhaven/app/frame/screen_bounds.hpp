#pragma once
// Every window and popup stays inside the main window: one that would reach past an edge is moved back
// (up first, then left), and one taller or wider than the work area is cut to it and scrolls. Escape
// closes the topmost popup or menu. Both run at the start of each frame, before any window is begun.

#include <imgui.h>

namespace quillhaven::app::frame {

struct ScreenArea {
  ImVec2 min;
  ImVec2 max;
};

// Where a rectangle of `size` wanted at `pos` lies once moved inside `area`: it keeps its place when it
// fits, moves back from the right and bottom edges, and its top-left corner never leaves the area.
ImVec2 inside_area(ImVec2 pos, ImVec2 size, ScreenArea area);

// The main window's work area (below the menu bar), and the whole main window.
ScreenArea work_area();
ScreenArea display_area();

// For popups placed by hand every frame (at a clicked point): the place to hand SetNextWindowPos so that
// the popup `str_id` of the current window, at its size of the last frame, stays on screen.
ImVec2 popup_position_on_screen(const char* str_id, ImVec2 wanted);

// Moves each top-level window and popup drawn in the last frame back inside the work area, and cuts a
// window larger than it (so it scrolls). Windows placed by their code every frame go through
// popup_position_on_screen instead.
void keep_windows_on_screen();

// On an Escape press: closes the topmost popup or menu, unless a text field has the key (it ends its edit
// first) or the popup is modal (its own buttons answer it). True when a popup was closed.
bool close_topmost_popup_on_escape();

}  // namespace quillhaven::app::frame
