/*
 * Builds the smallest rows, players, ribbons and fire tallies that the section tests need, and
 * turns drawn blocks and translation keys into plain strings for comparison. Fields not given by
 * the caller keep their defaults, so a test sets only what it is about. A row carries its own
 * player with the same db_id and name.
 */
#pragma once
// Small rows, players and fire-chance analyses for the detail-section tests.

#include "krev_replay_insights/fire_chance/analysis.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <memory>
#include <string>

namespace quillhaven::ui::inspector::results_details::testing {

// The realm defaults to "eu"; pass std::nullopt for a player without one, who gets no statistics
// page.
inline krev_battle_world::SharedPlayer player(std::int64_t db_id, std::string name,
                                              std::optional<std::string> realm = "eu") {
  krev_replays::analyzer::PlayerStateData state;
  state.db_id = db_id;
  state.username = std::move(name);
  state.realm = std::move(realm);
  return std::make_shared<krev_replays::analyzer::ReplayPlayer>(std::move(state), nullptr, 0);
}

inline PlayerRow row(std::int64_t db_id, std::string name, std::uint8_t relation, std::string ship = "Ship") {
  PlayerRow out;
  // The name is copied here and moved on the next line; swapping the two would give the player an
  // emptied name.
  out.player = player(db_id, name);
  out.player_name = std::move(name);
  out.ship_name = std::move(ship);
  out.relation = relation;
  return out;
}

inline krev_replay_insights::battle_report::RibbonCount ribbon(std::string key, std::string title,
                                                               std::uint64_t count) {
  krev_replay_insights::battle_report::RibbonCount out;
  out.key = std::move(key);
  out.texts.title = std::move(title);
  out.count = count;
  return out;
}

inline krev_replay_insights::fire_chance::TargetFireTally target(std::string name, std::uint32_t eligible,
                                                                 std::uint32_t fires,
                                                                 std::optional<float> expected = std::nullopt) {
  krev_replay_insights::fire_chance::TargetFireTally out;
  out.grouping_name = name;
  out.label = std::move(name);
  out.eligible = eligible;
  // Every HE hit counts as eligible. A test that needs the two to differ must change the result
  // afterwards.
  out.he_hits = eligible;
  out.fires = fires;
  out.expected_fires = expected;
  return out;
}

// Blocks drawn as widgets become fixed markers, so a test can compare the order of a whole section
// as one list. Any other kind gives its text.
inline std::vector<std::string> texts(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const Block& block : blocks) {
    switch (block.kind) {
      case BlockKind::Separator: out.emplace_back("---"); break;
      case BlockKind::ModuleStrip: out.emplace_back("[modules]"); break;
      case BlockKind::SignalFlags: out.emplace_back("[signals]"); break;
      case BlockKind::CaptainSkills: out.emplace_back("[skills]"); break;
      case BlockKind::ConsumableTable: out.emplace_back("[consumables]"); break;
      case BlockKind::FireChance: out.emplace_back("[fire chance]"); break;
      default: out.push_back(block.text); break;
    }
  }
  return out;
}

// Looks the key up in the current locale, so the locale must be set before the call.
inline std::string t(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

}  // namespace quillhaven::ui::inspector::results_details::testing
