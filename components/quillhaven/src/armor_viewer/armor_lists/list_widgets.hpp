#pragma once
// The small widgets the lists are made of. Names from game files are drawn as plain text beside
// unlabelled widgets, so a name never acts as an id or markup; ids come from the callers' PushID.

#include <functional>
#include <string_view>

namespace quillhaven::armor_viewer::armor_lists {

// A button showing `label`; `small` drops the vertical padding.
bool text_button(std::string_view label, const char* id, bool small = false);

struct PlainCheckbox {
  bool clicked = false;  // `ticked` was flipped
  bool hovered = false;  // the box or its text is under the pointer
};
// A checkbox with `text` beside it; a click on the text ticks it too.
PlainCheckbox plain_checkbox(const char* id, std::string_view text, bool& ticked);

// A tree node without a label that widgets drawn after it on the same line may overlap; starts closed.
bool overlapped_tree_node(const char* id);

// A scroll area at least `width` wide and as tall as its content was last frame, at most 60% of the
// display's height.
void list_scroll_area(const char* id, float width, const std::function<void()>& body);

}  // namespace quillhaven::armor_viewer::armor_lists
