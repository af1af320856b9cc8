// Every-frame texts of the view models and the stream-sniper match over a whole roster and chat.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quillhaven_i18n/translations.hpp"

#include "quillhaven_viewmodel/formatting/grouping.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"
#include "quillhaven_viewmodel/listing_row/listing_row.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"
#include "quillhaven_viewmodel/stream_sniper/stream_sniper.hpp"
#include "support/allocation_counter.hpp"
#include "support/interleaved.hpp"

namespace qv = quillhaven_viewmodel;

namespace {

// Reports the allocations of the timed loop per `per` items; fails the run when `none` is asked and any came.
class AllocationCount {
 public:
  explicit AllocationCount(benchmark::State& state) : state_(state), before_(qh_bench::thread_allocations()) {}
  void report(double per, bool none) {
    const auto counted = qh_bench::thread_allocations() - before_;
    state_.counters["allocations"] = benchmark::Counter(static_cast<double>(counted) / per);
    if (none && counted != 0) state_.SkipWithError("allocated on a path that must not");
  }

 private:
  benchmark::State& state_;
  std::uint64_t before_;
};

void BM_Tr(benchmark::State& state) {
  (void)qv::tr("ui.tabs.settings");  // builds the table
  AllocationCount count(state);
  for (auto _ : state) benchmark::DoNotOptimize(qv::tr("ui.replay.row_not_indexed"));
  count.report(static_cast<double>(state.iterations()), true);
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

// Every English key in turn, so that no single key's place in its table decides the figure.
std::vector<std::string> english_keys() {
  std::vector<std::string> keys;
  for (const auto& [key, text] : *quillhaven_i18n::translation_backend().catalogue("en")) keys.push_back(key);
  return keys;
}

void BM_TrEveryKey(benchmark::State& state) {
  quillhaven_i18n::set_current_locale("en");
  const auto keys = english_keys();
  (void)qv::tr(keys.front());
  AllocationCount count(state);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::tr(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  count.report(static_cast<double>(state.iterations()), true);
}
BENCHMARK(BM_TrEveryKey);

// The floor for BM_TrEveryKey: the same keys and texts in a plain map.
void BM_BareMapFindEveryKey(benchmark::State& state) {
  const auto keys = english_keys();
  std::unordered_map<std::string, std::string> map(quillhaven_i18n::translation_backend().catalogue("en")->begin(),
                                                   quillhaven_i18n::translation_backend().catalogue("en")->end());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_BareMapFindEveryKey);

void BM_FormatGrouped(benchmark::State& state) {
  std::uint64_t value = 84210;
  AllocationCount count(state);
  for (auto _ : state) benchmark::DoNotOptimize(qv::format_grouped_integer(value++, "pt_br"));
  count.report(static_cast<double>(state.iterations()), false);
}
BENCHMARK(BM_FormatGrouped);

void BM_FmtFormat(benchmark::State& state) {
  std::uint64_t value = 84210;
  for (auto _ : state) benchmark::DoNotOptimize(fmt::format("{}", value++));
}
BENCHMARK(BM_FmtFormat);

// Numbers of the kind a battle post groups (damage, experience, frags), one to nine digits of either sign;
// with `full_range` also every length up to the 64-bit limits, whose texts outgrow the short-string buffer.
std::vector<std::int64_t> post_numbers(bool full_range) {
  std::mt19937_64 random(67);
  std::vector<std::int64_t> values;
  const int longest = full_range ? 19 : 9;
  for (int i = 0; i < 4096; ++i) {
    const int digits = 1 + static_cast<int>(random() % static_cast<unsigned>(longest));
    std::uint64_t bound = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (digits < 19) {
      bound = 1;
      for (int d = 0; d < digits; ++d) bound *= 10;
    }
    std::int64_t value = static_cast<std::int64_t>(random() % bound);
    if (random() % 4 == 0) value = -value;
    values.push_back(value);
  }
  if (full_range) {
    values.push_back(std::numeric_limits<std::int64_t>::min());
    values.push_back(std::numeric_limits<std::int64_t>::max());
  }
  return values;
}

// format_spaced_integer against std::to_chars of the same values into a buffer, in interleaved rounds.
void BM_SpacedIntegerAgainstToChars(benchmark::State& state) {
  const auto values = post_numbers(state.range(0) != 0);
  std::size_t written = 0;
  qh_bench::interleaved(
      state, 1,
      [&] {
        for (const std::int64_t v : values) {
          const std::string text = qv::format_spaced_integer(v);
          written += text.size();
        }
      },
      [&] {
        for (const std::int64_t v : values) {
          char digits[24];
          const auto end = std::to_chars(std::begin(digits), std::end(digits), v).ptr;
          benchmark::DoNotOptimize(digits);
          written += static_cast<std::size_t>(end - digits);
        }
      });
  benchmark::DoNotOptimize(written);
  state.SetLabel(state.range(0) != 0 ? "up to 19 digits" : "up to 9 digits");
}
BENCHMARK(BM_SpacedIntegerAgainstToChars)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Summary and hover texts of 10k listing rows.
void BM_ListingRows10k(benchmark::State& state) {
  const qv::listing_row::ListingLabels labels{"Farragut", "Ocean", "Domination", "Random Battle",
                                              "12.03.2025 14:22:05"};
  const qv::listing_row::ListingRowStats stats{84210, 2, {{"Ann", "CLN"}}, true, true};
  AllocationCount count(state);
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      benchmark::DoNotOptimize(
          qv::listing_row::listing_row_summary(labels, stats, qv::listing_row::ReplayGrouping::Date, "en"));
      benchmark::DoNotOptimize(qv::listing_row::listing_row_details(labels, stats, "en"));
    }
  }
  count.report(static_cast<double>(state.iterations()) * 10000, false);
}
BENCHMARK(BM_ListingRows10k)->Unit(benchmark::kMillisecond);

// The same texts kept, as the replay list keeps them, so that they take new memory instead of reusing the
// last row's. Run alone with --benchmark_min_time=0 for one pass on memory the process never touched.
void BM_ListingRows10kKept(benchmark::State& state) {
  (void)qv::tr("ui.tabs.settings");  // builds the table, once per process
  const qv::listing_row::ListingLabels labels{"Farragut", "Ocean", "Domination", "Random Battle",
                                              "12.03.2025 14:22:05"};
  const qv::listing_row::ListingRowStats stats{84210, 2, {{"Ann", "CLN"}}, true, true};
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(10000);
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i) {
      rows.emplace_back(
          qv::listing_row::listing_row_summary(labels, stats, qv::listing_row::ReplayGrouping::Date, "en"),
          qv::listing_row::listing_row_details(labels, stats, "en"));
    }
    state.PauseTiming();
    rows = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListingRows10kKept)->Unit(benchmark::kMillisecond);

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
