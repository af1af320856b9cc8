/*
 * Supplies the indexing tests with replay files on disk, a game data registry that needs no
 * installed game, and a parse function with a fixed answer. The replay's metadata and the parsed
 * roster use the same three names and relations, so the two can be used together. Their ids
 * differ, though: the metadata has 11, 12 and 13, the roster accounts 1, 2 and 3.
 */
#include "support.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qh_indexing_test {

namespace fs = std::filesystem;
using namespace quillhaven;

void write_replay(const fs::path& path, const std::string& version, const std::string& date) {
  const fs::path tools = qh_test_paths::source_dir() / "tools" / "sample-data";
  // The script is passed to the shell inside double quotes, so its Python text uses single quotes
  // throughout. With -c, sys.argv[0] is "-c" itself, hence tools is argv[1], then path, version
  // and date.
  const std::string script =
      "import sys, json; sys.path.insert(0, sys.argv[1]); from qh_sample import replay_format as rf; "
      "meta = {'clientVersionFromExe': sys.argv[3], 'dateTime': sys.argv[4], 'mapName': 'spaces/01_sample_strait', "
      "'playerName': 'Me', 'vehicles': [{'name': 'Me', 'shipId': 1, 'id': 11, 'relation': 0}, "
      "{'name': 'Mate', 'shipId': 2, 'id': 12, 'relation': 1}, {'name': 'Foe', 'shipId': 3, 'id': 13, 'relation': "
      "2}]}; "
      "open(sys.argv[2], 'wb').write(rf.container(meta, b'', bytes(16)))";
  const std::string command =
      "python3 -c \"" + script + "\" '" + tools.string() + "' '" + path.string() + "' '" + version + "' '" + date + "'";
  // A fatal assertion returns from this function alone, which must therefore return void; the
  // calling test runs on unless it checks for the failure itself.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

data::game_data::GameDataRegistry registry_with_build(std::uint32_t build, bool with_params) {
  data::game_data::GameDataRegistry registry("/nowhere", "en", "");
  // Replaces live loading with a function that fails for whichever build is asked for, so a lookup
  // that gets this far ends in an error naming the build. It captures nothing and so stays valid
  // in the returned registry.
  registry.load_live =
      [](const fs::path&, std::uint32_t missing, std::string_view, std::shared_ptr<const std::string>,
         std::optional<krev_core::GameVersion>) -> std::expected<data::game_data::BuildData, krev_core::ErrorReport> {
    return std::unexpected(krev_core::ErrorReport("build " + std::to_string(missing) + " is not installed"));
  };
  data::game_data::BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
  // Without this step game_metadata stays unset, which differs from a provider that is present but
  // empty.
  if (with_params) data.game_metadata = dovuzeruro::game_params::GameMetadataProvider::from_parts({}, {});
  registry.set_current(build, std::make_shared<data::game_data::SharedBuild>(std::move(data)));
  return registry;
}

task::indexing::ParseReplay roster_parse() {
  // Both arguments are ignored, so any replay gives the same roster, but each call builds a new
  // report that callers do not share.
  return [](const task::replay_parser::Replay&,
            std::string_view) -> std::expected<task::replay_parser::ParsedReplay, krev_core::ErrorReport> {
    auto report = std::make_shared<krev_battle_world::report::BattleReport>();
    report->arena_id = 777;
    auto player = [](std::string name, std::int64_t account, std::int64_t division, std::uint32_t relation) {
      krev_replays::analyzer::PlayerStateData state;
      state.username = std::move(name);
      state.db_id = account;
      state.human_properties = krev_replays::analyzer::HumanProperties{1, division, true, true};
      return std::make_shared<krev_replays::analyzer::ReplayPlayer>(std::move(state), nullptr, relation);
    };
    // Me and Mate share division 5, while Foe has 0. The last number is the relation: 0 for self,
    // 1 for ally, 2 for enemy.
    report->players = {player("Me", 1, 5, 0), player("Mate", 2, 5, 1), player("Foe", 3, 0, 2)};
    return task::replay_parser::ParsedReplay{std::move(report), task::replay_parser::ResultsPresence::Present};
  };
}

}  // namespace qh_indexing_test
