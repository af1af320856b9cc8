// The query bar's work per frame and per keystroke: the token row of a query of 30 comparisons, and
// ranking the suggestion list against a typed text.
#include "quillhaven_viewmodel/query_bar/suggest.hpp"
#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include "quillhaven_config/query/parse.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace quillhaven_viewmodel::query_bar;

std::string thirty_terms() {
  std::string text = "map:ocean and (enemy.damage>100000 or ally.kills>=2) and date>=2024-01-01";
  for (int i = 0; i < 9; ++i)
    text +=
        " and (tier=" + std::to_string(i) + " or div.name:bob or outcome=win) and none(relation=enemy and class=dd)";
  return text;
}

void BM_RenderThirtyTerms(benchmark::State& state) {
  const auto query =
      quillhaven_config::query::parse_query(thirty_terms(), quillhaven_config::query::Instant{1700000000, 0});
  if (!query) {
    state.SkipWithError("the query does not parse");
    return;
  }
  const LabelContext ctx;
  for (auto _ : state) benchmark::DoNotOptimize(render_query_tokens(*query, ctx));
}
BENCHMARK(BM_RenderThirtyTerms);

void BM_RankSuggestions(benchmark::State& state) {
  const auto suggestions = query_suggestion_presets();
  for (auto _ : state) benchmark::DoNotOptimize(rank_suggestions("enemy", suggestions));
}
BENCHMARK(BM_RankSuggestions);

}  // namespace
