/*
 * Tests how the query bar's tokens are measured, wrapped into rows and outlined. Widths come from
 * text runs of made-up sizes, so no ImGui context or font is needed and every rectangle can be
 * worked out by hand. The tests follow the order of the layout itself: the width of one token, the
 * segments inside a pill, the placement in rows, the outlines around bracketed stretches, and
 * finally the strip that scrolls once there are too many rows.
 */
#include "quillhaven/ui/search/query_bar/layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven::ui::search::query_bar {
namespace {

namespace tk = quillhaven_viewmodel::query_bar::token_kind;
using quillhaven_viewmodel::query_bar::GroupKind;

// The token helpers leave the path empty, since the layout tests vary only the kind and the depth.
// The depth decides the indentation of a row that starts with the token.
QueryToken pill(std::size_t depth = 0) { return {{}, tk::Chip{}, depth}; }
QueryToken word(std::size_t depth = 0) { return {{}, tk::Connector{GroupKind::And}, depth}; }
QueryToken open_group(std::size_t depth) { return {{}, tk::GroupOpen{GroupKind::Or}, depth}; }
QueryToken close_group(std::size_t depth) { return {{}, tk::GroupClose{}, depth}; }
QueryToken open_quantifier(std::size_t depth) { return {{}, tk::QuantifierOpen{"any"}, depth}; }
QueryToken close_quantifier(std::size_t depth) { return {{}, tk::QuantifierClose{}, depth}; }
QueryToken caret() { return {{}, tk::Input{}, 0}; }

// A text run of a chosen width, without any text behind it.
Galley run(float width) {
  Galley g;
  g.size = {width, 14.0F};
  return g;
}

Rect rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

const TokenLayoutStyle kStyle;  // row height 22, gap 4, indent 10

TEST(TokenWidth, MeasuresEachKindByItsRuns) {
  // Each segment is padded by 12 and neighbours stand 2 apart, so these runs give 22 + 52 + 42 + 2
  // * 2 = 120.
  const std::vector<Galley> three{run(10), run(40), run(30)};
  // With its padding this run is 14 wide. A pill segment is raised to the minimum of 18 and a
  // caret to its own minimum of 90.
  const std::vector<Galley> tiny{run(2)};
  // Long enough to pass the caret's minimum: 150 + 12 = 162.
  const std::vector<Galley> wide{run(150)};
  const std::vector<Galley> none;
  struct Case {
    const char* name;
    QueryToken token;
    const std::vector<Galley>* runs;
    bool as_pill;
    float width;
  };
  const Case cases[] = {
      {"pill of three segments", pill(), &three, false, 120.0F},
      {"pill segment below the minimum", pill(), &tiny, false, 18.0F},
      {"pill without runs", pill(), &none, false, 0.0F},
      {"word takes its first run only", word(), &three, false, 22.0F},
      {"bracket without run", close_group(1), &none, false, 0.0F},
      {"empty caret", caret(), &none, false, 90.0F},
      {"short caret text", caret(), &tiny, false, 90.0F},
      {"long caret text", caret(), &wide, false, 162.0F},
      {"caret standing for the typed pill", caret(), &three, true, 120.0F},
  };
  // The last flag makes a caret measure like the pill it stands for, so the typed pill gets the
  // same 120 as a real one.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(token_width(c.token, *c.runs, kStyle, c.as_pill), c.width) << c.name;
}

TEST(SegmentSpans, PadsShortSegmentsAndAddsUpToThePillWidth) {
  const std::vector<float> widths{22.0F, 52.0F, 42.0F};
  // Each segment starts 2 after the end of the previous one: 0 to 22, 24 to 76 and 78 to 120, the
  // pill width from the test above.
  EXPECT_EQ(segment_spans(widths, kStyle), (std::vector<SegmentPlace>{{0, 22}, {24, 52}, {78, 42}}));
  // The short segment grows from 5 to 18, and the next one moves with it to 18 + 2 = 20.
  EXPECT_EQ(segment_spans(std::vector<float>{5.0F, 30.0F}, kStyle), (std::vector<SegmentPlace>{{0, 18}, {20, 30}}));

  const std::vector<Galley> runs{run(10), run(40), run(30)};
  const auto rects = segment_rects(rect(100, 2, 220, 20), runs, kStyle);
  ASSERT_EQ(rects.size(), 3U);
  // The pill starts at x 100, so its second segment runs from 100 + 24 to 124 + 52. The vertical
  // range is taken over unchanged.
  EXPECT_EQ(rects[1], rect(124, 2, 176, 20));
  // Placing and measuring must agree, or clicks on the last segment would miss what is drawn.
  EXPECT_FLOAT_EQ(rects.back().max.x - rects.front().min.x, token_width(pill(), runs, kStyle));
}

TEST(LayOut, LoneCaretFillsTheRow) {
  const std::vector<QueryToken> tokens{caret()};
  // Neither a smaller nor a larger measured width matters: the caret takes all 300 points and
  // stays on its row.
  for (const float measured : {90.0F, 500.0F}) {
    const TokenLayout layout = lay_out(tokens, std::vector<float>{measured}, 300.0F, kStyle);
    ASSERT_EQ(layout.placements.size(), 1U);
    EXPECT_EQ(layout.placements[0].rect, rect(0, 0, 300, 22)) << measured;
    EXPECT_EQ(layout.rows, 1U);
    EXPECT_FLOAT_EQ(layout.height, 22.0F);
    EXPECT_FALSE(layout.overflows);
  }
}

TEST(LayOut, WrapsOnlyPastTheWidthAndStartsRowsAtTheirIndentation) {
  // 0..50, gap 4, 54..100 lands exactly on W = 100 and stays.
  {
    const std::vector<QueryToken> tokens{pill(), pill(), caret()};
    const TokenLayout layout = lay_out(tokens, std::vector<float>{50, 46, 90}, 100.0F, kStyle);
    EXPECT_EQ(layout.placements[1].rect, rect(54, 0, 100, 22));
    // The caret would start at 104, past the width, so it opens row 1. As the last token it then
    // grows from its measured 90 to the right edge.
    EXPECT_EQ(layout.placements[2].rect, rect(0, 22, 100, 44));
    EXPECT_EQ(layout.rows, 2U);
  }
  // Passing W by a fraction wraps; the wrapped token of depth 3 starts at 30.
  {
    const std::vector<QueryToken> tokens{pill(), pill(3), caret()};
    // 50 + 4 + 46.01 = 100.01, just over the width. The indentation is 10 per level of depth.
    const TokenLayout layout = lay_out(tokens, std::vector<float>{50, 46.01F, 90}, 100.0F, kStyle);
    EXPECT_EQ(layout.placements[1].row, 1U);
    EXPECT_FLOAT_EQ(layout.placements[1].rect.min.x, 30.0F);
    EXPECT_FLOAT_EQ(layout.placements[1].rect.min.y, 22.0F);
  }
  // A first token wider than W stays on row 0; a later one overhangs on a fresh row and the next wraps again.
  {
    const std::vector<QueryToken> tokens{pill(1), pill(), word(), caret()};
    // Wrapping the first token would only leave an empty row above it, so it stays. The word wraps
    // because the overhanging pill already ends at 120. The caret starts at 24, fits with its 70
    // and is stretched to 100.
    const TokenLayout layout = lay_out(tokens, std::vector<float>{150, 120, 20, 70}, 100.0F, kStyle);
    EXPECT_EQ(layout.placements[0].rect, rect(10, 0, 160, 22));
    EXPECT_EQ(layout.placements[1].rect, rect(0, 22, 120, 44));
    EXPECT_EQ(layout.placements[2].rect, rect(0, 44, 20, 66));
    EXPECT_EQ(layout.placements[3].rect, rect(24, 44, 100, 66));
    EXPECT_EQ(layout.rows, 3U);
  }
}

TEST(LayOut, CaretKeepsItsWidthInsideTheListAndIsCutAtTheRightEdge) {
  // The caret standing for a typed pill, followed by more tokens: its own width, not the row's end.
  {
    const std::vector<QueryToken> tokens{pill(), caret(), word(), pill()};
    // The caret starts at 40 + 4 = 44 and keeps its 90 up to 134, although 300 are free. Only a
    // caret in last place is stretched.
    const TokenLayout layout = lay_out(tokens, std::vector<float>{40, 90, 20, 30}, 300.0F, kStyle);
    EXPECT_EQ(layout.placements[1].rect, rect(44, 0, 134, 22));
    EXPECT_EQ(layout.placements[2].rect, rect(138, 0, 158, 22));
  }
  // A caret wider than W that starts a row is cut at W.
  {
    const std::vector<QueryToken> tokens{pill(), caret(), pill()};
    // 44 + 250 passes 200, so the caret starts row 1 and is cut to 200. That leaves no room beside
    // it, and the pill goes to row 2.
    const TokenLayout layout = lay_out(tokens, std::vector<float>{40, 250, 30}, 200.0F, kStyle);
    EXPECT_EQ(layout.placements[1].rect, rect(0, 22, 200, 44));
    EXPECT_EQ(layout.placements[2].row, 2U);
  }
  // Indented past W it keeps no negative width.
  {
    const std::vector<QueryToken> tokens{pill(), {{}, tk::Input{}, 30}};
    // Depth 30 indents to 300, beyond the width of 200. The right edge must not fall below the
    // left one, so the rectangle ends up with no width at x 300.
    const TokenLayout layout = lay_out(tokens, std::vector<float>{150, 90}, 200.0F, kStyle);
    EXPECT_EQ(layout.placements[1].rect, rect(300, 22, 300, 44));
  }
}

TEST(LayOut, OutlinesFollowAStretchAcrossRows) {
  // ( a or b or c ) over three rows of 100: "(" and a; "or b"; "or c )".
  const std::vector<QueryToken> tokens{open_group(1), pill(1), word(1),        pill(1),
                                       word(1),       pill(1), close_group(1), caret()};
  const std::vector<float> widths{10, 60, 20, 60, 20, 40, 14, 90};
  // Row 0 holds the bracket at 10 to 20 and the first pill at 24 to 84; the word would end at 108
  // and wraps. Each later row starts at 10 again, because its first token has depth 1.
  const TokenLayout layout = lay_out(tokens, widths, 100.0F, kStyle);
  ASSERT_EQ(layout.outlines.size(), 1U);
  const GroupOutline& outline = layout.outlines[0];
  EXPECT_EQ(outline.first, 0U);
  EXPECT_EQ(outline.last, 6U);
  // One span for each row the group touches, from its first token on that row to its last. It ends
  // with the tokens and not at the row's width: 84, 94 and 92 out of 100.
  EXPECT_EQ(outline.spans,
            (std::vector<RowSpan>{{0, rect(10, 0, 84, 22)}, {1, rect(10, 22, 94, 44)}, {2, rect(10, 44, 92, 66)}}));
  EXPECT_EQ(layout.placements[6].rect, rect(78, 44, 92, 66));
  // The caret lies outside the group and takes a fourth row, which the outline must not include.
  EXPECT_EQ(layout.rows, 4U);
}

TEST(LayOut, NestedStretchesCloseInnerFirstAndIgnoreUnmatchedBrackets) {
  // stray ")"  any( ( a ) b )  "(" never closed
  const std::vector<QueryToken> tokens{close_group(0), open_quantifier(1),  open_group(2), pill(2), close_group(2),
                                       pill(1),        close_quantifier(1), open_group(1), pill(1), caret()};
  // Equal widths of 30 with a gap of 4 put a token every 34 points, so a row's positions can be
  // counted off.
  const std::vector<float> widths(tokens.size(), 30.0F);
  const TokenLayout layout = lay_out(tokens, widths, 140.0F, kStyle);
  // An outline is finished when its closing bracket is met, so the inner one, tokens 2 to 4, comes
  // before the outer one, tokens 1 to 6. The stray bracket at 0 and the open one at 7 produce
  // none.
  ASSERT_EQ(layout.outlines.size(), 2U);
  EXPECT_EQ(layout.outlines[0].first, 2U);
  EXPECT_EQ(layout.outlines[0].last, 4U);
  EXPECT_EQ(layout.outlines[1].first, 1U);
  EXPECT_EQ(layout.outlines[1].last, 6U);
  // Rows of 140: tokens 0-3 (x up to 132), 4-6 from x 20, 7-9 from x 10.
  EXPECT_EQ(layout.outlines[0].spans, (std::vector<RowSpan>{{0, rect(68, 0, 132, 22)}, {1, rect(20, 22, 50, 44)}}));
  EXPECT_EQ(layout.outlines[1].spans, (std::vector<RowSpan>{{0, rect(34, 0, 132, 22)}, {1, rect(20, 22, 118, 44)}}));
  // Unmatched brackets lose their outline but not their place: every token keeps a placement, in
  // its original order.
  EXPECT_EQ(layout.placements.size(), tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(layout.placements[i].token, i);
}

TEST(LayOutStrip, SevenRowsScrollInASixRowBoxLaidOutNarrower) {
  // One 96-wide pill per row of 100 (each next one would pass W), the caret on the last.
  const auto rows_of = [](std::size_t pills) {
    std::vector<QueryToken> tokens(pills, pill());
    tokens.push_back(caret());
    return tokens;
  };
  // A frame height of 18 gives rows of 22, so a box of six rows is 132 high.
  const TokenLayoutStyle style = TokenLayoutStyle::for_frame_height(18.0F);
  {
    // Five pills and the caret fill exactly six rows, which still fit without scrolling at the
    // full width.
    const auto tokens = rows_of(5);
    std::vector<float> widths(tokens.size(), 96.0F);
    const StripLayout strip = lay_out_strip(tokens, widths, 100.0F, style);
    EXPECT_FALSE(strip.scrolled);
    EXPECT_EQ(strip.layout.rows, 6U);
    EXPECT_FLOAT_EQ(strip.width, 100.0F);
    EXPECT_FLOAT_EQ(strip.visible_height, 132.0F);
  }
  {
    // A seventh row makes the strip scroll. It is then laid out again at 100 - 14 = 86, while the
    // visible height stays at 132 of the 154 points.
    const auto tokens = rows_of(6);
    std::vector<float> widths(tokens.size(), 96.0F);
    const StripLayout strip = lay_out_strip(tokens, widths, 100.0F, style);
    EXPECT_TRUE(strip.scrolled);
    EXPECT_FLOAT_EQ(strip.width, 86.0F);
    EXPECT_FLOAT_EQ(strip.visible_height, 132.0F);
    EXPECT_EQ(strip.layout.rows, 7U);
    EXPECT_FLOAT_EQ(strip.layout.height, 154.0F);
    // The caret on the last row ends at the narrower width, so it does not run into the 14 points
    // given up.
    EXPECT_FLOAT_EQ(strip.layout.placements.back().rect.max.x, 86.0F);
  }
  // Ten rows scroll here as well, but 3 - 14 would be negative, so the width is held at 1.
  EXPECT_FLOAT_EQ(lay_out_strip(rows_of(9), std::vector<float>(10, 5.0F), 3.0F, style).width, 1.0F);
}

TEST(TokenLayoutStyle, FollowsTheInteractionHeight) {
  const TokenLayoutStyle style = TokenLayoutStyle::for_frame_height(24.0F);
  // Rows are 4 higher than the frame height, and the narrowest segment follows the frame height
  // itself. The number of rows shown does not depend on it.
  EXPECT_FLOAT_EQ(style.row_height, 28.0F);
  EXPECT_FLOAT_EQ(style.min_segment_width, 24.0F);
  EXPECT_EQ(style.max_rows, 6U);
}

}  // namespace
}  // namespace quillhaven::ui::search::query_bar
