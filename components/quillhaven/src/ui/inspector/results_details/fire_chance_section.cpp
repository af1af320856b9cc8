/*
 * Shows a fire chance analysis: a summary that copies a text when clicked, a breakdown and a grid
 * per target ship. Each part has a model function that turns the analysis into plain strings and
 * flags, and a drawing function that lays them out; fire_chance_section calls the drawing ones in
 * order. Ship names are resolved through the report, whereas the tallies and count texts come from
 * the vm functions.
 */
#include "krev_replay_insights/fire_chance/analysis.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven/ui/inspector/results_rows/lookups.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/fire_chance/fire_chance.hpp"

#include "widgets.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace quillhaven::ui::inspector::results_details {
namespace {

namespace vm = quillhaven_viewmodel::fire_chance;

std::vector<BreakdownRow> rows_of(const std::vector<vm::TallyRow>& rows) {
  std::vector<BreakdownRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back({row.label, row.level, row.count});
  return out;
}

std::string no_eligible_text() {
  return std::string(quillhaven_i18n::text("ui.replay.sections.fire_chance_no_eligible_hits"));
}

std::string report_param_name(const BattleDisplayReport& report, std::string_view name, std::string_view fallback) {
  return results_rows::param_display_name(report, {name, fallback});
}

// The count at the right edge of its column, then the label indented by its level, weak below level 0.
void breakdown_grid(const std::vector<BreakdownRow>& rows) {
  std::vector<std::string> counts;
  counts.reserve(rows.size());
  for (const BreakdownRow& row : rows) counts.push_back(std::to_string(row.count));
  std::vector<std::vector<detail::GridCell>> cells;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The cell fields are text, weak, right-aligned and indent. A row at level 2 gets a weak label
    // indented by twice kBreakdownIndent; level 0 has normal strength and no indent.
    cells.push_back({{counts[i], false, true, 0.0F},
                     {rows[i].label, rows[i].level > 0, false, kBreakdownIndent * static_cast<float>(rows[i].level)}});
  }
  detail::grid(cells, ImVec2(8.0F, 2.0F), false);
}

void fire_chance_summary(const FireChanceAnalysis& analysis) {
  const FireSummary summary = fire_chance_summary_model(analysis);
  // The group turns the summary into a single item, which fire_chance_section relies on when it
  // asks IsItemHovered.
  ImGui::BeginGroup();
  if (summary.no_eligible_hits) {
    detail::weak_label(*summary.no_eligible_hits);
  } else {
    detail::strong_label(summary.fire_count);
    if (summary.expected) {
      ImGui::SameLine();
      detail::weak_label(*summary.expected);
    }
    detail::weak_label(summary.target_ships);
  }
  ImGui::EndGroup();
}

void fire_chance_breakdown_body(const FireChanceAnalysis& analysis) {
  const FireBreakdown breakdown = fire_chance_breakdown_model(analysis);
  if (breakdown.formula) {
    detail::label(*breakdown.formula);
    ImGui::Dummy(ImVec2(0.0F, 4.0F));
  }
  breakdown_grid(breakdown.tally);
  if (!breakdown.ribbons.empty()) {
    ImGui::Dummy(ImVec2(0.0F, 4.0F));
    breakdown_grid(breakdown.ribbons);
  }
}

void fire_chance_per_ship_body(const FireChanceAnalysis& analysis, const BattleDisplayReport& report) {
  const auto rows = fire_chance_per_ship_model(analysis, [&](std::string_view name, std::string_view fallback) {
    return report_param_name(report, name, fallback);
  });
  std::vector<std::vector<detail::GridCell>> cells;
  for (const FireGridRow& row : rows) {
    auto& line = cells.emplace_back();
    // The weak flags run parallel to the cells, so both are read with the same index.
    for (std::size_t i = 0; i < row.cells.size(); ++i) line.push_back({row.cells[i], row.weak[i], false, 0.0F});
  }
  detail::grid(cells, ImVec2(12.0F, 2.0F), true);
}

}  // namespace

// The whole must not be zero; the per-ship model tests the eligible hits before it calls this. A
// part of 3 in a whole of 40 gives "7.5%".
std::string percent_one_decimal(float part, float whole) { return fmt::format("{:.1f}%", part / whole * 100.0F); }

FireSummary fire_chance_summary_model(const FireChanceAnalysis& analysis) {
  FireSummary summary;
  // Without eligible hits the other fields stay empty, and the drawing code shows just this
  // message.
  if (analysis.eligible_hits == 0) {
    summary.no_eligible_hits = no_eligible_text();
    return summary;
  }
  summary.fire_count = detail::with_glyph(ICON_FIRE, vm::fire_count_summary(analysis.fires, analysis.eligible_hits));
  summary.expected = vm::expected_fires_text(analysis);
  summary.target_ships = vm::fire_target_ships_text(analysis);
  return summary;
}

