/*
 * Creates query comparisons and edits them so that field, operator and value keep fitting
 * together. Each edit finds its comparison by path and checks the change against the operators and
 * value kind of its field; a change of field reseeds the operator and value through
 * seed_comparison. New terms are written as query text and then parsed. OperatorPrefs holds the
 * last operator recorded for a keyword, which later terms and reseeding prefer. Editing a term
 * starts with a snapshot and is committed only if that term is still the same in the query.
 */
#include "quillhaven_viewmodel/query_bar/seed.hpp"

#include "query_bar/walk.hpp"

#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"
#include "krev_core/panic.hpp"
#include "quillhaven_config/query/vocabulary.hpp"

#include <algorithm>
#include <array>

namespace quillhaven_viewmodel::query_bar {

namespace q = quillhaven_config::query;

// Each word ends in a dot so that a keyword can follow directly. The order must match RosterScope;
// `at` throws on a value beyond the table instead of reading past it.
std::string_view scope_word(RosterScope scope) {
  static constexpr std::array<std::string_view, 5> kWords = {"self.", "ally.", "enemy.", "div.", "anyone."};
  return kWords.at(static_cast<std::size_t>(scope));
}

// The value returned for a kind must itself be of that kind, because seed_comparison stores it
// without checking again. A kind the switch does not handle gives Absent.
QueryValue default_value(ValueKind kind) {
  switch (kind) {
    case ValueKind::Text: return std::string();
    // The explicit type selects the integer alternative; a bare 0 would leave that choice to
    // overload resolution.
    case ValueKind::Integer: return std::int64_t{0};
    case ValueKind::Real: return 0.0;
    case ValueKind::Boolean: return false;
    case ValueKind::Outcome: return Outcome::Win;
    case ValueKind::Relation: return RelationValue::Self;
    case ValueKind::Division: return DivisionValue::Mine;
    case ValueKind::ShipClass: return ShipClassValue::AirCarrier;
    case ValueKind::ShipId: return q::ShipIdValue{0};
    case ValueKind::AccountId: return q::AccountIdValue{0};
    case ValueKind::Group: return q::GroupValue{0};
    case ValueKind::Date: return q::current_query_date();
    // Position 0 is "invalid"; a new comparison starts at the first real mode.
    case ValueKind::GameMode: return GameModeValue{1};
    case ValueKind::Rating: return PersonalRatingTier(PersonalRatingTier::Bad);
  }
  return q::Absent{};
}

namespace {

bool allows(std::span<const QueryOp> allowed, QueryOp op) {
  return std::find(allowed.begin(), allowed.end(), op) != allowed.end();
}

// Gives match comparisons and roster terms one common description, so the same generic lambda can
// edit either.
struct FieldFacts {
  std::string_view keyword;
  std::span<const QueryOp> allowed;
  ValueKind kind;
};

FieldFacts facts_of(const QueryExpr::Compare& c) {
  return {match_field_keyword(c.field), match_field_operators(c.field), match_field_kind(c.field)};
}
FieldFacts facts_of(const RosterTerm& t) {
  return {roster_field_keyword(t.field), roster_field_operators(t.field), roster_field_kind(t.field)};
}

// Applies `edit` to the comparison at `path` with the facts of its field; false when there is none.
template <class Edit>
bool edit_comparison(QueryExpr& query, const QueryPath& path, Edit edit) {
  // The target holds pointers to the comparison, so `edit` changes the query in place.
  const ComparisonTarget target = comparison_target(query, path);
  if (auto* const* c = std::get_if<QueryExpr::Compare*>(&target)) return edit(**c, facts_of(**c));
  if (auto* const* t = std::get_if<RosterTerm*>(&target)) return edit(**t, facts_of(**t));
  return false;
}

// Takes the remembered operator, or else the first allowed one that needs a value. If there is
// neither, the keyword stands alone.
std::string term_prefix(std::string_view keyword, std::span<const QueryOp> allowed, const OperatorPrefs& prefs) {
  std::optional<QueryOp> op = q::preferred_operator(prefs, keyword, allowed);
  if (!op) {
    auto it = std::find_if(allowed.begin(), allowed.end(), takes_value);
    if (it != allowed.end()) op = *it;
  }
  std::string out(keyword);
  if (op) out += operator_symbol(*op);
  return out;
}

void remember_roster(const RosterExpr& node, OperatorPrefs& prefs) {
  if (const auto* t = std::get_if<RosterTerm>(&node.node)) {
    // term_prefix puts this operator where a value will follow, so operators that take none are
    // not remembered.
    if (takes_value(t->op)) record_op_preference(prefs, roster_field_keyword(t->field), t->op);
    return;
  }
  auto& mutable_node = const_cast<RosterExpr&>(node);  // only read
  for (std::size_t i = 0; const RosterExpr* child = child_at(mutable_node, i); ++i) remember_roster(*child, prefs);
}

}  // namespace

bool set_operator_at_path(QueryExpr& query, const QueryPath& path, QueryOp op) {
  return edit_comparison(query, path, [op](auto& cmp, const FieldFacts& facts) {
    if (!allows(facts.allowed, op)) return false;
    // A comparison without a value has nothing to offer an operator that needs one, so this switch
    // is refused. The opposite direction is allowed and drops the value.
    if (takes_value(op) && !takes_value(cmp.op)) return false;
    cmp.op = op;
    // Keeps the rule that an operator without a value is paired with Absent; seed_comparison keeps
    // it too.
    if (!takes_value(op)) cmp.value = q::Absent{};
    return true;
  });
}

// Settles the operator first, because that decides whether a value is needed at all. What still
// fits survives: moving "> 5" to another integer field that allows ">" keeps both the operator and
// the 5.
void seed_comparison(QueryOp& op, QueryValue& value, std::span<const QueryOp> allowed, ValueKind kind,
                     std::optional<QueryOp> preferred) {
  if (!allows(allowed, op)) {
    // `front()` below needs at least one entry, so a field without operators stops here.
    if (allowed.empty()) krev_core::panic("every field allows at least one operator");
    // The preference is not checked against `allowed`, so the caller must pass one the field
    // accepts. set_field_at_path hands the same list to preferred_operator.
    if (preferred) {
      op = *preferred;
    } else {
      op = allowed.front();
      // An equality operator makes a better start than whatever is listed first. The three are
      // tried in this order, and the first one allowed is taken.
      for (QueryOp wanted : {QueryOp::Is, QueryOp::Equals, QueryOp::Eq}) {
        if (allows(allowed, wanted)) {
          op = wanted;
          break;
        }
      }
    }
  }
  if (!takes_value(op)) {
    value = q::Absent{};
    return;
  }
  if (q::value_kind(value) != kind) value = default_value(kind);
}

// `field` is the number of a roster or match field, checked against the matching count before the
// cast. Returns false with the query unchanged when the path does not lead to a comparison of the
// requested sort.
bool set_field_at_path(QueryExpr& query, const QueryPath& path, bool roster, std::size_t field,
                       const OperatorPrefs& prefs) {
  if (roster ? field >= q::ROSTER_FIELD_COUNT : field >= q::MATCH_FIELD_COUNT) return false;
  const ComparisonTarget target = comparison_target(query, path);
  // The facts are looked up inside the lambda because it runs after the new field is stored; taken
  // earlier, they would describe the old field.
  auto reseed = [&prefs](auto& cmp) {
    const FieldFacts facts = facts_of(cmp);
    seed_comparison(cmp.op, cmp.value, facts.allowed, facts.kind,
                    q::preferred_operator(prefs, facts.keyword, facts.allowed));
  };
  if (roster) {
    auto* const* t = std::get_if<RosterTerm*>(&target);
    if (t == nullptr) return false;
    (*t)->field = static_cast<RosterField>(field);
    reseed(**t);
  } else {
    auto* const* c = std::get_if<QueryExpr::Compare*>(&target);
    if (c == nullptr) return false;
    (*c)->field = static_cast<MatchField>(field);
    reseed(**c);
  }
  return true;
}

// Changes nothing and returns false when the operator takes no value or the value is of another
// kind than the field's.
bool set_value_at_path(QueryExpr& query, const QueryPath& path, QueryValue value) {
  return edit_comparison(query, path, [&value](auto& cmp, const FieldFacts& facts) {
    if (!takes_value(cmp.op) || q::value_kind(value) != facts.kind) return false;
    cmp.value = std::move(value);
    return true;
  });
}

// Splits the path where the walk through the main tree stops. With three steps of which `used` is
// 1, the first step leads to the leaf and the other two lead on inside it. Groups and Not are not
// single terms, so they give nullopt.
std::optional<TermEditSnapshot> begin_term_edit(const QueryExpr& query, const QueryPath& path) {
  const MainStop stop = walk_main(const_cast<QueryExpr&>(query), path);
  if (stop.node == nullptr || std::holds_alternative<QueryExpr::And>(stop.node->node) ||
      std::holds_alternative<QueryExpr::Or>(stop.node->node) || std::holds_alternative<QueryExpr::Not>(stop.node->node))
    return std::nullopt;
  return TermEditSnapshot{QueryPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(stop.used)), *stop.node,
                          QueryPath(path.begin() + static_cast<std::ptrdiff_t>(stop.used), path.end())};
}

