/*
 * Checks the layout and painting of query tokens without a window, by handing the paint functions
 * a painter that records its calls as plain values. Galleys built from 8-point characters keep the
 * expected positions whole numbers that can be worked out by hand. Each painting test makes its
 * own painter, sets a pointer or clip on it where needed, paints, and compares the recorded calls
 * exactly. The last test runs the real text layout and the draw list painter inside a headless
 * ImGui frame.
 */
#include "quillhaven/ui/search/query_tokens/query_tokens.hpp"

#include "../../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace quillhaven::ui::search::query_tokens {
namespace {

struct Fill {
  Rect rect;
  Rgba colour;
  float rounding;
  Corners corners;
  friend bool operator==(const Fill&, const Fill&) = default;
};
struct Outline {
  Rect rect;
  Rgba colour;
  friend bool operator==(const Outline&, const Outline&) = default;
};
struct Line {
  Vec2 from, to;
  Rgba colour;
  float width;
  friend bool operator==(const Line&, const Line&) = default;
};
struct Text {
  Vec2 position;
  std::string text;
  Rgba colour;
  friend bool operator==(const Text&, const Text&) = default;
};
using Call = std::variant<Fill, Outline, Line, Text>;

// Calls keep their painting order across the four kinds, so a test can check one kind through
// all() or use calls itself to show that nothing else was painted. By default the clip covers
// kChip and there is no pointer, so nothing is hovered.
class RecordingPainter : public QueryPainter {
 public:
  // Each state gets its own colours, so a recorded colour tells which state was looked up: a fill
  // with red 20 is the background of state 1.
  explicit RecordingPainter(bool dark = true) {
    theme_.dark = dark;
    theme_.chip_background = {Rgba{10, 0, 0}, Rgba{20, 0, 0}, Rgba{30, 0, 0}};
    theme_.chip_text = {Rgba{0, 10, 0}, Rgba{0, 20, 0}, Rgba{0, 30, 0}};
    theme_.highlight_text = Rgba{1, 2, 3};
    theme_.selection_outline = Rgba{0, 0, 99};
  }
  void fill_rect(const Rect& rect, Rgba colour, float rounding, Corners corners) override {
    calls.emplace_back(Fill{rect, colour, rounding, corners});
  }
  void outline_rect(const Rect& rect, Rgba colour, float, float) override { calls.emplace_back(Outline{rect, colour}); }
  void line(Vec2 from, Vec2 to, Rgba colour, float width) override {
    calls.emplace_back(Line{from, to, colour, width});
  }
  void text(Vec2 position, const Galley& galley, Rgba colour) override {
    calls.emplace_back(Text{position, galley.text, colour});
  }
  Rect clip() const override { return clip_rect; }
  std::optional<Vec2> pointer() const override { return pointer_at; }
  const QueryTheme& theme() const override { return theme_; }

  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const Call& call : calls) {
      if (const T* c = std::get_if<T>(&call)) out.push_back(*c);
    }
    return out;
  }

  std::vector<Call> calls;
  Rect clip_rect{{0, 0}, {1000, 1000}};
  std::optional<Vec2> pointer_at;

 private:
  QueryTheme theme_;
};

// Every character 8 points wide, 14 high.
Galley fixed(std::string text) {
  // A text of n characters gets n + 1 carets, the first at 0, so an empty text still has one caret
  // and a height of 14.
  Galley g;
  std::size_t characters = 0;
  g.caret_x.push_back(0.0F);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A byte ends a character when it is the last one or the next is not a UTF-8 continuation byte
    // (10xxxxxx), so the two bytes of "é" add a single caret.
    if (i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0U) != 0x80U) {
      ++characters;
      g.caret_x.push_back(8.0F * static_cast<float>(characters));
    }
  }
  g.size = {8.0F * static_cast<float>(characters), 14.0F};
  g.text = std::move(text);
  return g;
}

