/*
 * Pins the query bar's preset list, the ranking of presets against typed text, the splitting and
 * replacing of typed words, and the messages for queries that do not parse. Presets are compared
 * with parsed text through the helpers in support.hpp, so preset, renderer and parser have to
 * agree. The interface locale is state shared between tests: the case that switches it sets
 * English again at its end, and the other cases expect English labels.
 */
#include "quillhaven_viewmodel/query_bar/suggest.hpp"

#include "support.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace quillhaven_viewmodel::query_bar {
namespace {

using testing::text_of;
namespace vc = value_choices;
namespace vl = value_lookup;

// Turns ranked indices back into keys in rank order, so a failure prints names instead of
// positions. Indices must be below all.size(), since operator[] does not check bounds.
std::vector<std::string> keys_of(const std::vector<Suggestion>& all, const std::vector<std::size_t>& indices) {
  std::vector<std::string> out;
  for (auto i : indices) out.push_back(all[i].key);
  return out;
}

TEST(QuerySuggestions, ListInOrder) {
  const auto all = query_suggestion_presets();
  // ASSERT, because the fixed indices 16 and 21 below would read past the end of a shorter list.
  ASSERT_EQ(all.size(), 70u);
  std::size_t per_section[3] = {};
  // The section's numeric value is the array index, so a fourth section would write past
  // per_section unless the array grows with it.
  for (const auto& s : all) ++per_section[static_cast<std::size_t>(s.section)];
  EXPECT_EQ(per_section[0], 7u);
  EXPECT_EQ(per_section[1], 9u);
  EXPECT_EQ(per_section[2], 54u);
  EXPECT_EQ(all.front().key, "divmate_test_ship");
  EXPECT_EQ(all.back().key, "sniper-login");
  EXPECT_EQ(all.back().label, "Any player sniper Twitch login");
  // The first two sections hold 7 + 9 = 16 entries, so with the sections kept together index 16 is
  // where the third begins.
  EXPECT_EQ(all[16].key, "my_damage");
  EXPECT_EQ(all[21].key, "stat.damage.ally");
  EXPECT_EQ(all[21].label, "Ally damage");
  EXPECT_EQ(scoped_field_label(RosterField::Pr, RosterScope::Enemy), "Enemy PR") << "an abbreviation keeps its case";
  EXPECT_EQ(scoped_field_label(RosterField::Kills, RosterScope::Self), "My kills");
  // A set drops duplicates, so equal sizes mean that no key occurs twice.
  std::set<std::string> keys;
  for (const auto& s : all) keys.insert(s.key);
  EXPECT_EQ(keys.size(), all.size());
}

// A scope and a field read as a phrase of the language: its own order and joint, German nouns capitalised.
TEST(QuerySuggestions, ScopedFieldsReadAsAPhraseOfEachLanguage) {
  const std::tuple<const char*, RosterScope, RosterField, const char*> cases[] = {
      {"ru", RosterScope::Self, RosterField::Damage, "Я: урон"},
      {"ja", RosterScope::Self, RosterField::Damage, "自分のダメージ"},
      {"ja", RosterScope::Anyone, RosterField::Damage, "誰かのダメージ"},
      {"de", RosterScope::Enemy, RosterField::Damage, "Gegner: Schaden"},
      {"zh", RosterScope::Ally, RosterField::Damage, "友军的伤害"},
      {"fr", RosterScope::Self, RosterField::Pr, "Moi : PR"},
  };
  for (const auto& [locale, scope, field, text] : cases) {
    quillhaven_i18n::set_current_locale(locale);
    EXPECT_EQ(scoped_field_label(field, scope), text) << locale;
  }
  // The locale outlives this test, and the last case leaves it on French. The loop uses EXPECT, so
  // a wrong text still reaches this line.
  quillhaven_i18n::set_current_locale("en");
}

TEST(QuerySuggestions, PresetsReadAsTheirQueryText) {
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"divmate_test_ship", "div.test-ship=true"},
      {"no_enemy_cv", "none(relation=enemy and class=aircarrier)"},
      {"all_enemies_died", "none(relation=enemy and survived=true)"},
      {"high_damage_enemies", "count(relation=enemy and damage>100000)>=3"},
      {"stream_sniper", "anyone.stream-sniper=true"},
      {"i_survived", "self.survived=true"},
      {"i_disconnected", "self.disconnected=true"},
  };
  for (const auto& [id, text] : expected) {
    const QueryPreset* preset = find_query_preset(id);
    // An unknown id gives null, as "nope" shows below, so stop before the pointer is used.
    ASSERT_NE(preset, nullptr) << id;
    // Checked in both directions: the built tree prints as this text, and parsing the text gives
    // an equal tree.
    EXPECT_EQ(text_of(preset->build()), text);
    EXPECT_EQ(preset->build(), testing::parse(text)) << id;
  }
  EXPECT_EQ(find_query_preset("nope"), nullptr);
}

