#include "quillhaven/ui/search/query_bar/widget.hpp"

namespace quillhaven::ui::search::query_bar {

BarIds bar_ids() { return {}; }
DropdownPick show_query_dropdown(const BarRect&, DropdownMode, ImGuiID, const std::vector<Choice>&, QueryBar&) {
  return {};
}
bool date_picker_button(const char*, krev_core::CivilDate&, bool*) { return false; }
bool consume_key(ImGuiKey, bool, bool) { return false; }
QueryBarOutput QueryBar::show(std::span<const std::string>) { return {}; }

}  // namespace quillhaven::ui::search::query_bar
