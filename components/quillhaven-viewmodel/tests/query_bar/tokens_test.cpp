/*
 * Checks how a parsed query becomes the bar's row of tokens, how a token's path leads back to its
 * node in the tree, and how values, ships and quantifiers are put into words. Row shapes are
 * compared through describe, which writes kind, path and depth into one string. A path lists child
 * indices from the root, and the empty path is the root itself. The language comes either from a
 * LabelContext or from the shared i18n locale, which a test has to set back to English.
 */
#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include "support.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/time_zone.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace quillhaven_viewmodel::query_bar {
namespace {

using testing::describe;
using testing::parse;
using V = std::vector<std::string>;

TEST(QueryTokens, RenderShapesOfTheTree) {
  struct Case {
    std::string_view query;
    V tokens;
  };
  // Rows end in a root Input, even for empty text. A connector carries its group's path. Brackets
  // and quantifiers raise the depth by one, Not does not. A quantifier adds no path step for its
  // body, but Not does: in the last case any(...) is at [1], its Not is also at [1], and the group
  // under that Not is at [1,0] with depth 2.
  const Case cases[] = {
      {"", {"Input[]d0"}},
      {"map:a", {"Chip[]d0", "Input[]d0"}},
      {"map:a or map:b", {"Chip[0]d0", "Conn(Or)[]d0", "Chip[1]d0", "Input[]d0"}},
      {"map:a and (build=1 or build=2)",
       {"Chip[0]d0", "Conn(And)[]d0", "Open(Or)[1]d1", "Chip[1,0]d1", "Conn(Or)[1]d1", "Chip[1,1]d1", "Close[1]d1",
        "Input[]d0"}},
      {"not (map:a and map:b)",
       {"Not[]d0", "Open(And)[0]d1", "Chip[0,0]d1", "Conn(And)[0]d1", "Chip[0,1]d1", "Close[0]d1", "Input[]d0"}},
      {"enemy.damage>100000", {"Chip[]d0", "Input[]d0"}},
      {"none(relation=enemy and survived=true)",
       {"QOpen(no)[]d1", "Chip[0]d1", "Conn(And)[]d1", "Chip[1]d1", "QClose[]d1", "Input[]d0"}},
      {"count(damage>1)>=3", {"QOpen(3 or more)[]d1", "Chip[]d1", "QClose[]d1", "Input[]d0"}},
      // Only division is mine makes a scope.
      {"any(division=any and tier=10)",
       {"QOpen(any)[]d1", "Chip[0]d1", "Conn(And)[]d1", "Chip[1]d1", "QClose[]d1", "Input[]d0"}},
      {"map:a and any(not (tier=1 or tier=2))",
       {"Chip[0]d0", "Conn(And)[]d0", "QOpen(any)[1]d1", "Not[1]d1", "Open(Or)[1,0]d2", "Chip[1,0,0]d2",
        "Conn(Or)[1,0]d2", "Chip[1,0,1]d2", "Close[1,0]d2", "QClose[1]d1", "Input[]d0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(render_query_tokens(parse(c.query), {})), c.tokens) << c.query;
}

TEST(QueryTokens, ChipSegmentsNameFieldOperatorAndValue) {
  using R = SegmentRole;
  struct Case {
    std::string_view query;
    std::vector<ChipSegment> segments;
  };
  // The scope is folded into the Field segment, is-set has no Value segment, and a bare word is a
  // single Value segment that brings its own "contains".
  const Case cases[] = {
      {"enemy.damage>100000", {{"Enemy damage", R::Field}, {">", R::Operator}, {"100,000", R::Value}}},
      {"div.name:bob", {{"Div name", R::Field}, {"contains", R::Operator}, {"bob", R::Value}}},
      {"anyone.damage>5", {{"any Damage", R::Field}, {">", R::Operator}, {"5", R::Value}}},
      {"build is-set", {{"Build", R::Field}, {"is set", R::Operator}}},
      {"outcome=win", {{"Result", R::Field}, {"is", R::Operator}, {"Win", R::Value}}},
      {"hello", {{"contains \"hello\"", R::Value}}},
  };
  for (const auto& c : cases) {
    const auto tokens = render_query_tokens(parse(c.query), {});
    // One chip and the trailing Input. This has to hold before tokens[0] is read as a Chip.
    ASSERT_EQ(tokens.size(), 2u) << c.query;
    EXPECT_EQ(std::get<token_kind::Chip>(tokens[0].kind).segments, c.segments) << c.query;
  }
}

// A scoped pill's field reads as a phrase of the interface language, not as a pronoun put before a noun.
TEST(QueryTokens, ScopedPillsReadInTheInterfaceLanguage) {
  // The English pill says "Self damage", where scoped_field_label uses "My" for the same scope.
  // The Russian and Japanese texts are the same in both.
  const std::pair<const char*, const char*> cases[] = {
      {"ru", "Я: урон"}, {"ja", "自分のダメージ"}, {"de", "Ich: Schaden"}, {"en", "Self damage"}};
  for (const auto& [locale, field] : cases) {
    quillhaven_i18n::set_current_locale(locale);
    const auto tokens = render_query_tokens(parse("me.damage>2000"), {});
    ASSERT_EQ(tokens.size(), 2u);
    const auto& segments = std::get<token_kind::Chip>(tokens[0].kind).segments;
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].text, field) << locale;
  }
  quillhaven_i18n::set_current_locale("en");
}

TEST(QueryTokens, ValueLabelsUseTheContext) {
  LabelContext ctx;
  ctx.locale = "fr";
  ctx.ship_names[7] = "Yamato";
  // Two groups share id 3; the first one found gives the label.
  ctx.groups = {{3, "first"}, {3, "second"}};
  namespace q = quillhaven_config::query;
  // The date depends on the time zone. 1710000000 is 16:00 UTC on 9 March 2024, so a zone eight or
  // more hours ahead would show the 10th.
  krev_core::ScopedTimeZone utc(krev_core::TimeZone::utc());
  struct Case {
    QueryValue value;
    std::string label;
  };
  // Integers are grouped in the French way, while doubles are rounded and not grouped: 1234.6
  // gives "1235", and -0.4 gives "0" without a minus sign. Ids that the context does not know fall
  // back to "#" and the number, and Absent has an empty label.
  const Case cases[] = {
      {std::int64_t{1234567}, "1 234 567"},
      {std::int64_t{-1000}, "-1 000"},
      {1234.6, "1235"},
      {-0.4, "0"},
      {q::ShipIdValue{7}, "Yamato"},
      {q::ShipIdValue{42}, "#42"},
      {q::AccountIdValue{-5}, "#-5"},
      {q::GroupValue{3}, "first"},
      {q::Instant{1710000000, 0}, "2024-03-09"},
      {ShipClassValue::AirCarrier, "Aircraft Carrier"},
      {GameModeValue{14}, "Anti-Standard"},
      {PersonalRatingTier(PersonalRatingTier::SuperUnicum), "Super Unicum"},
      {q::Absent{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(value_label(c.value, ctx), c.label) << c.label;
  // A missing locale, another language that merely begins with "fr", and a malformed tag are all
  // grouped with commas, like English.
  for (std::optional<std::string> locale : {std::optional<std::string>(), std::optional<std::string>("frr"),
                                            std::optional<std::string>("fr-!!"), std::optional<std::string>("en")}) {
    ctx.locale = locale;
    EXPECT_EQ(value_label(std::int64_t{1234567}, ctx), "1,234,567") << locale.value_or("none");
  }
  // French is recognised in upper or lower case, with or without a region after "-" or "_".
  for (std::string_view french : {"FR", "fr_CA", "fr-FR"}) {
    ctx.locale = std::string(french);
    EXPECT_EQ(value_label(std::int64_t{-1234}, ctx), "-1 234") << french;
  }
  EXPECT_EQ(quantifier_label({RosterQuantifier::Kind::Count, q::CountComparison::Eq, 0}), "exactly 0");
  // Abbreviations are not spared here. The first letter is taken as a whole character: É is the
  // two bytes C3 89 and becomes C3 A9.
  EXPECT_EQ(lowercase_first("PR"), "pR");
  EXPECT_EQ(lowercase_first("\xC3\x89t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // Été
  EXPECT_EQ(lowercase_first(""), "");
}

TEST(QueryTokens, ResultShipText) {
  // Without a ship id there is no label, even with both names given. Otherwise the translated name
  // wins, then the stored one. A stored name that is empty or just repeats the id counts as
  // missing and gives "[5]".
  EXPECT_EQ(ship_label_for_row(std::nullopt, "x", "y"), std::nullopt);
  EXPECT_EQ(ship_label_for_row(5, "stored", "Translated"), "Translated");
  EXPECT_EQ(ship_label_for_row(5, "stored", std::nullopt), "stored");
  EXPECT_EQ(ship_label_for_row(5, "5", std::nullopt), "[5]");
  EXPECT_EQ(ship_label_for_row(5, "", std::nullopt), "[5]");
}

namespace gp = dovuzeruro::game_params;

// One ship, PASB001, whose name has a translation only when `translated` is set.
class OneShip final : public gp::GameDataLookup {
 public:
  // Read on each lookup, so a test can flip it between two calls on the same object.
  bool translated = true;
  std::optional<std::string> localized_param_name(const gp::Param& param) const override {
    return translate_key("IDS_" + param.index);
  }
  std::optional<std::string> translate_key(std::string_view key) const override {
    if (translated && key == "IDS_PASB001") return "Iowa";
    return std::nullopt;
  }
  // Knows id 42 and nothing else. The index set here has to match the key that translate_key
  // answers to.
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId id) const override {
    if (id.value != 42) return std::nullopt;
    auto param = std::make_shared<gp::Param>();
    param->id = id;
    param->index = "PASB001";
    return param;
  }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
};

TEST(QueryTokens, ShipDisplayForParam) {
  OneShip data;
  EXPECT_EQ(ship_display_for_param(42, &data), "Iowa");
  EXPECT_EQ(ship_display_for_param(43, &data), std::nullopt);
  // Null stands for having no game data and gives no name.
  EXPECT_EQ(ship_display_for_param(42, nullptr), std::nullopt);
  data.translated = false;
  EXPECT_EQ(ship_display_for_param(42, &data), std::nullopt);
  // The search row then falls back to its stored name, or the id.
  EXPECT_EQ(ship_label_for_row(42, "42", ship_display_for_param(42, &data)), "[42]");
}

TEST(QueryTokens, ReplaceChipWithInputKeepsItsPlace) {
  auto tokens = render_query_tokens(parse("map:a or map:b"), {});
  // A copy, to show that a path without a chip leaves the row as it was.
  auto untouched = tokens;
  EXPECT_EQ(replace_chip_with_input(tokens, {5}), std::nullopt);
  EXPECT_EQ(tokens, untouched);
  auto chip = replace_chip_with_input(tokens, {0});
  ASSERT_TRUE(chip.has_value());
  EXPECT_EQ(chip->path, QueryPath{0});
  // The Input takes over the chip's position and path, and the trailing Input goes, so the row
  // still has just one.
  EXPECT_EQ(describe(tokens), (V{"Input[0]d0", "Conn(Or)[]d0", "Chip[1]d0"}));
}

TEST(QueryTokens, PathLookUps) {
  // The root And has five children: [0] map, [1] enemy.damage, [2] none(...), [3] count(...) and
  // [4] the bare word.
  const QueryExpr query = parse("map:a and enemy.damage>5 and none(tier=1) and count(tier=1 or tier=2)>1 and hi");
  const auto tokens = render_query_tokens(query, {});
  // The chips inside the bracketed count(...) are left out; none(T)'s one chip has the quantifier's path.
  EXPECT_EQ(selectable_chip_paths(query, tokens), (std::vector<QueryPath>{{0}, {1}, {2}, {4}}));

  struct Case {
    QueryPath path;
    bool exists;
    std::optional<QueryPath> term_path;
    bool comparison;
  };
  // enemy.damage>5 is one chip at [1], but its comparison lies deeper, at [1,1], so
  // term_path_for_chip has to add a step. [3] covers a whole Or group and has no single term. [4]
  // exists but is a bare word, not a comparison.
  const Case cases[] = {
      {{}, true, std::nullopt, false},     {{0}, true, QueryPath{0}, true},       {{0, 0}, false, std::nullopt, false},
      {{1}, true, QueryPath{1, 1}, false}, {{1, 1}, true, QueryPath{1, 1}, true}, {{1, 2}, false, std::nullopt, false},
      {{2}, true, QueryPath{2}, true},  // none(T): the path itself
      {{3}, true, std::nullopt, false},    {{3, 0}, true, QueryPath{3, 0}, true}, {{4}, true, std::nullopt, false},
      {{9}, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Here testing means query_bar::testing, which hides gtest's namespace of the same name.
    const auto label = testing::path_text(c.path);
    EXPECT_EQ(path_exists(query, c.path), c.exists) << label;
    EXPECT_EQ(term_path_for_chip(query, c.path), c.term_path) << label;
    EXPECT_EQ(comparison_at_path(query, c.path).has_value(), c.comparison) << label;
    // Operators are offered exactly where a comparison is found, hence the shared expectation.
    EXPECT_EQ(operator_choices_at_path(query, c.path).has_value(), c.comparison) << label;
  }
  const auto roster = comparison_at_path(query, {1, 1});
  ASSERT_TRUE(roster.has_value());
  EXPECT_EQ(std::get<RosterComparison>(*roster).field, RosterField::Damage);
  const auto choices = operator_choices_at_path(query, {0});
  ASSERT_TRUE(choices.has_value());
  EXPECT_EQ(choices->allowed, (std::vector{QueryOp::Contains, QueryOp::Equals, QueryOp::NotEquals}));
  // The colon in map:a parses as Contains.
  EXPECT_EQ(choices->current, QueryOp::Contains);
}

}  // namespace
}  // namespace quillhaven_viewmodel::query_bar
