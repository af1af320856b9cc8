#include "quillhaven_config/query/ast.hpp"

#include "query/text.hpp"

#include <array>

namespace quillhaven_config::query {

namespace {

// Moves the children of a list or negation node onto `out`, leaving the node a leaf-less shell.
template <class Expr>
void take_children(Expr& expr, std::vector<Expr>& out) {
  if (auto* list = std::get_if<typename Expr::And>(&expr.node)) {
    for (auto& item : list->items) out.push_back(std::move(item));
    list->items.clear();
  } else if (auto* any = std::get_if<typename Expr::Or>(&expr.node)) {
    for (auto& item : any->items) out.push_back(std::move(item));
    any->items.clear();
  } else if (auto* negation = std::get_if<typename Expr::Not>(&expr.node)) {
    if (negation->child) out.push_back(std::move(*negation->child));
    negation->child.reset();
  }
}

template <class Expr>
bool has_children(const Expr& expr) {
  if (auto* list = std::get_if<typename Expr::And>(&expr.node)) return !list->items.empty();
  if (auto* any = std::get_if<typename Expr::Or>(&expr.node)) return !any->items.empty();
  if (auto* negation = std::get_if<typename Expr::Not>(&expr.node)) return negation->child != nullptr;
  return false;
}

template <class Expr>
void drop_iteratively(Expr& expr) {
  if (!has_children(expr)) return;
  std::vector<Expr> pending;
  take_children(expr, pending);
  while (!pending.empty()) {
    Expr next = std::move(pending.back());
    pending.pop_back();
    take_children(next, pending);
  }
}

}  // namespace

std::string_view personal_rating_tier_name(PersonalRatingTier tier) { return tier.name(); }

std::optional<PersonalRatingTier> personal_rating_tier_from_str(std::string_view text) {
  return PersonalRatingTier::from_str(text);
}

std::optional<QueryValueKind> value_kind(const QueryValue& value) {
  if (std::holds_alternative<Absent>(value)) return std::nullopt;
  return static_cast<QueryValueKind>(value.index());
}

RosterExpr::RosterExpr(const RosterExpr& other) = default;
RosterExpr& RosterExpr::operator=(const RosterExpr& other) = default;
RosterExpr::~RosterExpr() { drop_iteratively(*this); }

QueryExpr::QueryExpr(const QueryExpr& other) = default;
QueryExpr& QueryExpr::operator=(const QueryExpr& other) = default;
QueryExpr::~QueryExpr() {
  if (auto* roster = std::get_if<Roster>(&node)) {
    drop_iteratively(roster->expr);
    return;
  }
  drop_iteratively(*this);
}

}  // namespace quillhaven_config::query
