// Reading a large legacy state file, against nlohmann-json parsing the same data as JSON.

#include "quillhaven/db/migrate_ron/legacy_state.hpp"
#include "krev_core/instant.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// The same tracked players and games in both notations: `players` players with `encounters` each.
struct Texts {
  std::string ron;   // the whole file, "app" holding the state as a raw string
  std::string json;  // the same shape as JSON
};

// Both notations grow in the same loops from the same values, so the two parsers get equal data.
// Strings valid in both, such as the stamps and arena ids, are built once and shared.
Texts make_texts(int players, int encounters, int games) {
  std::string tracked;
  std::string jplayers;
  for (int p = 0; p < players; ++p) {
    std::string arenas;
    std::string stamps;
    for (int e = 0; e < encounters; ++e) {
      // Player 2, encounter 5 gives 3000002005. Ids stay distinct while a player has at most 1000
      // encounters; the LL suffix makes the sum 64-bit, as it does not fit in 32 signed bits.
      arenas += (e ? ", " : "") + std::to_string(3000000000LL + p * 1000 + e);
      char stamp[40];
      // The quotes are part of the stamp, 27 characters and the terminator. Days stop at 28, so
      // every month is valid: p = 61, e = 13 gives 2024-02-14T13:01:00+02:00. Stamps are not in
      // time order, since e = 12 returns to January.
      std::snprintf(stamp, sizeof stamp, "\"2024-%02d-%02dT%02d:%02d:00+02:00\"", 1 + e % 12, 1 + e % 28, e % 24,
                    p % 60);
      stamps += (e ? ", " : "") + std::string(stamp);
    }
    const std::string id = std::to_string(500000000 + p);
    // RON allows a comma after the last entry, so each one ends with it; JSON does not, so there
    // the comma goes before every entry but the first. The id is a bare number as a RON key and a
    // string as a JSON key.
    tracked += id + ": (last_name: \"Player_" + id + "\", db_id: " + id + ", names: [\"Old_" + id +
               "\"], clan_id: 1, clan: \"CLAN\", timestamps: [" + stamps + "], arena_ids: [" + arenas +
               "], notes: \"\"),\n";
    jplayers += std::string(p ? "," : "") + "\"" + id + "\": {\"last_name\": \"Player_" + id + "\", \"db_id\": " + id +
                ", \"names\": [\"Old_" + id + "\"], \"clan_id\": 1, \"clan\": \"CLAN\", \"timestamps\": [" + stamps +
                "], \"arena_ids\": [" + arenas + "], \"notes\": \"\"}\n";
  }
  std::string rgames;
  std::string jgames;
  for (int g = 0; g < games; ++g) {
    std::string ach;
    std::string jach;
    for (int a = 0; a < 5; ++a) {
      ach += std::string(a ? ", " : "") +
             "(game_param_id: 4289640368, display_name: \"Name\", description: \"Text\", icon_key: \"key\", count: 1)";
      jach += std::string(a ? ", " : "") +
              "{\"game_param_id\": 4289640368, \"display_name\": \"Name\", \"description\": \"Text\", "
              "\"icon_key\": \"key\", \"count\": 1}";
    }
    const std::string common =
        "ship_name: \"Ship\", ship_id: 4181637360, game_time: \"2024-01-01 12:00\", player_id: 1, damage: 123456, "
        "spotting_damage: 7890, frags: 2, raw_xp: 1500, base_xp: 900, is_win: true, is_loss: false, is_draw: false, "
        "is_div: false, match_group: \"pvp\"";
    rgames += "(" + common + ", achievements: [" + ach + "]),\n";
    jgames += std::string(g ? "," : "") +
              "{\"ship_name\": \"Ship\", \"ship_id\": 4181637360, \"game_time\": \"2024-01-01 12:00\", \"player_id\": "
              "1, \"damage\": 123456, \"spotting_damage\": 7890, \"frags\": 2, \"raw_xp\": 1500, \"base_xp\": 900, "
              "\"is_win\": true, \"is_loss\": false, \"is_draw\": false, \"is_div\": false, \"match_group\": "
              "\"pvp\", \"achievements\": [" +
              jach + "]}\n";
  }
  Texts t;
  // The raw string lets the state keep its quotes unescaped, provided the text never contains a
  // quote followed by #. The four closing brackets end session_stats, settings, tab_state and the
  // outer tuple.
  t.ron = "{\"app\": r#\"(tab_state: (settings: (player_tracker: (tracked_players: {\n" + tracked +
          "}), session_stats: (games: [\n" + rgames + "]))))\"#}";
  // The JSON leaves out the wrapping levels and holds players and games at the top.
  t.json = "{\"tracked_players\": {" + jplayers + "}, \"games\": [" + jgames + "]}";
  return t;
}

// Holds 200,000 encounters against 3,000 in the typical set. Each is built while the argument for
// the reader is evaluated, before any timed loop.
const Texts& large() {
  static const Texts t = make_texts(2000, 100, 1000);
  return t;
}
const Texts& typical() {
  static const Texts t = make_texts(150, 20, 200);
  return t;
}

void read_ron(benchmark::State& state, const Texts& texts) {
  for (auto _ : state) {
    // Two steps are timed together: taking the "app" string out of the file, then parsing the
    // state inside it.
    auto entry = quillhaven::db::migrate_ron::read_legacy_app_entry(texts.ron);
    auto app = quillhaven::db::migrate_ron::read_legacy_state(*entry);
    if (!app) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(app);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts.ron.size()));
}

void parse_json(benchmark::State& state, const Texts& texts) {
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(texts.json);
    benchmark::DoNotOptimize(doc);
  }
  // Each side's rate uses the size of its own text, because the two notations differ in length for
  // the same data.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts.json.size()));
}

void BM_LegacyStateLarge(benchmark::State& state) { read_ron(state, large()); }
void BM_JsonSameShapeLarge(benchmark::State& state) { parse_json(state, large()); }
void BM_LegacyStateTypical(benchmark::State& state) { read_ron(state, typical()); }
void BM_JsonSameShapeTypical(benchmark::State& state) { parse_json(state, typical()); }

void BM_SkipNestedComments(benchmark::State& state) {
  std::string text;
  while (text.size() < (1 << 20)) text += "/* a /* b */ c */ // line\n";
  text += "1";
  for (auto _ : state) {
    // Reading moves the reader forward, so each pass makes a new one at the start of the text.
    auto reader = quillhaven::db::migrate_ron::LegacyTextReader::create(text);
    benchmark::DoNotOptimize(reader->read_u64());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Rfc3339(benchmark::State& state) {
  // The three forms take turns, so the time is their average: whole seconds with an offset, a
  // fraction with Z, and a leap day with microseconds and a negative offset.
  const char* texts[] = {"2024-01-01T14:00:00+02:00", "2023-12-31T23:00:00.25Z", "2000-02-29T12:34:56.123456-05:30"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(krev_core::parse_rfc3339(texts[i++ % 3]));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_DeepNestingFails(benchmark::State& state) {
  // The 10,000 brackets are never closed, so the text cannot be valid; what is timed is how fast
  // the reader gives up on deep nesting.
  const std::string text = "(tab_state: (x: " + std::string(10000, '[') + "))";
  for (auto _ : state) benchmark::DoNotOptimize(quillhaven::db::migrate_ron::read_legacy_state(text));
}

BENCHMARK(BM_LegacyStateLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonSameShapeLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyStateTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonSameShapeTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkipNestedComments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rfc3339);
BENCHMARK(BM_DeepNestingFails)->Unit(benchmark::kMicrosecond);

}  // namespace