TEST(QuerySuggestions, RankByTypedText) {
  const auto all = query_suggestion_presets();
  // Lower match_rank goes first: labels that begin with the typed word lead, and those with it
  // further in, such as no_enemy_cv, follow.
  EXPECT_EQ(keys_of(all, rank_suggestions("enemy", all)),
            (std::vector<std::string>{"enemy_ship", "stat.damage.enemy", "stat.kills.enemy", "stat.spotting.enemy",
                                      "stat.potential.enemy", "stat.received.enemy", "stat.pr.enemy",
                                      "stat.rating.enemy", "no_enemy_cv", "all_enemies_died"}));
  // Case and surrounding blanks do not count, and text of blanks alone filters nothing out.
  EXPECT_EQ(rank_suggestions(" ENEMY ", all), rank_suggestions("enemy", all));
  EXPECT_EQ(rank_suggestions("  ", all).size(), all.size());
  for (auto i : rank_suggestions("dam", all)) EXPECT_EQ(match_rank(all[i].label, "dam"), 1) << all[i].label;

  // Rank 0 is a match at the start of the label, 1 at the start of a later word, 2 inside a word,
  // and nullopt is no match.
  EXPECT_EQ(match_rank("Enemy ship", "enemy"), 0);
  EXPECT_EQ(match_rank("No enemy carrier", "enemy"), 1);
  EXPECT_EQ(match_rank("Frenemy", "enemy"), 2);
  EXPECT_EQ(match_rank("Ally", "enemy"), std::nullopt);
  // C3 A9 is é in UTF-8. The hyphen ends a word, so "bar" starts one and gets 1, not 2.
  EXPECT_EQ(match_rank("caf\xC3\xA9-bar", "bar"), 1);
  EXPECT_TRUE(matches_filter_text("Anything", " "));
  EXPECT_FALSE(matches_filter_text("Ally", "x"));
}

TEST(QuerySuggestions, ValueChoices) {
  // The flag tells which enum the number belongs to: true for RosterField, false for MatchField.
  // The same number can therefore mean two different fields.
  EXPECT_EQ(search_field_value_kind(true, static_cast<std::size_t>(RosterField::Relation)),
            ValueChoices(vc::Words{{{"Self", "self"}, {"Ally", "ally"}, {"Enemy", "enemy"}}}));
  EXPECT_EQ(search_field_value_kind(true, static_cast<std::size_t>(RosterField::Tier)), ValueChoices(vc::FreeInput{}));
  EXPECT_EQ(search_field_value_kind(true, static_cast<std::size_t>(RosterField::Ship)), ValueChoices(vc::Lookup{}));
  EXPECT_EQ(search_field_value_kind(false, static_cast<std::size_t>(MatchField::Date)), ValueChoices(vc::FreeInput{}));
  EXPECT_EQ(search_field_value_kind(false, static_cast<std::size_t>(MatchField::Map)), ValueChoices(vc::Lookup{}));
  const auto modes =
      std::get<vc::Words>(search_field_value_kind(false, static_cast<std::size_t>(MatchField::GameMode)));
  // front() on an empty vector is undefined, so stop here if there are no words.
  ASSERT_FALSE(modes.entries.empty());
  EXPECT_EQ(modes.entries.front(), (std::pair<std::string, std::string>{"Test", "test"}));

  // Booleans keep the spelling that was typed, while aliases such as "dd" and "solo" get the label
  // of the value they stand for. A number comes back unchanged.
  EXPECT_EQ(value_word_label(ValueKind::Boolean, "TRUE"), "TRUE");
  EXPECT_EQ(value_word_label(ValueKind::Boolean, "false"), "false");
  EXPECT_EQ(value_word_label(ValueKind::Division, "solo"), "None");
  EXPECT_EQ(value_word_label(ValueKind::ShipClass, "dd"), "Destroyer");
  EXPECT_EQ(value_word_label(ValueKind::Rating, "VeryGood"), "Very Good");
  EXPECT_EQ(value_word_label(ValueKind::GameMode, "pve"), "PVE");
  EXPECT_EQ(value_word_label(ValueKind::Integer, "12"), "12");
}