const ChipStyle kStyle{30.0F, 4.0F};
// Wider than the segments in these tests, so a chip sized by its segments can be told from one
// that fills its rect.
const Rect kChip{{100, 50}, {400, 74}};

TEST(ChipLayout, SegmentsAreAtLeastTheMinimumWidthAndAGapApart) {
  const std::vector<float> widths{12, 50, 30};
  // 12 is raised to 30, so the second segment starts at 30 + 4 = 34; it keeps its width of 50, and
  // the third starts at 34 + 50 + 4 = 88.
  EXPECT_EQ(chip_layout(widths, kStyle), (std::vector<SegmentPlace>{{0, 30}, {34, 50}, {88, 30}}));
  EXPECT_TRUE(chip_layout({}, kStyle).empty());
}

TEST(QueryChip, ThreeSegmentsHaveABackgroundTwoSeparatorsAndCentredTexts) {
  RecordingPainter painter;
  const std::vector<Galley> texts{fixed("Map"), fixed("is"), fixed("Ocean")};
  paint_query_chip(painter, kChip, texts, 0, kStyle, false, 0);
  // Widths 24+12, 16+12 (raised to 30), 40+12.
  const auto fills = painter.all<Fill>();
  ASSERT_EQ(fills.size(), 1U);
  // The background ends with the last segment, at x = 226, and not at the rect's right edge of
  // 400.
  EXPECT_EQ(fills[0], (Fill{{{100, 50}, {100 + 36 + 4 + 30 + 4 + 52, 74}}, Rgba{10, 0, 0}, 4.0F, Corners::All}));
  EXPECT_TRUE(painter.all<Outline>().empty());
  const Rgba separator = separator_colour(true);
  // Separators run through the middle of the gaps: 136 to 140 gives 138, and 170 to 174 gives 172.
  EXPECT_EQ(painter.all<Line>(),
            (std::vector<Line>{{{138, 50}, {138, 74}, separator, 1.0F}, {{172, 50}, {172, 74}, separator, 1.0F}}));
  // Each text starts 6 points after its segment's left edge, so "is" sits at 140 + 6 = 146
  // although its segment was widened to 30. Its y is 50 + (24 - 14) / 2 = 55.
  EXPECT_EQ(painter.all<Text>(), (std::vector<Text>{{{106, 55}, "Map", Rgba{0, 10, 0}},
                                                    {{146, 55}, "is", Rgba{0, 10, 0}},
                                                    {{180, 55}, "Ocean", Rgba{0, 10, 0}}}));
}

TEST(QueryChip, TheSelectedStateIsOutlinedAndAChipWithoutSegmentsSpansItsRect) {
  RecordingPainter painter;
  paint_query_chip(painter, kChip, {}, 2, kStyle, false, 0);
  EXPECT_EQ(painter.all<Fill>(), (std::vector<Fill>{{kChip, Rgba{30, 0, 0}, 4.0F, Corners::All}}));
  EXPECT_EQ(painter.all<Outline>(), (std::vector<Outline>{{kChip, Rgba{0, 0, 99}}}));
}

TEST(QueryChip, TheHoveredSegmentIsFilledWithTheChipsOuterCornersRounded) {
  struct Case {
    std::size_t segments;
    float pointer_x;
    std::optional<Corners> corners;
  };
  // Segments of 36 points each (text 24 + 12), 4 apart, from x = 100.
  const std::vector<Case> cases{
      {1, 110, Corners::All},   {3, 110, Corners::Left}, {3, 150, Corners::None},
      {3, 190, Corners::Right}, {3, 138, std::nullopt},  // in the gap
      {3, 500, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.segments << " segments, pointer at " << c.pointer_x);
    RecordingPainter painter;
    painter.pointer_at = Vec2{c.pointer_x, 60};
    const std::vector<Galley> texts(c.segments, fixed("abc"));
    paint_query_chip(painter, kChip, texts, 1, kStyle, false, 0);
    const auto fills = painter.all<Fill>();
    // The background is recorded first and the hover fill over it, so the hovered segment is
    // fills[1]. ASSERT keeps that element from being read when it is absent.
    ASSERT_EQ(fills.size(), c.corners ? 2U : 1U);
    if (c.corners) {
      EXPECT_EQ(fills[1].corners, *c.corners);
      EXPECT_EQ(fills[1].colour, hovered_segment_colour(true));
      EXPECT_EQ(fills[1].rounding, 4.0F);
    }
  }
}

