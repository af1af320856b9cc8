#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include "query_bar/text.hpp"
#include "query_bar/walk.hpp"

#include <algorithm>

namespace quillhaven_viewmodel::query_bar {

namespace q = quillhaven_config::query;

QueryExpr* child_at(QueryExpr& node, std::size_t index) {
  if (auto* g = std::get_if<QueryExpr::And>(&node.node)) return index < g->items.size() ? &g->items[index] : nullptr;
  if (auto* g = std::get_if<QueryExpr::Or>(&node.node)) return index < g->items.size() ? &g->items[index] : nullptr;
  if (auto* n = std::get_if<QueryExpr::Not>(&node.node)) return index == 0 ? n->child.get() : nullptr;
  return nullptr;
}

RosterExpr* child_at(RosterExpr& node, std::size_t index) {
  if (auto* g = std::get_if<RosterExpr::And>(&node.node)) return index < g->items.size() ? &g->items[index] : nullptr;
  if (auto* g = std::get_if<RosterExpr::Or>(&node.node)) return index < g->items.size() ? &g->items[index] : nullptr;
  if (auto* n = std::get_if<RosterExpr::Not>(&node.node)) return index == 0 ? n->child.get() : nullptr;
  return nullptr;
}

namespace {
bool is_leaf(const QueryExpr& node) {
  return std::holds_alternative<QueryExpr::Compare>(node.node) ||
         std::holds_alternative<QueryExpr::Roster>(node.node) || std::holds_alternative<QueryExpr::FreeText>(node.node);
}
}  // namespace

MainStop walk_main(QueryExpr& root, Path path) {
  QueryExpr* node = &root;
  std::size_t used = 0;
  while (used < path.size() && !is_leaf(*node)) {
    node = child_at(*node, path[used]);
    if (node == nullptr) return {};
    ++used;
  }
  return {node, used};
}

QueryExpr* main_node(QueryExpr& root, Path path) {
  const MainStop stop = walk_main(root, path);
  return stop.used == path.size() ? stop.node : nullptr;
}

RosterExpr* roster_node(RosterExpr& body, Path path) {
  RosterExpr* node = &body;
  for (std::size_t index : path) {
    node = child_at(*node, index);
    if (node == nullptr) return nullptr;
  }
  return node;
}

ComparisonTarget comparison_target(QueryExpr& root, Path path) {
  const MainStop stop = walk_main(root, path);
  if (stop.node == nullptr) return {};
  if (auto* compare = std::get_if<QueryExpr::Compare>(&stop.node->node)) {
    if (stop.used == path.size()) return compare;
    return {};
  }
  if (auto* roster = std::get_if<QueryExpr::Roster>(&stop.node->node)) {
    RosterExpr* node = roster_node(roster->expr, path.subspan(stop.used));
    if (node != nullptr)
      if (auto* term = std::get_if<RosterTerm>(&node->node)) return term;
  }
  return {};
}

namespace {

struct Renderer {
  const LabelContext& ctx;
  std::vector<QueryToken> out;
  QueryPath path;

  void push(TokenKind kind, std::size_t depth) { out.push_back({path, std::move(kind), depth}); }

  template <class Expr, class Emit>
  void group(const std::vector<Expr>& items, GroupKind kind, std::size_t depth, bool implicit, Emit emit) {
    std::size_t inner = depth;
    if (!implicit) {
      inner = depth + 1;
      push(token_kind::GroupOpen{kind}, inner);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) push(token_kind::Connector{kind}, inner);
      path.push_back(i);
      emit(items[i], inner);
      path.pop_back();
    }
    if (!implicit) push(token_kind::GroupClose{}, inner);
  }

  void roster(const RosterExpr& node, std::size_t depth, bool implicit) {
    auto emit = [this](const RosterExpr& child, std::size_t d) { roster(child, d, false); };
    if (const auto* g = std::get_if<RosterExpr::And>(&node.node)) {
      group(g->items, GroupKind::And, depth, implicit, emit);
    } else if (const auto* o = std::get_if<RosterExpr::Or>(&node.node)) {
      group(o->items, GroupKind::Or, depth, implicit, emit);
    } else if (const auto* n = std::get_if<RosterExpr::Not>(&node.node)) {
      push(token_kind::Not{}, depth);
      path.push_back(0);
      roster(*n->child, depth, false);
      path.pop_back();
    } else {
      const auto& term = std::get<RosterTerm>(node.node);
      push(token_kind::Chip{term_segments(roster_field_label(term.field), term.op, term.value, ctx)}, depth);
    }
  }

