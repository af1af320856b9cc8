/*
 * Keeps track of which query nodes are selected, changes the shape of the query tree, and reduces
 * a query to the form that can be run. A QueryPath lists child indices from the root, and the
 * empty path is the root itself, so inserting or erasing a node can change what other paths refer
 * to. Grouping, ungrouping, negating and deleting work in place and ignore paths that lead
 * nowhere. The mapping and pruning functions build new trees and return nullopt when nothing is
 * left, which lets a parent drop the empty part.
 */
#include "quillhaven_viewmodel/query_bar/select.hpp"

#include "query_bar/walk.hpp"

#include <algorithm>
#include <functional>

namespace quillhaven_viewmodel::query_bar {

namespace q = quillhaven_config::query;

void toggle_selected_path(std::vector<QueryPath>& selection, const QueryPath& path) {
  auto it = std::find(selection.begin(), selection.end(), path);
  if (it != selection.end()) {
    selection.erase(it);
  } else {
    selection.push_back(path);
  }
}

// Includes both ends, whichever comes first: with choices a, b, c, d, anchor d and target b give
// b, c, d. If either is not among the choices, the range is empty.
std::vector<QueryPath> selection_range(const std::vector<QueryPath>& choices, const QueryPath& anchor,
                                       const QueryPath& target) {
  auto i = std::find(choices.begin(), choices.end(), anchor);
  auto j = std::find(choices.begin(), choices.end(), target);
  if (i == choices.end() || j == choices.end()) return {};
  if (j < i) std::swap(i, j);
  return {i, j + 1};
}

// Does not wrap round: a step past either end gives nullopt, as does a current path that is no
// longer a choice. Without a current path, going backwards starts at the last choice and going
// forwards gives nothing.
std::optional<QueryPath> adjacent_choice(const std::vector<QueryPath>& choices, const std::optional<QueryPath>& current,
                                         bool backwards) {
  if (!current) {
    if (backwards && !choices.empty()) return choices.back();
    return std::nullopt;
  }
  auto it = std::find(choices.begin(), choices.end(), *current);
  if (it == choices.end()) return std::nullopt;
  if (backwards) return it == choices.begin() ? std::nullopt : std::optional(*(it - 1));
  return it + 1 == choices.end() ? std::nullopt : std::optional(*(it + 1));
}

namespace {

// Lets callers treat And and Or alike. Null means the node has no list of children to edit, which
// is also the answer for Not.
std::vector<QueryExpr>* group_items(QueryExpr& node) {
  if (auto* g = std::get_if<QueryExpr::And>(&node.node)) return &g->items;
  if (auto* g = std::get_if<QueryExpr::Or>(&node.node)) return &g->items;
  return nullptr;
}

std::vector<RosterExpr>* group_items(RosterExpr& node) {
  if (auto* g = std::get_if<RosterExpr::And>(&node.node)) return &g->items;
  if (auto* g = std::get_if<RosterExpr::Or>(&node.node)) return &g->items;
  return nullptr;
}

// `path` must not be empty, or size() - 1 would wrap to a huge number; callers test for that
// first. The result is a view into `path`, so it must not outlive it.
Path parent_of(const QueryPath& path) { return Path(path).first(path.size() - 1); }

// Pairs each operator with its exact complement: the opposite of x > 5 is x <= 5, so Gt goes with
// Le and not with Lt. Contains has none, so negate_at_path wraps it in a Not.
std::optional<QueryOp> inverse_op(QueryOp op) {
  switch (op) {
    case QueryOp::Equals: return QueryOp::NotEquals;
    case QueryOp::NotEquals: return QueryOp::Equals;
    case QueryOp::Eq: return QueryOp::Ne;
    case QueryOp::Ne: return QueryOp::Eq;
    case QueryOp::Gt: return QueryOp::Le;
    case QueryOp::Le: return QueryOp::Gt;
    case QueryOp::Ge: return QueryOp::Lt;
    case QueryOp::Lt: return QueryOp::Ge;
    case QueryOp::Is: return QueryOp::IsNot;
    case QueryOp::IsNot: return QueryOp::Is;
    case QueryOp::IsSet: return QueryOp::IsNotSet;
    case QueryOp::IsNotSet: return QueryOp::IsSet;
    case QueryOp::Contains: return std::nullopt;
  }
  return std::nullopt;
}

// Every count comparison has a complement, so no optional is needed: "at least 3" (Ge) turns into
// "fewer than 3" (Lt).
q::CountComparison inverse_count_comparison(q::CountComparison c) {
  using C = q::CountComparison;
  switch (c) {
    case C::Eq: return C::Ne;
    case C::Ne: return C::Eq;
    case C::Gt: return C::Le;
    case C::Le: return C::Gt;
    case C::Ge: return C::Lt;
    case C::Lt: return C::Ge;
  }
  return c;
}

}  // namespace

// Moves the selected siblings into a new group at the place of the first one: for a, b, c, d with
// indices 1 and 3 the result is a, (b d), c. Only the first path's parent is looked up, so all
// paths must share it. A selection that does not fit leaves the query as it is.
void group_query_paths(QueryExpr& query, const std::vector<QueryPath>& selection, GroupKind kind) {
  if (selection.empty() || selection.front().empty()) return;
  std::vector<std::size_t> indices;
  for (const auto& path : selection) {
    if (path.empty()) return;
    indices.push_back(path.back());
  }
  // Duplicates have to go, because erasing the same index twice would also take the next item.
  // Sorting makes back() the largest index for the bounds check and front() the place to insert.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  QueryExpr* parent = main_node(query, parent_of(selection.front()));
  std::vector<QueryExpr>* items = parent == nullptr ? nullptr : group_items(*parent);
  if (items == nullptr || indices.back() >= items->size()) return;
  std::vector<QueryExpr> taken;
  taken.reserve(indices.size());
  // Going from the highest index down keeps the remaining indices valid while items are erased.
  // `taken` fills up in reverse, which is why it is turned round afterwards.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    taken.push_back(std::move((*items)[*it]));
    items->erase(items->begin() + static_cast<std::ptrdiff_t>(*it));
  }
  std::reverse(taken.begin(), taken.end());
  QueryExpr group =
      kind == GroupKind::And ? QueryExpr(QueryExpr::And{std::move(taken)}) : QueryExpr(QueryExpr::Or{std::move(taken)});
  // The lowest index still marks the right spot, since nothing before it was removed.
  items->insert(items->begin() + static_cast<std::ptrdiff_t>(indices.front()), std::move(group));
}

