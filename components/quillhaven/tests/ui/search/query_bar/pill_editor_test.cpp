/*
 * Drives a QueryBar directly, without drawing a frame, through the life of one edit: a segment is
 * opened or a new term inserted, a row is picked or text typed, and the result is stored or taken
 * back. Expected queries are written as text and parsed, so the comparisons are between trees and
 * not between spellings. Choices for catalogue and looked-up rows carry only an index, so the
 * bar's lists are filled before such a choice is applied. The open edit, the typed text and the
 * queued lookup carry over from call to call inside a test, so the order of the calls matters.
 */
#include "quillhaven/ui/search/query_bar/pill_editor.hpp"

#include "quillhaven/ui/search/query_bar/query_bar.hpp"

#include "bar_support.hpp"
#include "krev_core/time_zone.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven::ui::search::query_bar {
namespace {

namespace q = quillhaven_config::query;
using testing::bar_with;
using testing::parse;
using testing::text_of;

// Choices and insert_field_term name a field by a plain index beside a flag that is true for
// roster fields, so the enum value is converted here.
std::size_t roster(q::RosterField f) { return static_cast<std::size_t>(f); }
std::size_t match(q::MatchField f) { return static_cast<std::size_t>(f); }

// The catalogue row that inserts this field.
std::size_t catalogue_row(const QueryBar& bar, const vm::SuggestionAction& action) {
  for (std::size_t i = 0; i < bar.catalogue.size(); ++i)
    if (bar.catalogue[i].action == action) return i;
  // ASSERT macros cannot be used in a function that returns a value. The test is marked as failed
  // and goes on with an index one past the end, which apply_choice refuses.
  ADD_FAILURE() << "no such catalogue entry";
  return bar.catalogue.size();
}

QueryBar with_catalogue(std::string_view text) {
  QueryBar bar = bar_with(text);
  bar.catalogue = vm::query_suggestion_presets();
  return bar;
}

TEST(PillEditorInsert, APickedFieldReplacesItsWordAndOpensTheNewTermsValueUntilEscape) {
  QueryBar bar = with_catalogue("map:a");
  // Only the last word, tier, belongs to the catalogue pick. map:b before it is a finished term.
  bar.typed_text = "map:b tier";
  const std::size_t row =
      catalogue_row(bar, vm::suggestion_action::RosterField{q::RosterField::Tier, vm::RosterScope::Anyone});
  ASSERT_TRUE(bar.apply_choice(choice::CatalogueItem{row}, 0));
  // What was typed before the word was committed first; the word itself went.
  EXPECT_EQ(bar.query, parse("map:a and map:b and anyone.tier=0"));
  ASSERT_TRUE(bar.edit);
  EXPECT_EQ(bar.edit->segment, PillSegment::Value);
  // The new term starts with the value 0, and the editor shows it as text.
  EXPECT_EQ(bar.typed_text, "0");
  ASSERT_TRUE(bar.edit->snapshot);
  // While the snapshot is held, tracked_query leaves the half-made term out, although bar.query
  // already contains anyone.tier=0.
  EXPECT_EQ(bar.tracked_query(), parse("map:a and map:b"));
  EXPECT_TRUE(bar.dropdown_open);

  // No value was stored, so ending the edit reverts the insert. The returned path is where the
  // third term stood; the restored query has only children 0 and 1.
  const auto [path, reverted] = bar.end_edit();
  EXPECT_TRUE(reverted);
  EXPECT_EQ(path, (QueryPath{2}));
  EXPECT_EQ(bar.query, parse("map:a and map:b"));
}

TEST(PillEditorInsert, TheDateFieldOpensWithThePickerAtTodayAndPresetsAppendAtOnce) {
  QueryBar bar = with_catalogue("");
  // A month far from today shows that opening the date value moves the picker, instead of leaving
  // it where it was.
  bar.picker_month = {2001, 2, 3};
  ASSERT_TRUE(bar.apply_choice(
      choice::CatalogueItem{catalogue_row(bar, vm::suggestion_action::MatchField{q::MatchField::Date})}, 0));
  EXPECT_EQ(bar.picker_month, krev_core::to_local_date(q::Instant::now()));
  // The pair is the roster flag and the field index: false because Date is a match field.
  EXPECT_EQ(bar.free_input_field(), (std::pair{false, match(q::MatchField::Date)}));

  // Takes the unfinished date term out again, so that the preset lands in an empty query.
  bar.end_edit();
  ASSERT_TRUE(
      bar.apply_choice(choice::CatalogueItem{catalogue_row(bar, vm::suggestion_action::Preset{"no_enemy_cv"})}, 0));
  bar.tidy_after_change();
  EXPECT_EQ(bar.query, parse("none(relation=enemy and class=AirCarrier)"));
  EXPECT_FALSE(bar.edit);
  EXPECT_TRUE(bar.dropdown_open);
  EXPECT_FALSE(bar.apply_choice(choice::CatalogueItem{bar.catalogue.size()}, 0));
}

TEST(PillEditorValues, SubmittedTextIsStoredOrRefusedByTheFieldsKind) {
  // One submitted text per case. changed is the return value of submit_value_text and stays_open
  // tells whether the text was refused.
  struct Case {
    const char* name;
    const char* query;
    const char* text;
    bool changed;
    const char* expected;     // the query afterwards
    bool stays_open;          // refused: the editor stays with the text and an error
    const char* error_field;  // the keyword the error names
  };
  // Spaces around a number are dropped, so " 7000 " stores 7000, while a name keeps them and "  al
  // " is stored as typed. A name of nothing but spaces is refused.
  const std::vector<Case> cases = {
      {"same value again", "anyone.damage>5000", "5000", false, "anyone.damage>5000", false, ""},
      {"a new number", "anyone.damage>5000", " 7000 ", true, "anyone.damage>7000", false, ""},
      {"letters for a number", "anyone.damage>5000", "lots", false, "anyone.damage>5000", true, "damage"},
      {"text keeps its spaces", "anyone.name=bob", "  al  ", true, "anyone.name=\"  al  \"", false, ""},
      {"only spaces", "anyone.name=bob", "   ", false, "anyone.name=bob", true, "name"},
      {"a map name", "map=x", "ocean", true, "map=ocean", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryBar bar = bar_with(c.query);
    // The root is tried as the comparison first. Only if the bar refuses it is the comparison path
    // {1} tried.
    ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Value, std::nullopt, 0) ||
                bar.begin_edit({}, {1}, PillSegment::Value, std::nullopt, 0));
    // The result says whether the query changed, not whether the text was accepted: 5000 over 5000
    // and "lots" both give false, but only "lots" leaves the editor open.
    EXPECT_EQ(bar.submit_value_text(c.text), c.changed);
    EXPECT_EQ(bar.query, parse(c.expected)) << text_of(bar.query);
    EXPECT_EQ(bar.edit.has_value(), c.stays_open);
    if (c.stays_open) {
      EXPECT_EQ(bar.typed_text, c.text);
      ASSERT_TRUE(bar.parse_preview);
      // get_if gives null for another kind of error, so the assertion below must come before the
      // keyword is read.
      const auto* bad = std::get_if<QueryParseError::BadValue>(&bar.parse_preview->kind);
      ASSERT_NE(bad, nullptr);
      EXPECT_EQ(bad->keyword, c.error_field);
      // The error reaches to the end of the text as typed, spaces included: 4 for "lots", 3 for
      // the three spaces.
      EXPECT_EQ(bar.parse_preview->end, std::string_view(c.text).size());
    }
  }
}

