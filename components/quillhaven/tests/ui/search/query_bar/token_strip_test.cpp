/*
 * Drives the token strip at two levels: hand-made tokens are laid out and painted into a painter
 * that records lines, and whole bars are drawn in a headless ImGui window that receives clicks and
 * typing. StripHarness repeats one cycle per frame: the bar yields its display tokens,
 * show_token_strip draws them, and the returned flags are kept both for that frame and summed up
 * over several. Positions on screen come from the draw data or from the bar's dropdown_anchor, so
 * a frame has to be drawn before a test can aim a click or compare a place.
 */
#include "quillhaven/ui/search/query_bar/token_strip.hpp"

#include "krev_core/panic.hpp"
#include "quillhaven/ui/search/query_bar/menus.hpp"
#include "quillhaven/ui/search/query_bar/query_bar.hpp"
#include "quillhaven_config/query/parse.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace quillhaven::ui::search::query_bar {
namespace {

namespace tk = quillhaven_viewmodel::query_bar::token_kind;
using quillhaven_viewmodel::query_bar::GroupKind;

// The fixed instant keeps the result independent of the clock. Text that does not parse marks the
// test as failed but lets it run on with an empty query, so the missing value is never
// dereferenced.
QueryExpr parsed(std::string_view text) {
  auto query = quillhaven_config::query::parse_query(text, quillhaven_config::query::Instant{1700000000, 0});
  EXPECT_TRUE(query.has_value()) << text;
  return query ? std::move(*query) : QueryExpr{};
}

// Keeps the strokes in the order they are painted and drops fills, frames and texts, so a test can
// count lines exactly and tell by index which outline each belongs to.
class RecordingLines final : public query_tokens::QueryPainter {
 public:
  struct Line {
    Vec2 from, to;
    query_tokens::Rgba colour;
    float width;
  };
  void fill_rect(const Rect&, query_tokens::Rgba, float, query_tokens::Corners) override {}
  void outline_rect(const Rect&, query_tokens::Rgba, float, float) override {}
  void line(Vec2 from, Vec2 to, query_tokens::Rgba colour, float width) override {
    lines.push_back({from, to, colour, width});
  }
  void text(Vec2, const Galley&, query_tokens::Rgba) override {}
  // Far larger than the 100 wide layout painted at {100, 50}, so the outlines lie well inside the
  // clip.
  Rect clip() const override { return {{0, 0}, {1000, 1000}}; }
  std::optional<Vec2> pointer() const override { return std::nullopt; }
  const query_tokens::QueryTheme& theme() const override { return theme_; }
  std::vector<Line> lines;
  // Public, so that a test can switch between dark and light before it paints.
  query_tokens::QueryTheme theme_;
};

// Checks both the order and the shape of group outlines: the inner group comes first, and a group
// that runs on into the next row has no side where the row breaks.
TEST(StripOutlines, DeepestFirstOpenWhereTheStretchContinues) {
  // An or group at depth 1 over two rows holding a depth-2 group on its first row.
  const std::vector<QueryToken> tokens{{{1}, tk::GroupOpen{GroupKind::Or}, 1},
                                       {{1, 0}, tk::GroupOpen{GroupKind::And}, 2},
                                       {{1, 0, 0}, tk::Chip{}, 2},
                                       {{1, 0}, tk::GroupClose{}, 2},
                                       {{1, 1}, tk::Chip{}, 1},
                                       {{1}, tk::GroupClose{}, 1},
                                       {{}, tk::Input{}, 0}};
  // The first four widths add up to 70, so the 60 wide chip no longer fits into 100 and starts a
  // second row. The outer group's closing mark follows it there, which gives that group one span
  // in each of two rows.
  const std::vector<float> widths{10, 10, 40, 10, 60, 10, 90};
  const TokenLayout layout = lay_out(tokens, widths, 100.0F, TokenLayoutStyle{});
  ASSERT_EQ(layout.outlines.size(), 2U);
  // Index 1 is the outer group, since the deeper one is listed first.
  ASSERT_EQ(layout.outlines[1].spans.size(), 2U);

  RecordingLines painter;
  painter.theme_.dark = true;
  // An origin with two different, non-zero parts shows that the layout's rects are shifted by it,
  // x by 100 and y by 50; the comparisons below add the same amounts.
  paint_outlines(painter, {100, 50}, tokens, layout);
  // Depth 2: one span, four sides, thin; then depth 1: two rows, six lines, 1.5 wide.
  ASSERT_EQ(painter.lines.size(), 10U);
  // The inner group's closed box takes the first four of the ten lines; the remaining six are the
  // outer group's, three for each of its two rows.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(painter.lines[i].width, 1.0F);
    EXPECT_EQ(painter.lines[i].colour, (query_tokens::Rgba{56, 55, 51, 255}));
  }
  const Rect first = layout.outlines[1].spans[0].rect;
  const Rect second = layout.outlines[1].spans[1].rect;
  std::size_t horizontal = 0;
  for (std::size_t i = 4; i < painter.lines.size(); ++i) {
    const auto& line = painter.lines[i];
    EXPECT_FLOAT_EQ(line.width, 1.5F);
    EXPECT_EQ(line.colour, (query_tokens::Rgba{82, 79, 74, 255}));
    // Both ends at the same height make a horizontal, which needs no more than counting; whatever
    // gets past this branch is a vertical and has to lie on one of the two closed ends.
    if (line.from.y == line.to.y) {
      ++horizontal;
      continue;
    }
    // The only verticals: the left edge of the first row, the right edge of the second.
    const bool left_of_first = line.from.x == 100 + first.min.x && line.from.y == 50 + first.min.y;
    // A vertical is expected to start at its upper end, hence the comparison with min.y.
    const bool right_of_second = line.from.x == 100 + second.max.x && line.from.y == 50 + second.min.y;
    EXPECT_TRUE(left_of_first || right_of_second) << line.from.x << "," << line.from.y;
  }
  // Top and bottom of each of the two rows, 2 * 2.
  EXPECT_EQ(horizontal, 4U);

