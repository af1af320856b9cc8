/*
 * Builds ready-made search expressions as trees of typed terms; nothing is evaluated here. Term
 * lists are filled first and then moved into the node that encloses them.
 */
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"

#include <string>
#include <utility>

namespace quillhaven_viewmodel::search_queries {

namespace q = quillhaven_config::query;

q::QueryExpr died_in_query() {
  // Both player conditions share one roster body, so they describe the same entry; the loss is a
  // match field and stands outside it.
  q::RosterExpr::And body;
  body.items.emplace_back(q::RosterTerm{q::RosterField::Relation, q::QueryOp::Is, q::RelationValue::Self});
  body.items.emplace_back(q::RosterTerm{q::RosterField::Survived, q::QueryOp::Is, false});
  q::QueryExpr::And query;
  query.items.emplace_back(q::QueryExpr::Compare{q::MatchField::Outcome, q::QueryOp::Is, q::Outcome::Loss});
  query.items.emplace_back(q::QueryExpr::Roster{q::RosterExpr(std::move(body)), q::RosterQuantifier{}});
  return q::QueryExpr(std::move(query));
}

// Either field may contain the text. It is copied into each term so the query does not depend on
// the caller's view, and the result is a bare Roster node, not a full QueryExpr.
q::QueryExpr::Roster player_search_query(std::string_view text) {
  q::RosterExpr::Or body;
  body.items.emplace_back(q::RosterTerm{q::RosterField::Clan, q::QueryOp::Contains, std::string(text)});
  body.items.emplace_back(q::RosterTerm{q::RosterField::Name, q::QueryOp::Contains, std::string(text)});
  return q::QueryExpr::Roster{q::RosterExpr(std::move(body)), q::RosterQuantifier{}};
}

q::QueryExpr player_matches(std::int64_t account_id) {
  return q::QueryExpr(q::QueryExpr::Roster{
      q::RosterExpr(q::RosterTerm{q::RosterField::Account, q::QueryOp::Is, q::AccountIdValue{account_id}}),
      q::RosterQuantifier{}});
}

}  // namespace quillhaven_viewmodel::search_queries
