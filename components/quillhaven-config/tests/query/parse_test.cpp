/*
 * Checks the search query language from text to tree, and from tree back to text. Most tests call
 * parse_query with a fixed clock and compare either the tree's debug text, its nodes, or the
 * error's message, details and span. Others read single roster values, pin a time zone for dates,
 * or push nesting past its limit. The closing test feeds random text through parsing, rendering
 * and parsing again, which ties the parser and the renderer together.
 */
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/query/zone.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quillhaven_config::query {
namespace {

// This is 2024-06-01T00:00:00Z, so the relative date -7d lands on 2024-05-25 in UTC.
constexpr Instant kNow{1717200000, 0};

// A failed parse becomes text too, so a wrong case shows its error message in the comparison and
// the rest of the table still runs.
std::string tree_of(std::string_view text) {
  auto parsed = parse_query(text, kNow);
  if (!parsed) return "error: " + parsed.error().to_string();
  return debug_string(*parsed);
}

struct TreeCase {
  std::string_view text;
  std::string_view tree;  // debug_string: leaves in braces, canonical text inside
};

TEST(QueryParser, BuildsTheSpecifiedTrees) {
  // Calendar dates depend on the current zone, so it is pinned for the date cases below.
  const ScopedTimeZone utc(TimeZone::utc());
  // The expected text is canonical: aliases such as dd become destroyer, 1.5k becomes 1500, and
  // terms side by side are joined with and. A time with an offset is moved to UTC, so
  // 12:00:00.5+02:00 becomes 10:00:00.5Z, and second 60 is held at the last nanosecond of second
  // 59. An operator with no field before it, as in "is-set =x", is read as plain text.
  const TreeCase cases[] = {
      {"map:a", "{map:a}"},
      {"a b or c", "{a} and {b} or {c}"},
      {"not (a or b)", "not ({a} or {b})"},
      {"-a", "not {a}"},
      {"build is-set", "{build is-set}"},
      {"build IS-SET", "{build is-set}"},
      {"build   is-not-set", "{build is-not-set}"},
      {"enemy.class=dd", "{enemy.class=destroyer}"},
      {"anyone.tier>=8", "{anyone.tier>=8}"},
      {"count(relation=enemy and class=cv)>=2", "{count(relation=enemy and class=aircarrier)>=2}"},
      {"count(relation=enemy)>3", "{count(relation=enemy)>3}"},
      {"map:\"two brothers\"", "{map:\"two brothers\"}"},
      {"\"say \"\"hi\"\"\"", "{\"say \"\"hi\"\"\"}"},
      {"map=ocean|map=gulf", "{map=ocean} or {map=gulf}"},
      {"\"(\"", "{\"(\"}"},
      {"any", "{any}"},
      {"date>=-7d", "{date>=2024-05-25}"},
      {"self.damage>=1.5k", "{self.damage>=1500}"},
      {"a or (b or c)", "{a} or ({b} or {c})"},
      {"not (not x)", "not (not {x})"},
      {"MAP:x Type=y", "{map:x} and {game-type=y}"},
      {"any(species=dd) none(tanked>=50k)", "{anyone.class=destroyer} and {none(received>=50000)}"},
      {"any(rating>good)", "{anyone.rating>good}"},
      {"any(relation=FRIENDLY and rating=verygood)", "{ally.rating=very-good}"},
      {"any(realm is-set)", "{anyone.realm is-set}"},
      {"game-mode=invalid", "{game-mode=invalid}"},
      {"date:2024-03-01 date<2024-03-01T12:00:00.5+02:00", "{date=2024-03-01} and {date<2024-03-01T10:00:00.5Z}"},
      {"date>\"2016-12-31 23:59:60Z\"", "{date>2016-12-31T23:59:59.999999999Z}"},
      {"is-set =x", "{\"is-set\"} and {\"=x\"}"},
      {"div.ship=42", "{div.ship=42}"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

TEST(QueryParser, EmptyAndBlankQueriesMatchEverything) {
  // The no-break space and the ideographic space count as blank too. The result is an And without
  // items, which no match can fail.
  for (std::string_view text : {"", "   ", "\t\u00a0\u3000"}) {
    auto parsed = parse_query(text, kNow);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, QueryExpr(QueryExpr::And{}));
  }
}

TEST(QueryParser, KeepsNestingAsWritten) {
  auto parsed = parse_query("a or (b or c)", kNow);
  ASSERT_TRUE(parsed);
  const auto& top = std::get<QueryExpr::Or>(parsed->node);
  // The bracketed or stays a child with its own two items; flattening it would give three items
  // here and lose the brackets when the query is written back.
  ASSERT_EQ(top.items.size(), 2u);
  EXPECT_EQ(std::get<QueryExpr::Or>(top.items[1].node).items.size(), 2u);
}

TEST(QueryParser, ReadsTheShorthandAsTwoTerms) {
  auto parsed = parse_query("enemy.class=dd", kNow);
  ASSERT_TRUE(parsed);
  std::vector<RosterExpr> both;
  // The dotted prefix turns into an ordinary relation term placed before the class term. Order
  // matters in this comparison, since the items sit in a vector.
  both.emplace_back(RosterTerm{RosterField::Relation, QueryOp::Is, RelationValue::Enemy});
  both.emplace_back(RosterTerm{RosterField::Class, QueryOp::Is, ShipClassValue::Destroyer});
  EXPECT_EQ(*parsed, QueryExpr(QueryExpr::Roster{RosterExpr::And{std::move(both)}, {}}));
}

// The span is half-open and counts from the start of the text: in "a and" the word and covers 2 to
// 5. Equal start and end mark a point where something was expected.
struct ErrorCase {
  std::string_view text;
  std::string_view message;
  std::size_t start;
  std::size_t end;
};

TEST(QueryParser, ReportsErrorsWithTheirSpans) {
  // The span points at the part to blame. An unclosed group is reported at its opening
  // parenthesis, even when the text ends much later, and a stray closing one at itself. For
  // enemy.shp only shp is marked, as the prefix is known, while foo.ship is marked whole. The
  // count limit 4294967296 is one more than 32 unsigned bits hold, and build=9223372036854775808
  // is one above the signed 64-bit maximum.
  const ErrorCase cases[] = {
      {"map:", "could not read a value for map", 4, 4},
      {"map: ocean", "could not read a value for map", 4, 4},
      {"a and", "unexpected input, expected one of: a filter term, a parenthesised group, a quantifier, not", 2, 5},
      {"not", "unexpected input, expected one of: a parenthesised group, a quantifier, a filter term", 3, 3},
      {"(map:a", "unbalanced parenthesis", 0, 1},
      {"map:a)", "unbalanced parenthesis", 5, 6},
      {"any(ship=123", "unbalanced parenthesis", 3, 4},
      {"any(foo)", "unexpected input, expected one of: a roster field", 4, 7},
      {"any()", "unexpected input, expected one of: a parenthesised group, a roster field", 4, 5},
      {"any(enemy.ship=1)", "unknown field enemy.ship", 4, 14},
      {"count(relation=enemy)", "unexpected input, expected one of: a comparison after count(...), such as >=3", 0, 21},
      {"count(relation=enemy)>=4294967296",
       "unexpected input, expected one of: a comparison after count(...), such as >=3", 0, 21},
      {"Any ( ship = 1 )", "unexpected input, expected one of: a roster field", 6, 10},
      {"type>3", "operator > is not valid for field game-type", 0, 4},
      {"date>-7D", "could not read a value for date", 5, 8},
      {"damage>=1", "unknown field damage", 0, 6},
      {"enemy.shp=1", "unknown field shp", 6, 9},
      {"foo.ship=1", "unknown field foo.ship", 0, 8},
      {"outcome>win", "operator > is not valid for field outcome", 0, 7},
      {"any(name is-set)", "operator is-set is not valid for field name", 4, 8},
      {"result=victory", "could not read a value for outcome", 7, 14},
      {"build=12x", "could not read a value for build", 6, 9},
      {"build=9223372036854775808", "could not read a value for build", 6, 25},
      {"date<-99999999999999999d", "could not read a value for date", 5, 24},
  };
  for (const auto& c : cases) {
    auto parsed = parse_query(c.text, kNow);
    // The streamed text is evaluated only when the assertion fails, which is when parsed holds a
    // tree, so the dereference is valid there.
    ASSERT_FALSE(parsed) << c.text << " parsed as " << debug_string(*parsed);
    EXPECT_EQ(parsed.error().to_string(), c.message) << c.text;
    EXPECT_EQ(parsed.error().start, c.start) << c.text;
    EXPECT_EQ(parsed.error().end, c.end) << c.text;
  }
}

TEST(QueryParser, SuggestsOneEditFieldsOfTheSameLevel) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> suggestion;
  };
  // One edit is an insertion, a removal or a replacement: mao reaches map by one replacement, but
  // mpa needs two and gets no suggestion. Case is ignored, so DATEE leads to date. At match level
  // damage gets no hint, although the same word is a field inside any(...).
  const Case cases[] = {
      {"mao:x", "map"},
      {"mpa:x", std::nullopt},
      {"enemy.shp=1", "ship"},
      {"foo.ship=1", std::nullopt},
      {"any(damge>1)", "damage"},
      {"any(dmgg>1)", "dmg"},
      {"any(relashun=self)", std::nullopt},
      {"damage>=1", std::nullopt},
      {"DATEE>1", "date"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_query(c.text, kNow);
    ASSERT_FALSE(parsed) << c.text;
    // The pointer refers into parsed, so it is good only while parsed lives, and it is null when
    // the error is of another kind.
    const auto* unknown = std::get_if<QueryParseError::UnknownField>(&parsed.error().kind);
    ASSERT_NE(unknown, nullptr) << c.text;
    EXPECT_EQ(unknown->suggestion, c.suggestion) << c.text;
  }
}

TEST(QueryParser, CarriesOperatorAndValueListsForTheUi) {
  auto op = parse_query("map>x", kNow);
  ASSERT_FALSE(op);
  const auto& invalid = std::get<QueryParseError::InvalidOperator>(op.error().kind);
  EXPECT_EQ(invalid.accepted, (std::vector<std::string_view>{
                                  ":",
                                  "=",
                                  "!=",
                              }));
  EXPECT_EQ(invalid.keyword, "map");

  auto value = parse_query("any(species=boat)", kNow);
  ASSERT_FALSE(value);
  const auto& bad = std::get<QueryParseError::BadValue>(value.error().kind);
  // The error names the canonical field, class, although the query used the alias species. Its
  // value list lets a caller offer choices; the build error further down carries none.
  EXPECT_EQ(bad.keyword, "class");
  ASSERT_TRUE(bad.values);
  EXPECT_EQ(bad.values->front(), "aircarrier");

  auto match_level = parse_query("build=x", kNow);
  ASSERT_FALSE(match_level);
  EXPECT_FALSE(std::get<QueryParseError::BadValue>(match_level.error().kind).values);
}

TEST(QueryParser, ReadsValuesOfEveryKind) {
  // A suffixed number is scaled and then rounded to an integer: 0.0005k is 0.5 and becomes 1.
  // Results beyond the range stop at the limit, as 1e30m does, and nank becomes 0, although a
  // plain nan is refused for a real field.
  EXPECT_EQ(parse_roster_value(QueryValueKind::Integer, "1.5k"), QueryValue(std::int64_t{1500}));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Integer, "-2.5k"), QueryValue(std::int64_t{-2500}));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Integer, "0.0005k"), QueryValue(std::int64_t{1}));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Integer, "1e30m"), QueryValue(INT64_MAX));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Integer, "nank"), QueryValue(std::int64_t{0}));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Integer, "+7"), QueryValue(std::int64_t{7}));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Integer, "-"), std::nullopt);
  EXPECT_EQ(parse_roster_value(QueryValueKind::Real, "nan"), std::nullopt);
  EXPECT_EQ(parse_roster_value(QueryValueKind::Real, "0.25"), QueryValue(0.25));
  // Ship ids span the full unsigned 64-bit range and refuse a minus sign, while account ids are
  // signed.
  EXPECT_EQ(parse_roster_value(QueryValueKind::ShipId, "+18446744073709551615"), QueryValue(ShipIdValue{UINT64_MAX}));
  EXPECT_EQ(parse_roster_value(QueryValueKind::ShipId, "-1"), std::nullopt);
  EXPECT_EQ(parse_roster_value(QueryValueKind::AccountId, "-12"), QueryValue(AccountIdValue{-12}));
  // Quotes make an empty text a real value; unquoted blanks count as no value.
  EXPECT_EQ(parse_roster_value(QueryValueKind::Text, "\"\""), QueryValue(std::string()));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Text, "  "), std::nullopt);
  EXPECT_EQ(parse_roster_value(QueryValueKind::Division, "solo"), QueryValue(DivisionValue::None));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Rating, "superunicum"), QueryValue(PersonalRatingTier::SuperUnicum));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Boolean, ""), std::nullopt);
}

