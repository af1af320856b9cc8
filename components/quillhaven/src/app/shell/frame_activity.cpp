/*
 * Copies the parts of ImGui's context that show input, navigation and window changes under way,
 * then judges from two such copies whether the interface is still settling. Some signs in the
 * newer copy are enough alone, others count only as a difference from the older one.
 */
#include "quillhaven/app/shell/frame_activity.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

namespace quillhaven::app::shell {

FrameActivity read_frame_activity() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  FrameActivity activity;
  activity.open_popups = g.OpenPopupStack.Size;
  activity.active_id = g.ActiveId;
  activity.nav_id = g.NavId;
  activity.nav_window = g.NavWindow;
  activity.want_text_input = g.IO.WantTextInput;
  activity.text_input_next = g.WantTextInputNextFrame > 0;
  activity.nav_request = g.NavAnyRequest || g.NavMoveSubmitted || g.NavInitRequest || g.NavWindowingTarget != nullptr;
  for (const ImGuiWindow* window : g.Windows) {
    // Windows not submitted this frame may still hold old counters and scroll targets, which must
    // not count.
    if (!window->Active) continue;
    if (window->HiddenFramesCanSkipItems > 0 || window->HiddenFramesCannotSkipItems > 0) activity.windows_hidden = true;
    // FLT_MAX is ImGui's mark for no scroll request on that axis.
    if (window->ScrollTarget.x != FLT_MAX || window->ScrollTarget.y != FLT_MAX) activity.scroll_pending = true;
  }
  // Strictly between the ends means a fade is running; 0 and 1 are both at rest.
  activity.dimming = g.DimBgRatio > 0.0F && g.DimBgRatio < 1.0F;
  return activity;
}

bool frame_unsettled(const FrameActivity& previous, const FrameActivity& current) {
  if (current.nav_request || current.windows_hidden || current.scroll_pending || current.dimming ||
      current.want_text_input != current.text_input_next) {
    return true;
  }
  // An item held active through both frames is steady, so only a change counts.
  return current.open_popups != previous.open_popups || current.active_id != previous.active_id ||
         current.nav_id != previous.nav_id || current.nav_window != previous.nav_window ||
         current.want_text_input != previous.want_text_input;
}

}  // namespace quillhaven::app::shell
