#pragma once
// The query bar's tokens measured and placed in rows: wrapping inside the strip's width, indentation by
// nesting depth, the outlines of bracketed stretches across rows, and a pill's segments.

#include "quillhaven/ui/search/query_tokens/query_tokens.hpp"
#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace quillhaven::ui::search::query_bar {

using quillhaven::ui::search::query_tokens::Galley;
using quillhaven::ui::search::query_tokens::Rect;
using quillhaven::ui::search::query_tokens::SegmentPlace;
using quillhaven::ui::search::query_tokens::Vec2;
using quillhaven_viewmodel::query_bar::QueryToken;

// Positions of the token kinds in the view model's token variant.
enum class TokenKindIndex : std::size_t {
  Pill = 0,
  Connector = 1,
  Not = 2,
  GroupOpen = 3,
  GroupClose = 4,
  QuantifierOpen = 5,
  QuantifierClose = 6,
  Caret = 7,
};
TokenKindIndex kind_of(const QueryToken& token);

// Lengths in GUI points; built by the strip each frame from the GUI's interaction height.
struct TokenLayoutStyle {
  unsigned max_rows = 6;
  float row_height = 22.0F;
  float gap = 4.0F;
  float indent = 10.0F;
  float min_segment_width = 18.0F;
  float segment_gap = 2.0F;

  // For an interaction height `frame_height` (ImGui's frame height).
  static TokenLayoutStyle for_frame_height(float frame_height);
  // From ImGui's current style.
  static TokenLayoutStyle from_gui();
  query_tokens::ChipStyle chip_style() const { return {min_segment_width, segment_gap}; }
};

// Rectangles are in strip coordinates, the origin at the strip's top-left corner.
struct TokenPlacement {
  Rect rect;
  std::size_t token = 0;
  std::size_t row = 0;
  friend bool operator==(const TokenPlacement&, const TokenPlacement&) = default;
};
struct RowSpan {
  std::size_t row = 0;
  Rect rect;
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};
// One bracketed stretch: one span per row it touches, in row order.
struct GroupOutline {
  std::vector<RowSpan> spans;
  std::size_t first = 0;
  std::size_t last = 0;
  friend bool operator==(const GroupOutline&, const GroupOutline&) = default;
};
struct TokenLayout {
  std::vector<TokenPlacement> placements;  // one per token, in token order
  std::vector<GroupOutline> outlines;      // in closing order: inner stretches first
  std::size_t rows = 1;
  float height = 0.0F;
  bool overflows = false;
};

// Padding added to every text run's width: 6 on either side.
inline constexpr float kRunPadding = 12.0F;
// Room taken from the strip for a vertical scroll bar.
inline constexpr float kScrollBarRoom = 14.0F;
inline constexpr float kMinCaretWidth = 90.0F;

// `as_pill` measures a caret that stands for the pill being typed over that pill's runs.
float token_width(const QueryToken& token, std::span<const Galley> runs, const TokenLayoutStyle& style,
                  bool as_pill = false);
// `widths` holds one width per token; `available` is the width rows may fill.
TokenLayout lay_out(std::span<const QueryToken> tokens, std::span<const float> widths, float available,
                    const TokenLayoutStyle& style);
// One (offset, width) per segment from the pill's left edge; `widths` are run widths plus padding.
std::vector<SegmentPlace> segment_spans(std::span<const float> widths, const TokenLayoutStyle& style);
// The segment rectangles of a pill at `pill` for these runs, each of the pill's full height.
std::vector<Rect> segment_rects(const Rect& pill, std::span<const Galley> runs, const TokenLayoutStyle& style);

// The strip's layout for one frame: past `max_rows` it is laid out again narrower and scrolled.
struct StripLayout {
  TokenLayout layout;
  bool scrolled = false;
  float width = 0.0F;  // the width it was laid out in
  float visible_height = 0.0F;
};
StripLayout lay_out_strip(std::span<const QueryToken> tokens, std::span<const float> widths, float available,
                          const TokenLayoutStyle& style);

}  // namespace quillhaven::ui::search::query_bar
