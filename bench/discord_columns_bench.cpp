// The Discord post's players' table: 24 rows made from the export's vehicle records against fmt::format laying
// out the same cell texts in the same widths. The target: the ratio (subject over baseline) at most 2.
#include "quillhaven/integrations/discord/columns.hpp"

#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Times a players' table built row by row from JSON records against a plain layout of cell texts
// prepared beforehand. The records are made once, the texts are derived from them, and two lambdas
// hand both to the interleaved runner. The subject also has to read the JSON and turn numbers into
// text, so the ratio covers that work as well as the padding.
struct Cells {
  std::string player, ship, damage, kills, spotting, rating;
};

std::vector<Json> players() {
  std::vector<Json> out;
  for (int i = 0; i < 24; ++i) {
    // Rows differ in length with i: each third player has a clan, and damage runs from 50000 up to
    // 50000 + 23 * 4321 = 149383.
    out.push_back(
        Json{{"player", {{"name", "Capitaine" + std::to_string(i)}, {"clan", i % 3 == 0 ? "ABC" : ""}}},
             {"name", i % 2 == 0 ? "Corvid" : "Brise de mer"},
             {"tier", 10},
             {"relation", i < 12 ? "ally" : "enemy"},
             {"personal_rating", 1200 + i * 37},
             {"server_results", {{"damage", 50000 + i * 4321}, {"kills", i % 4}, {"spotting_damage", i * 900}}}});
  }
  return out;
}

// The cells as the table shows them, made once: the baseline only lays them out.
std::vector<Cells> cells(const std::vector<Json>& vehicles) {
  std::vector<Cells> out;
  for (const Json& v : vehicles) {
    const std::string clan = v["player"]["clan"];
    const std::string name = v["player"]["name"];
    // Groups digits in threes from the right, so an insertion never shifts a position still to
    // come: 149383 becomes "149 383", while 900 starts at 0 and stays whole. A minus sign would
    // count as a digit, so n must not be negative.
    const auto spaced = [](std::int64_t n) {
      std::string digits = std::to_string(n);
      for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), " ");
      return digits;
    };
    out.push_back({clan.empty() ? name : "[" + clan + "] " + name,
                   v["name"].get<std::string>() + " T" + std::to_string(v["tier"].get<int>()),
                   spaced(v["server_results"]["damage"].get<std::int64_t>()),
                   std::to_string(v["server_results"]["kills"].get<int>()),
                   spaced(v["server_results"]["spotting_damage"].get<std::int64_t>()),
                   std::to_string(v["personal_rating"].get<int>())});
  }
  return out;
}

void BM_PlayersTableAgainstFmtFormat(benchmark::State& state) {
  const auto vehicles = players();
  const auto texts = cells(vehicles);
  qh_bench::interleaved(
      state, 20,
      [&] {
        std::string table;
        for (const Json& v : vehicles) {
          table += quillhaven::integrations::discord::format_player_row(v, true);
          table += '\n';
        }
        benchmark::DoNotOptimize(table);
      },
      [&] {
        std::string table;
        for (const Cells& c : texts) {
          // Widths are minimums, not limits: "Brise de mer T10" fills its 16 exactly, and a longer
          // text would push the later columns right.
          table += fmt::format("{:<20} {:<16} {:>8} {:>3} {:>7} {:>6}", c.player, c.ship, c.damage, c.kills, c.spotting,
                               c.rating);
          table += '\n';
        }
        benchmark::DoNotOptimize(table);
      });
}
BENCHMARK(BM_PlayersTableAgainstFmtFormat)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
