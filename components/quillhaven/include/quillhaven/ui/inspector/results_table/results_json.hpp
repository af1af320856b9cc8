#pragma once
// The two debug entries of an opened replay's Actions menu that show its battle results as JSON in a viewer:
// as the game stored them, and with the positional arrays resolved to named fields.

#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/ui/inspector/panels/actions_menu.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::ui::inspector::results_table {

struct ResultsJsonInputs {
  bool has_results = false;
  const std::string* raw_results = nullptr;                 // the results text as the replay carried it; may be null
  const task::replay_parser::JsonValue* named_results = nullptr;  // resolved to named fields; may be null
  std::function<void(panels::FileViewerEntry)> open_viewer;
};

// The raw text indented by two blanks per level; none when it is not JSON or nests too deep.
std::optional<std::string> indented_results(std::string_view raw);

// The viewer a click on the raw (or mapped) entry opens; none when there is nothing to show.
std::optional<panels::FileViewerEntry> raw_results_viewer(const ResultsJsonInputs& inputs);
std::optional<panels::FileViewerEntry> mapped_results_viewer(const ResultsJsonInputs& inputs);

// Draws both entries, dimmed and inert without results. A click closes the menu, also when nothing opens.
void battle_results_json_entries(const ResultsJsonInputs& inputs);

}  // namespace quillhaven::ui::inspector::results_table
