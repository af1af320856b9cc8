#pragma once
// What the menus' drawing shares: labels with fixed ids, and where the clickable items were drawn, for
// tests that click them in a headless frame (nothing listens in the program).

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

namespace quillhaven::app::menus::detail {

// A visible text with an id that stays when the language changes.
inline std::string labelled(std::string_view text, std::string_view id) {
  std::string label(text);
  label += "###";
  label += id;
  return label;
}

using ItemSink = std::function<void(std::string_view id, ImVec2 min, ImVec2 max)>;

// Replaces the listener; an empty one stops the reports.
void set_item_sink(ItemSink sink);
// Reports the last drawn item under `id`.
void report_last_item(std::string_view id);

}  // namespace quillhaven::app::menus::detail
