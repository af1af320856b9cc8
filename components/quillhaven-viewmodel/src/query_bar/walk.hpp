#pragma once
// Following a QueryPath through a query tree.

#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include <span>
#include <variant>

namespace quillhaven_viewmodel::query_bar {

using Path = std::span<const std::size_t>;

// The child of a group or negation at `index`, or null.
QueryExpr* child_at(QueryExpr& node, std::size_t index);
RosterExpr* child_at(RosterExpr& node, std::size_t index);

// Follows the main tree's And, Or and Not nodes. Stops at the end of the path or at a leaf, and says
// how many indices it used; null when an index addresses nothing.
struct MainStop {
  QueryExpr* node = nullptr;
  std::size_t used = 0;
};
MainStop walk_main(QueryExpr& root, Path path);
// The main-tree node that the whole path addresses, or null.
QueryExpr* main_node(QueryExpr& root, Path path);
// The roster node that the path addresses from `body`, or null.
RosterExpr* roster_node(RosterExpr& body, Path path);

// The comparison a path ends at: a Compare leaf, or a Term in a quantifier's body.
using ComparisonTarget = std::variant<std::monostate, QueryExpr::Compare*, RosterTerm*>;
ComparisonTarget comparison_target(QueryExpr& root, Path path);

}  // namespace quillhaven_viewmodel::query_bar
