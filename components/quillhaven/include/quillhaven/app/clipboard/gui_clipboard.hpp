#pragma once
// The GUI's own clipboard as a sink for the handoff: ImGui's copy-text output, which the window layer sends
// to GLFW (the window system's clipboard). GUI thread only.

#include <string>

namespace quillhaven::app::clipboard {

// False without a current ImGui context or clipboard output.
bool set_gui_clipboard(const std::string& text);

}  // namespace quillhaven::app::clipboard