  RecordingLines light;
  light.theme_.dark = false;
  paint_outlines(light, {0, 0}, tokens, layout);
  // The painting order holds for the light theme too: the first line has the colour of depth 2 and
  // the last that of depth 1.
  EXPECT_EQ(light.lines.front().colour, (query_tokens::Rgba{203, 201, 193, 255}));
  EXPECT_EQ(light.lines.back().colour, (query_tokens::Rgba{154, 151, 141, 255}));
}

// The token list has a single chip and no Input, so the layout has no place for the caret and
// drawing has to stop with a panic instead of going on without one.
TEST(TokenStrip, StopsWithoutACaret) {
  const std::vector<QueryToken> tokens{{{0}, tk::Chip{}, 0}};
  // One empty entry, to match the one token.
  const std::vector<std::vector<Galley>> runs(1);
  const TokenLayout layout = lay_out(tokens, std::vector<float>{20}, 100.0F, TokenLayoutStyle{});
  qh_test::HeadlessImGui gui;
  QueryBar bar;
  std::optional<std::string> stopped;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      // Caught right around the call, so the panic does not unwind through the helpers that run
      // the window and the frame.
      try {
        show_tokens(bar, ImGui::GetID("query_bar"), 0, tokens, runs, layout, TokenLayoutStyle::from_gui(), nullptr);
      } catch (const krev_core::Panic& panic) {
        stopped = panic.message();
      }
    });
  });
  // The optional stays empty if nothing was thrown, and that fails this comparison as well.
  EXPECT_EQ(stopped, "lay_out places every token, and exactly one of them is always the caret");
}

