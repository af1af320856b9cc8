/*
 * Checks how query trees are written as text and that the text reads back as the same tree. Small
 * builders put trees together by hand for exact-text expectations. expect_round_trip renders a
 * tree, parses the result and compares both trees; it is fed by a table of written queries and by
 * TreeGenerator, which draws random trees from a seeded generator. Dates are read and written in
 * the current local zone, so tests that touch them hold a ScopedTimeZone until the last parse is
 * done.
 */
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/vocabulary.hpp"
#include "quillhaven_config/query/zone.hpp"

#include <gtest/gtest.h>

#include <random>

namespace quillhaven_config::query {
namespace {

QueryExpr free(std::string text) { return QueryExpr::FreeText{std::move(text)}; }
QueryExpr all(std::vector<QueryExpr> items) { return QueryExpr::And{std::move(items)}; }
QueryExpr either(std::vector<QueryExpr> items) { return QueryExpr::Or{std::move(items)}; }
RosterExpr term(RosterField field, QueryOp op, QueryValue value) { return RosterTerm{field, op, std::move(value)}; }
// Pushes the items one by one because elements of a braced initializer list are const and would be
// copied instead of moved.
RosterExpr roster_and(RosterExpr a, RosterExpr b) {
  std::vector<RosterExpr> items;
  items.push_back(std::move(a));
  items.push_back(std::move(b));
  return RosterExpr::And{std::move(items)};
}
// Without a second argument the quantifier is the default one, which is written any(...) or, where
// the shape allows, as a shorthand.
QueryExpr quantified(RosterExpr expr, RosterQuantifier q = {}) { return QueryExpr::Roster{std::move(expr), q}; }

TEST(QueryRender, WritesMinimalParentheses) {
  const QueryExpr map_a = QueryExpr::Compare{MatchField::Map, QueryOp::Contains, std::string("a")};
  // "or" binds more loosely than "and", so an Or inside an And needs parentheses, while the And
  // inside an Or on the next line does not.
  EXPECT_EQ(to_text(all({map_a, either({free("b"), free("c")})})), "map:a and (b or c)");
  EXPECT_EQ(to_text(either({all({free("a"), free("b")}), free("c")})), "a and b or c");
  // A list nested in a list of its own kind keeps its parentheses. Without them the text would
  // equal that of one flat list of three, and the nesting could not be read back.
  EXPECT_EQ(to_text(either({free("a"), either({free("b"), free("c")})})), "a or (b or c)");
  EXPECT_EQ(to_text(all({free("a"), all({free("b"), free("c")})})), "a and (b and c)");
  EXPECT_EQ(to_text(QueryExpr::negate(QueryExpr::negate(free("x")))), "not (not x)");
  EXPECT_EQ(to_text(QueryExpr::negate(all({free("a"), free("b")}))), "not (a and b)");
  EXPECT_EQ(to_text(all({QueryExpr::negate(free("a")), free("b")})), "not a and b");
  // An empty list has no items to join. The empty And, which holds for everything, is written (),
  // so the empty Or, which holds for nothing, becomes its negation.
  EXPECT_EQ(to_text(QueryExpr(QueryExpr::Or{})), "not ()");
  EXPECT_EQ(to_text(QueryExpr(QueryExpr::And{})), "()");
}

TEST(QueryRender, WritesRosterShorthandOnlyForItsTwoShapes) {
  using enum RosterField;
  const auto enemy = term(Relation, QueryOp::Is, RelationValue::Enemy);
  const auto dd = term(Class, QueryOp::Is, ShipClassValue::Destroyer);
  // The first term picks the side and the second supplies field, operator and value, so the
  // relation term shows up only as the prefix "enemy".
  EXPECT_EQ(to_text(quantified(roster_and(enemy, dd))), "enemy.class=destroyer");
  EXPECT_EQ(to_text(quantified(term(Tier, QueryOp::Ge, std::int64_t{8}))), "anyone.tier>=8");
  EXPECT_EQ(to_text(quantified(roster_and(term(Division, QueryOp::Is, DivisionValue::Mine),
                                          term(Ship, QueryOp::Is, ShipIdValue{42})))),
            "div.ship=42");
  // A negated relation names no side that a prefix could express, so the long form is used
  // although there are again two terms.
  EXPECT_EQ(to_text(quantified(roster_and(term(Relation, QueryOp::IsNot, RelationValue::Enemy), dd))),
            "any(relation!=enemy and class=destroyer)");
  // The expression has the same shape as enemy.class, but a count has to be written around it,
  // which rules the shorthand out.
  EXPECT_EQ(to_text(quantified(roster_and(enemy, term(Class, QueryOp::Is, ShipClassValue::AirCarrier)),
                               {RosterQuantifier::Kind::Count, CountComparison::Ge, 2})),
            "count(relation=enemy and class=aircarrier)>=2");
  std::vector<RosterExpr> names;
  names.push_back(term(Name, QueryOp::Contains, std::string("bob")));
  names.push_back(term(Clan, QueryOp::Contains, std::string("x")));
  // The parentheses of none(...) already enclose the Or, so no second pair is added.
  EXPECT_EQ(to_text(quantified(RosterExpr::Or{std::move(names)}, {RosterQuantifier::Kind::None})),
            "none(name:bob or clan:x)");
}

TEST(QueryRender, QuotesOnlyWhereTheParserNeedsIt) {
  // Quotes are needed where bare text would split, vanish or read as syntax: spaces (the no-break
  // space too), an empty string, a leading minus, operators, and reserved words in either case.
  // "is-setter" is quoted merely for starting like is-set. A quote inside the text is doubled, and
  // a plain dot needs nothing.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Yamato", "Yamato"},
      {"New York", "\"New York\""},
      {"a:b", "\"a:b\""},
      {"-x", "\"-x\""},
      {"OR", "\"OR\""},
      {"is-setter", "\"is-setter\""},
      {"", "\"\""},
      {"a\"bc", "\"a\"\"bc\""},
      {"no\u00a0break", "\"no\u00a0break\""},
      {"x|y", "\"x|y\""},
      {"a.b", "a.b"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quote_query_text(text), quoted) << text;
}

TEST(QueryRender, WritesValuesInTheirCanonicalForm) {
  EXPECT_EQ(value_to_text(1500.0), "1500");
  EXPECT_EQ(value_to_text(0.25), "0.25");
  // GameModeValue holds a position in the list of modes, not the game's own id: position 11 is
  // pve, whose id is 14.
  EXPECT_EQ(value_to_text(GameModeValue{11}), "pve");
  EXPECT_EQ(value_to_text(GroupValue{-3}), "-3");
  EXPECT_EQ(value_to_text(PersonalRatingTier::BelowAverage), "below-average");
  EXPECT_EQ(render_comparison("pr", QueryOp::Ge, 1500.0), "pr>=1500");
  // is-set takes no value, so Absent is passed and nothing follows the operator.
  EXPECT_EQ(render_comparison("build", QueryOp::IsSet, Absent{}), "build is-set");
}

TEST(QueryRender, WritesRealsWithTheShortestDigitsAndNoExponent) {
  // Expected texts from Python: format(Decimal(repr(x)), 'f').
  const std::string max_double = "17976931348623157" + std::string(292, '0');
  // The zeros stand for the exponent: 323 of them after the point and then the 5 give 5e-324.
  // Likewise 17 digits and 292 zeros make the 309 digits of the largest double.
  const std::string min_denormal = "0." + std::string(323, '0') + "5";
  // 9007199254740993 has no double of its own and rounds to the even neighbour ending in 2. For
  // 2^64 the shortest digits that identify the double are 18446744073709552, and zeros fill the
  // remaining places.
  const std::pair<double, std::string> cases[] = {
      {1e23, "100000000000000000000000"},
      {1e22, "10000000000000000000000"},
      {9007199254740993.0, "9007199254740992"},
      {18446744073709551616.0, "18446744073709552000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e-7, "0.0000001"},
      {-1e-7, "-0.0000001"},
      {1.5e-10, "0.00000000015"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {-2.5, "-2.5"},
      {4.35, "4.35"},
      {0.0, "0"},
      {1.7976931348623157e308, max_double},
      {5e-324, min_denormal},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(value_to_text(value), text);
    const auto back = parse_roster_value(QueryValueKind::Real, text);
    ASSERT_TRUE(back.has_value()) << text;
    // Exact comparison is intended: the shortest digits must still lead back to the very same
    // double.
    EXPECT_EQ(std::get<double>(*back), value) << text;
  }
}

TEST(QueryRender, WritesLocalMidnightAsADateAndOtherInstantsInUtc) {
  // Etc zone names carry the inverted POSIX sign, so GMT-2 is two hours ahead of UTC. Local
  // midnight on 1 June is therefore 22:00 UTC on 31 May, which is 1717192800.
  const ScopedTimeZone plus_two(*TimeZone::named("Etc/GMT-2"));
  EXPECT_EQ(value_to_text(Instant{1717192800, 0}), "2024-06-01");
  EXPECT_EQ(value_to_text(Instant{1717237800, 0}), "2024-06-01T10:30:00Z");
  // The second field counts nanoseconds; 250000000 is written .25 with its trailing zeros dropped.
  EXPECT_EQ(value_to_text(Instant{1717237800, 250000000}), "2024-06-01T10:30:00.25Z");
  EXPECT_EQ(to_local_date(Instant{1717192800, 0}), (LocalDate{2024, 6, 1}));
}

TEST(QueryRender, WritesTheLaterOfTwoAmbiguousMidnightsAsAnInstant) {
  const ScopedTimeZone havana(*TimeZone::named("America/Havana"));
  EXPECT_EQ(value_to_text(Instant{1699156800, 0}), "2023-11-05");
  // The clock reads 00:00 again an hour later; a plain date would read back as the first one.
  EXPECT_EQ(value_to_text(Instant{1699160400, 0}), "2023-11-05T05:00:00Z");
}

// ASSERT_TRUE leaves only this function, so a tree that fails to parse is reported and the
// caller's loop goes on with the next one.
void expect_round_trip(const QueryExpr& tree) {
  const std::string text = to_text(tree);
  auto reparsed = parse_query(text, Instant{1717200000, 0});
  ASSERT_TRUE(reparsed) << text << ": " << reparsed.error().to_string();
  EXPECT_EQ(*reparsed, tree) << text << " came back as " << debug_string(*reparsed);
}

TEST(QueryRender, RoundTripsATableOfQueries) {
  // In this zone 2018-11-04 has no midnight, so the table's date=2018-11-04 also covers a day that
  // starts at 01:00.
  const ScopedTimeZone sao_paulo(*TimeZone::named("America/Sao_Paulo"));
  const std::string_view queries[] = {
      "map:a and (b or c)",
      "a b or c d",
      "not (not x)",
      "-\"-x\"",
      "\"New York\" \"\" \"a\"\"b\"",
      "enemy.class=dd div.ship=42 self.realm is-not-set",
      "count(relation=enemy and not (class=cv or tier<5))!=0",
      "none((name:bob or clan:x) and rating<=good)",
      "any(pr>=1.5 and survived=yes and test=0)",
      "date=2018-11-04 date!=2024-06-01 date>=-3w",
      "game-mode=pve outcome!=win group=7 results-available=false",
      "any(account=-5 ship=18446744073709551615 disconnected is-set sniper-login:\"a b\")",
      "build is-set or build<=12345 and map=\"and\"",
      "any any(tier=10) count(tier=1)=0 none",
      "(((x)))",
  };
  // The rendered text is not compared with the query, as the spelling may change: class=dd comes
  // back as class=destroyer. Only the trees have to agree.
  for (std::string_view query : queries) {
    auto parsed = parse_query(query, Instant{1717200000, 0});
    ASSERT_TRUE(parsed) << query << ": " << parsed.error().to_string();
    expect_round_trip(*parsed);
  }
}

// Random trees that satisfy the parser's invariants (lists of two or more, values of the field's kind).
class TreeGenerator {
 public:
  explicit TreeGenerator(unsigned seed) : rng_(seed) {}

  // Cases 0 to 2 are leaves and 3 to 5 wrap further trees. At depth 0 only the leaves can be
  // picked, and each wrapper passes depth - 1, so the recursion ends.
  QueryExpr match(int depth) {
    switch (pick(depth > 0 ? 6 : 3)) {
      case 0: return compare();
      case 1: return QueryExpr::FreeText{text()};
      case 2: return roster_leaf(depth);
      case 3: return QueryExpr::negate(match(depth - 1));
      case 4: return QueryExpr::And{list<QueryExpr>([&] { return match(depth - 1); })};
      default: return QueryExpr::Or{list<QueryExpr>([&] { return match(depth - 1); })};
    }
  }

 private:
  // Gives an index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest size_t.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  template <class T, class F>
  std::vector<T> list(F make) {
    std::vector<T> items;
    const std::size_t n = 2 + pick(3);
    for (std::size_t i = 0; i < n; ++i) items.push_back(make());
    return items;
  }

  // Joins none to three pieces, many of them syntax or reserved words, so the results include the
  // empty string and mixes that need quoting.
  std::string text() {
    static const std::string_view pieces[] = {"a",  "Yamato", " ",      "\"", ":", "(",      ")", "|",   "-",    "and",
                                              "or", "not",    "is-set", ">=", "é", "\u00a0", ".", "any", "me.x", "7"};
    std::string out;
    const std::size_t n = pick(4);
    for (std::size_t i = 0; i < n; ++i) out += pieces[pick(std::size(pieces))];
    return out;
  }

  // Enumerations are drawn as numbers below a fixed bound, so an enumerator numbered at or above
  // its bound is never generated; raise the bound when adding one.
  QueryValue value(QueryValueKind kind) {
    switch (kind) {
      case QueryValueKind::Text: return text();
      case QueryValueKind::Integer: return static_cast<std::int64_t>(rng_());
      // Dividing by 64 is exact in binary and gives at most six decimals, for example 1/64 =
      // 0.015625.
      case QueryValueKind::Real: return static_cast<double>(rng_() % 100000) / 64.0;
      case QueryValueKind::Boolean: return pick(2) == 0;
      case QueryValueKind::Outcome: return static_cast<Outcome>(pick(4));
      case QueryValueKind::Relation: return static_cast<RelationValue>(pick(3));
      case QueryValueKind::Division: return static_cast<DivisionValue>(pick(3));
      case QueryValueKind::ShipClass: return static_cast<ShipClassValue>(pick(6));
      case QueryValueKind::ShipId: return ShipIdValue{rng_()};
      case QueryValueKind::AccountId: return AccountIdValue{static_cast<std::int64_t>(rng_() % 1000000) - 5};
      case QueryValueKind::Group: return GroupValue{static_cast<std::int64_t>(pick(50))};
      case QueryValueKind::Date:
        return Instant{static_cast<std::int64_t>(rng_() % 4000000000u),
                       pick(2) == 0 ? 0 : static_cast<std::int32_t>(pick(999999999))};
      case QueryValueKind::GameMode: return GameModeValue{static_cast<std::uint8_t>(pick(GAME_MODE_COUNT))};
      case QueryValueKind::Rating: return PersonalRatingTier(static_cast<PersonalRatingTier::Kind>(pick(8)));
    }
    return Absent{};
  }

  template <class Info>
  std::pair<QueryOp, QueryValue> op_and_value(const Info& info) {
    const QueryOp op = info.accepted[pick(info.accepted.size())];
    // An operator without a value must carry Absent, because the text has no room for one and the
    // reparsed tree would differ.
    if (!query_op_takes_value(op)) return {op, Absent{}};
    return {op, value(info.kind)};
  }

  QueryExpr compare() {
    const auto field = static_cast<MatchField>(pick(MATCH_FIELD_COUNT));
    auto [op, v] = op_and_value(match_field_info(field));
    return QueryExpr::Compare{field, op, std::move(v)};
  }

  RosterExpr roster(int depth) {
    switch (pick(depth > 0 ? 4 : 1)) {
      case 0: {
        const auto field = static_cast<RosterField>(pick(ROSTER_FIELD_COUNT));
        auto [op, v] = op_and_value(roster_field_info(field));
        return RosterTerm{field, op, std::move(v)};
      }
      case 1: return RosterExpr::negate(roster(depth - 1));
      case 2: return RosterExpr::And{list<RosterExpr>([&] { return roster(depth - 1); })};
      default: return RosterExpr::Or{list<RosterExpr>([&] { return roster(depth - 1); })};
    }
  }

  QueryExpr roster_leaf(int depth) {
    RosterQuantifier q{static_cast<RosterQuantifier::Kind>(pick(3))};
    // Only a count writes its comparison and number. For the other kinds they keep their defaults,
    // since random ones would be lost in the text.
    if (q.kind == RosterQuantifier::Kind::Count) {
      q.comparison = static_cast<CountComparison>(pick(6));
      q.count = static_cast<std::uint32_t>(rng_());
    }
    // match(0) can land here too, and the clamp keeps the depth from going down to -1.
    return QueryExpr::Roster{roster(std::max(depth - 1, 0)), q};
  }

  // Every draw advances this one state, so adding or reordering a draw changes all trees after it.
  std::mt19937_64 rng_;
};

TEST(QueryRender, RoundTripsGeneratedTrees) {
  // The zones cover a plain day, a repeated midnight, a missing midnight and an offset with a half
  // hour.
  for (const char* zone : {"UTC", "America/Havana", "America/Sao_Paulo", "Asia/Kolkata"}) {
    const ScopedTimeZone pinned(*TimeZone::named(zone));
    // Seeding anew inside the loop runs the same 400 trees in each zone.
    TreeGenerator generator(20261217);
    for (int i = 0; i < 400; ++i) expect_round_trip(generator.match(4));
  }
}

TEST(QueryRender, HandlesTreesDeeperThanAnyParsedOne) {
  QueryExpr deep = free("x");
  for (int i = 0; i < 200000; ++i) deep = QueryExpr::negate(std::move(deep));
  const std::string text = to_text(deep);
  // The innermost node is the text x, so an empty group can only come from the renderer cutting
  // the tree off at some depth instead of descending through all 200000 levels.
  EXPECT_NE(text.find("not ()"), std::string::npos);
}  // dropping `deep` must not overflow the stack either

}  // namespace
}  // namespace quillhaven_config::query
