#pragma once
// Small drawing helpers of the settings tab, and the hook through which tests learn where an item was drawn.

#include "../../../app/menus/widgets.hpp"

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

namespace quillhaven::ui::settings::tab::detail {

// The menus' fixed-id labels and the hook through which tests learn where an item was drawn.
using app::menus::detail::ItemSink;
using app::menus::detail::labelled;
using app::menus::detail::report_last_item;
using app::menus::detail::set_item_sink;
void text(std::string_view value);
bool button(std::string_view text, std::string_view id);
bool checkbox(std::string_view text, std::string_view id, bool& value);
// A one-line field editing `value` in place; true when the text changed this frame.
bool input_text(std::string_view id, std::string_view hint, std::string& value, float width,
                ImGuiInputTextFlags flags = 0);
// The right edge of the column the sections draw in, in screen coordinates.
float column_right();
void set_column_right(float x);
// The width left in the current row up to the column's right edge.
float width_left();
float button_width(std::string_view text);

}  // namespace quillhaven::ui::settings::tab::detail