// A bar drawn through the token strip in a fixed window, as the widget draws it.
struct StripHarness {
  qh_test::HeadlessImGui gui;
  QueryBar bar;
  // What the latest frame drew, kept so that a test can take a token's path from it.
  std::vector<QueryToken> tokens;
  // Flags of the latest frame alone; a click runs over several frames, so its flags are better
  // read from `seen`.
  TokenStripResponse last;
  TokenStripResponse seen;  // every flag raised since the last `reset`
  // Zero until the first draw, so input_active tells nothing before a frame has run.
  ImGuiID bar_id = 0;
  float window_width = 400.0F;

  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(window_width, 300));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    // Asked for inside the window, because ImGui mixes the window's own ID into the result.
    bar_id = ImGui::GetID("query_bar");
    // Built anew each frame, so a query that a click or a test has changed shows up in the next
    // one. Moving the tokens out leaves edited_pill in place for the call below.
    DisplayTokens display = bar.display_tokens();
    tokens = std::move(display.tokens);
    last = show_token_strip(bar, bar_id, caret_input_id(bar_id), tokens, display.edited_pill);
    // Or-ed together, since a flag may be raised in one frame of a click and be gone in the next.
    seen.query_changed |= last.query_changed;
    seen.text_changed |= last.text_changed;
    seen.text_gained_focus |= last.text_gained_focus;
    seen.clicked |= last.clicked;
    seen.dismiss_click |= last.dismiss_click;
    seen.segment_clicked |= last.segment_clicked;
    ImGui::End();
  }
  void frame() {
    gui.frame([&] { draw(); });
  }
  void frame(ImVec2 mouse, bool down = false) {
    gui.frame([&] { draw(); }, mouse, down);
  }
  // Hover first, as a pointer arrives, then press and release.
  void click(ImVec2 at) {
    // Forgets what earlier frames raised, so `seen` covers this click alone.
    seen = {};
    frame(at);
    gui.click([&] { draw(); }, at);
  }
  // ImGui sends typed characters to the active item, so this tells whether typing would reach the
  // bar.
  bool input_active() const { return ImGui::GetActiveID() == caret_input_id(bar_id); }
};

TEST(TokenStrip, ShowsTheHintOnlyOnAnEmptyQuery) {
  StripHarness strip;
  strip.frame();
  strip.frame();
  EXPECT_TRUE(qh_test::drawn_text_start("Filter replays"));

  // Assigned without any input; the next frame picks it up because the display tokens are derived
  // from the query again.
  strip.bar.query = parsed("outcome=win");
  strip.frame();
  EXPECT_FALSE(qh_test::drawn_text_start("Filter replays"));
}

// A probe bar measures where the pill and the caret's slot are drawn. Each case then clicks into a
// fresh bar with the same query, window position and size, so the measured points hold there as
// well.
TEST(TokenStrip, ClicksFocusTheInputAndTellOutsideFromTheSlot) {
  Rect slot;  // the caret's slot, from the text's left edge
  ImVec2 pill;
  {
    // Ends with the block, before the cases open harnesses of their own; plain coordinates are all
    // that leaves it.
    StripHarness probe;
    probe.bar.query = parsed("outcome=win");
    probe.frame();
    probe.frame();
    ASSERT_TRUE(probe.bar.dropdown_anchor);
    slot = *probe.bar.dropdown_anchor;
    const auto centre = qh_test::drawn_text_centre("Result");
    ASSERT_TRUE(centre);
    pill = *centre;
  }

  struct Case {
    const char* name;
    ImVec2 at;
    bool dismiss;
  };
  // The last two points miss the slot by one pixel and still count as the slot, while a point at
  // the same height above a pill dismisses. What decides there is the column, not the height.
  const Case cases[] = {
      {"on a pill", pill, true},
      {"on the strip above a pill", ImVec2(pill.x, slot.min.y - 1.0F), true},
      {"on the text input", ImVec2(slot.min.x + 20.0F, (slot.min.y + slot.max.y) / 2), false},
      {"just above the slot", ImVec2(slot.min.x + 20.0F, slot.min.y - 1.0F), false},
      {"just below the slot", ImVec2(slot.min.x + 20.0F, slot.max.y + 1.0F), false},
  };
  for (const Case& c : cases) {
    StripHarness strip;
    strip.bar.query = parsed("outcome=win");
    strip.frame();
    // Makes sure that the focus found at the end comes from the click.
    ASSERT_FALSE(strip.input_active());
    strip.click(c.at);
    EXPECT_TRUE(strip.seen.clicked) << c.name;
    EXPECT_EQ(strip.seen.dismiss_click, c.dismiss) << c.name;
    EXPECT_FALSE(strip.seen.query_changed) << c.name;
    strip.frame(c.at);
    EXPECT_TRUE(strip.input_active()) << c.name << ": typing goes to the input";
  }
}

