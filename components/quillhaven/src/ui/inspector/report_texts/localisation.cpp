/*
 * Looks up display texts for ships, classes, players, achievements and crew skills in the game
 * metadata, mostly falling back to the raw id or name when no translation exists.
 * relocalize_report applies these lookups to a finished report in place, so its rows can follow a
 * change of metadata without parsing the replay again. Functions that start from a report reach
 * the metadata through its build data and take that data's shared lock first.
 */
#include "quillhaven/ui/inspector/report_texts/localisation.hpp"

#include "dovuzeruro/game_params/crew_skills.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace quillhaven::ui::inspector::report_texts {

namespace gp = dovuzeruro::game_params;

namespace {

// The first crew skill of any skill table with exactly this internal name.
const gp::CrewSkill* find_crew_skill(const GameMetadataProvider& params, std::string_view name) {
  for (const auto& param : params.params()) {
    if (!param) continue;
    const auto* crew = std::get_if<gp::Crew>(&param->data);
    if (crew == nullptr || !crew->skills) continue;
    for (const auto& skill : *crew->skills) {
      // The pointer leads into the crew's own skill table, so it must be used while the metadata
      // is alive.
      if (skill.internal_name == name) return &skill;
    }
  }
  return nullptr;
}

}  // namespace

std::string localized_ship_name(const GameMetadataProvider& params, krev_core::GameParamId id) {
  // Both the lookup result and the pointer inside it can be empty. In either case, or without a
  // translated name, the id is shown in digits.
  if (const auto param = params.game_param_by_id(gp::GameParamId{id.value()}); param && *param) {
    if (auto name = params.localized_param_name(**param)) return std::move(*name);
  }
  return std::to_string(id.value());
}

std::string localized_class_name(const GameMetadataProvider& params, std::string_view species_game_name) {
  if (auto text = params.translate("IDS_" + std::string(species_game_name))) return std::move(*text);
  return std::string(species_game_name);
}

std::string localized_player_name(const GameMetadataProvider& params, std::string_view name, bool is_bot) {
  // Only bots carry translation keys as names. A human player whose name happens to begin with
  // "IDS_" keeps it as typed.
  if (is_bot && name.size() >= 4 && name.starts_with("IDS_")) {
    if (auto text = params.translate(name)) return std::move(*text);
  }
  return std::string(name);
}

// There is no fallback to the raw name here, so the caller has to handle an achievement without a
// title or description.
AchievementTexts achievement_texts(const GameMetadataProvider& params, std::string_view name) {
  return {params.translate("IDS_ACHIEVEMENT_" + std::string(name)),
          params.translate("IDS_ACHIEVEMENT_DESCRIPTION_" + std::string(name))};
}

void relocalize_report(task::replay_parser::BattleDisplayReport& report, const RelocalizeSteps& steps) {
  if (!report.build_data) return;
  // The shared lock is held to the end of the function, also while the step callbacks run. A
  // callback that asks for this lock exclusively would block forever.
  std::shared_lock lock(report.build_data->lock);
  const auto metadata = report.build_data->data.game_metadata;
  if (!metadata) return;
  const GameMetadataProvider& params = *metadata;

  if (steps.results) {
    // Results and rows are matched by position, and the shorter list sets the limit; surplus items
    // on either side are not passed to the step.
    const std::size_t paired = std::min(report.results.players.size(), report.player_rows.size());
    for (std::size_t i = 0; i < paired; ++i) {
      steps.results(report.results.players[i], report.player_rows[i].player, params, report.game_version);
    }
  }
  for (auto& row : report.player_rows) {
    const auto& player = row.player;
    if (player && player->vehicle()) {
      row.ship_name = localized_ship_name(params, player->vehicle()->id());
      // Rows keep the class's game name; an unknown class keeps whatever the row had.
      const std::string_view species = player->vehicle()->species();
      if (gp::species_from_name(species)) row.ship_class_name = localized_class_name(params, species);
    }
    if (player) {
      const auto& state = player->initial_state();
      // The player's initial state still holds the original key, so the name can be translated
      // anew even after the row's text was replaced.
      if (state.is_bot && state.username.starts_with("IDS_")) {
        row.player_name = localized_player_name(params, state.username, true);
      }
    }
    // Runs last for each row, including rows without a player, so it sees the names already
    // updated.
    if (steps.row_extras) steps.row_extras(row, params, report.game_version);
  }
}

// Tries the skill's own title first, then the two generic text keys in order, and returns the
// given name if none has a translation.
std::string skill_name_for_post(const GameMetadataProvider& params, const krev_core::GameVersion& version,
                                std::string_view skill_name) {
  if (const gp::CrewSkill* skill = find_crew_skill(params, skill_name)) {
    if (auto title = gp::skill_title_key(*skill, params, version)) return std::move(*title);
  }
  const auto [first, second] = gp::skill_text_keys(skill_name, "IDS_SKILL", version);
  if (auto text = params.translate(first)) return std::move(*text);
  if (auto text = params.translate(second)) return std::move(*text);
  return std::string(skill_name);
}

std::string skill_names_for_post(const task::replay_parser::BattleDisplayReport& report, std::string_view skill_name) {
  std::shared_ptr<GameMetadataProvider> metadata;
  if (report.build_data) {
    // The lock covers just the copy of the shared pointer. That copy keeps the metadata alive for
    // the lookup after the lock is released.
    std::shared_lock lock(report.build_data->lock);
    metadata = report.build_data->data.game_metadata;
  }
  if (!metadata) return std::string(skill_name);
  return skill_name_for_post(*metadata, report.game_version, skill_name);
}

std::optional<ResolvedEntry> resolve_param_entry(const gp::GameParamLookup& params, const NamedEntry& entry) {
  auto param = params.game_param_by_name(entry.key);
  if (!param || !*param) return std::nullopt;
  return ResolvedEntry{entry.first, entry.second, entry.third, std::move(*param), entry.value};
}

}  // namespace quillhaven::ui::inspector::report_texts