TEST(QueryChip, APointerOutsideTheClipAreaHoversNothing) {
  RecordingPainter painter;
  // The pointer has to stay within the segment's 100 to 136 and right of the clip edge, or the
  // test would pass without the clip mattering.
  painter.clip_rect = {{0, 0}, {120, 1000}};
  painter.pointer_at = Vec2{130, 60};  // over the segment, but where it is clipped away
  paint_query_chip(painter, kChip, std::vector<Galley>{fixed("abc")}, 0, kStyle, false, 0);
  EXPECT_EQ(painter.all<Fill>().size(), 1U);
}

TEST(QueryChip, TheEditedSegmentKeepsItsSeparatorButNotItsTextOrHover) {
  RecordingPainter painter;
  // The middle segment, 140 to 176, is both the edited one and the one under the pointer, so a
  // single fill shows that editing turns its hover off.
  painter.pointer_at = Vec2{150, 60};
  paint_query_chip(painter, kChip, std::vector<Galley>{fixed("abc"), fixed("def"), fixed("ghi")}, 0, kStyle, true, 1);
  EXPECT_EQ(painter.all<Line>().size(), 2U);
  EXPECT_EQ(painter.all<Fill>().size(), 1U);
  const auto texts = painter.all<Text>();
  ASSERT_EQ(texts.size(), 2U);
  EXPECT_EQ(texts[0].text, "abc");
  EXPECT_EQ(texts[1].text, "ghi");
}

TEST(QueryToken, TextKindsTakeTheirColoursAndTheCaretPaintsNothing) {
  struct Case {
    std::size_t kind;
    std::uint8_t state;
    bool dark;
    std::optional<Rgba> colour;
  };
  // In state 1 kind 1 switches to the highlight colour, while kind 2 keeps its own and changes
  // only with the theme.
  const std::vector<Case> cases{
      {1, 0, true, Rgba{124, 124, 110}}, {1, 0, false, Rgba{120, 118, 111}}, {1, 1, true, Rgba{1, 2, 3}},
      {2, 0, true, Rgba{229, 193, 88}},  {2, 1, true, Rgba{229, 193, 88}},   {2, 1, false, Rgba{119, 88, 0}},
      {6, 3, false, Rgba{1, 2, 3}},      {7, 0, true, std::nullopt},         {7, 1, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " state " << int(c.state) << " dark " << c.dark);
    RecordingPainter painter(c.dark);
    paint_query_token(painter, kChip, std::vector<Galley>{fixed("AND"), fixed("unused")}, c.kind, c.state, kStyle);
    if (!c.colour) {
      EXPECT_TRUE(painter.calls.empty());
      continue;
    }
    EXPECT_EQ(painter.all<Text>(), (std::vector<Text>{{{106, 55}, "AND", *c.colour}}));
    // This counts calls of every type, so a background, outline or line added to a text token
    // fails here.
    EXPECT_EQ(painter.calls.size(), 1U);
  }
}

TEST(QueryToken, ATokenWithoutTextPaintsNothingAndAChipTokenIsAChip) {
  RecordingPainter painter;
  paint_query_token(painter, kChip, {}, 1, 0, kStyle);
  paint_query_token(painter, kChip, std::vector<Galley>{fixed("")}, 1, 0, kStyle);
  EXPECT_TRUE(painter.calls.empty());
  paint_query_token(painter, kChip, std::vector<Galley>{fixed("x")}, kChipKind, 0, kStyle);
  EXPECT_EQ(painter.all<Fill>().size(), 1U);
  EXPECT_EQ(painter.all<Text>().size(), 1U);
}

