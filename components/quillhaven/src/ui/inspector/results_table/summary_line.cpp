/*
 * Draws a battle's summary line: player, battle type, version, scenario and map, then the damage
 * of both teams. summary_inputs and summary_labels turn the report into a list of texts,
 * team_damage and team_damage_runs do the same for the totals, and show_battle_summary places both
 * in one wrapping row.
 */
#include "quillhaven/ui/inspector/results_table/summary_line.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace quillhaven::ui::inspector::results_table {

namespace {

// Also the mark by which show_battle_summary recognises a separator among the labels.
constexpr std::string_view kMiddleDot = "\xC2\xB7";

ImVec4 to_imgui(report_texts::Rgba c) { return ImGui::ColorConvertU32ToFloat4(IM_COL32(c.r, c.g, c.b, c.a)); }

bool dark_style() {
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  return (bg.x * 0.2126F + bg.y * 0.7152F + bg.z * 0.0722F) < 0.5F;
}

}  // namespace

TeamDamage team_damage(const task::replay_parser::BattleDisplayReport& report) {
  TeamDamage out;
  for (const auto& row : report.player_rows) {
    // Withheld values stay out of both totals, so the sums do not give them away. Relations up to
    // 1 count as allies, anything higher as enemies.
    if (!row.damage || results_rows::values_withheld(row, report.debug_mode)) continue;
    (row.side_relation() <= 1 ? out.allies : out.enemies) += *row.damage;
  }
  return out;
}

// With comma grouping, 120000 and 95000 become the title, "120,000", " : ", "95,000" and "
// (215,000)". Runs without a colour get the weak text colour when drawn.
std::vector<SummaryRun> team_damage_runs(const TeamDamage& damage, std::optional<std::string_view> locale, bool dark,
                                         std::string_view title) {
  const auto policy = quillhaven_viewmodel::grouping_policy_for(locale);
  const auto number = [&policy](std::uint64_t value) {
    return quillhaven_viewmodel::format_grouped_integer(value, policy);
  };
  const report_texts::Rgba ally = dark ? report_texts::Rgba{111, 217, 138} : report_texts::Rgba{12, 80, 39};
  const report_texts::Rgba enemy = dark ? report_texts::Rgba{234, 112, 120} : report_texts::Rgba{96, 17, 24};
  return {SummaryRun{std::string(title), std::nullopt}, SummaryRun{number(damage.allies), ally},
          SummaryRun{" : ", std::nullopt}, SummaryRun{number(damage.enemies), enemy},
          SummaryRun{" (" + number(damage.allies + damage.enemies) + ")", std::nullopt}};
}

// An empty clan tag is left out. Each dot is a label of its own before its text, and the list ends
// in a dot meant to lead into the team damage.
std::vector<std::string> summary_labels(const SummaryInputs& inputs) {
  std::vector<std::string> labels;
  if (!inputs.clan_tag.empty()) labels.push_back("[" + inputs.clan_tag + "]");
  labels.push_back(inputs.player_name);
  const auto dot_then = [&labels](std::string text) {
    labels.emplace_back(kMiddleDot);
    labels.push_back(std::move(text));
  };
  dot_then(inputs.battle_type);
  dot_then(fmt::format("{}.{}.{}", inputs.version.major, inputs.version.minor, inputs.version.patch));
  dot_then(inputs.scenario);
  dot_then(inputs.map);
  labels.emplace_back(kMiddleDot);
  return labels;
}

SummaryInputs summary_inputs(const krev_battle_world::report::BattleReport& report, const GameText& game_text) {
  SummaryInputs inputs;
  // Without a self player the name and tag stay at their defaults.
  if (report.self_player) {
    inputs.player_name = report.self_player->initial_state().username;
    inputs.clan_tag = report.self_player->initial_state().clan;
  }
  const std::string_view type = report.game_type.name();
  // Without a game_text function the type's own name is shown.
  inputs.battle_type = game_text ? game_text(type) : std::string(type);
  inputs.version = report.game_version;
  inputs.scenario = report.scenario_name;
  inputs.map = report.map_name;
  return inputs;
}

void show_battle_summary(const krev_battle_world::report::BattleReport& report,
                         const task::replay_parser::BattleDisplayReport* display, const GameText& game_text,
                         std::optional<std::string_view> locale, std::string_view team_damage_title) {
  const ImVec4 weak = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
  // The line wraps in a narrow tab; a dot goes with the text after it, so no line starts or ends with one.
  app::repeated_widgets::WrapRow row("battle_summary");
  const std::vector<std::string> labels = summary_labels(summary_inputs(report, game_text));
  ImGui::PushStyleColor(ImGuiCol_Text, weak);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const bool dot = labels[i] == kMiddleDot;
    // With a display, the last dot is left to the damage part below, so the two wrap together.
    if (dot && i + 1 == labels.size() && display != nullptr) break;
    row.item();
    ImGui::TextUnformatted(labels[i].c_str());
    if (dot && i + 1 < labels.size()) {
      ImGui::SameLine();
      // The extra increment consumes the text drawn beside its dot.
      ImGui::TextUnformatted(labels[++i].c_str());
    }
  }
  ImGui::PopStyleColor();
  if (display == nullptr) return;
  row.item();
  if (!labels.empty() && labels.back() == kMiddleDot) {
    ImGui::PushStyleColor(ImGuiCol_Text, weak);
    ImGui::TextUnformatted(labels.back().c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine();
  }
  bool first_run = true;
  for (const SummaryRun& run : team_damage_runs(team_damage(*display), locale, dark_style(), team_damage_title)) {
    // No spacing between runs: the gaps are part of their texts.
    if (!first_run) ImGui::SameLine(0, 0);
    first_run = false;
    ImGui::PushStyleColor(ImGuiCol_Text, run.colour ? to_imgui(*run.colour) : weak);
    ImGui::TextUnformatted(run.text.c_str());
    ImGui::PopStyleColor();
  }
}

}  // namespace quillhaven::ui::inspector::results_table
