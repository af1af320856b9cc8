#include "quillhaven/ui/search/query_bar/query_bar.hpp"

namespace quillhaven::ui::search::query_bar {

void QueryBar::set_query(QueryExpr q) { query = std::move(q); }
void QueryBar::tidy_after_change() {}
void QueryBar::reset_transient() {}
void QueryBar::select_only(const QueryPath& path) { selection = {path}; }
DisplayTokens QueryBar::display_tokens() const { return {}; }
void QueryBar::collect_token_action(const TokenResponse&, const QueryToken&, std::vector<PillAction>&) const {}
std::pair<std::optional<BarRect>, bool> QueryBar::collect_segment_actions(const QueryToken&, std::span<const BarRect>,
                                                                          ImGuiID, std::optional<std::size_t>,
                                                                          std::vector<PillAction>&) const {
  return {std::nullopt, false};
}
bool QueryBar::apply_action(const PillAction&, ImGuiID) { return false; }
bool QueryBar::apply_actions(std::span<const PillAction>, ImGuiID) { return false; }
const QueryExpr& QueryBar::tracked_query() const { return query; }

void pill_context_menu(const QueryExpr&, const QueryPath&, std::vector<PillAction>&, ImGuiID, bool) {}
QueryExpr tidy_query(const QueryExpr& query) { return query; }
bool path_in_top_level(const QueryExpr&, const QueryPath&) { return false; }

}  // namespace quillhaven::ui::search::query_bar