TEST(PillEditorValues, AFreeInputValueStartsAsItsTextAndAReplacedLeafIsNotWritten) {
  QueryBar bar = bar_with("anyone.damage>5000 and map:a");
  ASSERT_TRUE(bar.begin_edit({0}, {0}, PillSegment::Value, std::nullopt, 0));
  EXPECT_EQ(bar.typed_text, "5000");
  EXPECT_EQ(bar.edit->text_at_opening, "5000");
  // Something else replaced the leaf since the editor opened: storing fails and the editor closes.
  bar.query = parse("anyone.damage>6000 and map:a");
  // Path {0} still leads to a damage comparison, but one with 6000 instead of 5000. Going by the
  // path alone would overwrite the newer value.
  EXPECT_FALSE(bar.submit_value_text("7000"));
  EXPECT_FALSE(bar.edit);
  EXPECT_EQ(bar.query, parse("anyone.damage>6000 and map:a"));
}

TEST(PillEditorValues, AnOperatorWithoutValueKeepsTheValueClosedAndItsValueOperatorsOut) {
  QueryBar bar = bar_with("build is-set");
  EXPECT_FALSE(bar.begin_edit({}, {}, PillSegment::Value, std::nullopt, 0));
  EXPECT_FALSE(bar.edit);

  ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Operator, std::nullopt, 0));
  const std::vector<Choice> rows = bar.build_choices();
  ASSERT_EQ(rows.size(), 8U);  // eq ne gt ge lt le is-set is-not-set
  // One key step through the rows; an empty from or to means that no row is highlighted.
  struct Step {
    std::optional<std::size_t> from;
    bool upward;
    std::optional<std::size_t> to;
  };
  // Rows 0 to 5 need a value that is-set does not have, so the highlight skips them. From nothing,
  // down lands on 6 and up on 7; down from 7 stays there, and up from 6 leaves the list.
  for (const Step& s : std::vector<Step>{{std::nullopt, false, 6},
                                         {std::nullopt, true, 7},
                                         {6, false, 7},
                                         {7, false, 7},
                                         {7, true, 6},
                                         {6, true, std::nullopt}}) {
    bar.highlighted = s.from;
    EXPECT_EQ(bar.step_highlight(rows, s.upward), s.to);
  }
  // The refusal leaves the editor open, which the pick of rows[7] below relies on.
  EXPECT_FALSE(bar.apply_choice(rows[3], 0));  // >= needs a value the comparison does not have
  EXPECT_EQ(bar.query, parse("build is-set"));
  EXPECT_TRUE(bar.apply_choice(rows[7], 0));
  EXPECT_EQ(bar.query, parse("build is-not-set"));
  EXPECT_FALSE(bar.edit);
  // Only an operator that takes a value is remembered as the field's preference, so is-not-set
  // leaves no entry.
  EXPECT_FALSE(bar.op_prefs.contains("build"));

  bar.set_query(parse("build=3"));
  ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Operator, std::nullopt, 0));
  // Here the comparison has a value, so >= is accepted, 3 is kept and the operator is remembered
  // for build.
  EXPECT_TRUE(bar.apply_choice(choice::OperatorChoice{"", QueryOp::Ge}, 0));
  EXPECT_EQ(bar.query, parse("build>=3"));
  EXPECT_EQ(bar.op_prefs.at("build"), QueryOp::Ge);
}

