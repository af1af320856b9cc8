/*
 * Draws the chart options panel and turns each click into a ChartConfigAction, which
 * apply_chart_config_action carries into the config. The panel edits local copies of the flags and
 * leaves the rules to that function, for instance that a combined chart is always a line. Changes
 * of stat, mode or combination also ask the runtime for a view reset. follow_session_ships keeps
 * the selection equal to the session's ships until a ship action marks it as changed by hand.
 */
#include "quillhaven/ui/stats/charts/chart_config.hpp"

#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/ui/stats/charts/charts.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillhaven::ui::stats::charts {
namespace {

// Reserved by an empty item at the top of the panel, and also the least row width that wrap_before
// allows.
constexpr float kPanelMinWidth = 280.0F;

// Joins several lambdas into one visitor. The using declaration brings all their call operators
// into one overload set; without it the call in std::visit would be ambiguous.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// A selectable as wide as its label, drawn disabled when asked; its label is plain text with a numeric id.
bool choice(int id, std::string_view label, bool selected, bool disabled) {
  // Every selectable here is named "##choice", so the pushed number alone tells them apart within
  // the enclosing id scope.
  ImGui::PushID(id);
  if (disabled) ImGui::BeginDisabled();
  const ImVec2 size = ImGui::CalcTextSize(label.data(), label.data() + label.size());
  // Read before the selectable is submitted, because that moves the cursor on and the text has to
  // start where the item does.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##choice", selected, ImGuiSelectableFlags_None, size);
  // Drawn apart from the selectable, so a "##" within the label would be shown and not cut off. It
  // must come before EndDisabled, since GetColorU32 applies the dimmed alpha only until then.
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size());
  if (disabled) ImGui::EndDisabled();
  ImGui::PopID();
  return clicked && !disabled;
}

// Places the next item on the same line when it still fits, else on a new one.
void wrap_before(float width, bool first) {
  // The first item of a row has no neighbour, and the last item's rectangle would belong to
  // something else.
  if (first) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Where the next item would end on this line: a last item ending at 200, spacing 8 and width 60
  // give 268.
  const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + width;
  const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // A row may reach kPanelMinWidth from the line start even in a narrower window. With a window
  // limit of 250 and the cursor at 20 the bound is 300, so an item ending at 268 still stays on
  // the line.
  if (right <= std::max(limit, ImGui::GetCursorScreenPos().x + kPanelMinWidth)) ImGui::SameLine();
}

bool checkbox(int id, std::string_view label, bool* value, bool disabled = false) {
  ImGui::PushID(id);
  if (disabled) ImGui::BeginDisabled();
  const std::string text(label);
  // The joined string is a temporary that lives to the end of this statement, long enough for the
  // call.
  const bool changed = ImGui::Checkbox(text.empty() ? "##check" : (text + "##check").c_str(), value);
  if (disabled) ImGui::EndDisabled();
  ImGui::PopID();
  return changed;
}

}  // namespace

void apply_chart_config_action(SessionStatsChartConfig& config, ChartRuntime& runtime, const ChartConfigAction& action,
                               std::span<const std::uint64_t> all_ship_ids) {
  std::visit(Overloaded{
                 [&](const config_action::PickStat& a) {
                   config.selected_stat = a.stat;
                   // The old zoom and pan belong to the values of the previous stat.
                   runtime.reset_view_requested = true;
                 },
                 [&](const config_action::PickMode& a) {
                   // The kind follows the combined line while it is on.
                   if (config.combined) return;
                   config.mode = a.mode;
                   runtime.reset_view_requested = true;
                 },
                 [&](const config_action::SetCombined& a) {
                   // An unchanged flag returns early, so it neither resets the view nor touches
                   // the mode.
                   if (config.combined == a.on) return;
                   config.combined = a.on;
                   runtime.reset_view_requested = true;
                   // Switching combined off does not bring the former mode back: Bar, then on,
                   // then off ends at Line.
                   if (a.on) config.mode = state::tabs::stats::ChartMode::Line;
                 },
                 [&](const config_action::SetRollingAverage& a) {
                   // Ignored while combined is on, where each point is already a running figure
                   // over all games so far.
                   if (!config.combined) config.rolling_average = a.on;
                 },
                 [&](const config_action::SetLabels& a) { config.show_labels = a.on; },
                 [&](const config_action::AllShips&) {
                   // Replaces the selection outright and takes over the order of all_ship_ids.
                   config.selected_ships.assign(all_ship_ids.begin(), all_ship_ids.end());
                   config.selected_ships_manually_changed = true;
                 },
                 [&](const config_action::NoShips&) {
                   config.selected_ships.clear();
                   config.selected_ships_manually_changed = true;
                 },
                 [&](const config_action::SetShip& a) {
                   if (a.shown) {
                     // Keeps each id in the list at most once when a ship that is already shown is
                     // set again.
                     if (std::ranges::find(config.selected_ships, a.ship_id) == config.selected_ships.end()) {
                       config.selected_ships.push_back(a.ship_id);
                     }
                   } else {
                     std::erase(config.selected_ships, a.ship_id);
                   }
                   // From here on follow_session_ships leaves the selection alone, even if the
                   // action changed nothing.
                   config.selected_ships_manually_changed = true;
                 },
             },
             action);
}

