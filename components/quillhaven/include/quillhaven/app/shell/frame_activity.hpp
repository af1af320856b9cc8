#pragma once
// Whether ImGui's picture has settled after a frame. A frame often changes what the next one draws
// without any input: a chosen combo entry shows in the box one frame after the popup closed, a popup
// or a window that appears is laid out hidden first, a keyboard-navigation move lands on the next
// frame. The frame loop keeps drawing while a frame leaves such work behind.

#include <cstdint>

namespace quillhaven::app::shell {

// What of ImGui's state after a rendered frame tells whether the next frame would differ.
struct FrameActivity {
  int open_popups = 0;
  std::uint32_t active_id = 0;       // the widget being used (a pressed button, an edited field)
  std::uint32_t nav_id = 0;          // the keyboard-navigation cursor
  const void* nav_window = nullptr;  // the focused window
  bool want_text_input = false;      // as ImGuiIO says it this frame
  bool text_input_next = false;      // as it will say it next frame (a field was active in this one)
  bool nav_request = false;     // a navigation move or init that resolves on the next frame
  bool windows_hidden = false;  // a window that appeared is still hidden while it is measured
  bool scroll_pending = false;  // a window is asked to scroll to a target
  bool dimming = false;         // a modal's background dim still fades in or out
  bool operator==(const FrameActivity&) const = default;
};

// Reads the current ImGui context; call after the frame was rendered.
FrameActivity read_frame_activity();

// True when the frame that ended in `current` (after one that ended in `previous`) left work for the
// next frame: a change of popups, active widget, focus, navigation or text input, or a layout, scroll
// or fade still under way.
bool frame_unsettled(const FrameActivity& previous, const FrameActivity& current);

}  // namespace quillhaven::app::shell
