/*
 * Measures query bar text and paints it as tokens, chips and error underlines. lay_out turns a
 * string into a Galley holding the text, its size and the caret positions; the paint functions
 * then place those galleys inside a given rectangle. They draw through a QueryPainter, which also
 * supplies the theme, the clip rectangle and the pointer, and DrawListPainter does this on an
 * ImGui draw list. Measuring uses ImGui's current font, so lay_out needs a font in place, and a
 * galley goes stale when that font or its size changes.
 */
#include "quillhaven/ui/search/query_tokens/query_tokens.hpp"

#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <variant>

namespace quillhaven::ui::search::query_tokens {

namespace qb = quillhaven_viewmodel::query_bar;
// The painting code compares plain index numbers, so these checks tie each number to its variant
// alternative. Reordering or adding a token kind stops the build here instead of silently painting
// with the wrong colour.
static_assert(std::variant_size_v<qb::TokenKind> == 8);
static_assert(std::is_same_v<std::variant_alternative_t<kChipKind, qb::TokenKind>, qb::token_kind::Chip>);
static_assert(std::is_same_v<std::variant_alternative_t<kAccentKind, qb::TokenKind>, qb::token_kind::Not>);
static_assert(std::is_same_v<std::variant_alternative_t<kCaretKind, qb::TokenKind>, qb::token_kind::Input>);

namespace {

constexpr float kTextInset = 6.0F;
// Twice kTextInset, so a text 40 wide gets a segment of 52 with 6 free on both sides.
constexpr float kSegmentPadding = 12.0F;
constexpr float kChipRounding = 4.0F;
constexpr float kUnderlineWidth = 1.5F;
constexpr float kMinimumUnderline = 6.0F;

// UTF-8 continuation bytes have the top bits 10. For "é", stored as C3 A9, the first byte gives
// true and the second false, so counting the true results counts characters.
bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U; }

// The characters that begin before byte `offset`.
std::size_t characters_before(std::string_view text, std::size_t offset) {
  // An offset past the end counts the whole text instead of reading beyond it.
  const std::size_t end = std::min(offset, text.size());
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), starts_character));
}

// Clamping comes before the cast, so style values outside 0 to 1 cannot wrap around in a byte. For
// example 1.2 becomes 255 and 0.5 becomes 128.
Rgba from_imgui(const ImVec4& c) {
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F)); };
  return {byte(c.x), byte(c.y), byte(c.z), byte(c.w)};
}

ImU32 to_imgui(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 to_imgui(Vec2 v) { return {v.x, v.y}; }

// None needs its own ImGui flag, because ImGui reads flags of 0 as rounding all corners.
ImDrawFlags corner_flags(Corners corners) {
  switch (corners) {
    case Corners::None: return ImDrawFlags_RoundCornersNone;
    case Corners::Left: return ImDrawFlags_RoundCornersLeft;
    case Corners::Right: return ImDrawFlags_RoundCornersRight;
    case Corners::All: break;
  }
  return ImDrawFlags_RoundCornersAll;
}

// The text at the left inset, centred vertically in `rect`; an empty text paints nothing.
void inset_text(QueryPainter& painter, const Rect& rect, const Galley& galley, Rgba colour) {
  if (galley.text.empty()) return;
  const float middle = (rect.min.y + rect.max.y) * 0.5F;
  painter.text({rect.min.x + kTextInset, middle - galley.size.y * 0.5F}, galley, colour);
}

}  // namespace

// A zero-width rectangle as tall as the text, relative to the galley's origin. The index counts
// characters, not bytes; one past the last is the end of the text, and larger values are held
// there. A galley that was never laid out gives x = 0.
Rect Galley::cursor_rect(std::size_t index) const {
  float x = 0.0F;
  if (!caret_x.empty()) x = caret_x[std::min(index, caret_x.size() - 1)];
  return {{x, 0.0F}, {x, size.y}};
}

Galley lay_out(std::string text) {
  Galley galley;
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  galley.size = {size.x, std::max(size.y, ImGui::GetTextLineHeight())};
  // One pass: each character's advance added in order, rounded up as CalcTextSize rounds a whole prefix, so
  // a long pasted text costs no more than its length.
  ImFont* font = ImGui::GetFont();
  const float font_size = ImGui::GetFontSize();
  galley.caret_x.reserve(text.size() + 1);
  galley.caret_x.push_back(0.0F);
  float x = 0.0F;
  std::size_t begin = 0;
  // A character ends where the next byte starts a new one or the text ends. "aé" is three bytes
  // but adds two positions, so caret_x holds three entries with the leading 0.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 1 == text.size() || starts_character(text[i + 1])) {
      x += font->CalcTextSizeA(font_size, FLT_MAX, 0.0F, text.data() + begin, text.data() + i + 1).x;
      // The running x stays unrounded and only the stored copy is rounded, so errors do not add
      // up. Two advances of 7.3 store 8 and 15, not 8 and 16.
      galley.caret_x.push_back(std::floor(x + 0.99999F));
      begin = i + 1;
    }
  }
  // Moved last, because the measuring above reads from this string.
  galley.text = std::move(text);
  return galley;
}

