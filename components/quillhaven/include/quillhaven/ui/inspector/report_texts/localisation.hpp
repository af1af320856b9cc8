#pragma once
// Game texts of an opened battle in the game's catalogue of its build: the display report's rows
// re-translated after a language switch, skill names for battle posts, and named entries resolved to
// game parameters.

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/game_version.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::ui::inspector::report_texts {

using dovuzeruro::game_params::GameMetadataProvider;

// The parts of a row's re-translation that live with the results table's row model (per-record results,
// captain skills, achievements, ribbons); each step may be left empty.
struct RelocalizeSteps {
  std::function<void(task::replay_parser::PlayerResultRow& record, const krev_battle_world::SharedPlayer& player,
                     const GameMetadataProvider& params, const krev_core::GameVersion& version)>
      results;
  std::function<void(task::replay_parser::PlayerRow& row, const GameMetadataProvider& params,
                     const krev_core::GameVersion& version)>
      row_extras;
};

// Re-translates the report's texts with its build's catalogue, in place; nothing without game parameters.
// The caller holds the owning replay for writing; this takes the build data's read lock.
void relocalize_report(task::replay_parser::BattleDisplayReport& report, const RelocalizeSteps& steps = {});

// The ship name of a parameter id: its translated name, else the id in decimal.
std::string localized_ship_name(const GameMetadataProvider& params, krev_core::GameParamId id);
// The translation of "IDS_" + the class's game name, else the game name.
std::string localized_class_name(const GameMetadataProvider& params, std::string_view species_game_name);
// A bot's name that is a key ("IDS_...") translated; any other name as it is.
std::string localized_player_name(const GameMetadataProvider& params, std::string_view name, bool is_bot);

struct AchievementTexts {
  std::optional<std::string> title, description;
};
// "IDS_ACHIEVEMENT_" + name and "IDS_ACHIEVEMENT_DESCRIPTION_" + name, each when translated.
AchievementTexts achievement_texts(const GameMetadataProvider& params, std::string_view name);

// The display name of a crew skill for battle posts: the known skill's title, else the translation of
// its derived keys, else the name itself.
std::string skill_name_for_post(const GameMetadataProvider& params, const krev_core::GameVersion& version,
                                std::string_view skill_name);
// The same with the report's build and version; the name itself without game parameters.
std::string skill_names_for_post(const task::replay_parser::BattleDisplayReport& report, std::string_view skill_name);

// A player's named entry: a parameter name, three texts and a value.
struct NamedEntry {
  std::string key;
  std::string first, second, third;
  double value = 0;
};
struct ResolvedEntry {
  std::string first, second, third;
  dovuzeruro::game_params::SharedParam param;
  double value = 0;
};
std::optional<ResolvedEntry> resolve_param_entry(const dovuzeruro::game_params::GameParamLookup& params,
                                                 const NamedEntry& entry);

}  // namespace quillhaven::ui::inspector::report_texts
