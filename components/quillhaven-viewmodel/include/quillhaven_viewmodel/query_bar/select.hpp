#pragma once
// Selecting chips of the query bar and changing the query's structure: grouping, ungrouping,
// negating, deleting and appending, and the tidied copy of a query that a search runs.

#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace quillhaven_viewmodel::query_bar {

void toggle_selected_path(std::vector<QueryPath>& selection, const QueryPath& path);
std::vector<QueryPath> selection_range(const std::vector<QueryPath>& choices, const QueryPath& anchor,
                                       const QueryPath& target);
std::optional<QueryPath> adjacent_choice(const std::vector<QueryPath>& choices, const std::optional<QueryPath>& current,
                                         bool backwards);
// The query bar's names for the same two steps.
inline std::vector<QueryPath> select_pill_range(const std::vector<QueryPath>& choices, const QueryPath& from,
                                                const QueryPath& to) {
  return selection_range(choices, from, to);
}
inline std::optional<QueryPath> step_pill_path(const std::vector<QueryPath>& choices,
                                               const std::optional<QueryPath>& current, bool leftwards) {
  return adjacent_choice(choices, current, leftwards);
}

// Wraps sibling members in a new group at the place of the first. A selected index that is no member
// of the parent leaves the query unchanged.
void group_query_paths(QueryExpr& query, const std::vector<QueryPath>& selection, GroupKind kind);
bool ungroup_at_path(QueryExpr& query, const QueryPath& path);
void negate_at_path(QueryExpr& query, const QueryPath& path);
void delete_query_paths(QueryExpr& query, std::vector<QueryPath> paths);
void push_query_term(QueryExpr& query, QueryExpr node);
void append_flattened(QueryExpr& query, QueryExpr node);

// The query without empty filters and without empty or one-member groups; `query` is not changed.
QueryExpr runnable_query(const QueryExpr& query);
std::optional<QueryExpr> prune_empty_filters(const QueryExpr& query);
// `f` maps a Compare, FreeText or Roster leaf; nothing removes it.
std::optional<QueryExpr> map_query_leaves(const QueryExpr& query,
                                          const std::function<std::optional<QueryExpr>(const QueryExpr&)>& f);
std::optional<RosterExpr> map_roster_leaves(const RosterExpr& body,
                                            const std::function<std::optional<RosterTerm>(const RosterTerm&)>& g);
// Whether a comparison of the main tree filters on the game mode.
bool query_uses_game_mode(const QueryExpr& query);

}  // namespace quillhaven_viewmodel::query_bar
