// The match-statistics exchange of a full 24-player match, the live roster scan of the sample battle and
// replay fingerprints, each measured in interleaved rounds against its baseline in the same run:
//   exchange: building the request and reading the answer, against nlohmann's to_cbor and from_cbor of
//             the same values (target: at most 2x);
//   roster scan: one scan_live_roster of the sample live files, against reading temp.krevreplay once
//             (target: at most 1.2x), and the same with the live replay grown to 4 MiB;
//   fingerprints: ReplayFileIdentity::of and StableUploadSkips::is_skipped, against OpenSSL's SHA-256 of
//             the same bytes (and the same file read) (target: at least 0.9x the throughput).

#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/task/live_match_stats/roster_scan.hpp"
#include "quillhaven_config/tables/records.hpp"
#include "quillhaven_viewmodel/match_stats/cbor.hpp"
#include "support/interleaved.hpp"

#include "krev_core/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace vm = quillhaven_viewmodel::match_stats;

using qh_bench::interleaved;

vm::MatchStatsRequest full_request() {
  vm::MatchStatsRequest request{{}, 3'741'234'567'890};
  for (std::uint64_t i = 0; i < 24; ++i) {
    request.players.push_back({4'181'604'048 + i, 2'000'000'000 + i * 7919, static_cast<vm::Realm>(i % 3)});
  }
  return request;
}

