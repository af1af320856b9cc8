// Search query language: parse and compile a typical query, and answer searches over an index of
// 100,000 battles (twelve players each) built with the program's own migrations.
#include "support/index_fixture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "krev_core/try.hpp"
#include "quillhaven_config/index/search.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/query/sql.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <map>
#include <vector>

namespace {

using namespace quillhaven_config;
using qh_bench::index_of;

// Times the query language on its own (parsing, compiling to SQL, rendering back to text) and then
// whole searches over a battle index. Parsing is given a fixed instant and not the clock, so a
// relative text such as "date>=-7d" means the same in every run. The searches parse their text
// before the loop, so their figures leave parsing out. One macro registers each text for both
// search and plain_search with the same sort key and index sizes, so that the results can be
// compared pair by pair.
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
    // A new builder for each pass keeps the SQL of one pass out of the next.
    query::QueryBuilder builder;
    query::push_sql(*expr, builder, {});
    benchmark::DoNotOptimize(builder.sql().data());
  }
}
BENCHMARK(BM_ParseAndCompileTypicalQuery);

void BM_RenderTypicalQuery(benchmark::State& state) {
  // Parsing is done once here, and value() throws if it fails, so the loop times to_text alone.
  const auto expr = query::parse_query(kTypical, query::Instant{1717200000, 0}).value();
  for (auto _ : state) benchmark::DoNotOptimize(query::to_text(expr));
}
BENCHMARK(BM_RenderTypicalQuery);

// 10,000 terms in one query: parse and compile stay linear.
void BM_ParseAndCompileLongQuery(benchmark::State& state) {
  std::string text;
  // Odd terms are followed by "or" and even ones by a space alone, which gives "map:m0 map:m1 or
  // map:m2 map:m3 or " and so on.
  for (int i = 0; i < 10000; ++i) text += "map:m" + std::to_string(i) + (i % 2 ? " or " : " ");
  // Term 9999 is odd and leaves the text ending in "or", so one more term is needed to complete
  // the query.
  text += "x";
  for (auto _ : state) {
    auto expr = query::parse_query(text, query::Instant{0, 0});
    query::QueryBuilder builder;
    query::push_sql(*expr, builder, {});
    benchmark::DoNotOptimize(builder.sql().data());
  }
  // Reporting bytes gives a throughput that can be set against that of texts of other lengths.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndCompileLongQuery)->Unit(benchmark::kMillisecond);

// The search as the program runs it.
void search(benchmark::State& state, std::string_view text, index::SearchSortKey key) {
  // The benchmark's argument is the number of battles, so each registered size searches its own
  // index.
  const auto& pool = index_of(state.range(0));
  const auto expr = query::parse_query(text, query::Instant{1660000000, 0}).value();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto results = index::search_matches(pool, expr, {}, key, index::SortDirection::Descending);
    if (!results) state.SkipWithError(results.error().to_string().c_str());
    // A failed search counts as 0 rows, and the run has already been marked with the error.
    rows = results ? results->rows.size() : 0;
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The same search over the base tables alone, each row read by column names: the search before the
// index's speed-only tables, kept to compare with.
void plain_search(benchmark::State& state, std::string_view text, index::SearchSortKey key) {
  const auto& pool = index_of(state.range(0));
  const auto expr = query::parse_query(text, query::Instant{1660000000, 0}).value();
  std::size_t rows = 0;
  for (auto _ : state) {
    std::vector<index::SearchResultRow> found;
    // The statement is built inside the loop, so its construction is part of this figure. The
    // callback receives one row at a time and collects the converted results.
    auto ran = index::run_built(pool, index::search_statement(expr, {}, key, index::SortDirection::Descending),
                                [&](const db::Statement& row) -> std::expected<void, db::DbError> {
                                  found.push_back(KREV_TRY(index::SearchResultRow::from_row(row)));
                                  return {};
                                });
    if (!ran) state.SkipWithError(ran.error().to_string().c_str());
    // The statement may yield more rows than a search returns, so the count is capped to keep this
    // counter comparable with the one from search.
    rows = std::min(found.size(), index::SEARCH_RESULT_LIMIT);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// Each use registers four benchmarks: both functions, each at 10,000 and 100,000 battles. The last
// semicolon is left to the place of use.
#define QH_SEARCH(name, text, key)                                                                          \
  BENCHMARK_CAPTURE(search, name, text, key)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);       \
  BENCHMARK_CAPTURE(plain_search, name, text, key)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)

QH_SEARCH(everything_by_date, "", index::SearchSortKey::Date);
QH_SEARCH(map_by_date, "map:bees", index::SearchSortKey::Date);
QH_SEARCH(enemy_carrier_by_date, "enemy.class=cv", index::SearchSortKey::Date);
QH_SEARCH(last_week, "date>=-7d", index::SearchSortKey::Date);
QH_SEARCH(free_text, "ship17", index::SearchSortKey::Date);
QH_SEARCH(rare_free_text, "zzrare", index::SearchSortKey::Date);
QH_SEARCH(count_by_damage, "count(relation=enemy and class=dd)>=2", index::SearchSortKey::Damage);
QH_SEARCH(one_player_by_date, "anyone.name=player4242", index::SearchSortKey::Date);
// Differs from the entry above only in the operator, ":" in place of "=", so the pair shows what
// that choice costs.
QH_SEARCH(player_name_part_by_date, "anyone.name:player4242", index::SearchSortKey::Date);
QH_SEARCH(typical_by_date, kTypical, index::SearchSortKey::Date);
QH_SEARCH(my_name_by_date, "me.name=Me", index::SearchSortKey::Date);
QH_SEARCH(my_name_none_by_date, "me.name=player4242", index::SearchSortKey::Date);
QH_SEARCH(my_damage_by_damage, "me.damage>=100k", index::SearchSortKey::Damage);
QH_SEARCH(enemy_player_by_date, "enemy.name=player4242", index::SearchSortKey::Date);
QH_SEARCH(division_destroyer_by_date, "div.class=dd", index::SearchSortKey::Date);

#undef QH_SEARCH

}  // namespace
