/*
 * Makes one synthetic 24-player battle as results text plus the constants that name its fields,
 * then times the stages that turn the text into a report. The plain parse is the base to compare
 * with; the order-keeping parse, the parse with naming and the whole report each take in more of
 * the work. Each benchmark builds its battle before its loop, so that cost is not timed. The data
 * is positional: a player's values carry no names, and value i belongs to name i of the field
 * list, so both must be produced in the same order.
 */
#include "krev_replay_insights/battle_report/results_report.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../components/krev-replay-insights/tests/battle_report/fakes.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace {

namespace br = krev_replay_insights::battle_report;
namespace gp = dovuzeruro::game_params;

constexpr int kPlayers = 24;
// The list is padded up to this count; named figures beyond it would not be cut off.
constexpr int kPublicFields = 160;
constexpr int kInteractionFields = 40;

// No game data: every name stays the raw one.
using NoGameData = results_test::FakeLookup;

// Field names: the figures the rows read first, then filler names.
std::vector<std::string> field_names(std::size_t count, bool interaction) {
  std::vector<std::string> names;
  for (const auto& key : br::kDamageKeys) names.emplace_back(key.key);
  if (!interaction) {
    for (const auto& key : br::kHitsKeys) names.emplace_back(key.key);
    // The prefix keeps these names apart from the damage keys added above. A name occurring twice
    // would keep just its later position in the index.
    for (const auto& key : br::kReceivedDamageKeys) names.push_back("received_" + std::string(key.key));
    for (const auto& key : br::kPotentialDamageKeys) names.emplace_back(key.key);
    for (const char* key : {"exp", "raw_exp", "damage", "scouting_damage", "distance", "ships_killed",
                            "achievements", "interactions", "RIBBON_FRAG", "RIBBON_MAIN_CALIBER"})
      names.emplace_back(key);
  } else {
    for (const char* key : {"fires", "floods", "citadels", "crits"}) names.emplace_back(key);
  }
  while (names.size() < count) names.push_back("field_" + std::to_string(names.size()));
  // A filler is named after its own position, so it can't repeat: the name added at size 90 is
  // field_90.
  return names;
}

struct Battle {
  br::BattleReport report;
  nlohmann::ordered_json constants;
};

Battle make_battle() {
  Battle battle;
  const auto public_names = field_names(kPublicFields, false);
  const auto interaction_names = field_names(kInteractionFields, true);
  nlohmann::ordered_json indices = nlohmann::ordered_json::object();
  // Maps each name to its position, the reverse of the interaction names below, which are passed
  // as a plain list.
  for (std::size_t i = 0; i < public_names.size(); ++i) indices[public_names[i]] = i;
  battle.constants = {{"COMMON_RESULTS", {"duration", "winner_team_id"}},
                      {"CLIENT_PUBLIC_RESULTS_INDICES", indices},
                      {"CLIENT_VEH_INTERACTION_DETAILS", interaction_names}};

  nlohmann::json info = nlohmann::json::object();
  for (int p = 0; p < kPlayers; ++p) {
    // Each pass over the names must push exactly one value, or all later values would shift to the
    // wrong name.
    nlohmann::json values = nlohmann::json::array();
    for (const auto& name : public_names) {
      if (name == "interactions") {
        nlohmann::json interactions = nlohmann::json::object();
        for (int q = 0; q < kPlayers; ++q) {
          if (q == p) continue;
          // Holds one number per field position, where every fourth may be nonzero. For p = 0 and
          // q = 1, field 4 gets 0 + 7 + 4 = 11 and field 5 gets 0.
          nlohmann::json record = nlohmann::json::array();
          // Most kinds of damage stay 0 between two ships.
          for (int f = 0; f < kInteractionFields; ++f) record.push_back(f % 4 == 0 ? (p * 31 + q * 7 + f) % 500 : 0);
          // Keyed by the other player's db_id, as set further down.
          interactions[std::to_string(1000 + q)] = std::move(record);
        }
        values.push_back(std::move(interactions));
      } else if (name == "achievements") {
        values.push_back(nlohmann::json::array({nlohmann::json::array({900, 1})}));
      } else {
        // The size is read before the push, so it is this field's position: player 1 gets 131 +
        // 170 = 301 at position 10.
        values.push_back((p * 131 + values.size() * 17) % 100000);
      }
    }
    info[std::to_string(1000 + p)] = std::move(values);
  }
  // Dumped to text because the benchmarks start from the parse. The common list follows the names
  // given in COMMON_RESULTS: a duration of 1200 and winning team 0.
  battle.report.battle_results = nlohmann::json({{"commonList", {1200, 0}}, {"playersPublicInfo", info}}).dump();

  const auto ship = std::make_shared<const results_test::FakeShip>(4000, "Cruiser");
  for (int p = 0; p < kPlayers; ++p) {
    krev_replays::analyzer::PlayerStateData state;
    // Must equal the player's key in playersPublicInfo, so that the results and the player can be
    // matched.
    state.db_id = 1000 + p;
    // Even players are on team 0 with player 0. The relation below agrees: 0 for player 0, 1 for
    // the other even players and 2 for the odd ones.
    state.team_id = p % 2;
    state.username = "player" + std::to_string(p);
    battle.report.players.push_back(
        std::make_shared<krev_replays::analyzer::ReplayPlayer>(std::move(state), ship, p == 0 ? 0 : 1 + p % 2));
  }
  battle.report.self_player = battle.report.players.front();
  return battle;
}

void BM_PlainParse(benchmark::State& state) {
  const Battle battle = make_battle();
  state.SetLabel(std::to_string(battle.report.battle_results->size() / 1024) + " KiB");
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(*battle.report.battle_results);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);

// The whole report from the same results: parse, naming, rows and cross-fill.
void BM_ResultsReport(benchmark::State& state) {
  const Battle battle = make_battle();
  const NoGameData data;
  for (auto _ : state) {
    auto report = br::battle_results_report(battle.report, "15.12.2026 20:31:07", data, battle.constants);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_ResultsReport)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The steps of the report on their own: the parse into an order-keeping document, and the naming.
void BM_OrderedParse(benchmark::State& state) {
  const Battle battle = make_battle();
  for (auto _ : state) {
    auto parsed = br::JsonValue::parse(*battle.report.battle_results);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_OrderedParse)->Unit(benchmark::kMillisecond);

void BM_ParseAndName(benchmark::State& state) {
  const Battle battle = make_battle();
  for (auto _ : state) {
    // The parse has to be repeated in the loop to give naming a fresh document; the time above
    // BM_OrderedParse is the cost of naming.
    auto named = br::name_battle_result_fields(br::JsonValue::parse(*battle.report.battle_results), battle.constants);
    benchmark::DoNotOptimize(named);
  }
}
BENCHMARK(BM_ParseAndName)->Unit(benchmark::kMillisecond);

}  // namespace