// Places segments left to right from x = 0, widening narrow ones to the style's minimum. With a
// minimum of 20 and a gap of 2, widths 10 and 30 give places at 0 (width 20) and 22 (width 30). No
// gap is counted after the last segment.
std::vector<SegmentPlace> chip_layout(std::span<const float> widths, const ChipStyle& style) {
  std::vector<SegmentPlace> places;
  places.reserve(widths.size());
  float x = 0.0F;
  for (const float width : widths) {
    const float placed = std::max(width, style.min_segment_width);
    places.push_back({x, placed});
    x += placed + style.gap;
  }
  return places;
}

Rgba accent_text_colour(bool dark) { return dark ? Rgba{229, 193, 88, 255} : Rgba{119, 88, 0, 255}; }
Rgba plain_text_colour(bool dark) { return dark ? Rgba{124, 124, 110, 255} : Rgba{120, 118, 111, 255}; }
Rgba separator_colour(bool dark) { return dark ? Rgba{82, 79, 74, 255} : Rgba{154, 151, 141, 255}; }
// Premultiplied (32, 32, 31) and (1, 1, 1) at alpha 36, as straight colours for ImGui's blending.
Rgba hovered_segment_colour(bool dark) { return dark ? Rgba{227, 227, 220, 36} : Rgba{7, 7, 7, 36}; }
Rgba error_underline_colour(bool dark) { return dark ? Rgba{242, 114, 124, 255} : Rgba{168, 31, 42, 255}; }

QueryTheme theme_from_style() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec4& bg = style.Colors[ImGuiCol_WindowBg];
  QueryTheme theme;
  // Weighted brightness of the window background, with green counting most. A grey of 0.1 gives
  // 0.1 and is dark; 0.9 is light.
  theme.dark = (bg.x * 0.2126F + bg.y * 0.7152F + bg.z * 0.0722F) < 0.5F;
  // The order matters: paint_query_chip indexes this array and chip_text by chip state, 0 to 2,
  // and state 2 is the one that also gets the selection outline.
  theme.chip_background = {from_imgui(style.Colors[ImGuiCol_FrameBg]),
                           from_imgui(style.Colors[ImGuiCol_FrameBgHovered]),
                           from_imgui(style.Colors[ImGuiCol_Header])};
  const Rgba text = from_imgui(style.Colors[ImGuiCol_Text]);
  theme.chip_text = {text, text, text};
  theme.highlight_text = text;
  theme.selection_outline = from_imgui(style.Colors[ImGuiCol_NavHighlight]);
  return theme;
}

// The theme is read once here, so a style change shows up with the next painter, not in this one.
DrawListPainter::DrawListPainter(ImDrawList& list) : list_(list), theme_(theme_from_style()) {}

void DrawListPainter::fill_rect(const Rect& rect, Rgba colour, float rounding, Corners corners) {
  list_.AddRectFilled(to_imgui(rect.min), to_imgui(rect.max), to_imgui(colour), rounding, corner_flags(corners));
}

// Moves the edges inwards by half the stroke, so the outline does not spill over the filled
// rectangle. With width 1, edges at 0 and 100 become 0.5 and 99.5.
void DrawListPainter::outline_rect(const Rect& rect, Rgba colour, float rounding, float width) {
  const float half = width * 0.5F;
  list_.AddRect(ImVec2(rect.min.x + half, rect.min.y + half), ImVec2(rect.max.x - half, rect.max.y - half),
                to_imgui(colour), rounding, ImDrawFlags_RoundCornersAll, width);
}

void DrawListPainter::line(Vec2 from, Vec2 to, Rgba colour, float width) {
  list_.AddLine(to_imgui(from), to_imgui(to), to_imgui(colour), width);
}

void DrawListPainter::text(Vec2 position, const Galley& galley, Rgba colour) {
  list_.AddText(to_imgui(position), to_imgui(colour), galley.text.data(), galley.text.data() + galley.text.size());
}

Rect DrawListPainter::clip() const {
  const ImVec2 min = list_.GetClipRectMin();
  const ImVec2 max = list_.GetClipRectMax();
  return {{min.x, min.y}, {max.x, max.y}};
}

std::optional<Vec2> DrawListPainter::pointer() const {
  // ImGui marks an absent mouse with an invalid position; returning nothing keeps any segment from
  // looking hovered.
  if (!ImGui::IsMousePosValid()) return std::nullopt;
  const ImVec2 p = ImGui::GetIO().MousePos;
  return Vec2{p.x, p.y};
}

