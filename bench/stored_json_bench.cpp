// The stored-form JSON kit against nlohmann::json on the same texts: a 10k-entry unindexable set (these sets
// only grow) read and written whole, and a search settings record.

#include "quillhaven_config/index/unindexable.hpp"
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/settings/stored_json.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

namespace db = quillhaven_config::db;
namespace settings = quillhaven_config::settings;
using quillhaven_config::index::Unindexable;

// The names differ only in the number, from 100000 to 109999, so all 10,000 keys are distinct.
// Each holds backslashes and quotes, which JSON must escape, so the escape handling is part of
// what is measured.
Unindexable large_set() {
  Unindexable set;
  for (int i = 0; i < 10'000; ++i)
    set.entries.emplace(
        "C:\\Games\\Brinmoor\\replays\\20240501_" + std::to_string(100000 + i) + "_PASD021 \"x\".krevreplay",
        1'700'000'000 + i);
  return set;
}

// Encoded once, on the first call, and returned by reference afterwards, so both parsers read
// exactly the same bytes.
const std::string& large_text() {
  static const std::string text = db::SettingJson<Unindexable>::encode(large_set()).value();
  return text;
}

void BM_StoredParse_Unindexable10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(settings::stored::parse(large_text()));
  // Iterations times text length lets the library report bytes per second, comparable between the
  // two parsers.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large_text().size()));
}
BENCHMARK(BM_StoredParse_Unindexable10k)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse_Unindexable10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(large_text()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * large_text().size()));
}
BENCHMARK(BM_NlohmannParse_Unindexable10k)->Unit(benchmark::kMillisecond);

void BM_UnindexableRead10k(benchmark::State& state) {
  // Goes further than the parse benchmark above: the result is the typed set, not just parsed
  // JSON.
  for (auto _ : state) benchmark::DoNotOptimize(db::SettingJson<Unindexable>::decode(large_text()));
}
BENCHMARK(BM_UnindexableRead10k)->Unit(benchmark::kMillisecond);

void BM_UnindexableWrite10k(benchmark::State& state) {
  // The set is built outside the loop, so only the encoding is timed.
  const auto set = large_set();
  for (auto _ : state) benchmark::DoNotOptimize(db::SettingJson<Unindexable>::encode(set));
}
BENCHMARK(BM_UnindexableWrite10k)->Unit(benchmark::kMillisecond);

void BM_NlohmannOrderedDump_Unindexable10k(benchmark::State& state) {
  // ordered_json keeps the keys in the order of the text, where plain json would sort them.
  // Parsing happens before the loop, so only the compact dump is timed.
  const auto json = nlohmann::ordered_json::parse(large_text());
  for (auto _ : state) benchmark::DoNotOptimize(json.dump());
}
BENCHMARK(BM_NlohmannOrderedDump_Unindexable10k)->Unit(benchmark::kMillisecond);

// Fifty saved searches and fifty history lines; the quotes in the queries need escaping here too.
settings::SearchSettings search() {
  settings::SearchSettings s;
  s.query = "map = \"Strait\" and damage >= 100000";
  for (int i = 0; i < 50; ++i) {
    s.saved.push_back({"saved " + std::to_string(i), "ship = \"PASD021\" and outcome = win"});
    s.history.push_back("game-type = random and date > " + std::to_string(i) + "d");
  }
  s.op_prefs = {{"map", "eq"}, {"build", "ge"}, {"date", "gt"}};
  return s;
}

void BM_SearchSettingsRoundTrip(benchmark::State& state) {
  const auto s = search();
  for (auto _ : state) {
    // Each round decodes the text it has just encoded, so the time covers both directions.
    auto text = db::SettingJson<settings::SearchSettings>::encode(s).value();
    benchmark::DoNotOptimize(db::SettingJson<settings::SearchSettings>::decode(text));
  }
}
BENCHMARK(BM_SearchSettingsRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
