#pragma once
// Editing one comparison of the query bar: its field, operator and value, keeping the three
// consistent; new comparisons for a picked field; the operators the user chose, remembered.

#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven_viewmodel::query_bar {

// Whose row a roster suggestion asks about.
enum class RosterScope : std::uint8_t { Self, Ally, Enemy, Division, Anyone };

// "self.", "ally.", "enemy.", "div." or "anyone.".
std::string_view scope_word(RosterScope scope);
// The value a comparison of this kind starts with.
QueryValue default_value(ValueKind kind);

bool set_operator_at_path(QueryExpr& query, const QueryPath& path, QueryOp op);
// `field` indexes RosterField when `roster`, MatchField otherwise.
bool set_field_at_path(QueryExpr& query, const QueryPath& path, bool roster, std::size_t field,
                       const OperatorPrefs& prefs);
// Makes `op` one of `allowed` and `value` one of `kind`. Panics on an empty `allowed`: every field allows some operator.
void seed_comparison(QueryOp& op, QueryValue& value, std::span<const QueryOp> allowed, ValueKind kind,
                     std::optional<QueryOp> preferred);
bool set_value_at_path(QueryExpr& query, const QueryPath& path, QueryValue value);

// A copy of the leaf under a chip, taken when its value editor opens.
struct TermEditSnapshot {
  QueryPath outer;  // root to the main-tree leaf
  QueryExpr leaf;
  QueryPath inner;  // inside the leaf's quantifier body; empty for a match comparison
};
std::optional<TermEditSnapshot> begin_term_edit(const QueryExpr& query, const QueryPath& path);
// Writes `value` only when the leaf is still what the snapshot saw.
bool commit_term_edit(QueryExpr& query, const QueryPath& outer, const QueryExpr& leaf, const QueryPath& inner,
                      QueryValue value);

std::optional<QueryExpr> new_field_term(bool roster, std::size_t field, std::optional<RosterScope> scope,
                                            const OperatorPrefs& prefs);
// "date>=", "map:", "enemy.damage=".
std::string match_term_prefix(MatchField field, const OperatorPrefs& prefs);
std::string roster_term_prefix(RosterField field, RosterScope scope, const OperatorPrefs& prefs);
// `op` becomes the preferred operator of the field `keyword`, replacing an earlier one.
void record_op_preference(OperatorPrefs& prefs, std::string_view keyword, QueryOp op);
void record_typed_operators(const QueryExpr& query, OperatorPrefs& prefs);

}  // namespace quillhaven_viewmodel::query_bar