FireBreakdown fire_chance_breakdown_model(const FireChanceAnalysis& analysis) {
  FireBreakdown breakdown;
  // The sources keep their raw names here, unlike in the copied text, where they are resolved
  // through the report.
  const auto lines = vm::fire_formula_lines(analysis, [](std::string_view source) { return std::string(source); });
  // Newlines go only between lines, so the joined formula has no extra one at the end. No lines at
  // all leave the formula unset, which also drops the gap drawn below it.
  if (!lines.empty()) {
    std::string joined;
    for (const auto& line : lines) {
      if (!joined.empty()) joined += '\n';
      joined += line;
    }
    breakdown.formula = std::move(joined);
  }
  breakdown.tally = rows_of(vm::fire_tally_rows(analysis));
  breakdown.ribbons = rows_of(vm::fire_ribbon_rows(analysis));
  return breakdown;
}

// A target with eligible hits takes two rows: name, rate and expected rate, then the fire count in
// weak text under the rate. A target without them takes one row with the no-hits message. Targets
// keep the order given by fire_targets_by_eligible_hits.
std::vector<FireGridRow> fire_chance_per_ship_model(
    const FireChanceAnalysis& analysis,
    const std::function<std::string(std::string_view name, std::string_view fallback)>& ship_name) {
  std::vector<FireGridRow> rows;
  for (const auto* target : vm::fire_targets_by_eligible_hits(analysis)) {
    FireGridRow first;
    first.cells[0] = ship_name(target->grouping_name, target->label);
    if (target->eligible > 0) {
      const auto eligible = static_cast<float>(target->eligible);
      first.cells[1] = percent_one_decimal(static_cast<float>(target->fires), eligible);
      if (target->expected_fires) {
        // Expected fires are divided by the same hits as the real ones, so the two percentages
        // compare directly: 2.4 expected over 40 hits gives "6.0%".
        first.cells[2] = std::string(quillhaven_i18n::text("ui.replay.sections.fire_chance_expected")) + " " +
                         percent_one_decimal(*target->expected_fires, eligible);
        first.weak[2] = true;
      }
    } else {
      first.cells[1] = no_eligible_text();
      first.weak[1] = true;
    }
    rows.push_back(std::move(first));
    if (target->eligible > 0) {
      FireGridRow second;
      second.cells[1] = detail::with_glyph(ICON_FIRE, vm::fire_count_summary(target->fires, target->eligible));
      second.weak[1] = true;
      rows.push_back(std::move(second));
    }
  }
  if (auto line = vm::fire_no_target_text(analysis)) {
    FireGridRow last;
    last.cells[0] = std::move(*line);
    last.weak[0] = true;
    rows.push_back(std::move(last));
  }
  return rows;
}

std::string fire_chance_copy_text(const FireChanceAnalysis& analysis, const BattleDisplayReport& report) {
  // A source serves as its own fallback name, while a target falls back to its label.
  return vm::fire_chance_copy_text(
      analysis, [&](std::string_view source) { return report_param_name(report, source, source); },
      [&](const vm::TargetFireTally& target) { return report_param_name(report, target.grouping_name, target.label); });
}

void fire_chance_section(const BattleDisplayReport& report, const FireChanceAnalysis& analysis, bool nda,
                         const DetailPorts& ports) {
  detail::strong_label(quillhaven_i18n::text("ui.replay.sections.fire_chance"));
  // With nda set just the title and the notice are drawn; returning here also keeps the copy
  // action out of reach.
  if (nda) {
    detail::label(quillhaven_i18n::text("ui.replay.nda"));
    return;
  }
  fire_chance_summary(analysis);
  // Read right after the summary group, because IsItemHovered speaks of the last item and later
  // calls may submit others.
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    detail::hover_text(quillhaven_i18n::text("ui.replay.sections.fire_chance_click_to_copy"));
  }
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // Built only on the click, never per frame.
    const std::string text = fire_chance_copy_text(analysis, report);
    if (ports.copy_text) {
      ports.copy_text(text);
    } else {
      ImGui::SetClipboardText(text.c_str());
    }
    if (ports.notify) ports.notify(std::string(quillhaven_i18n::text("ui.replay.sections.fire_chance_copied")));
  }
  // The std::string temporary supplies the null-terminated label ImGui needs and lives until the
  // call returns.
  if (ImGui::CollapsingHeader(std::string(quillhaven_i18n::text("ui.replay.sections.fire_chance_breakdown")).c_str())) {
    fire_chance_breakdown_body(analysis);
  }
  if (!analysis.targets.empty() &&
      ImGui::CollapsingHeader(std::string(quillhaven_i18n::text("ui.replay.sections.fire_chance_per_ship")).c_str())) {
    fire_chance_per_ship_body(analysis, report);
  }
}

}  // namespace quillhaven::ui::inspector::results_details
