/*
 * Checks the tables behind the query language: keywords, operators, value names, the one-edit test
 * on words and the choice of a saved operator.
 */
#include "quillhaven_config/query/vocabulary.hpp"

#include <gtest/gtest.h>

namespace quillhaven_config::query {
namespace {

TEST(QueryVocabulary, ReadsKeywordsAndAliasesIgnoringAsciiCase) {
  EXPECT_EQ(match_field_from_keyword("MAP"), MatchField::Map);
  EXPECT_EQ(match_field_from_keyword("Type"), MatchField::GameType);
  EXPECT_EQ(match_field_from_keyword("damage"), std::nullopt);
  EXPECT_EQ(roster_field_from_keyword("species"), RosterField::Class);
  EXPECT_EQ(roster_field_from_keyword("TANKED"), RosterField::Received);
}

TEST(QueryVocabulary, TurnsWrittenOperatorsIntoOperatorsByValueKind) {
  // The same sign means different operators depending on the value: a colon is equality for a date
  // but a substring search for text.
  EXPECT_EQ(parse_query_op(":", QueryValueKind::Date), QueryOp::Eq);
  EXPECT_EQ(parse_query_op(":", QueryValueKind::Text), QueryOp::Contains);
  EXPECT_EQ(parse_query_op("=", QueryValueKind::Relation), QueryOp::Is);
  EXPECT_EQ(parse_query_op("!=", QueryValueKind::Text), QueryOp::NotEquals);
  EXPECT_EQ(parse_query_op("!=", QueryValueKind::Integer), QueryOp::Ne);
  // is-set is not read as an operator sign here, whatever its case.
  EXPECT_EQ(parse_query_op("IS-SET", QueryValueKind::Integer), std::nullopt);
  EXPECT_EQ(parse_query_op("==", QueryValueKind::Integer), std::nullopt);
}

TEST(QueryVocabulary, TestsOneEditOverCharacters) {
  EXPECT_TRUE(is_one_edit_away("damge", "damage"));
  EXPECT_TRUE(is_one_edit_away("map", "map"));
  EXPECT_TRUE(is_one_edit_away("mao", "map"));
  // Swapping two letters counts as two edits, so it is too far.
  EXPECT_FALSE(is_one_edit_away("mpa", "map"));
  EXPECT_TRUE(is_one_edit_away("é", "e"));  // one character, though two bytes
  EXPECT_FALSE(is_one_edit_away("ab", "abcd"));
}

TEST(QueryVocabulary, ListsValuesAndGameModes) {
  const auto modes = value_completions(QueryValueKind::GameMode);
  ASSERT_TRUE(modes);
  EXPECT_EQ(modes->size(), 28u);
  EXPECT_EQ(modes->front(), "test");
  // Position 0 is a placeholder: its name can be parsed, but the completions start after it and
  // game_mode_names leaves it out.
  EXPECT_EQ(parse_game_mode_name("INVALID"), GameModeValue{0});
  EXPECT_EQ(game_mode_id(GameModeValue{11}), 14);
  EXPECT_FALSE(accepted_values(QueryValueKind::Relation));
  const std::uint8_t positions[] = {11, 0, 2};
  EXPECT_EQ(game_mode_names(positions), (std::vector<std::string>{"pve", "standard"}));
}

TEST(QueryVocabulary, OffersOnlyUsableSavedOperators) {
  const std::map<std::string, QueryOp> prefs = {
      {"map", QueryOp::Equals}, {"build", QueryOp::IsSet}, {"tier", QueryOp::Contains}};
  EXPECT_EQ(preferred_operator(prefs, "map", match_field_info(MatchField::Map).accepted), QueryOp::Equals);
  // is-set is a real operator for build but takes no value, so it is not offered. Contains is
  // refused for tier because that field does not accept it, and date has nothing saved.
  EXPECT_EQ(preferred_operator(prefs, "build", match_field_info(MatchField::Build).accepted), std::nullopt);
  EXPECT_EQ(preferred_operator(prefs, "tier", roster_field_info(RosterField::Tier).accepted), std::nullopt);
  EXPECT_EQ(preferred_operator(prefs, "date", match_field_info(MatchField::Date).accepted), std::nullopt);
}

}  // namespace
}  // namespace quillhaven_config::query