TEST(QuerySuggestions, TypedText) {
  // The two-character operator is taken whole; stopping at ">" would leave "=100" as the value.
  EXPECT_EQ(split_at_operator("damage>=100"), (OperatorSplit{"damage", ">=", "100"}));
  EXPECT_EQ(split_at_operator("damage"), std::nullopt);

  EXPECT_EQ(lookup_for_typed_word("map:"), std::optional<ValueLookup>(vl::Maps{}));
  // The last word decides the lookup: tier=1 is passed over, the scope "enemy." is ignored and
  // "yam" becomes the search text.
  EXPECT_EQ(lookup_for_typed_word("tier=1 enemy.ship=yam"), std::optional<ValueLookup>(vl::Ships{"yam"}));
  EXPECT_EQ(lookup_for_typed_word("self.account=pla"), std::optional<ValueLookup>(vl::Players{"pla"}));
  EXPECT_EQ(lookup_for_typed_word("source="), std::optional<ValueLookup>(vl::Groups{}));
  EXPECT_EQ(lookup_for_typed_word("name:bob"), std::nullopt);
  // The last word has no operator, so the earlier map: does not count.
  EXPECT_EQ(lookup_for_typed_word("map:a enemy"), std::nullopt);

  // What follows the last operator is replaced. The run of blanks stays, and a value with a blank
  // in it gets no quotes.
  EXPECT_EQ(replace_last_value("map:a   enemy.account=pla", "Player One"), "map:a   enemy.account=Player One");
  // Without an operator in the last word, the whole word is replaced.
  EXPECT_EQ(replace_last_value("map:a  ene", "enemy"), "map:a  enemy");
}

}  // namespace
}  // namespace quillhaven_viewmodel::query_bar

namespace quillhaven_viewmodel::query_bar {
namespace {

TEST(ParseErrorTexts, SayWhyAndPointAtTheFieldMeant) {
  struct Case {
    const char* typed;
    const char* message;
    std::optional<std::string> suggestion;
  };
  // The suggestion depends on where the field stands. Outside a quantifier a player's field needs
  // a scope, so damge gives me.damage; inside any(...) the bare name is right, so it gives damage.
  // The message repeats the field as typed, and errors other than an unknown field carry no
  // suggestion.
  const Case cases[] = {
      {"damage>2000", "Unknown field damage", "me.damage"},  // a player's field outside a quantifier
      {"DMG>5", "Unknown field DMG", "me.dmg"},
      {"damge>1", "Unknown field damge", "me.damage"},
      {"mapp:ocean", "Unknown field mapp", "map"},  // a near match field comes first
      {"any(damge>1)", "Unknown field damge", "damage"},
      {"zzzz:1", "Unknown field zzzz", std::nullopt},
      {"outcome>win", "> does not work with outcome", std::nullopt},
      {"any(tier>=lots)", "Cannot read a value for tier", std::nullopt},
      {"(map:a", "Unbalanced parenthesis", std::nullopt},
      {"map:a )", "Unbalanced parenthesis", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto parsed = quillhaven_config::query::parse_query(c.typed, quillhaven_config::query::Instant{0, 0});
    // error() may be read only when there is no value. A failed ASSERT ends the whole test, and
    // the trace above names the text that caused it.
    ASSERT_FALSE(parsed);
    const ParseErrorText text = parse_error_text(parsed.error());
    EXPECT_EQ(text.message, c.message);
    EXPECT_EQ(text.suggestion, c.suggestion);
  }
}

}  // namespace
}  // namespace quillhaven_viewmodel::query_bar