bool commit_term_edit(QueryExpr& query, const QueryPath& outer, const QueryExpr& leaf, const QueryPath& inner,
                      QueryValue value) {
  QueryExpr edited = leaf;
  // The value goes into a copy first, so one that is refused leaves `query` untouched.
  if (!set_value_at_path(edited, inner, std::move(value))) return false;
  QueryExpr* node = main_node(query, outer);
  // The query may have changed since the snapshot was taken. Unless the node at `outer` still
  // equals the old leaf, writing would overwrite something else, so the edit is dropped.
  if (node == nullptr || !(*node == leaf)) return false;
  *node = std::move(edited);
  return true;
}

std::string match_term_prefix(MatchField field, const OperatorPrefs& prefs) {
  return term_prefix(match_field_keyword(field), match_field_operators(field), prefs);
}

std::string roster_term_prefix(RosterField field, RosterScope scope, const OperatorPrefs& prefs) {
  return std::string(scope_word(scope)) +
         term_prefix(roster_field_keyword(field), roster_field_operators(field), prefs);
}

// Going through the parser gives the term the same shape as typed text: scope word, keyword,
// operator, then the default value. Returns nullopt for an unknown field, a roster field without a
// scope, or text that does not parse.
std::optional<QueryExpr> new_field_term(bool roster, std::size_t field, std::optional<RosterScope> scope,
                                            const OperatorPrefs& prefs) {
  std::string text;
  ValueKind kind;
  if (roster) {
    if (!scope || field >= q::ROSTER_FIELD_COUNT) return std::nullopt;
    const auto f = static_cast<RosterField>(field);
    text = roster_term_prefix(f, *scope, prefs);
    kind = roster_field_kind(f);
  } else {
    if (field >= q::MATCH_FIELD_COUNT) return std::nullopt;
    const auto f = static_cast<MatchField>(field);
    text = match_term_prefix(f, prefs);
    kind = match_field_kind(f);
  }
  text += q::value_to_text(default_value(kind));
  auto parsed = q::parse_query(text, q::Instant::now());
  if (!parsed) return std::nullopt;
  // An empty And holds no term, so it counts as a failure even though the text parsed.
  if (const auto* all = std::get_if<QueryExpr::And>(&parsed->node); all != nullptr && all->items.empty())
    return std::nullopt;
  return std::move(*parsed);
}

// Keeps one operator per keyword, and the latest wins. The scope is not part of the key, so a
// roster field has the same preference under "ally." and "enemy.".
void record_op_preference(OperatorPrefs& prefs, std::string_view keyword, QueryOp op) {
  prefs.insert_or_assign(std::string(keyword), op);
}

// Visits children in order, so when a field appears twice the later operator is the one
// remembered. Rosters continue in remember_roster, which walks their own tree.
void record_typed_operators(const QueryExpr& query, OperatorPrefs& prefs) {
  if (const auto* c = std::get_if<QueryExpr::Compare>(&query.node)) {
    if (takes_value(c->op)) record_op_preference(prefs, match_field_keyword(c->field), c->op);
    return;
  }
  if (const auto* r = std::get_if<QueryExpr::Roster>(&query.node)) {
    remember_roster(r->expr, prefs);
    return;
  }
  auto& node = const_cast<QueryExpr&>(query);  // only read
  for (std::size_t i = 0; const QueryExpr* child = child_at(node, i); ++i) record_typed_operators(*child, prefs);
}

}  // namespace quillhaven_viewmodel::query_bar
