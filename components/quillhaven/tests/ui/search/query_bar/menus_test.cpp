/*
 * Tests the words on the query bar's tokens, the menu that acts on selected pills, and the rows of
 * the dropdown. Pure functions are compared through tables of cases. The menu and the rows are
 * drawn in a headless ImGui context, where a test first draws a frame to find a label, then moves
 * the mouse there and presses. The menu works on a query, selection, anchor and focus owned by the
 * caller, so its effect is read from those after the frames.
 */
#include "quillhaven/ui/search/query_bar/menus.hpp"

#include "quillhaven/ui/search/query_bar/query_bar.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"
#include "../../../support/reachable.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

namespace quillhaven::ui::search::query_bar {
namespace {

namespace tk = quillhaven_viewmodel::query_bar::token_kind;
using quillhaven_viewmodel::query_bar::ChipSegment;
using quillhaven_viewmodel::query_bar::GroupKind;
using quillhaven_viewmodel::query_bar::SegmentRole;

QueryExpr parsed(std::string_view text) {
  // A fixed time keeps the result independent of when the test runs.
  auto query = quillhaven_config::query::parse_query(text, quillhaven_config::query::Instant{1700000000, 0});
  EXPECT_TRUE(query.has_value()) << text;
  return query ? std::move(*query) : QueryExpr{};
}

// Keeps just the text of each run, so a table of cases need not know any measured sizes.
std::vector<std::string> texts(const std::vector<Galley>& runs) {
  std::vector<std::string> out;
  for (const Galley& run : runs) out.push_back(run.text);
  return out;
}

// A pill with all three parts. Its value is at index 2, which the typing test below relies on.
const QueryToken kMapPill{
    {0},
    tk::Chip{{{"Map", SegmentRole::Field}, {"contains", SegmentRole::Operator}, {"ocean", SegmentRole::Value}}},
    0};

TEST(TokenWords, EachKindShowsItsWordsInTheCurrentLanguage) {
  qh_test::HeadlessImGui gui;
  struct Case {
    QueryToken token;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases{
      {kMapPill, {"Map", "contains", "ocean"}},
      {{{}, tk::Connector{GroupKind::And}, 0}, {"and"}},
      {{{1}, tk::Connector{GroupKind::Or}, 1}, {"or"}},
      {{{0}, tk::Not{}, 0}, {"not"}},
      {{{1}, tk::GroupOpen{GroupKind::Or}, 1}, {"("}},
      {{{1}, tk::GroupClose{}, 1}, {"\xEE\x93\xB6"}},
      {{{2}, tk::QuantifierOpen{"no"}, 1}, {"no ("}},
      {{{2}, tk::QuantifierClose{}, 1}, {")"}},
      {{{}, tk::Input{}, 0}, {}},
  };
  // The runs are measured with ImGui's current font, so they have to be built inside a frame.
  gui.frame([&] {
    for (const Case& c : cases) EXPECT_EQ(texts(token_word_runs(c.token)), c.words) << c.token.kind.index();
    const auto runs = token_word_runs(kMapPill);
    // The size comes from ImGui's own measuring, so a run takes as much room as its drawn word.
    EXPECT_FLOAT_EQ(runs[1].size.x, ImGui::CalcTextSize("contains").x);

    quillhaven_i18n::set_current_locale("de");
    EXPECT_EQ(texts(token_word_runs({{}, tk::Connector{GroupKind::And}, 0})), std::vector<std::string>{"und"});
    // The locale is shared by the whole process; without this line later checks would get German
    // words.
    quillhaven_i18n::set_current_locale("en");
  });
}

TEST(TokenWords, TypedTextTakesTheValuesPlace) {
  qh_test::HeadlessImGui gui;
  gui.frame([&] {
    ASSERT_EQ(value_part_index(kMapPill), 2U);
    // Only the part at the given index changes, so the field and the operator stay while a value
    // is typed.
    EXPECT_EQ(texts(edited_pill_runs(kMapPill, 2, "oce")), (std::vector<std::string>{"Map", "contains", "oce"}));
    // An operator such as "is set" takes no value, so the pill has no value part. An index past
    // its parts leaves the runs as they are.
    const QueryToken set{{0}, tk::Chip{{{"Rating", SegmentRole::Field}, {"is set", SegmentRole::Operator}}}, 0};
    EXPECT_FALSE(value_part_index(set));
    EXPECT_EQ(texts(edited_pill_runs(set, 5, "x")), (std::vector<std::string>{"Rating", "is set"}));
    EXPECT_FALSE(value_part_index({{}, tk::Input{}, 0}));
  });
}

TEST(SelectionBar, GroupsOnlySiblings) {
  // Siblings have the same parent, so their paths agree in all but the last step: {1,0}, {1,2} and
  // {1,1} do, in whatever order, while {0} and {1,0} do not. A single path is not enough to form a
  // group.
  struct Case {
    std::vector<QueryPath> selection;
    bool siblings;
  };
  const Case cases[] = {
      {{}, false},
      {{{0}}, false},
      {{{0}, {2}}, true},
      {{{1, 0}, {1, 2}, {1, 1}}, true},
      {{{0}, {1, 0}}, false},
      {{{0, 1}, {1, 1}}, false},
      {{{}, {}}, false},
      {{{}, {3}}, true},  // the root is left out of the test
  };
  for (const Case& c : cases)
    EXPECT_EQ(selection_is_siblings(c.selection), c.siblings) << testing::PrintToString(c.selection);
}

// The selection bar in a plain window, as the widget shows it.
struct BarHarness {
  qh_test::HeadlessImGui gui;
  QueryExpr query;
  std::vector<QueryPath> selection;
  // Anchor and focus are the caller's like the selection, because clearing the selection has to
  // empty them too.
  std::optional<QueryPath> anchor;
  std::optional<QueryPath> focus;
  // The harness never resets this, so a change reported in any of the frames of a press is still
  // seen afterwards.
  bool changed = false;

  void frame(std::optional<ImVec2> mouse = std::nullopt, bool down = false) {
    const auto draw = [&] {
      qh_test::in_plain_window([&] { selection_menu(query, selection, anchor, focus, changed); });
    };
    if (mouse) {
      gui.frame(draw, *mouse, down);
    } else {
      gui.frame(draw);
    }
  }
  // Hover, then press: a press is enough.
  void press(std::string_view label) {
    // The label has no known position until it has been drawn once.
    frame();
    const auto at = qh_test::drawn_text_centre(label);
    // Leaves only this function when the label is missing; the calling test goes on to its own
    // checks.
    ASSERT_TRUE(at) << label;
    frame(*at);
    // The button goes down in one frame and up in the next, so an action that ran on both would be
    // applied twice.
    frame(*at, true);
    frame(*at, false);
  }
};

// The bar wraps: each button is drawn whole inside the tab, at the window's least width too, also in a language
// of long names.
TEST(SelectionBar, EveryButtonStaysInReachAtEachWidth) {
  qh_test::HeadlessImGui gui(1700.0F, 600.0F);
  QueryExpr query = parsed("amy and bob");
  std::vector<QueryPath> selection{{0}, {1}};
  std::optional<QueryPath> anchor = selection.front();
  std::optional<QueryPath> focus = selection.back();
  bool changed = false;
  for (const char* locale : {"en", "de", "fr"}) {
    quillhaven_i18n::set_current_locale(locale);
    // Collected after the locale is set, so the labels looked for are those drawn in that
    // language.
    std::vector<std::string> entries;
    for (const char* key : {"ui.search.bar.group_and", "ui.search.bar.group_or", "ui.search.bar.negate",
                            "ui.search.bar.delete", "ui.search.bar.clear_selection"}) {
      entries.emplace_back(quillhaven_i18n::text(key));
    }
    for (const float width : qh_test::kToolbarWidths) {
      SCOPED_TRACE(testing::Message() << locale << " at " << width);
      const auto draw =
          qh_test::in_window_sized(width, 300, [&] { selection_menu(query, selection, anchor, focus, changed); });
      // Drawn twice, because ImGui bases parts of a window's layout on sizes from the frame
      // before. The check then reads the settled second frame.
      gui.frame(draw);
      gui.frame(draw);
      qh_test::expect_drawn_within(entries, ImVec2(0, 0), ImVec2(qh_test::content_right(width), 300));
    }
  }
  quillhaven_i18n::set_current_locale("en");
  // No mouse was used, so drawing alone must not have touched the query.
  EXPECT_FALSE(changed);
}

TEST(SelectionBar, ButtonsChangeTheQueryOnce) {
  struct Case {
    const char* name;
    const char* query;
    std::vector<QueryPath> selection;
    const char* button;
    bool changed;
    const char* after;  // the query expected afterwards, as text
  };
  // Some selections are listed against the order of the query: {1} before {0} still groups as "amy
  // or bob". Deleting {2} and {0} must leave "bob", so the paths have to mean the query as it was
  // before the first removal.
  const Case cases[] = {
      {"group or", "amy and bob and cat", {{1}, {0}}, "Group OR", true, "(amy or bob) and cat"},
      {"group and inside a group", "amy or bob or cat", {{1}, {2}}, "Group AND", true, "amy or (bob and cat)"},
      {"group with one pill is disabled", "amy and bob", {{0}}, "Group AND", false, "amy and bob"},
      {"group across parents is disabled",
       "amy and (bob or cat)",
       {{0}, {1, 0}},
       "Group OR",
       false,
       "amy and (bob or cat)"},
      {"negate negates each",
       "outcome=win and date>=2024-01-01 and amy",
       {{0}, {1}},
       "Negate",
       true,
       "outcome!=win and date<2024-01-01 and amy"},
      {"delete deletes each", "amy and bob and cat", {{2}, {0}}, "Delete", true, "bob"},
      {"clear leaves the query", "amy and bob", {{0}, {1}}, "Clear selection", false, "amy and bob"},
      {"clear on an empty query", "", {{0}}, "Clear selection", false, ""},
  };
  for (const Case& c : cases) {
    BarHarness bar;
    // A new harness for each case, so no selection or open state carries over.
    bar.query = parsed(c.query);
    bar.selection = c.selection;
    bar.anchor = c.selection.front();
    bar.focus = c.selection.back();
    bar.press(c.button);
    EXPECT_EQ(bar.changed, c.changed) << c.name;
    // Both sides are tidied, so differences in nesting that tidying removes do not count. The
    // comparison also shows an action that ran twice: a second negation would turn "outcome!=win"
    // back into "outcome=win".
    EXPECT_EQ(tidy_query(bar.query), tidy_query(parsed(c.after)))
        << c.name << ": " << quillhaven_config::query::debug_string(bar.query);
    // Clearing empties the selection together with its anchor and focus but does not report a
    // change, since the query is untouched. It must also work when the selected path is not in the
    // query, as with the empty one.
    if (std::string_view(c.button) == "Clear selection") {
      EXPECT_TRUE(bar.selection.empty()) << c.name;
      EXPECT_FALSE(bar.anchor) << c.name;
      EXPECT_FALSE(bar.focus) << c.name;
    } else if (!c.changed) {
      EXPECT_EQ(bar.selection, c.selection) << c.name << ": a disabled button leaves the selection";
    }
  }
}

TEST(DropdownRows, CatalogueRowsCarryTheirSectionsMutedTag) {
  QueryBar bar;
  // Two entries from different sections, so the tag can be seen to follow the entry's section and
  // not its action, which is a preset in both.
  bar.catalogue = {{"No enemy carrier", quillhaven_viewmodel::query_bar::suggestion_action::Preset{"no_enemy_cv"},
                    "no_enemy_cv", quillhaven_viewmodel::query_bar::SuggestionSection::Preset},
                   {"Map", quillhaven_viewmodel::query_bar::suggestion_action::Preset{"x"}, "map",
                    quillhaven_viewmodel::query_bar::SuggestionSection::Match}};
  bar.looked_up = {{"Bob [SEA]", "bob"}};
  // The tag's colour depends on the theme flag, so one case uses the light theme.
  const query_tokens::Rgba dark{124, 124, 110, 255};
  const query_tokens::Rgba light{120, 118, 111, 255};
  struct Case {
    const char* name;
    Choice choice;
    bool dark;
    std::vector<LabelRun> runs;
  };
  // An index past its list gives an empty text instead of reading beyond the end; a catalogue row
  // then still carries the preset tag. Choices that are not from the catalogue have a single run
  // without a tag.
  const std::vector<Case> cases{
      {"preset", choice::CatalogueItem{0}, true, {{"No enemy carrier", std::nullopt, 0}, {"Preset", dark, 8}}},
      {"match field, light", choice::CatalogueItem{1}, false, {{"Map", std::nullopt, 0}, {"Match", light, 8}}},
      {"catalogue index past the list", choice::CatalogueItem{7}, true, {{"", std::nullopt, 0}, {"Preset", dark, 8}}},
      {"looked-up value", choice::LookedUpValue{0}, true, {{"Bob [SEA]", std::nullopt, 0}}},
      {"looked-up index past the list", choice::LookedUpValue{3}, true, {{"", std::nullopt, 0}}},
      {"field inside an editor", choice::FieldChoice{"Tier", true, 3}, true, {{"Tier", std::nullopt, 0}}},
      {"operator", choice::OperatorChoice{">=", QueryOp::Ge}, true, {{">=", std::nullopt, 0}}},
      {"value word", choice::ValueChoice{"Win", "win"}, true, {{"Win", std::nullopt, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(choice_label(bar, c.choice, c.dark), c.runs) << c.name;
}

TEST(DropdownRows, APressPicksTheRowUnderIt) {
  qh_test::HeadlessImGui gui;
  QueryBar bar;
  // Two rows of the same text: the row number, not the text, keeps them apart.
  const std::vector<Choice> rows{choice::ValueChoice{"%s %n", "a"}, choice::ValueChoice{"%s %n", "b"}};
  // Counts the picks of each row over all frames, so a second pick would show as 2.
  std::vector<int> picks(rows.size(), 0);
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      // Row 0 is the highlighted one while the mouse goes to row 1, so the result shows that a
      // press follows the mouse and not the highlight.
      for (std::size_t i = 0; i < rows.size(); ++i) picks[i] += dropdown_row(i == 0, bar, rows[i], i) ? 1 : 0;
    });
  };
  gui.frame(draw);
  // The 1 asks for the second place where this text was drawn, since both rows read the same.
  const auto second = qh_test::drawn_text_centre("%s %n", 1);
  ASSERT_TRUE(second);
  // The mouse rests on the row for one frame before the press, because ImGui decides what is
  // hovered from the frames before.
  gui.frame(draw, *second);
  gui.frame(draw, *second, true);
  EXPECT_EQ(picks, (std::vector<int>{0, 1})) << "picked on the press";
  gui.frame(draw, *second, false);
  EXPECT_EQ(picks, (std::vector<int>{0, 1})) << "the release picks nothing more";
}

TEST(DropdownRows, AHighlightedRowScrollsIntoView) {
  qh_test::HeadlessImGui gui;
  QueryBar bar;
  std::vector<Choice> rows;
  for (int i = 0; i < 30; ++i) rows.emplace_back(choice::ValueChoice{"row " + std::to_string(i), "x"});
  float scroll = 0.0F;
  float scroll_max = 0.0F;
  // A scroll requested in one frame takes effect in a later one, so several frames are needed
  // before the position is read.
  for (int frame = 0; frame < 3; ++frame) {
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        // Much too low for 30 rows, so row 25 is out of sight until the list scrolls.
        ImGui::BeginChild("rows", ImVec2(200, 100));
        for (std::size_t i = 0; i < rows.size(); ++i) dropdown_row(i == 25, bar, rows[i], i);
        // Read before the child ends, while it is still the current window; afterwards the calls
        // would refer to the window around it.
        scroll = ImGui::GetScrollY();
        scroll_max = ImGui::GetScrollMaxY();
        ImGui::EndChild();
      });
    });
  }
  EXPECT_GT(scroll, 0.0F);
  // Row 25 has come into view and row 0 has left it, so the list really moved and did not simply
  // draw everything.
  EXPECT_TRUE(qh_test::drawn_text_start("row 25"));
  EXPECT_FALSE(qh_test::drawn_text_start("row 0")) << "scrolled " << scroll << " of " << scroll_max;
}

}  // namespace
}  // namespace quillhaven::ui::search::query_bar
