#pragma once
// A slider whose value is written beside its frame, not inside it: inside, the grab passes over the value and
// hides part of it wherever the value stands.

namespace quillhaven::app::ui_text {

// A float slider with ImGui's slider `flags` in the next item's width: the frame, then the value in `format`
// (printf style, "%%" for a percent sign) in room for the widest of `min`, `max` and the value, then the visible
// part of `label` as ImGui places a label. A moved value is rounded to the precision `format` shows, as ImGui's
// own slider does unless told not to; Ctrl+click edits the value in place. The whole is one group: the last item after
// the call is all of it. Returns whether the value changed.
bool value_slider(const char* label, float& value, float min, float max, const char* format, int flags = 0);

}  // namespace quillhaven::app::ui_text
