// libFuzzer target: the results report over any post-battle results text, named by a fixed constants
// document, for a roster whose account ids the input's entries may or may not match.
#include "krev_replay_insights/battle_report/results_report.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../tests/battle_report/fakes.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace {

namespace br = krev_replay_insights::battle_report;
namespace gp = dovuzeruro::game_params;

// No game data: every name stays the raw one.
using NoGameData = results_test::FakeLookup;

br::BattleReport roster() {
  br::BattleReport report;
  const auto ship = std::make_shared<const results_test::FakeShip>(1, "AirCarrier");
  for (std::int64_t account : {1, 2, 3, -1}) {
    krev_replays::analyzer::PlayerStateData state;
    state.db_id = account;
    state.team_id = account % 2;
    report.players.push_back(std::make_shared<krev_replays::analyzer::ReplayPlayer>(std::move(state), ship, 1));
  }
  report.self_player = report.players.front();
  return report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const br::JsonValue kConstants = br::JsonValue::parse(R"({
      "COMMON_RESULTS": ["winner_team_id", "duration"],
      "CLIENT_PUBLIC_RESULTS_INDICES": {"damage": 0, "interactions": 1, "achievements": 2, "agro_art": 3,
                                        "RIBBON_FRAG": 4, "exp": 5},
      "CLIENT_VEH_INTERACTION_DETAILS": ["damage_main_ap", "fires", "damage_fire"]})");
  static const NoGameData kData;
  br::BattleReport report = roster();
  report.battle_results = std::string(reinterpret_cast<const char*>(data), size);
  (void)br::battle_results_report(report, "15.12.2026 20:31:07", kData, kConstants);
  return 0;
}
