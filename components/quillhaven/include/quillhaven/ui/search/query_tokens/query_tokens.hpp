#pragma once
// The search query bar's tokens on screen: chips of several segments, connector words and brackets as
// text, and the red underline of a parse error. The query bar lays the tokens out; this paints them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImDrawList;

namespace quillhaven::ui::search::query_tokens {

struct Vec2 {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};
struct Rect {
  Vec2 min;
  Vec2 max;
  bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};
// Straight (not premultiplied) red, green, blue, alpha.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// One laid-out line of text with the caret's x before every character and after the last.
struct Galley {
  std::string text;
  Vec2 size;
  std::vector<float> caret_x;  // one more entry than the text has characters
  // The caret's rectangle before character `index` (after the last one when past the end), relative to the
  // text's origin.
  Rect cursor_rect(std::size_t index) const;
};
// `text` laid out in ImGui's current font.
Galley lay_out(std::string text);

// Positions of the token kinds that the painting tells apart, in the query bar's declared order of eight.
inline constexpr std::size_t kChipKind = 0;
inline constexpr std::size_t kAccentKind = 2;
inline constexpr std::size_t kCaretKind = 7;

// The query bar's chip layout style.
struct ChipStyle {
  float min_segment_width = 0.0F;
  float gap = 0.0F;
};
struct SegmentPlace {
  float x = 0.0F;  // from the chip's left edge
  float width = 0.0F;
  friend bool operator==(const SegmentPlace&, const SegmentPlace&) = default;
};
// Every segment at least the minimum width, neighbours `gap` apart, starting at 0.
std::vector<SegmentPlace> chip_layout(std::span<const float> widths, const ChipStyle& style);

// The theme colours the painting takes; the fixed ones follow the dark flag.
struct QueryTheme {
  bool dark = true;
  std::array<Rgba, 3> chip_background;  // per chip state
  std::array<Rgba, 3> chip_text;
  Rgba highlight_text;
  Rgba selection_outline;
};
// The colours of ImGui's current style; dark when its window background is dark.
QueryTheme theme_from_style();

enum class Corners : std::uint8_t { None, Left, Right, All };

// Where tokens are painted. The program paints into an ImDrawList; tests record the calls.
class QueryPainter {
 public:
  virtual ~QueryPainter() = default;
  virtual void fill_rect(const Rect& rect, Rgba colour, float rounding, Corners corners) = 0;
  // An outline drawn inside `rect`.
  virtual void outline_rect(const Rect& rect, Rgba colour, float rounding, float width) = 0;
  virtual void line(Vec2 from, Vec2 to, Rgba colour, float width) = 0;
  virtual void text(Vec2 position, const Galley& galley, Rgba colour) = 0;
  virtual Rect clip() const = 0;
  virtual std::optional<Vec2> pointer() const = 0;
  virtual const QueryTheme& theme() const = 0;
};

// Paints into `list` with the pointer of ImGui's input and the theme of its current style.
class DrawListPainter final : public QueryPainter {
 public:
  explicit DrawListPainter(ImDrawList& list);
  void fill_rect(const Rect& rect, Rgba colour, float rounding, Corners corners) override;
  void outline_rect(const Rect& rect, Rgba colour, float rounding, float width) override;
  void line(Vec2 from, Vec2 to, Rgba colour, float width) override;
  void text(Vec2 position, const Galley& galley, Rgba colour) override;
  Rect clip() const override;
  std::optional<Vec2> pointer() const override;
  const QueryTheme& theme() const override { return theme_; }

 private:
  ImDrawList& list_;
  QueryTheme theme_;
};

// The fixed colours, dark or light.
Rgba accent_text_colour(bool dark);
Rgba plain_text_colour(bool dark);
Rgba separator_colour(bool dark);
Rgba hovered_segment_colour(bool dark);  // the premultiplied fill as a straight colour
Rgba error_underline_colour(bool dark);

// One token in `rect`: a chip's segments, a text token's first text, nothing for the caret. `state` is a chip's
// state (0, 1, 2), or for text tokens non-zero when highlighted.
void paint_query_token(QueryPainter& painter, const Rect& rect, std::span<const Galley> texts, std::size_t kind,
                       std::uint8_t state, const ChipStyle& style);
// A chip; with `skip_edited` the segment `edited_index` (being edited in place) gets only its separator.
void paint_query_chip(QueryPainter& painter, const Rect& rect, std::span<const Galley> texts, std::uint8_t state,
                      const ChipStyle& style, bool skip_edited, std::size_t edited_index);
// Underlines `byte_range` (start, end byte offsets into `text`) of the query laid out in `galley` at `origin`.
void paint_query_error_underline(QueryPainter& painter, Vec2 origin, const Galley& galley, std::string_view text,
                                 std::pair<std::size_t, std::size_t> byte_range);

}  // namespace quillhaven::ui::search::query_tokens