// Replaces a group with its members, in order: a, (b c), d becomes a, b, c, d. The two groups need
// not be of the same kind; members of an Or inside an And are joined by the And afterwards. The
// root cannot be ungrouped, as it has no parent to take the members.
bool ungroup_at_path(QueryExpr& query, const QueryPath& path) {
  if (path.empty()) return false;
  QueryExpr* parent = main_node(query, parent_of(path));
  std::vector<QueryExpr>* items = parent == nullptr ? nullptr : group_items(*parent);
  if (items == nullptr || path.back() >= items->size()) return false;
  std::vector<QueryExpr>* inner = group_items((*items)[path.back()]);
  if (inner == nullptr) return false;
  // The members are moved out first because erasing the group destroys the list that owns them.
  std::vector<QueryExpr> members = std::move(*inner);
  const auto at = items->begin() + static_cast<std::ptrdiff_t>(path.back());
  items->insert(items->erase(at), std::make_move_iterator(members.begin()), std::make_move_iterator(members.end()));
  return true;
}

// Avoids a new Not where it can: a Not is unwrapped, a comparison flips its operator and a roster
// flips its quantifier. What is left, such as a group, is wrapped. Negating Gt gives Le, and
// negating again brings back Gt.
void negate_at_path(QueryExpr& query, const QueryPath& path) {
  QueryExpr* node = main_node(query, path);
  if (node == nullptr) return;
  if (auto* n = std::get_if<QueryExpr::Not>(&node->node)) {
    // The child goes through a local variable because assigning to *node directly would destroy
    // the Not that owns it.
    QueryExpr child = std::move(*n->child);
    *node = std::move(child);
    return;
  }
  if (auto* c = std::get_if<QueryExpr::Compare>(&node->node)) {
    const auto inverse = inverse_op(c->op);
    const auto allowed = match_field_operators(c->field);
    // A field may not accept the inverse operator; then control falls through to the wrapping at
    // the end.
    if (inverse && std::find(allowed.begin(), allowed.end(), *inverse) != allowed.end()) {
      c->op = *inverse;
      return;
    }
  } else if (auto* r = std::get_if<QueryExpr::Roster>(&node->node)) {
    // The roster body stays as it is, since "none match" is already the negation of "any match".
    auto& quantifier = r->quantifier;
    switch (quantifier.kind) {
      case RosterQuantifier::Kind::Any: quantifier.kind = RosterQuantifier::Kind::None; break;
      case RosterQuantifier::Kind::None: quantifier.kind = RosterQuantifier::Kind::Any; break;
      case RosterQuantifier::Kind::Count:
        quantifier.comparison = inverse_count_comparison(quantifier.comparison);
        break;
    }
    return;
  }
  *node = QueryExpr::negate(std::move(*node));
}

