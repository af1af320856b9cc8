/*
 * Runs the whole query bar in a headless window and checks it as a user meets it: keys, clicks and
 * typed text go in, and the query, selection, dropdown, undo stacks and returned output are
 * compared afterwards. The Bar helper draws one frame per step and builds presses, typing and
 * clicks from such frames. Its IDs come from drawing, so a frame, mostly through focus(), has to
 * run before focused() or dropdown() can tell anything. Some tests write the bar's fields directly
 * to reach a state without the input that would lead there.
 */
#include "quillhaven/ui/search/query_bar/widget.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"
#include "bar_support.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace quillhaven::ui::search::query_bar {
namespace {

namespace q = quillhaven_config::query;
using testing::parse;
using testing::paths_text;
using Strings = std::vector<std::string>;

// The bar in a window of a headless GUI, driven frame by frame.
struct Bar {
  qh_test::HeadlessImGui gui{800.0F, 600.0F};
  QueryBar bar;
  std::vector<std::string> history;
  // Overwritten by each frame; press() copies it before its second frame.
  QueryBarOutput out;
  BarIds ids;

  // An empty text is not parsed: the bar keeps its default, empty query.
  explicit Bar(std::string_view query = "") {
    if (!query.empty()) bar.set_query(parse(query));
  }

  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("search", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    // Asked for inside the window, because the IDs depend on it.
    ids = bar_ids();
    out = bar.show(history);
    ImGui::End();
  }
  QueryBarOutput frame() {
    gui.frame([&] { draw(); });
    return out;
  }
  // One frame with the key pressed, then one without; gives what the first frame returned.
  QueryBarOutput press(ImGuiKey key, bool ctrl = false, bool shift = false) {
    gui.frame([&] { draw(); }, qh_test::HeldKeys{ctrl, shift, false, {static_cast<int>(key)}});
    // Saved here because the frame without the key replaces `out`, and a change is reported by the
    // frame that made it.
    const QueryBarOutput pressed = out;
    // Lets the key go, so that the same key counts as a new press next time and not as one still
    // held.
    frame();
    return pressed;
  }
  void type(std::string_view text) {
    gui.type(text);
    frame();
    frame();
  }
  // Typed text committed with Enter, as one change.
  void commit(std::string_view text) {
    type(text);
    press(ImGuiKey_Enter);
  }
  // The caret's input is ImGui's active item, the one that gets typed characters.
  bool focused() const { return ImGui::GetActiveID() == ids.caret; }
  // The assertion leaves this helper only, not the test that called it; the test is marked as
  // failed but runs on.
  void focus() {
    bar.caret_focus_requested = true;
    frame();
    frame();
    ASSERT_TRUE(focused());
  }
  // Left button pressed and released at a point, over three frames.
  void click(ImVec2 at) {
    gui.frame([&] { draw(); }, at, false);
    gui.frame([&] { draw(); }, at, true);
    gui.frame([&] { draw(); }, at, false);
  }
  // ImGui keeps windows it no longer draws, so finding one by name is not enough: Active tells
  // whether the latest frame has shown it. The name ends in the dropdown's ID as eight hex digits.
  ImGuiWindow* dropdown() const {
    ImGuiWindow* window = ImGui::FindWindowByName(fmt::format("##query_dropdown_{:08X}", ids.dropdown).c_str());
    return window != nullptr && window->Active ? window : nullptr;
  }
};

// These keys would move the highlight, select or delete a pill, or undo in a focused bar. Here
// they belong to the rest of the program and have to leave every part of the bar alone.
TEST(QueryBarKeys, NoKeyIsTakenWhileTheBarIsUnfocused) {
  Bar b("map:a and map:b");
  b.frame();
  ASSERT_FALSE(b.focused());
  for (ImGuiKey key : {ImGuiKey_DownArrow, ImGuiKey_UpArrow, ImGuiKey_Backspace, ImGuiKey_LeftArrow}) b.press(key);
  b.press(ImGuiKey_Z, true);
  EXPECT_FALSE(b.bar.highlighted);
  EXPECT_FALSE(b.bar.dropdown_open);
  EXPECT_TRUE(b.bar.selection.empty());
  EXPECT_EQ(b.bar.query, parse("map:a and map:b"));
}

TEST(QueryBarKeys, DownNeedsRowsWhileUpOpensTheDropdown) {
  Bar b;
  b.bar.catalogue_locale = std::string(quillhaven_i18n::current_locale_code());  // and an empty catalogue
  b.focus();
  b.type("zz");  // so that Up is no history recall
  // Both halves of the test rest on an empty list: Down would have a row to highlight otherwise.
  ASSERT_TRUE(b.bar.build_choices().empty());
  // Typing may have opened the dropdown, so it is closed by hand to see which key opens it.
  b.bar.dropdown_open = false;
  b.frame();
  ASSERT_FALSE(b.bar.dropdown_open);
  ASSERT_TRUE(b.focused());
  b.press(ImGuiKey_DownArrow);
  EXPECT_FALSE(b.bar.dropdown_open);
  EXPECT_FALSE(b.bar.highlighted);
  b.press(ImGuiKey_UpArrow);
  EXPECT_TRUE(b.bar.dropdown_open);
  EXPECT_FALSE(b.bar.highlighted);
}

TEST(QueryBarKeys, EscapeClosesTheDropdownFirstAndThenLeavesTheBar) {
  Bar b("map:a and map:b");
  b.focus();
  // Editing the operator gives the first Escape two things to end, the open list and the edit,
  // while the focus has to stay.
  ASSERT_TRUE(b.bar.begin_edit({0}, {0}, PillSegment::Operator, std::nullopt, b.ids.caret));
  b.frame();
  ASSERT_TRUE(b.bar.dropdown_open);
  ASSERT_NE(b.dropdown(), nullptr);

  b.press(ImGuiKey_Escape);
  EXPECT_FALSE(b.bar.dropdown_open);
  EXPECT_FALSE(b.bar.edit);
  EXPECT_TRUE(b.focused());
  EXPECT_EQ(b.dropdown(), nullptr);

  // Left goes from the empty text to the last pill, so the second Escape has a selection to clear
  // as well as the focus to give up.
  b.press(ImGuiKey_LeftArrow);
  ASSERT_EQ(paths_text(b.bar.selection), Strings{"[1]"});
  b.press(ImGuiKey_Escape);
  EXPECT_FALSE(b.focused());
  EXPECT_TRUE(b.bar.selection.empty());
  EXPECT_EQ(b.bar.query, parse("map:a and map:b"));
}

// A query that does not parse stays typed when Enter refuses it: Escape then closes the dropdown and leaves the
// bar, and neither press takes the text away.
TEST(QueryBarKeys, EscapeKeepsATypedQueryThatDidNotParse) {
  Bar b;
  b.focus();
  b.commit("damage>2000");
  ASSERT_TRUE(b.bar.parse_preview) << "the text is no query";
  ASSERT_EQ(b.bar.typed_text, "damage>2000");
  // Opened by hand, so that the first Escape surely has a dropdown to close.
  b.bar.dropdown_open = true;
  b.frame();
  b.press(ImGuiKey_Escape);
  EXPECT_FALSE(b.bar.dropdown_open);
  EXPECT_EQ(b.bar.typed_text, "damage>2000");
  // Read once more a frame later: ImGui's text input puts back its earlier text on Escape by
  // default, which must not reach the typed query.
  b.frame();
  EXPECT_EQ(b.bar.typed_text, "damage>2000");
  b.press(ImGuiKey_Escape);
  b.frame();
  EXPECT_EQ(b.bar.typed_text, "damage>2000");
  EXPECT_EQ(b.bar.query, QueryExpr()) << "nothing was taken into the query";
}

TEST(QueryBarKeys, UpLeavesTheHighlightAndThenRecallsHistoryEntryByEntry) {
  Bar b("map:a");
  b.history = {"map:h1", "map:h2", "map:("};
  b.focus();
  // The highlight decides what Up means. From row 0 it just removes the highlight and the query
  // stays; with none left, the next Up recalls the first entry.
  b.press(ImGuiKey_DownArrow);
  EXPECT_EQ(b.bar.highlighted, 0U);
  b.press(ImGuiKey_UpArrow);
  EXPECT_FALSE(b.bar.highlighted);
  EXPECT_EQ(b.bar.query, parse("map:a"));

  EXPECT_TRUE(b.press(ImGuiKey_UpArrow).changed);
  EXPECT_EQ(b.bar.query, parse("map:h1"));
  b.press(ImGuiKey_UpArrow);
  EXPECT_EQ(b.bar.query, parse("map:h2"));
  // The third entry does not parse: the recall stops there.
  EXPECT_FALSE(b.press(ImGuiKey_UpArrow).changed);
  EXPECT_FALSE(b.press(ImGuiKey_UpArrow).changed);
  EXPECT_EQ(b.bar.query, parse("map:h2"));
  // The index stays at 1, the last entry that parsed, however often Up is pressed.
  EXPECT_EQ(b.bar.history_index, 1U);

  // Typing starts the recall over.
  b.type("x");
  EXPECT_FALSE(b.bar.history_index);
  // Up recalls history only while no text is typed, so the "x" has to go first. The recall then
  // starts at the first entry again, not at the third.
  b.press(ImGuiKey_Backspace);
  ASSERT_EQ(b.bar.typed_text, "");
  b.press(ImGuiKey_UpArrow);
  EXPECT_EQ(b.bar.query, parse("map:h1"));
}

// One key with three possible targets, each tried alone, and a case in which there is nothing to
// delete and no change may be reported.
TEST(QueryBarKeys, BackspaceOnEmptyTextDeletesTheEditedPillTheSelectionOrTheLastPill) {
  struct Case {
    const char* name;
    const char* start;
    std::vector<QueryPath> selection;
    std::optional<QueryPath> edited;
    const char* expected;
    bool changed;
  };
  // The selection is given as {2} before {0}, so the result must not depend on its order. Removing
  // {0} first and then looking for {2} would miss "map:c", which has moved to {1} by then.
  const std::vector<Case> cases = {
      {"the last pill", "map:a and map:b and map:c", {}, std::nullopt, "map:a and map:b", true},
      {"the selection", "map:a and map:b and map:c", {{2}, {0}}, std::nullopt, "map:b", true},
      {"the edited pill", "map:a and map:b and map:c", {}, QueryPath{1}, "map:a and map:c", true},
      {"nothing to delete", "", {}, std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bar b(c.start);
    b.focus();
    if (c.edited) {
      ASSERT_TRUE(b.bar.begin_edit(*c.edited, *c.edited, PillSegment::Field, std::nullopt, b.ids.caret));
    }
    b.bar.selection = c.selection;
    EXPECT_EQ(b.press(ImGuiKey_Backspace).changed, c.changed);
    // An empty expected text stands for the default query and is not handed to the parser.
    EXPECT_EQ(b.bar.query, *c.expected ? parse(c.expected) : QueryExpr());
    EXPECT_FALSE(b.bar.edit);
    EXPECT_TRUE(b.bar.selection.empty());
  }
}

TEST(QueryBarUndo, ChangesAreUndoneAndRedoneOneByOne) {
  Bar b;
  b.focus();
  // The bar takes Ctrl+Z even with nothing to undo: the text input never undoes the typing on its own.
  b.type("ab");
  EXPECT_FALSE(b.press(ImGuiKey_Z, true).changed);
  EXPECT_EQ(b.bar.typed_text, "ab");
  b.press(ImGuiKey_Backspace);
  b.press(ImGuiKey_Backspace);
  ASSERT_EQ(b.bar.typed_text, "");
  // Each commit joins its term to the query with "and" and is one step for undo.
  b.commit("map:a");
  b.commit("map:b");
  b.commit("map:c");
  ASSERT_EQ(b.bar.query, parse("map:a and map:b and map:c"));

  EXPECT_TRUE(b.press(ImGuiKey_Z, true).changed);
  EXPECT_EQ(b.bar.query, parse("map:a and map:b"));
  b.press(ImGuiKey_Z, true);
  EXPECT_EQ(b.bar.query, parse("map:a"));
  b.press(ImGuiKey_Z, true);
  EXPECT_EQ(b.bar.query, QueryExpr());
  // Three steps lead back to the empty query; a fourth has nothing to undo and reports no change.
  EXPECT_FALSE(b.press(ImGuiKey_Z, true).changed);

  // Ctrl+Y and Ctrl+Shift+Z both redo. Of the three steps undone two are made again, which leaves
  // one.
  b.press(ImGuiKey_Y, true);
  EXPECT_EQ(b.bar.query, parse("map:a"));
  b.press(ImGuiKey_Z, true, true);
  EXPECT_EQ(b.bar.query, parse("map:a and map:b"));
  EXPECT_EQ(b.bar.redo_stack.size(), 1U);

  // A new change drops what could be redone.
  b.commit("map:d");
  EXPECT_TRUE(b.bar.redo_stack.empty());
  EXPECT_FALSE(b.press(ImGuiKey_Y, true).changed);
  EXPECT_EQ(b.bar.query, parse("map:a and map:b and map:d"));
  // An undo resets what is typed.
  b.type("tier");
  // One press does both: the unfinished word goes, and the query returns to what it was before
  // "map:d".
  b.press(ImGuiKey_Z, true);
  EXPECT_EQ(b.bar.typed_text, "");
  EXPECT_EQ(b.bar.query, parse("map:a and map:b"));
}

// 65 commits leave 65 earlier queries: the empty one and those ending in m1 to m64. The limit of
// 64 drops the oldest, the empty one, so 64 undos end at "map:m1" and the next finds nothing.
TEST(QueryBarUndo, OnlyTheLast64EarlierQueriesAreKept) {
  Bar b;
  b.focus();
  for (int i = 1; i <= 65; ++i) {
    // Written directly, which saves the frames that typing would take in each of the 65 rounds.
    b.bar.typed_text = "map:m" + std::to_string(i);
    b.press(ImGuiKey_Enter);
  }
  ASSERT_EQ(b.bar.undo_history.size(), UNDO_LIMIT);
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(b.press(ImGuiKey_Z, true).changed) << i;
  EXPECT_FALSE(b.press(ImGuiKey_Z, true).changed);
  EXPECT_EQ(b.bar.query, parse("map:m1"));
  EXPECT_EQ(b.bar.redo_stack.size(), 64U);
}

// The recall replaces the whole query, so a single undo has to bring "map:a" back.
TEST(QueryBarUndo, AHistoryRecallIsOneChange) {
  Bar b("map:a");
  b.history = {"map:h1"};
  b.focus();
  b.press(ImGuiKey_UpArrow);
  ASSERT_EQ(b.bar.query, parse("map:h1"));
  b.press(ImGuiKey_Z, true);
  EXPECT_EQ(b.bar.query, parse("map:a"));
}

TEST(QueryBarKeys, LeftAndRightStepOverThePillsFromTheTextsEdges) {
  Bar b("map:a and map:b and map:c");
  b.focus();
  struct Step {
    ImGuiKey key;
    bool shift;
    Strings selection;
  };
  // Each step goes on from the selection the one before has left. At the first pill Left stays
  // put. Shift extends from [0] to [1], and a plain Right then moves on from the moving end, [1],
  // to [2]. Right from the last pill returns to the text and clears the selection.
  const std::vector<Step> steps = {
      {ImGuiKey_LeftArrow, false, {"[2]"}},
      {ImGuiKey_LeftArrow, false, {"[1]"}},
      {ImGuiKey_LeftArrow, false, {"[0]"}},
      {ImGuiKey_LeftArrow, false, {"[0]"}},
      {ImGuiKey_RightArrow, true, {"[0]", "[1]"}},
      {ImGuiKey_RightArrow, false, {"[2]"}},
      {ImGuiKey_LeftArrow, true, {"[1]", "[2]"}},
      {ImGuiKey_RightArrow, false, {"[2]"}},
      {ImGuiKey_RightArrow, false, {}},
      {ImGuiKey_RightArrow, false, {}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(b.press(steps[i].key, false, steps[i].shift).changed);
    EXPECT_EQ(paths_text(b.bar.selection), steps[i].selection);
  }
  // With text typed the cursor is at its end, so Left belongs to the input.
  b.type("ab");
  // Moves the cursor from behind the "b" to in front of it, so it is no longer at the end and no
  // pill gets selected.
  b.press(ImGuiKey_LeftArrow);
  EXPECT_TRUE(b.bar.selection.empty());
  EXPECT_FALSE(b.bar.caret_at_end);
  EXPECT_EQ(b.bar.typed_text, "ab");
}

TEST(QueryBarDropdown, ADatePickedInTheCalendarIsSubmittedAsItsDay) {
  Bar b("date>=2026-01-15 and map:a");
  b.focus();
  ASSERT_TRUE(b.bar.begin_edit({0}, {0}, PillSegment::Value, std::nullopt, b.ids.caret));
  b.frame();
  // The picker starts from the date that is being edited, not from today.
  ASSERT_EQ(b.bar.picker_month, (krev_core::CivilDate{2026, 1, 15}));
  ImGuiWindow* dropdown = b.dropdown();
  ASSERT_NE(dropdown, nullptr);
  const ImGuiStyle& style = ImGui::GetStyle();
  // The date button is the first thing in the dropdown, so a point 10 pixels past the left padding
  // and half a frame height below the top one lies on it.
  const ImVec2 button(dropdown->Pos.x + style.WindowPadding.x + 10.0F,
                      dropdown->Pos.y + style.WindowPadding.y + ImGui::GetFrameHeight() * 0.5F);
  b.click(button);
  b.frame();
  ASSERT_TRUE(b.focused()) << "the calendar keeps the bar focused";
  // The calendar is a window of its own, told by the start of its name; Active leaves out one that
  // is no longer drawn.
  ImGuiWindow* calendar = nullptr;
  for (ImGuiWindow* window : GImGui->Windows)
    if (std::string_view(window->Name).starts_with("##calendar_") && window->Active) calendar = window;
  ASSERT_NE(calendar, nullptr);

  // January 2026 starts on a Thursday, so the 31st is the sixth cell of the fifth row.
  const float cell = ImGui::GetFrameHeight() * 1.3F;
  const float grid_top = calendar->Pos.y + style.WindowPadding.y + ImGui::GetFrameHeight() + style.ItemSpacing.y;
  const ImVec2 day31(calendar->Pos.x + style.WindowPadding.x + 5 * (cell + style.ItemSpacing.x) + cell * 0.5F,
                     grid_top + 4 * (cell * 0.8F + style.ItemSpacing.y) + cell * 0.4F);
  b.click(day31);
  b.frame();
  // Only the day is replaced: the comparison and the second term stay, and the pick also ends the
  // edit.
  EXPECT_EQ(b.bar.query, parse("date>=2026-01-31 and map:a"));
  EXPECT_FALSE(b.bar.edit);
  EXPECT_EQ(b.bar.picker_month, (krev_core::CivilDate{2026, 1, 31}));
  EXPECT_TRUE(b.focused());
}

TEST(QueryBarDropdown, AFreeInputValueOtherThanADateShowsNoDropdown) {
  Bar b("anyone.damage>5000");
  b.focus();
  // A query of one term has that term as its root, so its path is empty.
  ASSERT_TRUE(b.bar.begin_edit({}, {}, PillSegment::Value, std::nullopt, b.ids.caret));
  b.frame();
  // The flag may be set while no window is drawn: there is nothing to list for a plain number.
  EXPECT_TRUE(b.bar.dropdown_open);
  EXPECT_EQ(b.dropdown(), nullptr);
  EXPECT_EQ(b.bar.typed_text, "5000");
}

TEST(QueryBarDropdown, APickedRowOpensTheNewTermsValueAndTheBarKeepsTheFocus) {
  Bar b("map:a");
  b.focus();
  b.type("tier");
  const std::vector<Choice> rows = b.bar.build_choices();
  ASSERT_FALSE(rows.empty());
  ImGuiWindow* dropdown = b.dropdown();
  ASSERT_NE(dropdown, nullptr);
  const ImGuiStyle& style = ImGui::GetStyle();
  // Half a line below the padding, so the click lands on the first row.
  b.click(ImVec2(dropdown->Pos.x + style.WindowPadding.x + 20.0F,
                 dropdown->Pos.y + style.WindowPadding.y + ImGui::GetTextLineHeight() * 0.5F + 2.0F));
  for (int i = 0; i < 3; ++i) b.frame();
  EXPECT_TRUE(b.focused());
  ASSERT_TRUE(b.bar.edit);
  EXPECT_EQ(b.bar.edit->segment, PillSegment::Value);
  // Picking the field adds a complete term with the value 0 and opens that value for editing, with
  // "0" as the typed text.
  EXPECT_EQ(b.bar.query, parse("map:a and anyone.tier=0"));
  EXPECT_EQ(b.bar.typed_text, "0");
  // The half-made term is not yet history.
  EXPECT_TRUE(b.bar.undo_history.empty());

  // Escape takes the whole new term away, not just its value, and leaves nothing to undo.
  b.press(ImGuiKey_Escape);
  EXPECT_EQ(b.bar.query, parse("map:a"));
  EXPECT_TRUE(b.bar.undo_history.empty());
}

// A press anywhere on the list keeps the bar focused: on a row it picks that row, on the list's margin it
// changes nothing.
TEST(QueryBarDropdown, AClickOnTheListOfLookedUpValuesPicksTheRowUnderThePointer) {
  struct Case {
    const char* name;
    bool on_row;
    const char* query;
    const char* typed;
  };
  for (const Case& c :
       {Case{"the second row", true, "map:\"Two Isles\"", ""}, Case{"the list's margin", false, "", "map:"}}) {
    SCOPED_TRACE(c.name);
    Bar b;
    b.focus();
    b.type("map:");
    // Makes sure the bar is waiting for maps, so that the values filled in next answer the lookup
    // it has asked for.
    ASSERT_EQ(b.bar.last_lookup, (std::optional<ValueLookup>(vm::value_lookup::Maps{})));
    // Each entry pairs the name with its spelling in a query, which is quoted where the name
    // contains a space.
    b.bar.looked_up = {{"Ocean", "Ocean"}, {"Two Isles", "\"Two Isles\""}, {"Fault Line", "\"Fault Line\""}};
    b.frame();
    ASSERT_EQ(b.bar.build_choices().size(), 3U);
    ImGuiWindow* dropdown = b.dropdown();
    ASSERT_NE(dropdown, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The middle of the first row, moved down by one line with its spacing: the second row, "Two
    // Isles".
    const ImVec2 row(dropdown->Pos.x + style.WindowPadding.x + 20.0F, dropdown->Pos.y + style.WindowPadding.y +
                                                                          ImGui::GetTextLineHeight() * 0.5F + 2.0F +
                                                                          ImGui::GetTextLineHeightWithSpacing());
    b.click(c.on_row ? row : ImVec2(dropdown->Pos.x + 2.0F, dropdown->Pos.y + 2.0F));
    for (int i = 0; i < 3; ++i) b.frame();
    EXPECT_EQ(b.bar.query, c.query[0] != '\0' ? parse(c.query) : QueryExpr());
    EXPECT_EQ(b.bar.typed_text, c.typed);
    EXPECT_FALSE(b.bar.edit);
    EXPECT_TRUE(b.focused()) << "typing goes on after the click";
    // A picked value is a finished term and can be undone; the click on the margin leaves no step
    // behind.
    EXPECT_EQ(b.bar.undo_history.size(), c.on_row ? 1U : 0U);
    if (!c.on_row) {
      EXPECT_NE(b.dropdown(), nullptr) << "the list stays open";
    }
  }
}

// A click on the word between two pills flips it and opens nothing: the next click, over where the list of
// presets would lie, adds no term.
TEST(QueryBarDropdown, AClickBetweenPillsOpensNoDropdown) {
  // Run with and without the focus, since a click on an unfocused bar also gives it the focus,
  // which must not open the list either.
  for (const bool focused_first : {false, true}) {
    SCOPED_TRACE(focused_first ? "focused" : "unfocused");
    Bar b("map:a or map:b");
    if (focused_first) b.focus();
    b.frame();
    const auto word = qh_test::drawn_text_centre("or");
    ASSERT_TRUE(word);
    b.click(*word);
    for (int i = 0; i < 3; ++i) {
      b.frame();
      EXPECT_EQ(b.dropdown(), nullptr) << "frame " << i;
    }
    EXPECT_EQ(b.bar.query, parse("map:a and map:b"));
    b.click(ImVec2(word->x + 10.0F, word->y + 3.0F * ImGui::GetTextLineHeightWithSpacing()));
    for (int i = 0; i < 2; ++i) b.frame();
    EXPECT_EQ(b.bar.query, parse("map:a and map:b"));
    // Typing opens the list again.
    b.focus();
    b.type("ti");
    EXPECT_NE(b.dropdown(), nullptr);
  }
}

// Typed text that does not parse says why on a line under the bar, with the field meant for an unknown one,
// and the dropdown opens below that line.
TEST(QueryBarErrors, TextThatDoesNotParseSaysWhyUnderTheBar) {
  struct Case {
    const char* typed;
    std::optional<std::string> shown;
  };
  for (const Case& c : {Case{"damage>2000", "Unknown field damage  Did you mean me.damage?"},
                        Case{"(map:a", "Unbalanced parenthesis"}, Case{"map:ocean", std::nullopt}}) {
    SCOPED_TRACE(c.typed);
    Bar b;
    b.focus();
    b.type(c.typed);
    // Text that parses shows neither kind of error line.
    if (!c.shown) {
      EXPECT_FALSE(qh_test::drawn_text_start("Unknown field"));
      EXPECT_FALSE(qh_test::drawn_text_start("Unbalanced"));
      continue;
    }
    const auto line = qh_test::drawn_text_centre(*c.shown);
    ASSERT_TRUE(line);
    // The dropdown may be absent for such text, so its place is checked only if it is drawn.
    if (const ImGuiWindow* dropdown = b.dropdown()) {
      // The line's centre plus half its height is its lower edge; the list has to start there or
      // below, with one pixel of slack.
      EXPECT_GT(dropdown->Pos.y, line->y + ImGui::GetTextLineHeight() * 0.5F - 1.0F) << "the list hides no error";
    }
  }
}

TEST(QueryBarFocus, AClickElsewhereCommitsAHalfTypedValueWhileEscapeDiscardsIt) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "click elsewhere");
    Bar b("anyone.damage>5000 and map:a");
    b.focus();
    ASSERT_TRUE(b.bar.begin_edit({0}, {0}, PillSegment::Value, std::nullopt, b.ids.caret));
    b.frame();
    // One press for each digit of 5000. A fifth would meet an empty text and delete the pill
    // itself.
    for (int i = 0; i < 4; ++i) b.press(ImGuiKey_Backspace);
    ASSERT_EQ(b.bar.typed_text, "");
    b.type("7000");
    ASSERT_EQ(b.bar.typed_text, "7000");
    if (escape)
      b.press(ImGuiKey_Escape);
    else
      b.click(ImVec2(400, 500));
    b.frame();
    EXPECT_FALSE(b.bar.edit);
    EXPECT_EQ(b.bar.query, parse(escape ? "anyone.damage>5000 and map:a" : "anyone.damage>7000 and map:a"));
    // The committed value is one step for undo, while Escape restores the old value without
    // leaving one.
    EXPECT_EQ(b.bar.undo_history.size(), escape ? 0U : 1U);
  }
}

TEST(QueryBarOutputs, TypingAsksForALookupOnceAndTheFrameHandsItOver) {
  Bar b;
  b.focus();
  // Queued on the GUI directly, because the helper's type() runs two frames and would discard the
  // output of the first, which carries the lookup.
  b.gui.type("anyone.ship=ya");
  // Handed over by the frame that took the typing, so the answer can be there for the next frame's keys.
  const QueryBarOutput asked = b.frame();
  EXPECT_EQ(asked.lookup, (std::optional<ValueLookup>(vm::value_lookup::Ships{"ya"})));
  // Handing the lookup over empties the bar's own copy, so the next frame does not send it again.
  EXPECT_FALSE(b.bar.outgoing_lookup);
  EXPECT_FALSE(b.frame().lookup);
  // A ship is written by its id: the name typed so far does not parse yet.
  EXPECT_TRUE(b.bar.parse_preview);
  // A trailing space changes the typed text but not the name that is looked up.
  b.type(" ");
  EXPECT_FALSE(b.frame().lookup) << "the same lookup is not asked again";
}

}  // namespace
}  // namespace quillhaven::ui::search::query_bar