// Every case starts from the same query with the first pill selected, clicks one drawn word,
// perhaps with a modifier, and checks what became of the bar and which flags the click raised.
TEST(TokenStrip, ClicksOnTokensBecomePillActions) {
  // Free texts have no segment areas, so a click on them reaches the pill; a comparison's segments take it.
  constexpr std::string_view kQuery = "amy and (map:ocean or bob) and cat";
  // The root has three children: amy at {0}, the group at {1} and cat at {2}. Inside the group
  // map:ocean is {1, 0} and bob {1, 1}.
  const QueryPath first{0};
  const QueryPath last{2};
  const auto is_or = [](const QueryExpr& e) { return std::holds_alternative<QueryExpr::Or>(e.node); };
  // Gives 0 for a root that is no And, so a root of the wrong kind fails the count instead of
  // throwing.
  const auto children = [](const QueryExpr& e) {
    const auto* group = std::get_if<QueryExpr::And>(&e.node);
    return group != nullptr ? group->items.size() : 0U;
  };
  struct Case {
    const char* name;
    const char* word;  // clicked where it is drawn
    bool ctrl = false;
    bool shift = false;
    std::function<void(const QueryBar&, const TokenStripResponse&)> check;
  };
  const std::vector<Case> cases{
      {"a pill selects only it", "cat", false, false,
       [&](const QueryBar& bar, const TokenStripResponse& r) {
         EXPECT_EQ(bar.selection, std::vector<QueryPath>{last});
         EXPECT_EQ(bar.anchor, last);
         EXPECT_FALSE(r.query_changed);
         EXPECT_FALSE(r.segment_clicked);
         EXPECT_FALSE(bar.edit);
       }},
      {"command adds it", "cat", true, false,
       [&](const QueryBar& bar, const TokenStripResponse&) {
         // The first pill is there from the selection made before the click.
         EXPECT_EQ(bar.selection, (std::vector<QueryPath>{first, last}));
       }},
      {"shift selects the range", "cat", false, true,
       [&](const QueryBar& bar, const TokenStripResponse&) {
         // The range runs over the pills as they are drawn, through the group's two terms; the
         // group's own path {1} is not part of it.
         EXPECT_EQ(bar.selection, (std::vector<QueryPath>{first, {1, 0}, {1, 1}, last}));
         EXPECT_EQ(bar.anchor, first);
         EXPECT_EQ(bar.focus, last);
       }},
      {"the root's connector flips it", "and", false, false,
       [&](const QueryBar& bar, const TokenStripResponse& r) {
         EXPECT_TRUE(r.query_changed);
         EXPECT_TRUE(is_or(bar.query));
       }},
      {"the inner connector flips the group", "or", false, false,
       [&](const QueryBar& bar, const TokenStripResponse& r) {
         EXPECT_TRUE(r.query_changed);
         // std::get throws if the root was flipped in place of the inner group.
         const auto& root = std::get<QueryExpr::And>(bar.query.node);
         EXPECT_FALSE(is_or(root.items.at(1)));
       }},
      {"the closing mark dissolves the group", "?", false, false,  // the icon font is not loaded here
       [&](const QueryBar& bar, const TokenStripResponse& r) {
         EXPECT_TRUE(r.query_changed);
         // The group's two terms take its place among the root's three children: 3 - 1 + 2 = 4.
         EXPECT_EQ(children(bar.query), 4U);
       }},
      {"a segment opens its editor", "ocean", false, false,
       [&](const QueryBar& bar, const TokenStripResponse& r) {
         EXPECT_TRUE(r.segment_clicked);
         ASSERT_TRUE(bar.edit);
         // The segment belongs to the first term inside the group, so its path has two steps.
         EXPECT_EQ(bar.edit->pill_path, (QueryPath{1, 0}));
         EXPECT_EQ(bar.edit->segment, PillSegment::Value);
         EXPECT_TRUE(bar.selection.empty()) << "the segment takes the click from its pill";
       }},
  };
  for (const Case& c : cases) {
    StripHarness strip;
    strip.bar.query = parsed(kQuery);
    // Gives each kind of click something to act on: a plain one replaces this selection, one with
    // command adds to it, and one with shift takes it as the start of the range.
    strip.bar.select_only(first);
    strip.frame();
    // Searches the frame just drawn, so that frame has to come first.
    const auto at = qh_test::drawn_text_centre(c.word);
    ASSERT_TRUE(at) << c.name;
    // Both modifiers are written for each case, false included, and cleared once the click is
    // over.
    ImGui::GetIO().KeyCtrl = c.ctrl;
    ImGui::GetIO().KeyShift = c.shift;
    strip.click(*at);
    ImGui::GetIO().KeyCtrl = ImGui::GetIO().KeyShift = false;
    EXPECT_TRUE(strip.seen.clicked) << c.name;
    EXPECT_TRUE(strip.seen.dismiss_click) << c.name;
    // The checks inside the lambdas do not name their case, so the trace does it for them.
    SCOPED_TRACE(c.name);
    c.check(strip.bar, strip.seen);
  }
}

