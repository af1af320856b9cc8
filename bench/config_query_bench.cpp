// Search query language: parse and compile a typical query, and answer searches over an index of
// 100,000 battles (twelve players each) built with the program's own migrations.
#include "support/index_fixture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/index/search.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/query/sql.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using namespace quillhaven_config;
using qh_bench::index_of;

constexpr std::string_view kTypical =
    "map:bees date>=2024-01-01 enemy.class=cv self.damage>=50k not outcome=loss or count(relation=enemy and "
    "rating>=unicum)>=2";

void BM_ParseTypicalQuery(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(query::parse_query(kTypical, query::Instant{1717200000, 0}));
}
BENCHMARK(BM_ParseTypicalQuery);

void BM_ParseAndCompileTypicalQuery(benchmark::State& state) {
  for (auto _ : state) {
    auto expr = query::parse_query(kTypical, query::Instant{1717200000, 0});
    query::QueryBuilder builder;
    query::push_sql(*expr, builder, {});
    benchmark::DoNotOptimize(builder.sql().data());
  }
}
BENCHMARK(BM_ParseAndCompileTypicalQuery);

void BM_RenderTypicalQuery(benchmark::State& state) {
  const auto expr = query::parse_query(kTypical, query::Instant{1717200000, 0}).value();
  for (auto _ : state) benchmark::DoNotOptimize(query::to_text(expr));
}
BENCHMARK(BM_RenderTypicalQuery);

// 10,000 terms in one query: parse and compile stay linear.
void BM_ParseAndCompileLongQuery(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "map:m" + std::to_string(i) + (i % 2 ? " or " : " ");
  text += "x";
  for (auto _ : state) {
    auto expr = query::parse_query(text, query::Instant{0, 0});
    query::QueryBuilder builder;
    query::push_sql(*expr, builder, {});
    benchmark::DoNotOptimize(builder.sql().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndCompileLongQuery)->Unit(benchmark::kMillisecond);

void search(benchmark::State& state, std::string_view text, index::SearchSortKey key) {
  const auto& pool = index_of(state.range(0));
  const auto expr = query::parse_query(text, query::Instant{1660000000, 0}).value();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto results = index::search_matches(pool, expr, {}, key, index::SortDirection::Descending);
    if (!results) state.SkipWithError(results.error().to_string().c_str());
    rows = results ? results->rows.size() : 0;
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK_CAPTURE(search, everything_by_date, "", index::SearchSortKey::Date)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(search, map_by_date, "map:bees", index::SearchSortKey::Date)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(search, enemy_carrier_by_date, "enemy.class=cv", index::SearchSortKey::Date)
    ->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(search, last_week, "date>=-7d", index::SearchSortKey::Date)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(search, free_text, "ship17", index::SearchSortKey::Date)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(search, rare_free_text, "zzrare", index::SearchSortKey::Date)
    ->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(search, count_by_damage, "count(relation=enemy and class=dd)>=2", index::SearchSortKey::Damage)
    ->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(search, one_player_by_date, "anyone.name=player4242", index::SearchSortKey::Date)
    ->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(search, typical_by_date, kTypical, index::SearchSortKey::Date)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);

}  // namespace