  void main(const QueryExpr& node, std::size_t depth, bool implicit) {
    auto emit = [this](const QueryExpr& child, std::size_t d) { main(child, d, false); };
    if (const auto* g = std::get_if<QueryExpr::And>(&node.node)) {
      group(g->items, GroupKind::And, depth, implicit, emit);
    } else if (const auto* o = std::get_if<QueryExpr::Or>(&node.node)) {
      group(o->items, GroupKind::Or, depth, implicit, emit);
    } else if (const auto* n = std::get_if<QueryExpr::Not>(&node.node)) {
      push(token_kind::Not{}, depth);
      path.push_back(0);
      main(*n->child, depth, false);
      path.pop_back();
    } else if (const auto* r = std::get_if<QueryExpr::Roster>(&node.node);
               r != nullptr && !scope_of_quantifier(r->quantifier, r->expr)) {
      push(token_kind::QuantifierOpen{quantifier_label(r->quantifier)}, depth + 1);
      roster(r->expr, depth + 1, true);
      push(token_kind::QuantifierClose{}, depth + 1);
    } else {
      push(token_kind::Chip{leaf_chip_segments(node, ctx)}, depth);
    }
  }
};

bool is_term(const RosterExpr& node) { return std::holds_alternative<RosterTerm>(node.node); }

}  // namespace

std::vector<QueryToken> render_query_tokens(const QueryExpr& query, const LabelContext& ctx) {
  Renderer renderer{ctx, {}, {}};
  renderer.main(query, 0, true);
  renderer.out.push_back({{}, token_kind::Input{}, 0});
  return std::move(renderer.out);
}

std::vector<ChipSegment> term_segments(std::string field_label, QueryOp op, const QueryValue& value,
                                       const LabelContext& ctx) {
  std::vector<ChipSegment> segments{{std::move(field_label), SegmentRole::Field},
                                    {operator_label(op), SegmentRole::Operator}};
  if (takes_value(op)) segments.push_back({value_label(value, ctx), SegmentRole::Value});
  return segments;
}

std::vector<ChipSegment> leaf_chip_segments(const QueryExpr& leaf, const LabelContext& ctx) {
  if (const auto* c = std::get_if<QueryExpr::Compare>(&leaf.node))
    return term_segments(match_field_label(c->field), c->op, c->value, ctx);
  if (const auto* f = std::get_if<QueryExpr::FreeText>(&leaf.node))
    return {{tr_with("ui.search.free_text", {{"text", f->text}}), SegmentRole::Value}};
  if (const auto* r = std::get_if<QueryExpr::Roster>(&leaf.node)) {
    const auto scoped = scope_of_quantifier(r->quantifier, r->expr);
    if (!scoped) return {};
    const RosterTerm& term = scoped->term;
    const std::string prefix = scoped->scope_label
                                   ? scoped_field_text(*scoped->scope_label, roster_field_label(term.field))
                                   : quantifier_label(r->quantifier) + " " + roster_field_label(term.field);
    return term_segments(prefix, term.op, term.value, ctx);
  }
  return {};
}

std::optional<ScopedTerm> scope_of_quantifier(const RosterQuantifier& quantifier, const RosterExpr& body) {
  if (quantifier.kind != RosterQuantifier::Kind::Any) return std::nullopt;
  if (const auto* term = std::get_if<RosterTerm>(&body.node)) return ScopedTerm{{}, std::nullopt, *term};
  const auto* all = std::get_if<RosterExpr::And>(&body.node);
  if (all == nullptr || all->items.size() != 2 || !is_term(all->items[0]) || !is_term(all->items[1]))
    return std::nullopt;
  const auto& scope = std::get<RosterTerm>(all->items[0].node);
  if (scope.op != QueryOp::Is) return std::nullopt;
  std::optional<std::string> label;
  if (scope.field == RosterField::Relation) {
    if (const auto* relation = std::get_if<RelationValue>(&scope.value)) {
      switch (*relation) {
        case RelationValue::Self: label = tr("ui.search.scope_self"); break;
        case RelationValue::Ally: label = tr("ui.search.scope_ally"); break;
        case RelationValue::Enemy: label = tr("ui.search.scope_enemy"); break;
      }
    }
  } else if (scope.field == RosterField::Division) {
    const auto* division = std::get_if<DivisionValue>(&scope.value);
    if (division != nullptr && *division == DivisionValue::Mine) label = tr("ui.search.scope_div");
  }
  if (!label) return std::nullopt;
  return ScopedTerm{{1}, std::move(label), std::get<RosterTerm>(all->items[1].node)};
}

