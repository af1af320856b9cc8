#pragma once
// Hover texts of the results table's damage cells: a player's spotting or potential damage by weapon
// group, and the damage exchanged between the recording player and one other player.

#include "krev_replay_insights/battle_report/result_row.hpp"
#include "krev_replays/analyzer/decoded.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::task::report_rows {

using krev_replay_insights::battle_report::InteractionRecord;
using krev_replays::analyzer::DamageStatEntry;

// The short weapon group a damage statistics weapon counts under ("AP", "TORP", ..., "OTHER").
std::string_view weapon_category_label(const dovuzeruro::rpc::DamageStatWeapon& weapon);

// The label of a per-weapon damage key ("damage_main_ap" gives "AP"); none for a key not in the table.
std::optional<std::string_view> damage_key_label(std::string_view key);

// A breakdown hover: the text and the font size it is shown at.
struct HoverText {
  std::string text;
  float size = 12.0F;
  friend bool operator==(const HoverText&, const HoverText&) = default;
};

// The damage of `category` (SPOT or AGRO) summed by weapon group, largest first, one aligned line per group;
// none when no entry of that category has damage above zero.
std::optional<HoverText> damage_category_breakdown(std::span<const DamageStatEntry> entries,
                                                   dovuzeruro::rpc::DamageStatCategoryKind category,
                                                   std::optional<std::string_view> locale);

struct InteractionDamageTexts {
  std::string dealt_total, dealt_breakdown, dealt_percentage, dealt_inverse_percentage;
  std::string received_total, received_breakdown, received_percentage, received_inverse_percentage;
  std::uint64_t damage_dealt = 0;
  double damage_dealt_percentage = 0;
  double damage_dealt_inverse_percentage = 0;
  std::uint64_t damage_received = 0;
  double damage_received_percentage = 0;
  double damage_received_inverse_percentage = 0;
  friend bool operator==(const InteractionDamageTexts&, const InteractionDamageTexts&) = default;
};

InteractionDamageTexts interaction_damage_texts(const InteractionRecord& record,
                                                std::optional<std::string_view> locale);

// A share in percent rounded half to even with "%", or "" for zero, negative or NaN.
std::string percentage_text(double percent);

}  // namespace quillhaven::task::report_rows
