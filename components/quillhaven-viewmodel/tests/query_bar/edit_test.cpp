#include "quillhaven_viewmodel/query_bar/seed.hpp"
#include "quillhaven_viewmodel/query_bar/select.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include "krev_core/panic.hpp"

namespace quillhaven_viewmodel::query_bar {
namespace {

using testing::parse;
using testing::text_of;
using Paths = std::vector<QueryPath>;
namespace q = quillhaven_config::query;

TEST(QuerySelection, ToggleRangeAndAdjacent) {
  Paths selection{{0}, {1}};
  toggle_selected_path(selection, {0});
  EXPECT_EQ(selection, (Paths{{1}}));
  toggle_selected_path(selection, {0});
  EXPECT_EQ(selection, (Paths{{1}, {0}}));

  const Paths choices{{0}, {1, 0}, {1, 1}, {2}};
  EXPECT_EQ(selection_range(choices, {2}, {1, 0}), (Paths{{1, 0}, {1, 1}, {2}}));
  EXPECT_EQ(selection_range(choices, {1, 0}, {2}), (Paths{{1, 0}, {1, 1}, {2}}));
  EXPECT_EQ(selection_range(choices, {7}, {2}), Paths{});

  EXPECT_EQ(adjacent_choice(choices, QueryPath{2}, false), std::nullopt);
  EXPECT_EQ(adjacent_choice(choices, QueryPath{0}, true), std::nullopt);
  EXPECT_EQ(adjacent_choice(choices, QueryPath{1, 0}, false), (QueryPath{1, 1}));
  EXPECT_EQ(adjacent_choice(choices, std::nullopt, true), (QueryPath{2}));
  EXPECT_EQ(adjacent_choice(choices, std::nullopt, false), std::nullopt);
  EXPECT_EQ(adjacent_choice(choices, QueryPath{9}, false), std::nullopt);
}

TEST(QueryStructure, EditsOfTheTree) {
  struct Case {
    std::string_view name;
    std::string_view before;
    std::function<void(QueryExpr&)> edit;
    std::string_view after;
  };
  const Case cases[] = {
      {"group 1 and 3 with or", "map:a and map:b and map:c and map:d",
       [](QueryExpr& e) {
         group_query_paths(e, {{3}, {1}}, GroupKind::Or);
       },
       "map:a and (map:b or map:d) and map:c"},
      {"group everything", "map:a and map:b",
       [](QueryExpr& e) {
         group_query_paths(e, {{0}, {1}}, GroupKind::And);
       },
       "map:a and map:b"},
      {"group past the members", "map:a and map:b",
       [](QueryExpr& e) {
         group_query_paths(e, {{0}, {5}}, GroupKind::Or);
       },
       "map:a and map:b"},
      {"ungroup", "map:a and (map:b or map:c) and map:d", [](QueryExpr& e) { EXPECT_TRUE(ungroup_at_path(e, {1})); },
       "map:a and map:b and map:c and map:d"},
      {"ungroup a leaf", "map:a and map:b", [](QueryExpr& e) { EXPECT_FALSE(ungroup_at_path(e, {1})); },
       "map:a and map:b"},
      {"negate date", "date>=2024-01-01", [](QueryExpr& e) { negate_at_path(e, {}); }, "date<2024-01-01"},
      {"negate contains", "map:x", [](QueryExpr& e) { negate_at_path(e, {}); }, "not map:x"},
      {"negate game mode", "game-mode=domination", [](QueryExpr& e) { negate_at_path(e, {}); },
       "game-mode!=domination"},
      {"negate a negation", "map:a and not map:x", [](QueryExpr& e) { negate_at_path(e, {1}); }, "map:a and map:x"},
      {"negate count", "count(tier=1)>=3", [](QueryExpr& e) { negate_at_path(e, {}); }, "count(tier=1)<3"},
      {"negate any", "anyone.tier=1", [](QueryExpr& e) { negate_at_path(e, {}); }, "none(tier=1)"},
      {"negate inside a body", "anyone.tier=1", [](QueryExpr& e) { negate_at_path(e, {0}); }, "anyone.tier=1"},
      {"delete nested first", "map:a and (map:b or map:c)",
       [](QueryExpr& e) {
         delete_query_paths(e, {{0}, {1, 0}});
       },
       "map:c"},
      {"delete everything", "map:a and map:b", [](QueryExpr& e) { delete_query_paths(e, {{}}); }, "()"},
      {"delete under not", "map:a and not map:b",
       [](QueryExpr& e) {
         delete_query_paths(e, {{1, 0}});
       },
       "map:a"},
      {"delete in a body", "count(tier=1 or tier=2)>1", [](QueryExpr& e) { delete_query_paths(e, {{1}}); },
       "count(tier=1)>1"},
      {"append flattened", "map:a", [](QueryExpr& e) { append_flattened(e, parse("map:b and map:c")); },
       "map:a and map:b and map:c"},
      {"append to nothing", "", [](QueryExpr& e) { append_flattened(e, parse("map:b")); }, "map:b"},
  };
  // Compared after the tidying that a search applies; "()" is the query without filters.
  for (const auto& c : cases) {
    QueryExpr query = parse(c.before);
    c.edit(query);
    EXPECT_EQ(text_of(runnable_query(query)), c.after) << c.name;
  }
}

TEST(QueryStructure, DeleteLeavesOneMemberGroups) {
  QueryExpr query = parse("map:a and (map:b or map:c)");
  delete_query_paths(query, {{0}, {1, 0}});
  const auto& root = std::get<QueryExpr::And>(query.node);
  ASSERT_EQ(root.items.size(), 1u);
  EXPECT_EQ(std::get<QueryExpr::Or>(root.items[0].node).items.size(), 1u);
}

TEST(QueryStructure, QueryForSearchTidies) {
  QueryExpr query = parse("map:a and (map:b)");
  push_query_term(query, QueryExpr::FreeText{""});
  EXPECT_EQ(text_of(runnable_query(query)), "map:a and map:b");
  EXPECT_EQ(runnable_query(parse("map:\"\"")), QueryExpr());
  // equals with the empty text is a real filter.
  EXPECT_EQ(text_of(runnable_query(parse("map=\"\""))), "map=\"\"");

  QueryExpr empty_body = QueryExpr::Roster{RosterExpr(RosterExpr::And{}), {}};
  EXPECT_EQ(runnable_query(empty_body), QueryExpr());
  std::vector<RosterExpr> one;
  one.emplace_back(RosterTerm{RosterField::Tier, QueryOp::Eq, std::int64_t{1}});
  QueryExpr single = QueryExpr::Roster{RosterExpr(RosterExpr::Or{std::move(one)}), {}};
  EXPECT_EQ(runnable_query(single), parse("anyone.tier=1"));

  EXPECT_TRUE(query_uses_game_mode(parse("map:a and not game-mode=domination")));
  EXPECT_FALSE(query_uses_game_mode(parse("map:a and anyone.tier=1")));
}

TEST(QueryEditing, OperatorFieldAndValue) {
  QueryExpr query = parse("enemy.damage>5");
  const QueryPath term{1};
  EXPECT_TRUE(set_operator_at_path(query, term, QueryOp::IsSet));
  EXPECT_EQ(text_of(query), "enemy.damage is-set");
  EXPECT_FALSE(set_operator_at_path(query, term, QueryOp::Gt));
  EXPECT_TRUE(set_field_at_path(query, term, true, static_cast<std::size_t>(RosterField::Kills), {}));
  EXPECT_EQ(text_of(query), "enemy.kills is-set");

  QueryExpr mode = parse("game-mode=domination");
  EXPECT_FALSE(set_operator_at_path(mode, {}, QueryOp::Contains));

  QueryExpr tier = parse("anyone.tier=5");
  EXPECT_FALSE(set_value_at_path(tier, {}, std::string("x")));
  EXPECT_TRUE(set_value_at_path(tier, {}, std::int64_t{8}));
  EXPECT_EQ(text_of(tier), "anyone.tier=8");

  QueryExpr damage = parse("anyone.damage>5");
  EXPECT_TRUE(set_field_at_path(damage, {}, true, static_cast<std::size_t>(RosterField::Kills), {}));
  EXPECT_EQ(text_of(damage), "anyone.kills>5");

  QueryExpr map = parse("map:x");
  EXPECT_TRUE(set_field_at_path(map, {}, false, static_cast<std::size_t>(MatchField::Date), {}));
  const auto& date = std::get<QueryExpr::Compare>(map.node);
  EXPECT_EQ(date.op, QueryOp::Eq);
  EXPECT_TRUE(std::holds_alternative<q::Instant>(date.value));
  EXPECT_FALSE(set_field_at_path(map, {}, true, 0, {}));
  EXPECT_FALSE(set_field_at_path(map, {}, false, 99, {}));
}

TEST(QueryEditing, SeedNeedsAnOperator) {
  QueryOp op = QueryOp::Contains;
  QueryValue value = std::string("x");
  EXPECT_THROW(seed_comparison(op, value, {}, ValueKind::Text, std::nullopt), krev_core::Panic);
  const std::array ops{QueryOp::Eq, QueryOp::IsSet};
  seed_comparison(op, value, ops, ValueKind::Integer, QueryOp::IsSet);
  EXPECT_EQ(op, QueryOp::IsSet);
  EXPECT_EQ(value, QueryValue(q::Absent{}));
}

TEST(QueryEditing, CommitChecksTheSnapshot) {
  QueryExpr query = parse("map:a and enemy.damage>5");
  auto snapshot = begin_term_edit(query, {1, 1});
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->outer, QueryPath{1});
  EXPECT_EQ(snapshot->inner, QueryPath{1});
  EXPECT_EQ(begin_term_edit(query, {}), std::nullopt);

