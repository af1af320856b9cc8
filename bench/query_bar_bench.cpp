// The query bar's work per frame and per keystroke: the token row of a query of 30 comparisons, the whole
// bar's frame over it against its tokens laid out, and ranking the suggestion list against a typed text.
#include "quillhaven/ui/search/query_bar/layout.hpp"
#include "quillhaven/ui/search/query_bar/menus.hpp"
#include "quillhaven/ui/search/query_bar/query_bar.hpp"
#include "quillhaven/ui/search/query_bar/widget.hpp"
#include "quillhaven_viewmodel/query_bar/suggest.hpp"
#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include "quillhaven_config/query/parse.hpp"

#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace quillhaven_viewmodel::query_bar;

// 30 comparisons, each one chip: 4 up front, 5 rounds of 5 (a roster term, a division shorthand, the outcome,
// and a bracketed none(...) of two terms), and a negated game mode at the end.
std::string thirty_terms() {
  std::string text = "map:ocean and (enemy.damage>100000 or ally.kills>=2) and date>=2024-01-01";
  for (int i = 0; i < 5; ++i)
    text += " and (anyone.tier=" + std::to_string(i + 6) +
            " or div.name:bob or outcome=win) and none(relation=enemy and class=dd)";
  return text + " and not game-mode=pve";
}

constexpr std::size_t TERMS = 30;

std::size_t chips_of(const std::vector<QueryToken>& tokens) {
  return static_cast<std::size_t>(std::ranges::count_if(
      tokens, [](const QueryToken& t) { return std::holds_alternative<token_kind::Chip>(t.kind); }));
}

// The parsed query, or nothing after telling the benchmark why it cannot run.
std::optional<quillhaven_config::query::QueryExpr> thirty_term_query(benchmark::State& state, const LabelContext& ctx) {
  auto query = quillhaven_config::query::parse_query(thirty_terms(), quillhaven_config::query::Instant{1700000000, 0});
  if (!query) {
    state.SkipWithError(("the query does not parse: " + query.error().to_string()).c_str());
    return std::nullopt;
  }
  if (const auto chips = chips_of(render_query_tokens(*query, ctx)); chips != TERMS) {
    state.SkipWithError(("the query renders " + std::to_string(chips) + " chips, not 30").c_str());
    return std::nullopt;
  }
  return std::move(*query);
}

void BM_RenderThirtyTerms(benchmark::State& state) {
  const LabelContext ctx;
  const auto query = thirty_term_query(state, ctx);
  if (!query) return;
  for (auto _ : state) benchmark::DoNotOptimize(render_query_tokens(*query, ctx));
}
BENCHMARK(BM_RenderThirtyTerms);

// Every row is kept, so each render takes memory the allocator has not handed out before.
void BM_RenderThirtyTermsFresh(benchmark::State& state) {
  const LabelContext ctx;
  const auto query = thirty_term_query(state, ctx);
  if (!query) return;
  std::vector<std::vector<QueryToken>> kept;
  kept.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) kept.push_back(render_query_tokens(*query, ctx));
}
BENCHMARK(BM_RenderThirtyTermsFresh)->Iterations(5000);

namespace qb = quillhaven::ui::search::query_bar;

void plain_window() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1200, 400));
  ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
}

// The baseline of a bar's frame: its tokens rendered, their words laid out and measured, and the rows placed.
void BM_ThirtyTermsTokensLaidOut(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1280.0F, 800.0F);
  const LabelContext ctx;
  const auto query = thirty_term_query(state, ctx);
  if (!query) return;
  ImGui::NewFrame();
  plain_window();
  const auto style = qb::TokenLayoutStyle::from_gui();
  const float width = ImGui::GetContentRegionAvail().x;
  for (auto _ : state) {
    const std::vector<QueryToken> tokens = render_query_tokens(*query, ctx);
    std::vector<std::vector<qb::Galley>> runs;
    std::vector<float> widths;
    runs.reserve(tokens.size());
    widths.reserve(tokens.size());
    for (const QueryToken& token : tokens) {
      runs.push_back(qb::token_word_runs(token));
      widths.push_back(qb::token_width(token, runs.back(), style));
    }
    benchmark::DoNotOptimize(qb::lay_out_strip(tokens, widths, width, style));
  }
  ImGui::End();
  ImGui::EndFrame();
}
BENCHMARK(BM_ThirtyTermsTokensLaidOut);

// One whole frame of the bar over the query, idle: the widget, its strip with hit areas and painting, and
// ImGui's own frame around it.
void BM_QueryBarFrameThirtyTerms(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1280.0F, 800.0F);
  const LabelContext ctx;
  const auto query = thirty_term_query(state, ctx);
  if (!query) return;
  qb::QueryBar bar;
  bar.set_query(*query);
  const std::vector<std::string> history;
  const auto frame = [&] {
    ImGui::NewFrame();
    plain_window();
    benchmark::DoNotOptimize(bar.show(history));
    ImGui::End();
    ImGui::Render();
  };
  frame();  // the catalogue is built on the first frame
  for (auto _ : state) frame();
}
BENCHMARK(BM_QueryBarFrameThirtyTerms);

void BM_RankSuggestions(benchmark::State& state) {
  const auto suggestions = query_suggestion_presets();
  for (auto _ : state) benchmark::DoNotOptimize(rank_suggestions("enemy", suggestions));
}
BENCHMARK(BM_RankSuggestions);

}  // namespace
