/*
 * Offers a battle's results as JSON through two buttons, one for the raw text and one for the
 * named form. A click builds the viewer entry at that moment and hands it to inputs.open_viewer.
 */
#include "quillhaven/ui/inspector/results_table/results_json.hpp"

#include "quillhaven/ui/inspector/panels/raw_json.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace quillhaven::ui::inspector::results_table {

namespace {

void entry(const char* key, const char* id, const char* tooltip_key,
           const std::function<std::optional<panels::FileViewerEntry>()>& viewer,
           const std::function<void(panels::FileViewerEntry)>& open_viewer) {
  // ImGui takes the id only from the part after ###, so the button keeps its identity when the
  // language changes.
  const std::string label = std::string(quillhaven_i18n::text(key)) + "###" + id;
  if (ImGui::Button(label.c_str())) {
    // A viewer that yields nothing opens nothing, yet the popup closes either way.
    if (auto shown = viewer(); shown && open_viewer) open_viewer(std::move(*shown));
    ImGui::CloseCurrentPopup();
  }
  // The flag keeps the tooltip available while battle_results_json_entries has the buttons
  // disabled.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", std::string(quillhaven_i18n::text(tooltip_key)).c_str());
  }
}

}  // namespace

std::optional<std::string> indented_results(std::string_view raw) {
  // The text comes from a replay file: the viewer's reader refuses deep nesting before parsing.
  return panels::indented_json(raw);
}

// Empty when there is no raw text or when indented_results gives none for it.
std::optional<panels::FileViewerEntry> raw_results_viewer(const ResultsJsonInputs& inputs) {
  if (inputs.raw_results == nullptr) return std::nullopt;
  auto text = indented_results(*inputs.raw_results);
  if (!text) return std::nullopt;
  return panels::FileViewerEntry{"results_raw.json", std::move(*text), ".json"};
}

std::optional<panels::FileViewerEntry> mapped_results_viewer(const ResultsJsonInputs& inputs) {
  if (inputs.named_results == nullptr) return std::nullopt;
  // Invalid UTF-8 is replaced on output; with the default handler dump would throw on it.
  return panels::FileViewerEntry{
      "results_mapped.json",
      inputs.named_results->dump(2, ' ', false, task::replay_parser::JsonValue::error_handler_t::replace), ".json"};
}

void battle_results_json_entries(const ResultsJsonInputs& inputs) {
  ImGui::PushID("battle_results_json");
  // The library dims a disabled scope by the style's disabled alpha.
  ImGui::BeginDisabled(!inputs.has_results);
  entry(
      "ui.replay.debug.results_raw_json", "results_raw", "ui.replay.debug.raw_json_tooltip",
      [&inputs] { return raw_results_viewer(inputs); }, inputs.open_viewer);
  entry(
      "ui.replay.debug.results_mapped_json", "results_mapped", "ui.replay.debug.mapped_json_tooltip",
      [&inputs] { return mapped_results_viewer(inputs); }, inputs.open_viewer);
  ImGui::EndDisabled();
  ImGui::PopID();
}

}  // namespace quillhaven::ui::inspector::results_table