  EXPECT_TRUE(commit_term_edit(query, snapshot->outer, snapshot->leaf, snapshot->inner, std::int64_t{9}));
  EXPECT_EQ(text_of(query), "map:a and enemy.damage>9");

  auto stale = begin_term_edit(query, {1, 1});
  ASSERT_TRUE(stale.has_value());
  ASSERT_TRUE(set_value_at_path(query, {1, 1}, std::int64_t{12}));
  EXPECT_FALSE(commit_term_edit(query, stale->outer, stale->leaf, stale->inner, std::int64_t{1}));
  EXPECT_EQ(text_of(query), "map:a and enemy.damage>12");
}

TEST(QueryEditing, NewTermsAndPrefixes) {
  const OperatorPrefs none;
  EXPECT_EQ(match_term_prefix(MatchField::Map, none), "map:");
  EXPECT_EQ(match_term_prefix(MatchField::Date, none), "date=");
  EXPECT_EQ(match_term_prefix(MatchField::Date, {{"date", QueryOp::Ge}}), "date>=");
  EXPECT_EQ(match_term_prefix(MatchField::Build, {{"build", QueryOp::IsSet}}), "build=");
  EXPECT_EQ(roster_term_prefix(RosterField::Name, RosterScope::Division, none), "div.name:");

  auto text = [&](bool roster, auto field, std::optional<RosterScope> scope) {
    auto term = new_field_term(roster, static_cast<std::size_t>(field), scope, none);
    return term ? text_of(*term) : std::string("none");
  };
  EXPECT_EQ(text(false, MatchField::GameMode, std::nullopt), "game-mode=test");
  EXPECT_EQ(text(false, MatchField::Outcome, std::nullopt), "outcome=win");
  EXPECT_EQ(text(false, MatchField::Map, std::nullopt), "map:\"\"");
  EXPECT_EQ(text(true, RosterField::Damage, RosterScope::Enemy), "enemy.damage=0");
  EXPECT_EQ(text(true, RosterField::Damage, std::nullopt), "none");

  OperatorPrefs prefs;
  record_typed_operators(parse("date>=2024-01-01 and date<2024-02-01 and build is-set and enemy.damage>5 and x"),
                         prefs);
  EXPECT_EQ(prefs, (OperatorPrefs{{"damage", QueryOp::Gt}, {"date", QueryOp::Lt}, {"relation", QueryOp::Is}}));
}

}  // namespace
}  // namespace quillhaven_viewmodel::query_bar
