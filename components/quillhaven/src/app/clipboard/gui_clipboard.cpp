/*
 * Sets the clipboard text through Dear ImGui, returning false when there is no context or no
 * clipboard function.
 */
#include "quillhaven/app/clipboard/gui_clipboard.hpp"

#include <imgui.h>

namespace quillhaven::app::clipboard {

bool set_gui_clipboard(const std::string& text) {
  if (ImGui::GetCurrentContext() == nullptr || ImGui::GetIO().SetClipboardTextFn == nullptr) return false;
  ImGui::SetClipboardText(text.c_str());
  return true;
}

}  // namespace quillhaven::app::clipboard