TEST(PillEditorFields, AFieldThatKeepsTheValueFinishesAndOneThatDoesNotOpensItsValue) {
  QueryBar bar = bar_with("anyone.damage>=5000");
  ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Field, std::nullopt, 0));
  // Damage and kills both accept >=5000, so operator and value carry over and nothing is left to
  // ask.
  EXPECT_TRUE(bar.apply_choice(choice::FieldChoice{"", true, roster(q::RosterField::Kills)}, 0));
  EXPECT_EQ(bar.query, parse("anyone.kills>=5000"));
  EXPECT_FALSE(bar.edit);

  bar.set_query(parse("build>=5"));
  ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Field, std::nullopt, 0));
  // Cleared so that the lookup checked below can only come from the field change.
  bar.outgoing_lookup.reset();
  // A map cannot take over >=5, so the comparison gets Equals with a blank text value and the
  // value segment opens, which asks for the list of maps.
  EXPECT_TRUE(bar.apply_choice(choice::FieldChoice{"", false, match(q::MatchField::Map)}, 0));
  const auto* map = std::get_if<QueryExpr::Compare>(&bar.query.node);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->field, q::MatchField::Map);
  EXPECT_EQ(map->op, QueryOp::Equals);
  EXPECT_EQ(map->value, q::QueryValue(std::string()));
  ASSERT_TRUE(bar.edit);
  EXPECT_EQ(bar.edit->segment, PillSegment::Value);
  EXPECT_EQ(bar.outgoing_lookup, (std::optional<ValueLookup>(vm::value_lookup::Maps{})));
  // Leaving the value without one undoes the field change.
  EXPECT_TRUE(bar.end_edit().second);
  EXPECT_EQ(bar.query, parse("build>=5"));
}