// Chips go to paint_query_chip. The caret kind paints nothing, and other kinds paint just their
// first galley. The accent colour wins over the state, so a nonzero state changes the colour of
// the remaining kinds alone.
void paint_query_token(QueryPainter& painter, const Rect& rect, std::span<const Galley> texts, std::size_t kind,
                       std::uint8_t state, const ChipStyle& style) {
  if (kind == kChipKind) {
    paint_query_chip(painter, rect, texts, state, style, false, 0);
    return;
  }
  if (kind == kCaretKind || texts.empty()) return;
  const QueryTheme& theme = painter.theme();
  Rgba colour = plain_text_colour(theme.dark);
  if (kind == kAccentKind) {
    colour = accent_text_colour(theme.dark);
  } else if (state != 0) {
    colour = theme.highlight_text;
  }
  inset_text(painter, rect, texts.front(), colour);
}

void paint_query_chip(QueryPainter& painter, const Rect& rect, std::span<const Galley> texts, std::uint8_t state,
                      const ChipStyle& style, bool skip_edited, std::size_t edited_index) {
  const QueryTheme& theme = painter.theme();
  // Higher states count as 2, which keeps the index inside the three-entry theme arrays.
  const std::size_t chip_state = std::min<std::size_t>(state, 2);
  std::vector<float> widths;
  widths.reserve(texts.size());
  for (const Galley& text : texts) widths.push_back(text.size.x + kSegmentPadding);
  std::vector<Rect> segments;
  segments.reserve(widths.size());
  for (const SegmentPlace& place : chip_layout(widths, style)) {
    segments.push_back({{rect.min.x + place.x, rect.min.y}, {rect.min.x + place.x + place.width, rect.max.y}});
  }

  // The background ends with the last segment, which may lie left or right of the rectangle's own
  // edge. A chip without texts fills the whole rectangle.
  const float right = segments.empty() ? rect.max.x : segments.back().max.x;
  const Rect background{rect.min, {right, rect.max.y}};
  painter.fill_rect(background, theme.chip_background[chip_state], kChipRounding, Corners::All);
  if (chip_state == 2) painter.outline_rect(background, theme.selection_outline, kChipRounding, 1.0F);

  const Rect clip = painter.clip();
  const std::optional<Vec2> pointer = painter.pointer();
  const std::size_t count = std::min(texts.size(), segments.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Rect& segment = segments[i];
    if (i > 0) {
      // The middle of the gap: a segment starting at 42 after a gap of 2 gets its line at 41.
      const float x = segment.min.x - style.gap * 0.5F;
      painter.line({x, rect.min.y}, {x, rect.max.y}, separator_colour(theme.dark), 1.0F);
    }
    // Comes after the separator, so the edited segment keeps its line and background and loses
    // only its hover fill and text.
    if (skip_edited && i == edited_index) continue;
    // The hover test uses the part inside the clip rectangle, so a scrolled-out part of a segment
    // does not react to the pointer.
    const Rect visible{{std::max(segment.min.x, clip.min.x), std::max(segment.min.y, clip.min.y)},
                       {std::min(segment.max.x, clip.max.x), std::min(segment.max.y, clip.max.y)}};
    if (pointer && visible.contains(*pointer)) {
      // Rounds just the chip's outer ends, so the hover fill follows the background's shape. A
      // lone segment is both first and last and gets all four corners.
      const bool first = i == 0;
      const bool last = i + 1 == count;
      const Corners corners = first && last ? Corners::All
                              : first       ? Corners::Left
                              : last        ? Corners::Right
                                            : Corners::None;
      painter.fill_rect(segment, hovered_segment_colour(theme.dark), kChipRounding, corners);
    }
    inset_text(painter, segment, texts[i], theme.chip_text[chip_state]);
  }
}

// The range is in bytes while the galley counts characters, so both ends are converted first. The
// galley must be laid out from this same text, or the line lands under other characters.
void paint_query_error_underline(QueryPainter& painter, Vec2 origin, const Galley& galley, std::string_view text,
                                 std::pair<std::size_t, std::size_t> byte_range) {
  const Rect start = galley.cursor_rect(characters_before(text, byte_range.first));
  const Rect end = galley.cursor_rect(characters_before(text, byte_range.second));
  const float start_x = origin.x + start.min.x;
  // An empty or very narrow range still shows: with both ends at 40 the line runs from 40 to 46.
  const float end_x = std::max(origin.x + end.min.x, start_x + kMinimumUnderline);
  painter.line({start_x, origin.y + start.max.y}, {end_x, origin.y + end.max.y},
               error_underline_colour(painter.theme().dark), kUnderlineWidth);
}

}  // namespace quillhaven::ui::search::query_tokens
