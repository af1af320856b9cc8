/*
 * Chooses what a results table cell opens for a player and draws it. draw_player_detail_section
 * asks detail_choice for a kind and then runs the matching section, while the two damage columns
 * share damage_list, which draws the lines that damage_list_model prepares. The choice and the
 * model make no ImGui calls, so their rules stay apart from drawing. The damage lists do not check
 * for withheld values themselves; detail_choice does, so code that uses the lists directly must
 * check first.
 */
#include "krev_replays/analyzer/replay_player.hpp"
#include "quillhaven/task/report_rows/damage_texts.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "widgets.hpp"

#include <imgui.h>

#include <algorithm>

namespace quillhaven::ui::inspector::results_details {
namespace {

constexpr std::uint32_t kTagGap = 0xA0A0A0;  // (160, 160, 160)

// Packs to 0xRRGGBB and drops the alpha; (255, 128, 0) becomes 0xFF8000.
std::uint32_t packed(report_texts::Rgba colour) {
  return (static_cast<std::uint32_t>(colour.r) << 16) | (static_cast<std::uint32_t>(colour.g) << 8) | colour.b;
}

// Rows without a player are passed over, and the first match wins. The pointer refers into
// report.player_rows and is valid as long as that container is unchanged; null means the account
// has no row.
const PlayerRow* row_of_account(const BattleDisplayReport& report, std::int64_t account) {
  for (const PlayerRow& candidate : report.player_rows) {
    if (candidate.player && candidate.player->initial_state().db_id == account) return &candidate;
  }
  return nullptr;
}

void name_line(const DamageLine& line) {
  if (line.clan_tag) {
    // The "%s" format keeps a percent sign in the text from being read as a format directive.
    ImGui::TextColored(detail::rgb(line.clan_rgb), "%s", line.clan_tag->c_str());
    // Zero spacing joins the pieces, so the gap is exactly the one space drawn below.
    ImGui::SameLine(0, 0);
    ImGui::TextColored(detail::rgb(kTagGap), " ");
    ImGui::SameLine(0, 0);
  }
  ImGui::TextColored(detail::rgb(line.name_rgb), "%s", line.name.c_str());
}

void damage_list(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports, bool received) {
  // Alt is read once per draw, before the list's own area starts.
  const bool alt = ImGui::GetIO().KeyAlt;
  const DamageList list = damage_list_model(report, row, received, alt, ports.dark_mode);
  ImGui::PushID(received ? "damage_received" : "damage_dealt");
  ImGui::BeginGroup();
  if (list.breakdown) detail::label(*list.breakdown);
  if (list.separator) ImGui::Separator();
  for (const DamageLine& line : list.lines) {
    detail::label(line.text);
    // Refers to the label just drawn, so it must stay directly after it.
    if (!ImGui::IsItemHovered()) continue;
    ImGui::BeginTooltip();
    name_line(line);
    if (!line.description.empty()) {
      ImGui::Separator();
      detail::label(line.description);
    }
    ImGui::EndTooltip();
  }
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace

// The breakdown text and the interaction lines are independent: a row without interactions returns
// just the breakdown, and the separator is asked for only when a breakdown stands above
// interactions.
DamageList damage_list_model(const BattleDisplayReport& report, const PlayerRow& row, bool received, bool alt_share,
                             bool dark_mode) {
  DamageList list;
  const auto& tooltip = received ? row.received_tooltip : row.damage_tooltip;
  if (tooltip) list.breakdown = tooltip->text;
  if (!row.damage_interactions) return list;
  list.separator = list.breakdown.has_value();

  using Entry = std::pair<std::int64_t, const krev_replay_insights::battle_report::InteractionRecord*>;
  std::vector<Entry> entries;
  for (const auto& [account, record] : *row.damage_interactions) entries.emplace_back(account, &record);
  const auto amount = [received](const Entry& e) {
    return received ? e.second->damage_received : e.second->damage_dealt;
  };
  // Largest amount first in the chosen direction; equal amounts keep the order of
  // damage_interactions. With 500, 1200 and 500 the result is 1200 and then the two 500s as they
  // came.
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const Entry& a, const Entry& b) { return amount(a) > amount(b); });

