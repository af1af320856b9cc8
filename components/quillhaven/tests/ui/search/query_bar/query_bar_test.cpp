/*
 * Checks the path from query to screen and back: display_tokens turns the tree into a row of
 * tokens, presses on tokens are collected as PillActions, and applying those changes the tree, the
 * selection or the open editor. Tokens and actions say where they belong by a path of child
 * indexes from the root, and the empty path is the root itself. Collecting and applying are
 * separate steps, so the hit-area tests look at the queued actions first. After a change the tests
 * call tidy_after_change before they look at the query, the selection or the editor.
 */
#include "quillhaven/ui/search/query_bar/query_bar.hpp"

#include "../../../support/headless_imgui.hpp"
#include "bar_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven::ui::search::query_bar {
namespace {

using testing::bar_with;
using testing::describe;
using testing::parse;
using testing::path_text;
using testing::paths_text;
using testing::text_of;
using Strings = std::vector<std::string>;
using K = PillActionKind;

TEST(QueryBarTokens, ReadingOrderWithDepthsAndOneCaretLast) {
  // Each text is the token's kind, its path and its bracket depth. An empty query still shows the
  // caret.
  EXPECT_EQ(describe(bar_with("").display_tokens().tokens), Strings{"Caret[]d0"});
  const QueryBar bar = bar_with("map:a and (map:b or map:c)");
  const DisplayTokens shown = bar.display_tokens();
  // Pill[1,0]d1 is the first child of the root's second child, one bracket deep. The brackets and
  // the or inside carry the path of their group, [1].
  EXPECT_EQ(describe(shown.tokens), (Strings{"Pill[0]d0", "Conn[]d0", "Open[1]d1", "Pill[1,0]d1", "Conn[1]d1",
                                             "Pill[1,1]d1", "Close[1]d1", "Caret[]d0"}));
  EXPECT_FALSE(shown.edited_pill);
}

TEST(QueryBarTokens, TheCaretTakesThePlaceOfAPillWhoseValueIsTyped) {
  QueryBar bar = bar_with("map:a and (map:b or map:c)");
  ASSERT_TRUE(bar.begin_edit({1, 0}, {1, 0}, PillSegment::Value, std::nullopt, 0));
  DisplayTokens shown = bar.display_tokens();
  // The caret takes over the path and depth of pill [1,0], and the one at the end is gone, so
  // there is still a single caret. The hidden pill is handed back in edited_pill.
  EXPECT_EQ(describe(shown.tokens),
            (Strings{"Pill[0]d0", "Conn[]d0", "Open[1]d1", "Caret[1,0]d1", "Conn[1]d1", "Pill[1,1]d1", "Close[1]d1"}));
  ASSERT_TRUE(shown.edited_pill);
  EXPECT_EQ(path_text(shown.edited_pill->path), "[1,0]");

  // Editing the field or the operator keeps the pill and the caret at the end.
  ASSERT_TRUE(bar.begin_edit({1, 0}, {1, 0}, PillSegment::Field, std::nullopt, 0));
  shown = bar.display_tokens();
  EXPECT_EQ(describe(shown.tokens).back(), "Caret[]d0");
  EXPECT_FALSE(shown.edited_pill);
}

// The actions of a case run in one apply_actions call, so a later one sees what the earlier ones
// left.
struct ActionCase {
  const char* name;
  const char* start;
  std::vector<PillAction> actions;
  const char* expected;  // query text, parsed for a structural comparison
  // What apply_actions returns. It is also true for some actions that leave the tree as it was,
  // such as deleting the missing path [5], so it does not prove a difference.
  bool changed;
  Strings selection;
};

TEST(QueryBarActions, EachKindChangesTheTreeOrTheSelection) {
  // SetConnector carries the wanted connector, 1 for or and 0 for and. Negating prefers a direct
  // inverse, >= to < or any to none, and wraps in a not where there is none, as for map:a.
  // Deleting [1,0] leaves a group with one child, which folds into its parent: map:a and map:c. A
  // not goes together with its only child. A range without an anchor selects just the clicked
  // pill, which then is the anchor, so [2] followed by [0] selects all three.
  const std::vector<ActionCase> cases = {
      {"and flips to or", "map:a and map:b", {{K::SetConnector, 1, {}}}, "map:a or map:b", true, {}},
      {"and back again",
       "map:a and map:b",
       {{K::SetConnector, 1, {}}, {K::SetConnector, 0, {}}},
       "map:a and map:b",
       true,
       {}},
      {"flip of a nested group",
       "map:a and (map:b or map:c)",
       {{K::SetConnector, 0, {1}}},
       "map:a and (map:b and map:c)",
       true,
       {}},
      {"connector of a pill changes nothing",
       "map:a and map:b",
       {{K::SetConnector, 1, {0}}},
       "map:a and map:b",
       true,
       {}},
      {"dissolving a nested group",
       "map:a and (map:b or map:c) and map:d",
       {{K::Ungroup, 0, {1}}},
       "map:a and map:b and map:c and map:d",
       true,
       {}},
      {"the root cannot be dissolved", "map:a and map:b", {{K::Ungroup, 0, {}}}, "map:a and map:b", false, {}},
      {"negating a not removes it", "not map:a and map:b", {{K::NegatePill, 0, {0}}}, "map:a and map:b", true, {}},
      {"negating >= gives <", "build>=5 and map:b", {{K::NegatePill, 0, {0}}}, "build<5 and map:b", true, {}},
      {"contains has no inverse", "map:a and map:b", {{K::NegatePill, 0, {0}}}, "not map:a and map:b", true, {}},
      {"any becomes none", "anyone.tier=5 and map:b", {{K::NegatePill, 0, {0}}}, "none(tier=5) and map:b", true, {}},
      {"negating a path into a roster expression",
       "count(tier=1 or tier=2)>1",
       {{K::NegatePill, 0, {0}}},
       "count(tier=1 or tier=2)>1",
       true,
       {}},
      {"deleting one of a nested pair",
       "map:a and (map:b or map:c)",
       {{K::DeletePill, 0, {1, 0}}},
       "map:a and map:c",
       true,
       {}},
      {"deleting the only child of a not", "not map:a and map:b", {{K::DeletePill, 0, {0, 0}}}, "map:b", true, {}},
      {"deleting the root", "map:a", {{K::DeletePill, 0, {}}}, "", true, {}},
      {"deleting a path that does not resolve",
       "map:a and map:b",
       {{K::DeletePill, 0, {5}}},
       "map:a and map:b",
       true,
       {}},
      {"plain click",
       "map:a and map:b and map:c",
       {{K::SelectOnly, 0, {1}}},
       "map:a and map:b and map:c",
       false,
       {"[1]"}},
      {"shift-click without an anchor, then another",
       "map:a and map:b and map:c",
       {{K::SelectRange, 0, {2}}, {K::SelectRange, 0, {0}}},
       "map:a and map:b and map:c",
       false,
       {"[0]", "[1]", "[2]"}},
      {"command-click toggles and appends",
       "map:a and map:b and map:c",
       {{K::SelectOnly, 0, {0}}, {K::ToggleSelected, 0, {2}}, {K::ToggleSelected, 0, {0}}},
       "map:a and map:b and map:c",
       false,
       {"[2]"}},
      {"range to a pill that is gone",
       "map:a and map:b",
       {{K::SelectOnly, 0, {0}}, {K::SelectRange, 0, {7}}},
       "map:a and map:b",
       false,
       {}},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    QueryBar bar = bar_with(c.start);
    const bool changed = bar.apply_actions(c.actions, 0);
    // Tidying follows only a reported change, so cases that merely select are compared just as the
    // actions left them.
    if (changed) bar.tidy_after_change();
    EXPECT_EQ(changed, c.changed);
    // No text stands for the default, empty query, which is built directly instead of being
    // parsed.
    const QueryExpr expected = *c.expected ? parse(c.expected) : QueryExpr();
    EXPECT_EQ(bar.query, expected) << text_of(bar.query);
    EXPECT_EQ(paths_text(bar.selection), c.selection);
  }
}

TEST(QueryBarActions, SelectionMovesTheAnchorAndFocusAndAChangeClearsThem) {
  QueryBar bar = bar_with("map:a and map:b and map:c");
  bar.apply_action({K::SelectOnly, 0, {0}}, 0);
  bar.apply_action({K::ToggleSelected, 0, {0}}, 0);
  // Command-clicking a selected pill takes it out but still moves the anchor and focus to it.
  EXPECT_TRUE(bar.selection.empty());
  EXPECT_EQ(bar.anchor, (QueryPath{0}));
  EXPECT_EQ(bar.focus, (QueryPath{0}));

  // The range runs from the anchor [0], although that pill is no longer selected. The anchor stays
  // and the focus moves to the clicked end.
  bar.apply_action({K::SelectRange, 0, {2}}, 0);
  EXPECT_EQ(paths_text(bar.selection), (Strings{"[0]", "[1]", "[2]"}));
  EXPECT_EQ(bar.anchor, (QueryPath{0}));
  EXPECT_EQ(bar.focus, (QueryPath{2}));

  ASSERT_TRUE(bar.apply_action({K::DeletePill, 0, {1}}, 0));
  bar.tidy_after_change();
  // Once [1] is deleted, the old [2] is at [1]. Paths kept from before would point to the wrong
  // pill or to none.
  EXPECT_TRUE(bar.selection.empty());
  EXPECT_FALSE(bar.anchor);
  EXPECT_FALSE(bar.focus);
}

TEST(QueryBarActions, NegatingRemembersTheNewOperatorOnlyWhenItTakesAValue) {
  QueryBar bar = bar_with("build>=5 and build is-set and map:a");
  // Negating replaces a child in its place, so paths {1} and {2} below still address the same
  // terms.
  bar.apply_action({K::NegatePill, 0, {0}}, 0);
  EXPECT_EQ(bar.op_prefs.at("build"), QueryOp::Lt);
  bar.apply_action({K::NegatePill, 0, {1}}, 0);  // is-set to is-not-set takes no value
  EXPECT_EQ(bar.op_prefs.at("build"), QueryOp::Lt);
  bar.apply_action({K::NegatePill, 0, {2}}, 0);  // wrapped in a not: no longer a comparison
  EXPECT_FALSE(bar.op_prefs.contains("map"));
}

TEST(QueryBarActions, EditingAnotherSegmentTakesAHalfMadeTermOutFirst) {
  // The new term wrapped the root into an and group; the clicked path of that tree no longer resolves after the
  // revert, so the editor opens on the restored root.
  QueryBar bar = bar_with("map:a");
  ASSERT_TRUE(bar.insert_field_term(true, static_cast<std::size_t>(quillhaven_config::query::RosterField::Tier),
                                    RelationScope::Anyone, 0));
  ASSERT_EQ(bar.query, parse("map:a and anyone.tier=0"));
  // The segment to open travels as the action's number. The result is true because taking the
  // half-made term out changed the query; opening an editor alone gives false.
  EXPECT_TRUE(bar.apply_action({K::EditSegment, static_cast<std::uint8_t>(PillSegment::Operator), {0}}, 0));
  EXPECT_EQ(bar.query, parse("map:a"));
  ASSERT_TRUE(bar.edit);
  EXPECT_EQ(path_text(bar.edit->comparison_path), "[]");
  EXPECT_EQ(bar.edit->segment, PillSegment::Operator);

  // Clicking the half-made pill itself only takes it out.
  bar.set_query(parse("map:a and map:b"));
  ASSERT_TRUE(bar.insert_field_term(true, static_cast<std::size_t>(quillhaven_config::query::RosterField::Tier),
                                    RelationScope::Anyone, 0));
  // Path {2} is the inserted term itself. After the revert only [0] and [1] exist, so there is
  // nothing left to open.
  EXPECT_TRUE(bar.apply_action({K::EditSegment, static_cast<std::uint8_t>(PillSegment::Field), {2}}, 0));
  EXPECT_EQ(bar.query, parse("map:a and map:b"));
  EXPECT_FALSE(bar.edit);
}

TEST(QueryBarState, SetQueryTidiesAndForgetsHistoryAndTransientState) {
  QueryBar bar;
  bar.undo_history.push_back(parse("map:x"));
  bar.redo_stack.push_back(parse("map:y"));
  bar.typed_text = "dam";
  bar.seen_text = "dam";
  bar.dropdown_open = true;
  bar.highlighted = 2;
  bar.history_index = 1;
  bar.selection = {{0}};
  bar.anchor = QueryPath{0};
  // The or with one child folds to map:a, the empty or is dropped, and the and that is left with
  // one child folds as well.
  bar.set_query(QueryExpr(QueryExpr::And{{QueryExpr(QueryExpr::Or{{parse("map:a")}}), QueryExpr(QueryExpr::Or{})}}));
  EXPECT_EQ(bar.query, parse("map:a"));
  EXPECT_TRUE(bar.undo_history.empty());
  EXPECT_TRUE(bar.redo_stack.empty());
  EXPECT_TRUE(bar.typed_text.empty());
  EXPECT_FALSE(bar.dropdown_open || bar.highlighted || bar.history_index || bar.anchor);
  EXPECT_TRUE(bar.selection.empty());

  // A query that tidies to nothing is the empty query.
  bar.set_query(QueryExpr(QueryExpr::Or{{QueryExpr(QueryExpr::And{}), QueryExpr::negate(QueryExpr(QueryExpr::Or{}))}}));
  EXPECT_EQ(bar.query, QueryExpr());
}

TEST(QueryBarState, TidyingClosesAnEditorWhoseComparisonIsGone) {
  QueryBar bar = bar_with("map:a and map:b");
  ASSERT_TRUE(bar.begin_edit({1}, {1}, PillSegment::Value, std::nullopt, 0));
  // Path [1] now holds another field than when the editor opened. Tidying only asks whether a
  // comparison is still there.
  bar.query = parse("map:a and anyone.tier=5");
  bar.tidy_after_change();
  EXPECT_TRUE(bar.edit);  // [1] still addresses a comparison
  // The root is now the comparison itself and has no children, so [1] leads nowhere.
  bar.query = parse("map:a");
  bar.tidy_after_change();
  EXPECT_FALSE(bar.edit);
}

// Hit areas and menus need a frame.
struct Frame {
  // Declared first, so it is built before the bar and destroyed after it.
  qh_test::HeadlessImGui gui;
  QueryBar bar;
  // Collected actions add up over the frames until a test clears them.
  std::vector<PillAction> actions;
  BarRect rect{{20, 20}, {80, 40}};