nlohmann::json full_answer_json() {
  nlohmann::json players = nlohmann::json::array();
  for (std::int64_t i = 0; i < 24; ++i) {
    players.push_back({{"account_id", 2'000'000'000 + i * 7919},
                       {"region", "eu"},
                       {"ship_id", 4'181'604'048 + i},
                       {"status", "ok"},
                       {"battles", 5000 + i},
                       {"overall_win_rate", 51.37 + static_cast<double>(i) / 10},
                       {"overall_avg_damage", 61234 + i},
                       {"ship_win_rate", 49.91 + static_cast<double>(i) / 7},
                       {"ship_battles", 120 + i},
                       {"ship_avg_damage", 70123 + i},
                       {"ship_pr", 1523.77 + static_cast<double>(i)},
                       {"pr", 1410.12 + static_cast<double>(i)}});
  }
  return {{"arena_id", 3'741'234'567'890}, {"players", players}};
}

void BM_MatchStatsExchange(benchmark::State& state) {
  const auto request = full_request();
  const auto answer = nlohmann::json::to_cbor(full_answer_json());
  interleaved(
      state, 200,
      [&] {
        auto bytes = vm::encode_match_stats_request(request);
        benchmark::DoNotOptimize(bytes);
        auto decoded = vm::decode_match_stats_response(answer);
        benchmark::DoNotOptimize(decoded);
      },
      [&] {
        nlohmann::json players = nlohmann::json::array();
        for (const auto& p : request.players) {
          players.push_back(
              {{"account_id", p.account_id}, {"region", vm::region_text(p.realm)}, {"ship_id", p.ship_id}});
        }
        auto bytes = nlohmann::json::to_cbor(nlohmann::json{{"arena_id", request.arena_id}, {"players", players}});
        benchmark::DoNotOptimize(bytes);
        auto decoded = nlohmann::json::from_cbor(answer);
        benchmark::DoNotOptimize(decoded);
      });
}
BENCHMARK(BM_MatchStatsExchange)->Unit(benchmark::kMicrosecond);

// The scan of the live files in `folder` against reading its temp.krevreplay once; the scan must end with
// the statistics in the record, or the round measured a failure.
void roster_scan_rounds(benchmark::State& state, const std::filesystem::path& folder) {
  constexpr std::uint32_t kSampleBuild = 8123456;
  constexpr krev_core::Instant kMatch{1'775'000'000, 0};
  auto data = quillhaven::data::game_data::from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en",
                                                             std::make_shared<const std::string>("null"), std::nullopt);
  if (!data) {
    state.SkipWithError("the sample build does not load");
    return;
  }
  quillhaven::data::game_data::GameDataRegistry registry(qh_test_paths::sample_dir(), "en", "");
  registry.set_current(kSampleBuild, std::make_shared<quillhaven::data::game_data::SharedBuild>(std::move(*data)));
  const quillhaven::task::live_match_stats::RosterScanRequest request{folder / "tempArenaInfo.json",
                                                                      folder / "temp.krevreplay", kSampleBuild, kMatch};
  quillhaven_viewmodel::player_tracker::SharedPlayerTracker record;
  quillhaven::data::match_stats::MatchStatsClient client({}, [] { return quillhaven::data::match_stats::BuildSite{}; });
  quillhaven::task::live_match_stats::RosterScanPorts ports;
  // The lookup's network time is not the scan's.
  ports.fetch = [](const vm::MatchStatsRequest& r) -> std::expected<vm::MatchStatsResponse, vm::MatchStatsError> {
    return vm::MatchStatsResponse{static_cast<std::int64_t>(r.arena_id), {}};
  };
  const auto live = folder / "temp.krevreplay";
  bool scanned = true;
  interleaved(
      state, 50,
      [&] {
        record.value.live_match.begin(kMatch);
        quillhaven::task::live_match_stats::scan_live_roster(request, record, registry, client, ports);
        scanned = scanned && std::holds_alternative<quillhaven_viewmodel::player_tracker::LiveStatsStatus::Ready>(
                                 record.value.live_match.status.value);
      },
      [&] {
        std::ifstream in(live, std::ios::binary | std::ios::ate);
        std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes);
      });
  if (!scanned) state.SkipWithError("a scan did not end with the statistics");
  state.counters["live_replay_kib"] = static_cast<double>(std::filesystem::file_size(live)) / 1024.0;
}

void BM_LiveRosterScan(benchmark::State& state) { roster_scan_rounds(state, qh_test_paths::sample_dir() / "replays"); }
BENCHMARK(BM_LiveRosterScan)->Unit(benchmark::kMicrosecond);

// The same live files with the live replay grown to 4 MiB, as it is when the program starts minutes into a
// battle: the packets after the arena state are read but never decoded.
void BM_LiveRosterScanOfAGrownReplay(benchmark::State& state) {
  const auto sample = qh_test_paths::sample_dir() / "replays";
  krev_core::TempDir dir("roster-scan-bench");
  std::filesystem::copy_file(sample / "tempArenaInfo.json", dir.path() / "tempArenaInfo.json");
  std::ifstream in(sample / "temp.krevreplay", std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(dir.path() / "temp.krevreplay", std::ios::binary);
  for (std::size_t written = 0; written < (4u << 20); written += stream.size()) out << stream;
  out.close();
  roster_scan_rounds(state, dir.path());
}
BENCHMARK(BM_LiveRosterScanOfAGrownReplay)->Unit(benchmark::kMicrosecond);

std::vector<std::byte> replay_sized_bytes() {
  std::vector<std::byte> bytes(4 << 20);
  std::uint32_t x = 2463534242u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::byte>(x);
  }
  return bytes;
}

void BM_ReplayFingerprint(benchmark::State& state) {
  const auto bytes = replay_sized_bytes();
  interleaved(
      state, 4,
      [&] {
        auto identity = quillhaven_config::tables::ReplayFileIdentity::of("/r/a.krevreplay", bytes);
        benchmark::DoNotOptimize(identity);
      },
      [&] {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
      });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4 * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReplayFingerprint)->Unit(benchmark::kMillisecond);

void BM_StableSkipCheck(benchmark::State& state) {
  const auto bytes = replay_sized_bytes();
  krev_core::TempDir dir;
  const auto path = dir.path() / "a.krevreplay";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  quillhaven_config::tables::StableUploadSkips skips;
  skips.insert(quillhaven_config::tables::ReplayFileIdentity::of(path, bytes));
  interleaved(
      state, 4, [&] { benchmark::DoNotOptimize(skips.is_skipped(path)); },
      [&] {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::vector<char> content(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(content.data(), static_cast<std::streamsize>(content.size()));
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
        benchmark::DoNotOptimize(digest);
      });
}
BENCHMARK(BM_StableSkipCheck)->Unit(benchmark::kMillisecond);

}  // namespace
