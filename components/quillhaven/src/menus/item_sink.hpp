#pragma once
// Where the menus' clickable items were drawn, for tests that click them in a headless frame. Nothing
// listens in the program.

#include <imgui.h>

#include <functional>
#include <string_view>

namespace quillhaven::menus::detail {

using ItemSink = std::function<void(std::string_view id, ImVec2 min, ImVec2 max)>;

// Replaces the listener; an empty one stops the reports.
void set_item_sink(ItemSink sink);
// Reports the last drawn item under `id`.
void report_last_item(std::string_view id);

}  // namespace quillhaven::menus::detail