void show_chart_config(SessionStatsChartConfig& config, ChartRuntime& runtime, std::span<const ShipChoice> ships,
                       std::span<const std::uint64_t> all_ship_ids) {
  using state::tabs::stats::ChartMode;
  // Every change made in the panel goes through this one call, so it takes effect for the widgets
  // drawn after it in the same frame.
  const auto apply = [&](const ChartConfigAction& action) {
    apply_chart_config_action(config, runtime, action, all_ship_ids);
  };
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(kPanelMinWidth, 0.0F));

  app::ui_text::strong_label(quillhaven_i18n::text("ui.stats.chart_type"));
  ImGui::PushID("chart_type_indent");
  ImGui::Indent();
  app::ui_text::label(quillhaven_i18n::text("ui.stats.stat_label"));
  bool first = true;
  for (const ChartableStat stat : kStatChoiceOrder) {
    const std::string_view label = chartable_stat_label(stat);
    // Measured the same way as in choice(), so the width tested for wrapping is the width drawn.
    wrap_before(ImGui::CalcTextSize(label.data(), label.data() + label.size()).x, first);
    first = false;
    if (choice(static_cast<int>(stat), label, config.selected_stat == stat, false)) {
      apply(config_action::PickStat{stat});
    }
  }
  app::ui_text::label(quillhaven_i18n::text("ui.stats.mode_label"));
  const std::pair<ChartMode, std::string_view> modes[] = {{ChartMode::Line, "ui.stats.chart_line"},
                                                          {ChartMode::Bar, "ui.stats.chart_bar"}};
  for (const auto& [mode, key] : modes) {
    ImGui::SameLine();
    // The offset of 100 keeps the mode ids clear of the stat ids, which are small enum values
    // pushed in the same id scope.
    if (choice(100 + static_cast<int>(mode), quillhaven_i18n::text(key), config.mode == mode, config.combined)) {
      apply(config_action::PickMode{mode});
    }
  }
  ImGui::Unindent();
  ImGui::PopID();

  ImGui::Separator();
  app::ui_text::strong_label(quillhaven_i18n::text("ui.stats.options"));
  ImGui::PushID("options_indent");
  ImGui::Indent();
  // A copy, because SetCombined compares the new flag with the config. If the box wrote to the
  // config directly, the action would find no change and skip the mode switch and the reset.
  bool combined = config.combined;
  if (checkbox(1, quillhaven_i18n::text("ui.stats.combined"), &combined)) {
    apply(config_action::SetCombined{combined});
  }
  // Read after the combined box was applied, so ticking that box shows this one, disabled, in the
  // same frame.
  if (config.mode == ChartMode::Line) {
    bool rolling = config.rolling_average;
    if (checkbox(2, quillhaven_i18n::text("ui.stats.rolling_avg"), &rolling, config.combined)) {
      apply(config_action::SetRollingAverage{rolling});
    }
  }
  bool labels = config.show_labels;
  if (checkbox(3, quillhaven_i18n::text("ui.stats.labels"), &labels)) apply(config_action::SetLabels{labels});
  ImGui::Unindent();
  ImGui::PopID();

  ImGui::Separator();
  app::ui_text::strong_label(quillhaven_i18n::text("ui.stats.ships"));
  ImGui::PushID("ships_indent");
  ImGui::Indent();
  ImGui::PushID("all");
  if (app::ui_text::text_button(quillhaven_i18n::text("ui.stats.all_ships"))) apply(config_action::AllShips{});
  ImGui::PopID();
  ImGui::SameLine();
  ImGui::PushID("none");
  if (app::ui_text::text_button(quillhaven_i18n::text("ui.stats.no_ships"))) apply(config_action::NoShips{});
  ImGui::PopID();
  for (std::size_t i = 0; i < ships.size(); ++i) {
    const auto& [ship_id, name] = ships[i];
    bool shown = std::ranges::find(config.selected_ships, ship_id) != config.selected_ships.end();
    // The name is drawn as text beside an unlabelled box: a ship name never acts as an id or markup.
    ImGui::PushID(static_cast<int>(i));
    const bool changed = ImGui::Checkbox("##ship", &shown);
    ImGui::PopID();
    ImGui::SameLine();
    app::ui_text::label(name);
    // A click on the name counts as a click on the box. The checkbox has already flipped shown
    // when changed is true, so only this path flips it by hand.
    if (!changed && ImGui::IsItemClicked()) {
      shown = !shown;
      apply(config_action::SetShip{ship_id, shown});
    }
    if (changed) apply(config_action::SetShip{ship_id, shown});
  }
  ImGui::Unindent();
  ImGui::PopID();
  ImGui::EndGroup();
}

// Copies the session's ships into the selection while the user has not chosen any by hand. The
// comparison includes the order, so the same ships in a new order are copied too.
void follow_session_ships(SessionStatsChartConfig& config, std::span<const std::uint64_t> all_ship_ids) {
  if (config.selected_ships_manually_changed) return;
  if (std::ranges::equal(config.selected_ships, all_ship_ids)) return;
  config.selected_ships.assign(all_ship_ids.begin(), all_ship_ids.end());
}

}  // namespace quillhaven::ui::stats::charts
