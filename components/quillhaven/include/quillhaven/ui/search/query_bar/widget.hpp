#pragma once
// The query bar as one widget: its keys, dropdown, focus, history recall and undo.

#include "quillhaven/ui/search/query_bar/query_bar.hpp"

#include <imgui.h>

#include <optional>

namespace quillhaven::ui::search::query_bar {

struct QueryBarOutput {
  std::optional<ValueLookup> lookup;
  // The query or the editing state was changed by this frame.
  bool changed = false;
};

// The bar's ids, from the current ImGui id stack: the bar's, its caret input's and its dropdown pop-up's.
struct BarIds {
  ImGuiID bar = 0;
  ImGuiID caret = 0;
  ImGuiID dropdown = 0;
};
BarIds bar_ids();

enum class DropdownMode : std::uint8_t { List, DatePicker };

struct DropdownPick {
  std::optional<Choice> choice;
  bool date_picked = false;
};

// The content of the dropdown pop-up; call inside it. A picked date lands in `bar.picker_month`.
DropdownPick show_query_dropdown(const BarRect& anchor, DropdownMode mode, ImGuiID caret_id,
                                 const std::vector<Choice>& choices, QueryBar& bar);

// A month calendar that edits `date`; true when a day was picked. Its own pop-up opens from a button showing the
// date as "%Y-%m-%d".
bool date_picker_button(const char* id_salt, krev_core::CivilDate& date, bool* popup_open = nullptr,
                        bool* pressed = nullptr);

// Takes a key press out of this frame's input so widgets drawn later do not see it. A press with Shift or Alt also
// matches a shortcut that does not name them; Ctrl must be held exactly when named. With `repeat` a held key's
// repeats count too.
bool consume_key(ImGuiKey key, bool ctrl = false, bool shift = false, bool repeat = false);

}  // namespace quillhaven::ui::search::query_bar