TEST(QueryErrorUnderline, UnderlinesTheCharactersOfTheByteRangeAtLeastSixPointsLong) {
  struct Case {
    const char* name;
    std::string text;
    std::pair<std::size_t, std::size_t> range;
    float from_x, to_x;
  };
  // Each byte offset becomes the number of characters that start before it, which picks the caret.
  // In "é = ü" byte 6 lies inside ü, which starts at byte 5, so the count is 5 and the end is 10 +
  // 40. Offset 40 in "ab" stops at the last caret, 10 + 16.
  const std::vector<Case> cases{
      {"ascii", "map = ocean", {6, 11}, 10 + 48, 10 + 88},
      {"empty range", "map = ocean", {4, 4}, 10 + 32, 10 + 38},
      {"multibyte characters count once", "é = ü", {4, 6}, 10 + 24, 10 + 40},
      {"an offset inside a character counts it", "é = ü", {1, 5}, 10 + 8, 10 + 32},
      {"past the end", "ab", {1, 40}, 10 + 8, 10 + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPainter painter(false);
    paint_query_error_underline(painter, {10, 20}, fixed(c.text), c.text, c.range);
    EXPECT_EQ(painter.all<Line>(),
              (std::vector<Line>{{{c.from_x, 34}, {c.to_x, 34}, error_underline_colour(false), 1.5F}}));
  }
}

TEST(QueryTokensOnImGui, LayOutMeasuresEveryCharacterAndTheDrawListPainterPaints) {
  qh_test::HeadlessImGui imgui;
  imgui.frame([] {
    const Galley galley = lay_out("ab\xC3\xA9");
    // A failed ASSERT leaves only this lambda. Those used here come before Begin, so none can skip
    // the matching End.
    ASSERT_EQ(galley.caret_x.size(), 4U);
    EXPECT_EQ(galley.caret_x.front(), 0.0F);
    EXPECT_LT(galley.caret_x[1], galley.caret_x[2]);
    EXPECT_EQ(galley.caret_x.back(), galley.size.x);
    EXPECT_GT(galley.size.y, 0.0F);
    // Every caret where ImGui measures the text before it.
    const std::string mixed =
        "map:Oc\xC3\xA9"
        "an tier>=8 \xE2\x82\xAC";
    // The literal above is split after \xA9 because a hex escape takes every hex digit that
    // follows, and the "a" of "an" is one.
    const Galley long_text = lay_out(mixed);
    std::size_t character = 0;
    // The size itself is included so that the caret after the last character is compared too.
    for (std::size_t end = 0; end <= mixed.size(); ++end) {
      if (end < mixed.size() && (static_cast<unsigned char>(mixed[end]) & 0xC0U) == 0x80U) continue;
      ASSERT_LT(character, long_text.caret_x.size());
      EXPECT_EQ(long_text.caret_x[character], ImGui::CalcTextSize(mixed.data(), mixed.data() + end).x) << end;
      ++character;
    }
    EXPECT_EQ(character, long_text.caret_x.size());

    ImGui::Begin("query");
    ImDrawList& list = *ImGui::GetWindowDrawList();
    DrawListPainter painter(list);
    // The window's own drawing may have added vertices already, so the check below is for growth.
    const int before = list.VtxBuffer.Size;
    const std::vector<Galley> texts{lay_out("Map"), lay_out("Ocean")};
    paint_query_token(painter, {{20, 40}, {200, 64}}, texts, kChipKind, 2, ChipStyle{30, 4});
    paint_query_error_underline(painter, {20, 80}, galley, galley.text, {1, 2});
    EXPECT_GT(list.VtxBuffer.Size, before);
    EXPECT_TRUE(painter.theme().dark) << "ImGui's default style is dark";
    ImGui::End();
  });
}

}  // namespace
}  // namespace quillhaven::ui::search::query_tokens