// A click on the value turns it into the text input, and the frames after it draw the pill with
// the input in the value's place.
TEST(TokenStrip, TypedValueSitsInItsPillAtTheCaret) {
  StripHarness strip;
  strip.bar.query = parsed("map:ocean and outcome=win");
  strip.frame();
  strip.click(*qh_test::drawn_text_centre("ocean"));
  ASSERT_TRUE(strip.bar.edit);
  strip.frame();
  strip.frame();
  // The pill's other parts are drawn around the input, which takes the value's place.
  const auto field = qh_test::drawn_text_centre("Map");
  const auto op = qh_test::drawn_text_centre("contains");
  ASSERT_TRUE(field && op);
  ASSERT_TRUE(strip.bar.dropdown_anchor);
  const Rect slot = *strip.bar.dropdown_anchor;
  // Right of the operator's centre and left of the next pill's field: the slot lies inside the
  // first pill.
  EXPECT_GT(slot.min.x, op->x);
  EXPECT_LT(slot.min.x, qh_test::drawn_text_centre("Result")->x) << "the caret stays where the pill was";
  // Half a frame height above the field's centre is the top of its row, so the input shares the
  // row with the pill.
  EXPECT_NEAR(slot.min.y, field->y - ImGui::GetFrameHeight() / 2, 2.0F);
  EXPECT_TRUE(strip.input_active());
}

// ImGui moves a window when its empty background is dragged, so the strip has to take the press
// itself, also where no pill lies under the pointer.
TEST(TokenStrip, DraggingOnTheStripLeavesItsWindowInPlace) {
  qh_test::HeadlessImGui gui;
  QueryBar bar;
  bar.query = parsed("outcome=win");
  ImVec2 window_at;
  const auto draw = [&] {
    // Once only: a position set on every frame would put the window back and hide any move.
    ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(400, 200), ImGuiCond_Once);
    ImGui::Begin("movable", nullptr, ImGuiWindowFlags_NoTitleBar);
    const ImGuiID id = ImGui::GetID("query_bar");
    const DisplayTokens shown = bar.display_tokens();
    show_token_strip(bar, id, caret_input_id(id), shown.tokens, shown.edited_pill);
    window_at = ImGui::GetWindowPos();
    ImGui::End();
  };
  gui.frame(draw);
  const auto pill = qh_test::drawn_text_centre("Result");
  ASSERT_TRUE(pill);
  const ImVec2 above(pill->x, pill->y - ImGui::GetFrameHeight() / 2 - 1.0F);  // between the row's edge and the pill
  gui.frame(draw, above);
  gui.frame(draw, above, true);
  // Six moves of 10 pixels with the button held. A window that had taken the press would follow
  // from {20, 20} to {80, 80}.
  for (float dx = 10; dx <= 60; dx += 10) gui.frame(draw, ImVec2(above.x + dx, above.y + dx), true);
  gui.frame(draw, ImVec2(above.x + 60, above.y + 60), false);
  EXPECT_EQ(window_at.x, 20.0F);
  EXPECT_EQ(window_at.y, 20.0F);
}