  // Runs one frame with the pointer at (30, 30), inside rect. ImGui reports a click only on the
  // frame in which the button goes down, so a frame with the button up has to come before the
  // press.
  void run(const QueryToken& token, bool shift = false, bool ctrl = false, bool clicked = true) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(30, 30);
    io.MouseDown[0] = clicked;
    io.KeyShift = shift;
    io.KeyCtrl = ctrl;
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        bar.collect_token_action(TokenResponse{ImGui::GetID("token"), rect, true, false}, token, actions);
      });
    });
    // Released here so that the modifiers do not reach into the next frame.
    io.KeyShift = io.KeyCtrl = false;
  }
};

TEST(QueryBarHitAreas, APressOnATokenGivesItsAction) {
  namespace tk = vm::token_kind;
  struct Case {
    const char* name;
    const char* query;
    QueryToken token;
    bool shift, ctrl;
    std::vector<PillAction> expected;
  };
  const QueryToken pill{{1}, tk::Chip{}, 0};
  // A connector press queues the connector to change to, not the current one: the and word gives
  // 1, an or group's bracket gives 0. Terms inside a roster expression cannot be selected and the
  // not word does nothing, so both expect an empty list.
  const std::vector<Case> cases = {
      {"plain", "map:a and map:b", pill, false, false, {{K::SelectOnly, 0, {1}}}},
      {"shift wins over command", "map:a and map:b", pill, true, true, {{K::SelectRange, 0, {1}}}},
      {"command", "map:a and map:b", pill, false, true, {{K::ToggleSelected, 0, {1}}}},
      {"a roster term in brackets", "count(tier=1 or tier=2)>1", {{1}, tk::Chip{}, 1}, false, false, {}},
      {"the and word",
       "map:a and map:b",
       {{}, tk::Connector{vm::GroupKind::And}, 0},
       false,
       false,
       {{K::SetConnector, 1, {}}}},
      {"an or group's bracket",
       "map:a and (map:b or map:c)",
       {{1}, tk::GroupOpen{vm::GroupKind::Or}, 1},
       false,
       false,
       {{K::SetConnector, 0, {1}}}},
      {"the closing mark",
       "map:a and (map:b or map:c)",
       {{1}, tk::GroupClose{}, 1},
       false,
       false,
       {{K::Ungroup, 0, {1}}}},
      {"the not word", "not map:a", {{}, tk::Not{}, 0}, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f;
    f.bar = bar_with(c.query);
    f.run(c.token, false, false, false);  // pointer over it, button up
    f.run(c.token, c.shift, c.ctrl, true);
    EXPECT_EQ(f.actions, c.expected);
  }
}

TEST(QueryBarHitAreas, SegmentsOfAPillOpenTheEditorEvenInsideBrackets) {
  namespace tk = vm::token_kind;
  Frame f;
  f.bar = bar_with("count(tier=1 or tier=2)>1");
  // The count brackets give tokens too, so the second tier term is the fourth token. The assertion
  // on its path guards this index.
  const QueryToken pill = f.bar.display_tokens().tokens.at(3);
  ASSERT_EQ(path_text(pill.path), "[1]");
  // The rectangles are in segment order: field, operator, value. The pointer at x 45 lies between
  // 42 and 50, so it is over the operator.
  const std::vector<BarRect> rects = {{{20, 20}, {40, 40}}, {{42, 20}, {50, 40}}, {{52, 20}, {80, 40}}};
  std::pair<std::optional<BarRect>, bool> result;
  auto frame = [&](bool down) {
    ImGui::GetIO().MousePos = ImVec2(45, 30);
    ImGui::GetIO().MouseDown[0] = down;
    f.gui.frame([&] {
      qh_test::in_plain_window(
          [&] { result = f.bar.collect_segment_actions(pill, rects, ImGui::GetID("pill"), std::nullopt, f.actions); });
    });
  };
  frame(false);
  frame(true);
  // second tells that a segment was pressed. first is the rectangle of the segment being edited,
  // and that is still empty because the queued action has not been applied.
  EXPECT_TRUE(result.second);
  EXPECT_EQ(f.actions,
            (std::vector<PillAction>{{K::EditSegment, static_cast<std::uint8_t>(PillSegment::Operator), {1}}}));
  EXPECT_FALSE(result.first);

  // With the editor open on that segment its rectangle comes back; a skipped segment gets no hit area.
  ASSERT_TRUE(f.bar.apply_actions(f.actions, 0) == false);
  ASSERT_TRUE(f.bar.edit);
  f.actions.clear();
  frame(false);
  EXPECT_TRUE(f.actions.empty()) << "the release of the same click is no second click";
  ASSERT_TRUE(result.first);
  EXPECT_EQ(*result.first, rects[1]);
  // Passes 1 as the segment to skip, which is the operator under the pointer. The pointer itself
  // is not moved here.
  auto skipping = [&](bool down) {
    ImGui::GetIO().MouseDown[0] = down;
    f.gui.frame([&] {
      qh_test::in_plain_window(
          [&] { result = f.bar.collect_segment_actions(pill, rects, ImGui::GetID("pill"), 1, f.actions); });
    });
  };
  // The button goes up and down once more, so a fresh press is tested and not the one from before.
  skipping(false);
  skipping(true);
  EXPECT_FALSE(result.second);
  EXPECT_TRUE(f.actions.empty());
}

TEST(QueryBarHitAreas, ThePillMenuQueuesNegateAndDelete) {
  Frame f;
  f.bar = bar_with("map:a and map:b");
  const QueryToken pill = f.bar.display_tokens().tokens.at(0);
  ImGuiIO& io = ImGui::GetIO();
  // Hovering is worked out from the pointer, so the token stops being hovered once the pointer
  // leaves its rectangle for the menu.
  auto frame = [&](ImVec2 mouse, bool left, bool right) {
    io.MousePos = mouse;
    io.MouseDown[0] = left;
    io.MouseDown[1] = right;
    f.gui.frame([&] {
      qh_test::in_plain_window([&] {
        f.bar.collect_token_action(
            TokenResponse{ImGui::GetID("token"), f.rect, f.rect.contains({mouse.x, mouse.y}), false}, pill, f.actions);
      });
    });
  };
  frame({30, 30}, false, true);
  frame({30, 30}, false, false);  // released: the menu opens at the pointer
  // One more frame lets the new menu settle at its measured size before the pointer moves onto an
  // item.
  frame({30, 30}, false, false);
  const float row = ImGui::GetTextLineHeightWithSpacing();
  // The menu opens at (30, 30), so the middle of its first item is the window padding plus half a
  // text row further down.
  const ImVec2 first_item(30 + 20, 30 + ImGui::GetStyle().WindowPadding.y + row * 0.5F);
  // One row lower is the second item, delete. The pointer hovers, presses and releases in separate
  // frames, because an ImGui menu item acts on the release.
  frame(ImVec2(first_item.x, first_item.y + row), false, false);
  frame(ImVec2(first_item.x, first_item.y + row), true, false);
  frame(ImVec2(first_item.x, first_item.y + row), false, false);
  EXPECT_EQ(f.actions, (std::vector<PillAction>{{K::DeletePill, 0, {0}}}));
}

}  // namespace
}  // namespace quillhaven::ui::search::query_bar