TEST(QueryParser, ReadsCalendarDatesAsLocalMidnight) {
  // The sign in Etc names is reversed, so this zone is two hours ahead of UTC. Local midnight on
  // 2024-06-01 is therefore 22:00 UTC the day before, 7200 seconds less than kNow.
  const ScopedTimeZone zone(*TimeZone::named("Etc/GMT-2"));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Date, "2024-06-01"), QueryValue(Instant{1717192800, 0}));
  EXPECT_EQ(parse_roster_value(QueryValueKind::Date, "2024-02-30"), std::nullopt);
}

TEST(QueryParser, RefusesRelativeDatesBeforeTheYearsItCanWrite) {
  // The outer zones show why the bound is a day later than UTC alone needs: twelve hours behind
  // UTC, kNow minus 739402 days is noon on 0000-01-01, and one more day would fall before year 0.
  for (const char* zone : {"UTC", "Etc/GMT+12", "Etc/GMT-14"}) {
    const ScopedTimeZone scoped(*TimeZone::named(zone));
    // kNow is 739402 days after 0000-01-02, the earliest day a date text can say in every zone.
    auto far = parse_query("date<-739403d", kNow);
    ASSERT_FALSE(far) << zone;
    EXPECT_EQ(std::get<QueryParseError::BadValue>(far.error().kind).keyword, "date");
    auto near = parse_query("date<-739402d", kNow);
    ASSERT_TRUE(near) << zone;
    // A date just inside the bound must also survive being written as text and read again in the
    // same zone.
    EXPECT_EQ(parse_query(to_text(*near), kNow), near) << zone << ": " << to_text(*near);
  }
}

