#pragma once
// The main window's geometry as the window system last reported it on the GUI thread; the save task reads it.

#include <array>
#include <optional>

namespace quillhaven::state::tab_state {

struct MainWindowGeometry {
  std::array<float, 2> inner_size{};  // in screen coordinates
  std::optional<std::array<float, 2>> outer_position;
  bool fullscreen = false;
  bool maximized = false;
};

}  // namespace quillhaven::state::tab_state