TEST(PillEditorTyping, CommittedTextIsAppendedAsItParses) {
  struct Case {
    const char* start;
    const char* typed;
    bool changed;
    const char* expected;
  };
  // Typed terms join the query with and. An or, typed or already at the root, becomes a nested
  // group, while typed and terms are added to the same level.
  for (const Case& c : std::vector<Case>{{"map:x", "map:a or map:b", true, "map:x and (map:a or map:b)"},
                                         {"map:x", "map:a and map:b", true, "map:x and map:a and map:b"},
                                         {"map:x or map:y", "map:a", true, "(map:x or map:y) and map:a"},
                                         {"map:x", "   ", false, "map:x"},
                                         {"map:x", "damage>>", false, "map:x"}}) {
    SCOPED_TRACE(c.typed);
    QueryBar bar = bar_with(c.start);
    bar.typed_text = c.typed;
    EXPECT_EQ(bar.commit_typed_text(0), c.changed);
    EXPECT_EQ(bar.query, parse(c.expected)) << text_of(bar.query);
    // Only a commit clears the typed text and opens the dropdown. Text that does not parse stays
    // for the user to correct.
    EXPECT_EQ(bar.typed_text.empty(), c.changed);
    EXPECT_EQ(bar.dropdown_open, c.changed);
  }
  QueryBar bar = bar_with("");
  bar.typed_text = "map:(";
  EXPECT_FALSE(bar.commit_typed_text(0));
  EXPECT_TRUE(bar.parse_preview);
  EXPECT_EQ(bar.typed_text, "map:(");

  // A commit also remembers the operators it contains, under the field keyword without its scope:
  // damage, not anyone.damage.
  bar.typed_text = "anyone.damage>=9 and build<3";
  EXPECT_TRUE(bar.commit_typed_text(0));
  EXPECT_EQ(bar.op_prefs.at("damage"), QueryOp::Ge);
  EXPECT_EQ(bar.op_prefs.at("build"), QueryOp::Lt);
}

TEST(PillEditorTyping, APickedLookedUpNameCompletesTheWordAndCommitsIt) {
  QueryBar bar = bar_with("map:a");
  bar.typed_text = "enemy.ship=yam";
  // The answer to a lookup for yam is put in by hand, so that the names become rows.
  bar.last_lookup = vm::value_lookup::Ships{"yam"};
  bar.looked_up = {{"Yamato", "4179539408"}, {"Yahagi", "4181604304"}};
  const auto rows = bar.build_choices();
  ASSERT_EQ(rows, (std::vector<Choice>{choice::LookedUpValue{0}, choice::LookedUpValue{1}}));
  EXPECT_TRUE(bar.apply_choice(rows[0], 0));
  // The id behind the picked name goes into the query, not the name: Yamato becomes 4179539408.
  EXPECT_EQ(bar.query, parse("map:a and enemy.ship=4179539408"));
  EXPECT_TRUE(bar.typed_text.empty());
  EXPECT_FALSE(bar.apply_choice(choice::LookedUpValue{5}, 0));
}

