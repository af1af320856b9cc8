// What a newcomer's catch-up costs the host when a shared set is full: 1000 annotations that use the whole
// points budget, and 1000 ships whose names fill the byte budget with text that hardly compresses. Each
// catch-up is built and encoded as the host's link does it, in interleaved rounds against encoding the same
// annotations one SetAnnotation at a time, the way they arrived. The largest message must stay within
// MAX_MESSAGE_SIZE; the medians of the rounds are reported.

#include "qh_collab_client/peer/session_state.hpp"

#include "support/interleaved.hpp"
#include "support/random_bytes.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

using namespace qh_collab_client;

constexpr std::size_t SET_SIZE = 1000;

Annotation full_budget_stroke(std::size_t i) {
  constexpr std::size_t POINTS = proto::MAX_SET_POINTS / SET_SIZE;
  std::vector<proto::MapPoint> points;
  points.reserve(POINTS);
  for (std::size_t p = 0; p < POINTS; ++p) {
    points.push_back({static_cast<float>(i % 400) - 200.0F + 0.37F * static_cast<float>(p),
                      static_cast<float>(p % 97) * 1.3F - 60.0F});
  }
  return proto::annotation::FreehandStroke{std::move(points), {255, 80, 0, 255}, 2.0F};
}

// Printable ASCII from random bytes: six and a half bits of noise per byte.
std::string noisy_name(std::size_t size, unsigned seed) {
  std::string text = qh_bench::random_bytes(size, seed);
  for (char& c : text) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 95);
  return text;
}

Annotation budget_ship(std::size_t i) {
  // Two names that, with each entry's fixed part and its species, just fill MAX_SET_BYTES over the set.
  constexpr std::string_view SPECIES = "Destroyer";
  constexpr std::size_t NAME = (MAX_SET_BYTES / SET_SIZE - 128 - SPECIES.size()) / 2;
  proto::annotation::Ship ship;
  ship.pos = {static_cast<float>(i % 400) - 200.0F, 10.0F};
  ship.species = SPECIES;
  ship.config.emplace();
  ship.config->ship_name = noisy_name(NAME, static_cast<unsigned>(2 * i + 1));
  ship.config->hull_name = noisy_name(NAME, static_cast<unsigned>(2 * i + 2));
  return ship;
}

void fill(SessionState& state, Annotation (*make)(std::size_t)) {
  state.replay_annotations.emplace();
  for (std::size_t i = 0; i < SET_SIZE; ++i) {
    if (auto refused = state.replay_annotations->set(i, make(i), i % 8)) throw std::runtime_error(*refused);
  }
}

std::size_t encode_catch_up(const SessionState& state, std::size_t& largest) {
  std::size_t total = 0;
  for (const CollabMessage& message : catch_up_messages(state, false, false, DisplayFlags{})) {
    auto encoded = proto::encode_message(message);
    if (!encoded) throw std::runtime_error("the catch-up does not encode: " + encoded.error().to_string());
    total += encoded->size();
    largest = std::max(largest, encoded->size());
  }
  return total;
}

std::size_t encode_one_by_one(const AnnotationSet& set) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < set.ids.size(); ++i) {
    auto encoded = proto::encode_message(CollabMessage{proto::SetAnnotation{
        .board_id = std::nullopt, .id = set.ids[i], .annotation = set.annotations[i], .owner = set.owners[i]}});
    if (!encoded) throw std::runtime_error("an annotation does not encode");
    total += encoded->size();
  }
  return total;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void catch_up_of(benchmark::State& bench, Annotation (*make)(std::size_t)) {
  SessionState state;
  fill(state, make);
  std::size_t largest = 0;
  std::size_t catch_up_bytes = 0;
  std::size_t one_by_one_bytes = 0;
  std::vector<double> subject_ms;
  std::vector<double> baseline_ms;
  const auto timed = [](std::vector<double>& into, const auto& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  };
  qh_bench::interleaved(
      bench, 1, [&] { timed(subject_ms, [&] { catch_up_bytes = encode_catch_up(state, largest); }); },
      [&] { timed(baseline_ms, [&] { one_by_one_bytes = encode_one_by_one(*state.replay_annotations); }); });
  if (largest > proto::MAX_MESSAGE_SIZE) bench.SkipWithError("the catch-up passes MAX_MESSAGE_SIZE");
  const SetUsage usage = state.replay_annotations->usage();
  bench.counters["median_catch_up_ms"] = median(subject_ms);
  bench.counters["median_one_by_one_ms"] = median(baseline_ms);
  bench.counters["catch_up_bytes"] = static_cast<double>(catch_up_bytes);
  bench.counters["largest_message_bytes"] = static_cast<double>(largest);
  bench.counters["limit_bytes"] = static_cast<double>(proto::MAX_MESSAGE_SIZE);
  bench.counters["one_by_one_bytes"] = static_cast<double>(one_by_one_bytes);
  bench.counters["set_points"] = static_cast<double>(usage.points);
  bench.counters["set_bytes"] = static_cast<double>(usage.bytes);
}

void BM_CatchUpOfAFullSetOfStrokes(benchmark::State& bench) { catch_up_of(bench, full_budget_stroke); }
void BM_CatchUpOfASetAtTheByteBudget(benchmark::State& bench) { catch_up_of(bench, budget_ship); }

BENCHMARK(BM_CatchUpOfAFullSetOfStrokes)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_CatchUpOfASetAtTheByteBudget)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