// Paths that lead nowhere are skipped. Each path should be passed once, because a repeat would
// address the sibling that moved into the gap. In sorted order, {2} is deleted before {1, 0}, and
// {1, 0} before {1}.
void delete_query_paths(QueryExpr& query, std::vector<QueryPath> paths) {
  // A path that extends another sorts before it, so no deletion moves a node a later path addresses.
  std::sort(paths.begin(), paths.end(), std::greater<>());
  for (const auto& path : paths) {
    // The empty path sorts last, so the root is reset after the other deletions.
    if (path.empty()) {
      query = QueryExpr();
      continue;
    }
    const Path parent_path = parent_of(path);
    const std::size_t last = path.back();
    const MainStop stop = walk_main(query, parent_path);
    if (stop.node == nullptr) continue;
    // The parent is in the main tree only if the walk used up all its steps and did not end on a
    // roster. When it ends on a roster, even with no steps left, `last` is an index into the
    // roster's own body.
    if (stop.used == parent_path.size() && !std::holds_alternative<QueryExpr::Roster>(stop.node->node)) {
      // A group may be left empty here. A Not cannot do without its child, so deleting that child,
      // index 0, replaces the Not itself with an empty query.
      if (auto* items = group_items(*stop.node)) {
        if (last < items->size()) items->erase(items->begin() + static_cast<std::ptrdiff_t>(last));
      } else if (std::holds_alternative<QueryExpr::Not>(stop.node->node) && last == 0) {
        *stop.node = QueryExpr();
      }
      continue;
    }
    auto* roster = std::get_if<QueryExpr::Roster>(&stop.node->node);
    if (roster == nullptr) continue;
    // The steps that walk_main did not use lead on inside the roster. For path {2, 0, 1} with the
    // roster at {2}, the remaining {0} finds the parent and 1 is the child to delete.
    RosterExpr* parent = roster_node(roster->expr, parent_path.subspan(stop.used));
    if (parent == nullptr) continue;
    if (auto* items = group_items(*parent)) {
      if (last < items->size()) items->erase(items->begin() + static_cast<std::ptrdiff_t>(last));
    } else if (std::holds_alternative<RosterExpr::Not>(parent->node) && last == 0) {
      *parent = RosterExpr(RosterExpr::And{});
    }
  }
}

// An And at the root simply gains a member. Any other root, even an Or, becomes the first member
// of a new And, so "a or b" plus c means (a or b) and c.
void push_query_term(QueryExpr& query, QueryExpr node) {
  if (auto* all = std::get_if<QueryExpr::And>(&query.node)) {
    all->items.push_back(std::move(node));
    return;
  }
  std::vector<QueryExpr> items;
  items.push_back(std::move(query));
  items.push_back(std::move(node));
  query = QueryExpr::And{std::move(items)};
}

// Adds the members of an And one by one, so it does not end up nested in the query's own And. Only
// the top level is opened, and an empty And adds nothing.
void append_flattened(QueryExpr& query, QueryExpr node) {
  if (auto* all = std::get_if<QueryExpr::And>(&node.node)) {
    for (auto& member : all->items) push_query_term(query, std::move(member));
    return;
  }
  push_query_term(query, std::move(node));
}

namespace {

// Drops removed members; a group left with none is removed, with one it gives way to that member.
template <class Expr, class Map>
std::optional<Expr> map_group(const std::vector<Expr>& items, bool any_of, Map map) {
  std::vector<Expr> kept;
  for (const auto& item : items)
    if (auto mapped = map(item)) kept.push_back(std::move(*mapped));
  // nullopt tells the level above to drop this group as well, so emptiness travels up the tree.
  if (kept.empty()) return std::nullopt;
  if (kept.size() == 1) return std::move(kept.front());
  if (any_of) return Expr(typename Expr::Or{std::move(kept)});
  return Expr(typename Expr::And{std::move(kept)});
}

// Mapping each roster term to itself changes no term, but the rebuild runs the body through
// map_group, which removes empty groups and unwraps those with one member. A roster whose body
// vanishes is dropped; otherwise its quantifier is kept.
std::optional<QueryExpr> normalise_leaf(const QueryExpr& leaf) {
  const auto* roster = std::get_if<QueryExpr::Roster>(&leaf.node);
  if (roster == nullptr) return leaf;
  auto body = map_roster_leaves(roster->expr, [](const RosterTerm& t) { return std::optional(t); });
  if (!body) return std::nullopt;
  return QueryExpr(QueryExpr::Roster{std::move(*body), roster->quantifier});
}

}  // namespace

