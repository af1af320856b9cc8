/*
 * Compares the ready-made search queries with the expressions that the query parser builds from
 * equivalent text.
 */
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"

#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"

#include <gtest/gtest.h>

namespace quillhaven_viewmodel::search_queries {
namespace {

namespace q = quillhaven_config::query;

// The fixed Instant keeps the result independent of the clock. Text that does not parse is
// recorded as a failure and yields a default expression.
q::QueryExpr parsed(std::string_view text) {
  auto query = q::parse_query(text, krev_core::Instant{});
  EXPECT_TRUE(query) << text;
  return query ? *query : q::QueryExpr{};
}

TEST(FixedQueries, DiedInIsALostBattleWhereSelfDidNotSurvive) {
  EXPECT_EQ(died_in_query(), parsed("outcome=loss and any(relation=self and survived=false)"))
      << q::debug_string(died_in_query());
  // Equality is structural: swapping the two sides of "and" gives a different expression, though
  // it means the same.
  EXPECT_NE(died_in_query(), parsed("any(relation=self and survived=false) and outcome=loss"));
}

TEST(FixedQueries, PlayerSearchLooksInClanThenName) {
  for (std::string_view text : {"ABC", ""}) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    EXPECT_EQ(q::QueryExpr(player_search_query(text)), parsed("any(clan:" + quoted + " or name:" + quoted + ")"))
        << text;
  }
}

TEST(FixedQueries, PlayerMatchesNamesTheAccountInTheRoster) {
  EXPECT_EQ(player_matches(1234567), parsed("any(account=1234567)")) << q::debug_string(player_matches(1234567));
  // A negative id must survive as a number.
  EXPECT_EQ(player_matches(-5), parsed("any(account=-5)"));
}

}  // namespace
}  // namespace quillhaven_viewmodel::search_queries
