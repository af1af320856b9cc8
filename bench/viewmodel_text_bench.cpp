// Every-frame texts of the view models and the stream-sniper match over a whole roster and chat.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "quillhaven_viewmodel/formatting/grouping.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"
#include "quillhaven_viewmodel/listing_row/listing_row.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"
#include "quillhaven_viewmodel/stream_sniper/stream_sniper.hpp"

namespace qv = quillhaven_viewmodel;

namespace {

void BM_Tr(benchmark::State& state) {
  (void)qv::tr("ui.tabs.settings");  // builds the table
  for (auto _ : state) benchmark::DoNotOptimize(qv::tr("ui.replay.row_not_indexed"));
}
BENCHMARK(BM_Tr);

// The floor for BM_Tr: one look-up in a plain map of the same size.
void BM_BareMapFind(benchmark::State& state) {
  std::unordered_map<std::string, std::string> map;
  for (int i = 0; i < 1400; ++i) map["ui.key." + std::to_string(i)] = "text";
  map["ui.replay.row_not_indexed"] = "not indexed";
  const std::string key = "ui.replay.row_not_indexed";
  for (auto _ : state) benchmark::DoNotOptimize(map.find(key));
}
BENCHMARK(BM_BareMapFind);

void BM_FormatGrouped(benchmark::State& state) {
  std::uint64_t value = 84210;
  for (auto _ : state) benchmark::DoNotOptimize(qv::format_grouped_integer(value++, "pt_br"));
}
BENCHMARK(BM_FormatGrouped);

void BM_FmtFormat(benchmark::State& state) {
  std::uint64_t value = 84210;
  for (auto _ : state) benchmark::DoNotOptimize(fmt::format("{}", value++));
}
BENCHMARK(BM_FmtFormat);

// Summary and hover texts of 10k listing rows.
void BM_ListingRows10k(benchmark::State& state) {
  const qv::listing_row::ListingLabels labels{"Farragut", "Ocean", "Domination", "Random Battle",
                                              "12.03.2025 14:22:05"};
  const qv::listing_row::ListingRowStats stats{84210, 2, {{"Ann", "CLN"}}, true, true};
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      benchmark::DoNotOptimize(
          qv::listing_row::listing_row_summary(labels, stats, qv::listing_row::ReplayGrouping::Date, "en"));
      benchmark::DoNotOptimize(qv::listing_row::listing_row_details(labels, stats, "en"));
    }
  }
}
BENCHMARK(BM_ListingRows10k)->Unit(benchmark::kMillisecond);

// 24 players against 5000 chatters seen once each.
void BM_StreamSniperRoster(benchmark::State& state) {
  qv::stream_sniper::TwitchObservations observations;
  const krev_core::Instant start{1'700'000'000, 0};
  for (int i = 0; i < 5000; ++i) observations["viewer_" + std::to_string(i * 7919)] = {{start.seconds + i % 600, 0}};
  std::vector<std::string> players;
  for (int i = 0; i < 24; ++i) players.push_back("Captain_" + std::to_string(i * 31));
  for (auto _ : state) {
    for (const auto& player : players) {
      benchmark::DoNotOptimize(qv::stream_sniper::stream_sniper_candidates(observations, player, start));
    }
  }
}
BENCHMARK(BM_StreamSniperRoster)->Unit(benchmark::kMillisecond);

class NullSink final : public qv::replay_export::ExportSink {
 public:
  qv::replay_export::WriteResult write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return {};
  }
};

// A 24-player export written as JSON and as CBOR.
void BM_ExportWriters(benchmark::State& state) {
  qv::replay_export::ReplayExport record;
  for (int i = 0; i < 24; ++i) {
    qv::replay_export::ExportVehicle v;
    v.player.name = "Player " + std::to_string(i);
    v.index = "PASD001";
    v.server_results = qv::replay_export::ServerResults{};
    for (int j = 0; j < 12; ++j) v.server_results->damage_interactions[j] = {100, 0.5, 0.25, 50, 0.1, 0.2};
    v.personal_rating = 1234.5678;
    record.vehicles.push_back(v);
  }
  NullSink sink;
  for (auto _ : state) {
    auto json = qv::replay_export::serialize_json(record, sink);
    auto cbor = qv::replay_export::serialize_cbor(record, sink);
    benchmark::DoNotOptimize(json);
    benchmark::DoNotOptimize(cbor);
  }
}
BENCHMARK(BM_ExportWriters)->Unit(benchmark::kMicrosecond);

}  // namespace