// With no text the caret is at both ends at once; after "ab" it is at the end alone, and after
// Home at the start alone.
TEST(TokenStrip, CaretFlagsFollowTheInputsCursor) {
  StripHarness strip;
  strip.frame();
  EXPECT_TRUE(strip.bar.caret_at_start);
  EXPECT_TRUE(strip.bar.caret_at_end);

  strip.frame();
  const Rect slot = *strip.bar.dropdown_anchor;
  strip.click(ImVec2(slot.min.x + 10.0F, (slot.min.y + slot.max.y) / 2));
  ASSERT_TRUE(strip.input_active());
  EXPECT_TRUE(strip.seen.text_gained_focus);
  strip.gui.type("ab");
  // The frame that takes the typed characters is the one that reports the change, so `last` is
  // read before another frame replaces it.
  strip.frame();
  EXPECT_TRUE(strip.last.text_changed);
  EXPECT_EQ(strip.bar.typed_text, "ab");
  strip.frame();
  EXPECT_FALSE(strip.bar.caret_at_start);
  EXPECT_TRUE(strip.bar.caret_at_end);
  strip.gui.press(ImGuiKey_Home);
  strip.frame();
  strip.frame();
  EXPECT_TRUE(strip.bar.caret_at_start);
  EXPECT_FALSE(strip.bar.caret_at_end);
}

TEST(TokenStrip, DropdownAnchorFollowsTheWordBeingTyped) {
  StripHarness strip;
  strip.frame();
  strip.frame();
  ASSERT_TRUE(strip.bar.dropdown_anchor);
  const Rect empty = *strip.bar.dropdown_anchor;
  const auto hint = qh_test::drawn_text_start("Filter replays");
  ASSERT_TRUE(hint);
  // Compared with the first vertex of the hint's first glyph, which may lie a little off the point
  // where the text starts, hence the tolerance.
  EXPECT_NEAR(empty.min.x, hint->first->VtxBuffer[hint->second].pos.x, 1.5F) << "starts at the text's left edge";
  // The slot reaches to the right padding of the 400 wide window.
  EXPECT_FLOAT_EQ(empty.max.x, 400.0F - ImGui::GetStyle().WindowPadding.x);

  // The word at the end is "tier", so the left edge moves on by the width of "abc " while the
  // right edge and the top stay where they were.
  strip.bar.typed_text = "abc tier";
  strip.frame();
  EXPECT_FLOAT_EQ(strip.bar.dropdown_anchor->min.x, empty.min.x + ImGui::CalcTextSize("abc ").x);
  EXPECT_FLOAT_EQ(strip.bar.dropdown_anchor->max.x, empty.max.x);
  EXPECT_FLOAT_EQ(strip.bar.dropdown_anchor->min.y, empty.min.y);
}

TEST(TokenStrip, UnderlinesTheParseErrorOfTheTypedText) {
  // The x range drawn in the error colour, if any.
  const auto underline = []() -> std::optional<std::pair<float, float>> {
    // Compared as a packed value, so just the vertices of exactly this opaque red count; anything
    // else drawn in it would widen the range.
    const ImU32 red = IM_COL32(242, 114, 124, 255);
    std::optional<std::pair<float, float>> range;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        if (v.col != red) continue;
        range = range ? std::pair(std::min(range->first, v.pos.x), std::max(range->second, v.pos.x))
                      : std::pair(v.pos.x, v.pos.x);
      }
    }
    return range;
  };
  StripHarness strip;
  strip.frame();
  const float text_left = strip.bar.dropdown_anchor->min.x;
  strip.bar.typed_text = "abc (def";
  // Set by hand, with the range from 4 to 8: in "abc (def" that is "(def", from the parenthesis to
  // the end of the text.
  strip.bar.parse_preview = quillhaven_config::query::QueryParseError{
      quillhaven_config::query::QueryParseError::UnbalancedParenthesis{}, 4, 8};
  strip.frame();
  const auto drawn = underline();
  ASSERT_TRUE(drawn);
  EXPECT_NEAR(drawn->first, text_left + ImGui::CalcTextSize("abc ").x, 1.0F);
  EXPECT_NEAR(drawn->second, text_left + ImGui::CalcTextSize("abc (def").x, 1.0F);

  // The error is not cleared here, just the text, so it is the empty text that has to suppress the
  // line.
  strip.bar.typed_text.clear();
  strip.frame();
  EXPECT_FALSE(underline()) << "nothing typed, nothing underlined";
}

