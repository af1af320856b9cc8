// The clan upload's document: preparing a 24-player battle export (chat removed, players outside the clan
// anonymised) and writing the request body, against nlohmann's dump of the same ordered document.
#include "quillhaven/integrations/clan_upload/clan_upload.hpp"

#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace cu = quillhaven::integrations::clan_upload;
using cu::Json;

// A battle export of the size the program sends: 24 vehicles with their results and damage to each other.
Json battle_export() {
  Json vehicles = Json::array();
  for (int i = 0; i < 24; ++i) {
    Json player = Json::object();
    player["name"] = "Player_" + std::to_string(i);
    player["db_id"] = 500000000 + i;
    player["clan"] = i % 4 == 0 ? "Q_R_V" : "OTHER";
    player["realm"] = "eu";
    player["team_id"] = i < 12 ? 0 : 1;
    player["is_replay_perspective"] = i == 0;
    Json interactions = Json::object();
    for (int j = 0; j < 24; ++j) {
      if (j != i) interactions[std::to_string(500000000 + j)] = Json{{"damage", 1000 * j}, {"hits", j}};
    }
    Json results = Json::object();
    results["damage"] = 45000.5 + i;
    results["kills"] = i % 3;
    results["spotting_damage"] = 12000;
    results["damage_interactions"] = std::move(interactions);
    Json vehicle = Json::object();
    vehicle["player"] = std::move(player);
    vehicle["name"] = "Ship " + std::to_string(i);
    vehicle["tier"] = 10;
    vehicle["relation"] = i == 0 ? "self" : (i < 12 ? "ally" : "enemy");
    vehicle["personal_rating"] = 1500.25;
    vehicle["skills"] = Json::array({"a", "b", "c", "d", "e", "f"});
    vehicle["server_results"] = std::move(results);
    vehicles.push_back(std::move(vehicle));
  }
  Json value = Json::object();
  value["game_chat"] = Json::array({Json{{"sender", "x"}, {"text", "gg"}}});
  value["metadata"] = Json{{"played_duration", 1200},
                           {"map", "spaces/10_sample"},
                           {"game_mode", "Domination"},
                           {"timestamp", "2026-04-05 20:15"}};
  value["vehicles"] = std::move(vehicles);
  return value;
}

// The target: the ratio (subject over baseline) at most 1.5.
void BM_ClanDocumentAgainstDump(benchmark::State& state) {
  const Json source = battle_export();
  const Json document = cu::build_clan_envelope(*cu::prepare_clan_payload(source, 42));
  qh_bench::interleaved(
      state, 20,
      [&] {
        Json copy = source;
        auto body = cu::build_clan_envelope(*cu::prepare_clan_payload(std::move(copy), 42)).dump();
        benchmark::DoNotOptimize(body);
      },
      [&] {
        Json copy = document;
        auto body = copy.dump();
        benchmark::DoNotOptimize(body);
      });
}
BENCHMARK(BM_ClanDocumentAgainstDump)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