std::optional<QueryToken> replace_chip_with_input(std::vector<QueryToken>& tokens, const QueryPath& path) {
  auto chip = std::find_if(tokens.begin(), tokens.end(), [&](const QueryToken& t) {
    return std::holds_alternative<token_kind::Chip>(t.kind) && t.path == path;
  });
  if (chip == tokens.end()) return std::nullopt;
  auto input = std::find_if(tokens.begin(), tokens.end(),
                            [](const QueryToken& t) { return std::holds_alternative<token_kind::Input>(t.kind); });
  if (input == tokens.end()) return std::nullopt;
  QueryToken taken = std::move(*chip);
  *chip = QueryToken{taken.path, token_kind::Input{}, taken.depth};
  tokens.erase(input);
  return taken;
}

std::vector<QueryPath> selectable_chip_paths(const QueryExpr& query, const std::vector<QueryToken>& tokens) {
  auto& root = const_cast<QueryExpr&>(query);  // only read
  std::vector<QueryPath> paths;
  for (const auto& token : tokens) {
    if (std::holds_alternative<token_kind::Chip>(token.kind) && main_node(root, token.path) != nullptr)
      paths.push_back(token.path);
  }
  return paths;
}

bool path_exists(const QueryExpr& query, const QueryPath& path) {
  const MainStop stop = walk_main(const_cast<QueryExpr&>(query), path);
  if (stop.node == nullptr) return false;
  if (stop.used == path.size()) return true;
  auto* roster = std::get_if<QueryExpr::Roster>(&stop.node->node);
  return roster != nullptr && roster_node(roster->expr, Path(path).subspan(stop.used)) != nullptr;
}

ComparisonRef comparison_at_path(const QueryExpr& query, const QueryPath& path) {
  const ComparisonTarget target = comparison_target(const_cast<QueryExpr&>(query), path);
  if (const auto* c = std::get_if<QueryExpr::Compare*>(&target))
    return MatchComparison{(*c)->field, (*c)->op, (*c)->value};
  if (const auto* t = std::get_if<RosterTerm*>(&target)) return RosterComparison{(*t)->field, (*t)->op, **t};
  return std::nullopt;
}

std::optional<OperatorChoices> operator_choices_at_path(const QueryExpr& query, const QueryPath& path) {
  const ComparisonTarget target = comparison_target(const_cast<QueryExpr&>(query), path);
  if (const auto* c = std::get_if<QueryExpr::Compare*>(&target)) {
    const auto ops = match_field_operators((*c)->field);
    return OperatorChoices{{ops.begin(), ops.end()}, (*c)->op};
  }
  if (const auto* t = std::get_if<RosterTerm*>(&target)) {
    const auto ops = roster_field_operators((*t)->field);
    return OperatorChoices{{ops.begin(), ops.end()}, (*t)->op};
  }
  return std::nullopt;
}

std::optional<QueryPath> term_path_for_chip(const QueryExpr& query, const QueryPath& path) {
  const MainStop stop = walk_main(const_cast<QueryExpr&>(query), path);
  if (stop.node == nullptr) return std::nullopt;
  if (std::holds_alternative<QueryExpr::Compare>(stop.node->node))
    return stop.used == path.size() ? std::optional(path) : std::nullopt;
  const auto* roster = std::get_if<QueryExpr::Roster>(&stop.node->node);
  if (roster == nullptr) return std::nullopt;
  if (stop.used == path.size()) {
    if (auto scoped = scope_of_quantifier(roster->quantifier, roster->expr)) {
      QueryPath out = path;
      out.insert(out.end(), scoped->suffix.begin(), scoped->suffix.end());
      return out;
    }
    return is_term(roster->expr) ? std::optional(path) : std::nullopt;
  }
  RosterExpr* node = roster_node(const_cast<RosterExpr&>(roster->expr), Path(path).subspan(stop.used));
  return node != nullptr && is_term(*node) ? std::optional(path) : std::nullopt;
}

}  // namespace quillhaven_viewmodel::query_bar
