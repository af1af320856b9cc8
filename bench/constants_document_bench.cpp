// The order-keeping read of a constants document against a plain nlohmann parse of the same bytes, in
// interleaved rounds so both meet the same machine state. The order-keeping read must stay within 1.5
// times the plain one and grow linearly with the members (the library's own order-keeping parse inserts
// member by member and is quadratic).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "krev_data_mgr/constants/build_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// One object of `members` members, shaped like a document's index tables.
std::string flat_object(std::int64_t members) {
  std::string text = "{";
  for (std::int64_t i = 0; i < members; ++i) {
    if (i > 0) text += ',';
    text +=
        "\"RESULT_FIELD_" + std::to_string((i * 7919) % members) + "_" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

// About `kilobytes` of a document's usual mixture: field lists, index tables, code tables of records.
std::string mixed_document(std::int64_t kilobytes) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  std::int64_t table = 0;
  while (static_cast<std::int64_t>(document.dump().size()) < kilobytes * 1024) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    nlohmann::ordered_json indices = nlohmann::ordered_json::object();
    nlohmann::ordered_json codes = nlohmann::ordered_json::object();
    for (int i = 0; i < 500; ++i) {
      const std::string name = "field_" + std::to_string(table) + "_" + std::to_string(i);
      fields.push_back(name);
      indices[name] = i;
      codes[std::to_string(i)] = {{"name", name}, {"id", i}, {"icon", "icons/" + name + ".png"}, {"sound", nullptr}};
    }
    const std::string stem = "TABLE_" + std::to_string(table++);
    document[stem] = fields;
    document[stem + "_INDICES"] = indices;
    document[stem + "_CODES"] = codes;
  }
  return document.dump();
}

void interleaved(benchmark::State& state, const std::string& text) {
  double plain = 0;
  double ordered = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto a = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(a);
    auto middle = Clock::now();
    auto b = krev_data_mgr::constants::parse_constants_document(text);
    benchmark::DoNotOptimize(b);
    auto end = Clock::now();
    plain += std::chrono::duration<double>(middle - start).count();
    ordered += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain / rounds * 1e3;
  state.counters["ordered_ms"] = ordered / rounds * 1e3;
  state.counters["ratio"] = ordered / plain;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_OrderedVsPlainFlatObject(benchmark::State& state) {
  const auto text = flat_object(state.range(0));
  interleaved(state, text);
  state.counters["ns_per_member"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OrderedVsPlainFlatObject)
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OrderedVsPlainMixedDocument(benchmark::State& state) { interleaved(state, mixed_document(state.range(0))); }
BENCHMARK(BM_OrderedVsPlainMixedDocument)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);

// The library's own order-keeping parse, for scale: quadratic in an object's members.
void BM_LibraryOrderedParseFlatObject(benchmark::State& state) {
  const auto text = flat_object(state.range(0));
  for (auto _ : state) {
    auto value = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_LibraryOrderedParseFlatObject)->Arg(12'500)->Arg(25'000)->Unit(benchmark::kMillisecond);

}  // namespace