TEST(QueryParser, RestoresTheParseClockAfterEachCall) {
  const ScopedTimeZone utc(TimeZone::utc());
  const Instant before = current_query_date();
  // A relative day is exactly 86400 seconds, so the five seconds past midnight remain in the
  // result.
  auto parsed = parse_query("date>=-1d", Instant{86400 * 10 + 5, 0});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<Instant>(std::get<QueryExpr::Compare>(parsed->node).value), (Instant{86400 * 9 + 5, 0}));
  EXPECT_EQ(current_query_date(), before);
  // The capital D makes this parse fail, which checks that the clock is put back on the error path
  // as well.
  auto failed = parse_query("date>=-1D", Instant{5, 0});
  EXPECT_FALSE(failed);
  EXPECT_EQ(current_query_date(), before);
}

TEST(QueryParser, RefusesNestingBeyondTheLimitWithoutOverflowing) {
  // The limit itself is still allowed; only one level more is refused.
  const std::string ok = std::string(QUERY_NESTING_LIMIT, '(') + "x" + std::string(QUERY_NESTING_LIMIT, ')');
  EXPECT_TRUE(parse_query(ok, kNow));

  const std::string deep = std::string(100000, '(') + "x" + std::string(100000, ')');
  auto parsed = parse_query(deep, kNow);
  ASSERT_FALSE(parsed);
  EXPECT_TRUE(std::holds_alternative<QueryParseError::TooDeep>(parsed.error().kind));
  // Offsets start at 0, so this is the first parenthesis beyond the limit. The parser has to stop
  // there, as recursing through all 100000 levels could exhaust the stack.
  EXPECT_EQ(parsed.error().start, QUERY_NESTING_LIMIT);

  std::string quantifiers;
  // Each piece opens a quantifier and a group inside it, so the two kinds of nesting grow
  // together.
  for (int i = 0; i < 1000; ++i) quantifiers += "any((";
  EXPECT_FALSE(parse_query(quantifiers, kNow));
}