  for (const Entry& e : entries) {
    // Interactions without damage in this direction are left out, so a ship that was hit but never
    // hit back shows up in one list only. Accounts without a row in the report are dropped below.
    if (amount(e) == 0) continue;
    const PlayerRow* other = row_of_account(report, e.first);
    if (other == nullptr) continue;
    const auto texts = task::report_rows::interaction_damage_texts(*e.second, "en-US");
    const std::string& total = received ? texts.received_total : texts.dealt_total;
    // Holding Alt swaps the share for the inverse percentage; the total stays the same.
    const std::string& share = received ? (alt_share ? texts.received_inverse_percentage : texts.received_percentage)
                                        : (alt_share ? texts.dealt_inverse_percentage : texts.dealt_percentage);
    DamageLine line;
    line.text = other->ship_name + ": " + total + " (" + share + ")";
    if (other->clan_tag && !other->clan_tag->empty()) {
      line.clan_tag = "[" + *other->clan_tag + "]";
      // A clan colour of 0 counts as unset and falls back to the relation colour.
      line.clan_rgb = other->clan_color != 0 ? other->clan_color
                                             : packed(report_texts::relation_color(other->side_relation(), dark_mode));
    }
    line.name = other->player_name;
    // A marked name takes the palette's fifth colour.
    line.name_rgb = packed(report_texts::relation_color(other->name_marked ? 4 : other->relation, dark_mode));
    line.description = received ? texts.received_breakdown : texts.dealt_breakdown;
    list.lines.push_back(std::move(line));
  }
  return list;
}

void damage_dealt_list(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports) {
  damage_list(report, row, ports, false);
}

void damage_received_list(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports) {
  damage_list(report, row, ports, true);
}

DetailChoice detail_choice(const PlayerRow& row, const BattleDisplayReport& report, ResultsColumn column) {
  const bool nda = withheld(row, report);
  const auto tooltip_label = [](const std::optional<task::replay_parser::TooltipText>& text) {
    return text ? DetailChoice{DetailKind::Label, text->text} : DetailChoice{};
  };
  const DetailChoice hidden{DetailKind::Nda, std::string(quillhaven_i18n::text("ui.replay.nda"))};
  switch (column) {
    case ResultsColumn::PlayerName: return {DetailKind::Performance, {}};
    case ResultsColumn::Skills:
      // A relation above 1 opens the build only in debug mode or when the report has other
      // perspectives.
      if (row.side_relation() <= 1 || report.debug_mode || report.has_other_perspectives)
        return {DetailKind::ShipBuild, {}};
      return {};
    case ResultsColumn::ActualDamage:
      if (nda) return hidden;
      // Either source is enough, because damage_list_model copes with the other one missing.
      if (row.damage_tooltip || row.damage_interactions) return {DetailKind::DamageDealt, {}};
      return {};
    case ResultsColumn::ReceivedDamage:
      if (nda) return hidden;
      if (row.received_tooltip || row.damage_interactions) return {DetailKind::DamageReceived, {}};
      return {};
    // Shown even when nda is set, unlike the other damage columns and the hits.
    case ResultsColumn::SpottingDamage: return tooltip_label(row.spotting_tooltip);
    case ResultsColumn::PotentialDamage: return nda ? hidden : tooltip_label(row.potential_tooltip);
    case ResultsColumn::Hits: return nda ? hidden : tooltip_label(row.hits_tooltip);
    default: return {};
  }
}

void draw_player_detail_section(const PlayerRow& row, const BattleDisplayReport& report, ResultsColumn column,
                                float expansion, const DetailPorts& ports) {
  // The negated comparison also returns for NaN, which a test for expansion <= 0 would let
  // through.
  if (!(expansion > 0.0F)) return;
  const DetailChoice choice = detail_choice(row, report, column);
  switch (choice.kind) {
    case DetailKind::None: return;
    case DetailKind::Performance:
      ImGui::PushID("performance");
      ImGui::BeginGroup();
      player_performance_section(row, report, ports);
      ImGui::EndGroup();
      ImGui::PopID();
      return;
    case DetailKind::ShipBuild:
      ImGui::PushID("ship_build");
      ImGui::BeginGroup();
      ship_build_section(row, report, ports);
      ImGui::EndGroup();
      ImGui::PopID();
      return;
    case DetailKind::DamageDealt: damage_dealt_list(report, row, ports); return;
    case DetailKind::DamageReceived: damage_received_list(report, row, ports); return;
    case DetailKind::Label:
    case DetailKind::Nda: detail::label(choice.text); return;
  }
}

}  // namespace quillhaven::ui::inspector::results_details
