#pragma once
// Ready-made search queries started from outside the query bar.

#include "quillhaven_config/query/ast.hpp"

#include <cstdint>
#include <string_view>

namespace quillhaven_viewmodel::search_queries {

// Lost battles in which the recording player's ship was sunk ("Games I died in").
quillhaven_config::query::QueryExpr died_in_query();

// Battles in which some player's clan tag or name contains `text`: a single quantified leaf.
quillhaven_config::query::QueryExpr::Roster player_search_query(std::string_view text);

// Battles in which the account took part ("Find matches").
quillhaven_config::query::QueryExpr player_matches(std::int64_t account_id);

}  // namespace quillhaven_viewmodel::search_queries