// Any text either parses into a tree that renders and reads back the same, or gives an error
// whose span lies inside the text.
TEST(QueryParser, HandlesArbitraryTextSoundly) {
  const ScopedTimeZone utc(TimeZone::utc());
  // The pieces mix valid syntax with fragments that rarely fit together, plus a two-byte letter, a
  // no-break space and the byte 0xff, which is never valid in UTF-8.
  static const std::string_view pieces[] = {
      "map", ":", "=", "!=", ">=", "<", " ", "(", ")", "|", "\"", "-", "not ", "and ", "or ", "any(", "none(",
      "count(", ")>=2", "enemy.", "tier", "8", "k", "is-set", "date", "2024-06-01", "-7d", "é", "\xff", "\u00a0", "x"};
  // The seed is fixed and the standard defines this generator's output, so a failing text comes up
  // again on the next run.
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // The count runs from 0 to 11, so the empty text is among the inputs.
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    auto parsed = parse_query(text, kNow);
    if (!parsed) {
      EXPECT_LE(parsed.error().start, parsed.error().end) << text;
      // An end equal to the size is allowed, since an error may sit just after the last character,
      // as with "not" at 3 to 3.
      EXPECT_LE(parsed.error().end, text.size()) << text;
      continue;
    }
    // The search tab writes the empty query as the empty text.
    const std::string rendered = *parsed == QueryExpr() ? "" : to_text(*parsed);
    auto again = parse_query(rendered, kNow);
    ASSERT_TRUE(again) << text << " -> " << rendered;
    // Trees are compared, not texts, because rendering may change the spelling, such as an alias
    // or a relative date, but must keep the meaning.
    EXPECT_EQ(*again, *parsed) << text << " -> " << rendered;
  }
}

}  // namespace
}  // namespace quillhaven_config::query