TEST(TokenStrip, ASelectedPillUnderThePointerIsDrawnSelected) {
  StripHarness strip;
  strip.bar.query = parsed("outcome=win and map:ocean");
  strip.frame();
  const auto pill = qh_test::drawn_text_centre("Result");
  ASSERT_TRUE(pill);
  // Counts vertices in a style colour, which shows which background was drawn without knowing the
  // pill's shape.
  const auto fills_in = [](ImGuiCol colour) {
    const ImU32 wanted = ImGui::GetColorU32(colour);
    int count = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) count += v.col == wanted ? 1 : 0;
    }
    return count;
  };
  // Two frames with the pointer in place, as ImGui finds the hovered window from what the frame
  // before has drawn.
  strip.frame(*pill);
  strip.frame(*pill);
  EXPECT_GT(fills_in(ImGuiCol_FrameBgHovered), 0) << "hovered, not selected";
  EXPECT_EQ(fills_in(ImGuiCol_Header), 0);

  // The path of the first token, the pill under the pointer. Its selected colour has to replace
  // the hover colour, not join it.
  strip.bar.selection = {strip.tokens.front().path};
  strip.frame(*pill);
  EXPECT_GT(fills_in(ImGuiCol_Header), 0);
  EXPECT_EQ(fills_in(ImGuiCol_FrameBgHovered), 0);
}

// The tokens are made by hand and the bar's own query stays empty, so the number of rows follows
// from the number of pills alone.
TEST(TokenStrip, ScrollsPastSixRowsInABoxSixRowsHigh) {
  // Each pill fills most of a row, so every pill takes a row and the caret one more.
  float row = 0.0F;
  // Gives the height of the strip's child window, or nothing if the strip opened none. The row
  // height leaves through `row`, since it has to be asked for while the GUI is running.
  const auto strip_child = [&row](std::size_t pills) -> std::optional<float> {
    qh_test::HeadlessImGui gui;
    QueryBar bar;
    std::vector<QueryToken> tokens;
    for (std::size_t i = 0; i < pills; ++i) {
      tokens.push_back(
          {{i}, tk::Chip{{{std::string(22, 'w'), quillhaven_viewmodel::query_bar::SegmentRole::Value}}}, 0});
    }
    tokens.push_back({{}, tk::Input{}, 0});
    std::optional<float> height;
    // WasActive tells of the frame before, so a child window first counts in the second frame.
    for (int frame = 0; frame < 2; ++frame) {
      gui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(260, 600));
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        const ImGuiID id = ImGui::GetID("query_bar");
        show_token_strip(bar, id, caret_input_id(id), tokens, std::nullopt);
        row = ImGui::GetFrameHeight() + 4.0F;
        // Forgets the first frame's answer, so the result speaks for the second alone.
        height.reset();
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
          if (window->ParentWindow == ImGui::GetCurrentWindow() && window->WasActive) height = window->Size.y;
        }
        ImGui::End();
      });
    }
    return height;
  };
  // Five pills and the caret make exactly six rows; the sixth pill below brings the seventh, and
  // the box stays six rows high.
  EXPECT_FALSE(strip_child(5)) << "six rows show without a scroll area";
  const auto seven = strip_child(6);
  ASSERT_TRUE(seven);
  EXPECT_FLOAT_EQ(*seven, 6 * row);
}

}  // namespace
}  // namespace quillhaven::ui::search::query_bar
