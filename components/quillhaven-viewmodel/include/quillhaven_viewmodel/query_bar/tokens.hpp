#pragma once
// The query bar's row of tokens (chips, connector words, brackets, negation markers and the input),
// and the look-ups by path that point a chip back at its node of the query.

#include "quillhaven_viewmodel/query_bar/labels.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven_viewmodel::query_bar {

// Member indices from the root; a Not's child is index 0; a quantifier's body continues at the
// quantifier's own path.
using QueryPath = std::vector<std::size_t>;

enum class GroupKind : std::uint8_t { And, Or };
enum class SegmentRole : std::uint8_t { Field, Operator, Value };

struct ChipSegment {
  std::string text;
  SegmentRole role = SegmentRole::Value;
  friend bool operator==(const ChipSegment&, const ChipSegment&) = default;
};

namespace token_kind {
struct Chip {
  std::vector<ChipSegment> segments;
  friend bool operator==(const Chip&, const Chip&) = default;
};
struct Connector {
  GroupKind kind;
  friend bool operator==(const Connector&, const Connector&) = default;
};
struct Not {
  friend bool operator==(const Not&, const Not&) = default;
};
struct GroupOpen {
  GroupKind kind;
  friend bool operator==(const GroupOpen&, const GroupOpen&) = default;
};
struct GroupClose {
  friend bool operator==(const GroupClose&, const GroupClose&) = default;
};
struct QuantifierOpen {
  std::string label;
  friend bool operator==(const QuantifierOpen&, const QuantifierOpen&) = default;
};
struct QuantifierClose {
  friend bool operator==(const QuantifierClose&, const QuantifierClose&) = default;
};
struct Input {
  friend bool operator==(const Input&, const Input&) = default;
};
}  // namespace token_kind

using TokenKind =
    std::variant<token_kind::Chip, token_kind::Connector, token_kind::Not, token_kind::GroupOpen,
                 token_kind::GroupClose, token_kind::QuantifierOpen, token_kind::QuantifierClose, token_kind::Input>;

struct QueryToken {
  QueryPath path;  // a connector's or bracket's is that of its group
  TokenKind kind;
  std::size_t depth = 0;
  friend bool operator==(const QueryToken&, const QueryToken&) = default;
};

// A quantifier that a chip shows as one comparison: any(T), or any(scope term and T).
struct ScopedTerm {
  QueryPath suffix;  // from the quantifier to T: empty or [1]
  std::optional<std::string> scope_label;
  RosterTerm term;
};

struct MatchComparison {
  MatchField field;
  QueryOp op;
  QueryValue value;
};
struct RosterComparison {
  RosterField field;
  QueryOp op;
  RosterTerm term;
};
using ComparisonRef = std::optional<std::variant<MatchComparison, RosterComparison>>;

struct OperatorChoices {
  std::vector<QueryOp> allowed;  // catalogue order
  QueryOp current;
};

std::vector<QueryToken> render_query_tokens(const QueryExpr& query, const LabelContext& ctx);
// The chip of a Compare, FreeText or Roster leaf of the main tree.
std::vector<ChipSegment> leaf_chip_segments(const QueryExpr& leaf, const LabelContext& ctx);
std::vector<ChipSegment> term_segments(std::string field_label, QueryOp op, const QueryValue& value,
                                       const LabelContext& ctx);
std::optional<ScopedTerm> scope_of_quantifier(const RosterQuantifier& quantifier, const RosterExpr& body);

// Puts the input where the chip of `path` was and returns that chip; nothing changes when there is none.
std::optional<QueryToken> replace_chip_with_input(std::vector<QueryToken>& tokens, const QueryPath& path);
// The chips that selection moves over: those of the main tree, in token order.
std::vector<QueryPath> selectable_chip_paths(const QueryExpr& query, const std::vector<QueryToken>& tokens);

bool path_exists(const QueryExpr& query, const QueryPath& path);
ComparisonRef comparison_at_path(const QueryExpr& query, const QueryPath& path);
std::optional<OperatorChoices> operator_choices_at_path(const QueryExpr& query, const QueryPath& path);
// The path of the comparison that a chip edits.
std::optional<QueryPath> term_path_for_chip(const QueryExpr& query, const QueryPath& path);

// The query bar's names for the same operations.
inline std::optional<QueryToken> place_caret_at_pill(std::vector<QueryToken>& tokens, const QueryPath& path) {
  return replace_chip_with_input(tokens, path);
}
inline std::vector<QueryPath> pill_paths_in_order(const QueryExpr& query, const std::vector<QueryToken>& tokens) {
  return selectable_chip_paths(query, tokens);
}
inline bool path_resolves(const QueryExpr& query, const QueryPath& path) { return path_exists(query, path); }
inline ComparisonRef query_node_at_path(const QueryExpr& query, const QueryPath& path) {
  return comparison_at_path(query, path);
}
inline std::optional<OperatorChoices> operators_at_path(const QueryExpr& query, const QueryPath& path) {
  return operator_choices_at_path(query, path);
}
inline std::optional<QueryPath> comparison_path_of_pill(const QueryExpr& query, const QueryPath& path) {
  return term_path_for_chip(query, path);
}

}  // namespace quillhaven_viewmodel::query_bar