// Rebuilds the tree with `f` applied to each leaf, meaning any node but And, Or and Not, so a
// whole roster counts as one leaf. A nullopt from `f` removes the leaf: Or(a, b) without b becomes
// just a, and a Not whose child is removed goes with it.
std::optional<QueryExpr> map_query_leaves(const QueryExpr& query,
                                          const std::function<std::optional<QueryExpr>(const QueryExpr&)>& f) {
  auto recurse = [&f](const QueryExpr& e) { return map_query_leaves(e, f); };
  if (const auto* g = std::get_if<QueryExpr::And>(&query.node)) return map_group(g->items, false, recurse);
  if (const auto* g = std::get_if<QueryExpr::Or>(&query.node)) return map_group(g->items, true, recurse);
  if (const auto* n = std::get_if<QueryExpr::Not>(&query.node)) {
    auto child = map_query_leaves(*n->child, f);
    if (!child) return std::nullopt;
    return QueryExpr::negate(std::move(*child));
  }
  return f(query);
}

std::optional<RosterExpr> map_roster_leaves(const RosterExpr& body,
                                            const std::function<std::optional<RosterTerm>(const RosterTerm&)>& g) {
  auto recurse = [&g](const RosterExpr& e) { return map_roster_leaves(e, g); };
  if (const auto* a = std::get_if<RosterExpr::And>(&body.node)) return map_group(a->items, false, recurse);
  if (const auto* o = std::get_if<RosterExpr::Or>(&body.node)) return map_group(o->items, true, recurse);
  if (const auto* n = std::get_if<RosterExpr::Not>(&body.node)) {
    auto child = map_roster_leaves(*n->child, g);
    if (!child) return std::nullopt;
    return RosterExpr::negate(std::move(*child));
  }
  // Groups and Not have returned by now, so the node has to be a term; std::get would throw on
  // anything else.
  auto term = g(std::get<RosterTerm>(body.node));
  if (!term) return std::nullopt;
  return RosterExpr(std::move(*term));
}

// Removes filters that have no text yet: empty free text, and Contains with an empty string.
// Equals with an empty string stays, as only Contains is tested. Groups left with one member also
// stay and are unwrapped later in runnable_query.
std::optional<QueryExpr> prune_empty_filters(const QueryExpr& query) {
  auto prune_group = [](const auto& items) {
    std::vector<QueryExpr> kept;
    for (const auto& item : items)
      if (auto pruned = prune_empty_filters(item)) kept.push_back(std::move(*pruned));
    return kept;
  };
  if (const auto* g = std::get_if<QueryExpr::And>(&query.node)) {
    auto kept = prune_group(g->items);
    if (kept.empty()) return std::nullopt;
    return QueryExpr(QueryExpr::And{std::move(kept)});
  }
  if (const auto* g = std::get_if<QueryExpr::Or>(&query.node)) {
    auto kept = prune_group(g->items);
    if (kept.empty()) return std::nullopt;
    return QueryExpr(QueryExpr::Or{std::move(kept)});
  }
  if (const auto* n = std::get_if<QueryExpr::Not>(&query.node)) {
    auto child = prune_empty_filters(*n->child);
    if (!child) return std::nullopt;
    return QueryExpr::negate(std::move(*child));
  }
  if (const auto* f = std::get_if<QueryExpr::FreeText>(&query.node)) {
    if (f->text.empty()) return std::nullopt;
  } else if (const auto* c = std::get_if<QueryExpr::Compare>(&query.node)) {
    const auto* text = std::get_if<std::string>(&c->value);
    if (c->op == QueryOp::Contains && text != nullptr && text->empty()) return std::nullopt;
  }
  return query;
}

// Pruning comes first so that the groups it shrinks can be unwrapped in the second pass. An And
// holding Or(empty text, a) is first cut to And(Or(a)) and then to a. If nothing remains, the
// result is a default query.
QueryExpr runnable_query(const QueryExpr& query) {
  auto pruned = prune_empty_filters(query);
  if (!pruned) return QueryExpr();
  auto normal = map_query_leaves(*pruned, normalise_leaf);
  return normal ? std::move(*normal) : QueryExpr();
}

bool query_uses_game_mode(const QueryExpr& query) {
  if (const auto* c = std::get_if<QueryExpr::Compare>(&query.node)) return c->field == MatchField::GameMode;
  auto& node = const_cast<QueryExpr&>(query);  // only read
  // There is no child count to test, so a null from child_at marks the end. A node without
  // children returns false on the first round.
  for (std::size_t i = 0;; ++i) {
    const QueryExpr* child = child_at(node, i);
    if (child == nullptr) return false;
    if (query_uses_game_mode(*child)) return true;
  }
}

}  // namespace quillhaven_viewmodel::query_bar