TEST(PillEditorChoices, RowsFollowTheEditorAndTheTypedText) {
  QueryBar bar = with_catalogue("anyone.class=Destroyer");
  // Only the last word, dam, filters the rows; map:a counts as finished.
  bar.typed_text = "map:a dam";
  const auto catalogue_rows = bar.build_choices();
  ASSERT_FALSE(catalogue_rows.empty());
  for (const Choice& row : catalogue_rows) {
    // std::get throws for another alternative, so this also checks that the rows are catalogue
    // items and nothing else.
    const auto& entry = bar.catalogue.at(std::get<choice::CatalogueItem>(row).index);
    EXPECT_NE(vm::match_rank(entry.label, "dam"), std::nullopt) << entry.label;
  }
  bar.typed_text.clear();
  EXPECT_EQ(bar.build_choices().size(), bar.catalogue.size());

  // The value words of the class field, filtered by what is typed.
  ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Value, std::nullopt, 0));
  // The current value, Destroyer, does not narrow the list; only typed text does.
  EXPECT_EQ(bar.build_choices().size(), 6U);
  bar.typed_text = "destr";
  EXPECT_EQ(bar.build_choices(), (std::vector<Choice>{choice::ValueChoice{"Destroyer", "destroyer"}}));
  // False means that the query did not change. The editor is opened again below for the next pick.
  EXPECT_TRUE(bar.apply_choice(bar.build_choices().front(), 0) == false);  // the same class again
  ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Value, std::nullopt, 0));
  EXPECT_TRUE(bar.apply_choice(choice::ValueChoice{"", "cruiser"}, 0));
  EXPECT_EQ(bar.query, parse("anyone.class=Cruiser"));

  // The field rows keep to the comparison's own scope.
  ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Field, std::nullopt, 0));
  EXPECT_EQ(bar.build_choices().size(), q::ROSTER_FIELD_COUNT);
  bar.query = parse("map:a and map:b");
  EXPECT_TRUE(bar.build_choices().empty());  // the edited comparison is gone
}

TEST(PillEditorLookups, ARequestIsQueuedOnlyWhenItDiffersFromTheLastOne) {
  using L = std::optional<ValueLookup>;
  struct Case {
    const char* name;
    L last;
    L next;
    bool queued;
    bool list_kept;
  };
  // The old list stays while a longer text of the same kind is looked up, and is emptied when the
  // kind changes or nothing is wanted any more.
  const std::vector<Case> cases = {
      {"none after none", std::nullopt, std::nullopt, false, true},
      {"the same players text", vm::value_lookup::Players{"ab"}, vm::value_lookup::Players{"ab"}, false, true},
      {"more of the players text", vm::value_lookup::Players{"ab"}, vm::value_lookup::Players{"abc"}, true, true},
      {"maps again", vm::value_lookup::Maps{}, vm::value_lookup::Maps{}, false, true},
      {"groups after maps", vm::value_lookup::Maps{}, vm::value_lookup::Groups{}, true, false},
      {"nothing after ships", vm::value_lookup::Ships{"y"}, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryBar bar;
    bar.last_lookup = c.last;
    bar.looked_up = {{"a", "a"}};
    bar.request_lookup(c.next);
    // Asking for nothing may leave no value in outgoing_lookup, so for that case the change is
    // checked through last_lookup on the next line.
    EXPECT_EQ(bar.outgoing_lookup.has_value() || (c.queued && !c.next), c.queued);
    EXPECT_EQ(bar.last_lookup, c.queued ? c.next : c.last);
    EXPECT_EQ(bar.looked_up.empty(), !c.list_kept);
  }
}

TEST(PillEditorValues, APendingValueIsCommittedOnlyWhenTypedIntoAFreeInputField) {
  QueryBar bar = with_catalogue("");
  ASSERT_TRUE(bar.insert_field_term(true, roster(q::RosterField::Damage), vm::RosterScope::Enemy, 0));
  // The starting value of a new term does not count as input, so nothing is committed and the edit
  // stays open for the text below.
  EXPECT_FALSE(bar.commit_pending_value());  // untouched new term
  bar.typed_text = "1200";
  EXPECT_TRUE(bar.commit_pending_value());
  EXPECT_EQ(bar.query, parse("enemy.damage=1200"));
  EXPECT_FALSE(bar.edit);

  bar.set_query(parse("anyone.account=5"));
  ASSERT_TRUE(bar.begin_edit({}, {}, PillSegment::Value, std::nullopt, 0));
  EXPECT_FALSE(bar.free_input_field());  // looked up, not typed
  EXPECT_EQ(bar.outgoing_lookup, (std::optional<ValueLookup>(vm::value_lookup::Players{""})));
  // In a looked-up field the text is a search for players. Committing 77 would store the search
  // text as an account.
  bar.typed_text = "77";
  EXPECT_FALSE(bar.commit_pending_value());
}

}  // namespace
}  // namespace quillhaven::ui::search::query_bar
