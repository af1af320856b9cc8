/*
 * Places the tokens of a query bar in wrapped rows and outlines the groups among them. Widths come
 * first, from token_width over text already measured; lay_out then assigns rectangles row by row,
 * and lay_out_strip decides whether the rows fit or need a scroll area. lay_out works from plain
 * spans and a style value and draws nothing, so the same input gives the same placement.
 */
#include "quillhaven/ui/search/query_bar/layout.hpp"

#include <imgui.h>

#include <algorithm>
#include <variant>

namespace quillhaven::ui::search::query_bar {

namespace vm = quillhaven_viewmodel::query_bar;
// kind_of casts the variant's index straight to TokenKindIndex, so the order of the alternatives
// matters. These checks stop the build if a listed type moves.
static_assert(std::is_same_v<std::variant_alternative_t<0, vm::TokenKind>, vm::token_kind::Chip>);
static_assert(std::is_same_v<std::variant_alternative_t<3, vm::TokenKind>, vm::token_kind::GroupOpen>);
static_assert(std::is_same_v<std::variant_alternative_t<6, vm::TokenKind>, vm::token_kind::QuantifierClose>);
static_assert(std::is_same_v<std::variant_alternative_t<7, vm::TokenKind>, vm::token_kind::Input>);

TokenKindIndex kind_of(const QueryToken& token) { return static_cast<TokenKindIndex>(token.kind.index()); }

TokenLayoutStyle TokenLayoutStyle::for_frame_height(float frame_height) {
  TokenLayoutStyle style;
  style.row_height = frame_height + 4.0F;
  style.min_segment_width = frame_height;
  return style;
}

TokenLayoutStyle TokenLayoutStyle::from_gui() { return for_frame_height(ImGui::GetFrameHeight()); }

namespace {

float run_width(const Galley& run) { return run.size.x + kRunPadding; }

float pill_width(std::span<const Galley> runs, const TokenLayoutStyle& style) {
  if (runs.empty()) return 0.0F;
  float width = 0.0F;
  for (const Galley& run : runs) width += std::max(run_width(run), style.min_segment_width);
  return width + static_cast<float>(runs.size() - 1) * style.segment_gap;
}

bool opens(TokenKindIndex kind) { return kind == TokenKindIndex::GroupOpen || kind == TokenKindIndex::QuantifierOpen; }
bool closes(TokenKindIndex kind) {
  return kind == TokenKindIndex::GroupClose || kind == TokenKindIndex::QuantifierClose;
}

Rect span_union(const Rect& a, const Rect& b) {
  return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
          {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

}  // namespace

float token_width(const QueryToken& token, std::span<const Galley> runs, const TokenLayoutStyle& style, bool as_pill) {
  const TokenKindIndex kind = kind_of(token);
  // A caret standing in for an edited pill is measured like the pill, so its segments get their
  // minimum widths and gaps.
  if (kind == TokenKindIndex::Pill || (as_pill && kind == TokenKindIndex::Caret)) return pill_width(runs, style);
  if (kind == TokenKindIndex::Caret)
    return runs.empty() ? kMinCaretWidth : std::max(run_width(runs.front()), kMinCaretWidth);
  return runs.empty() ? 0.0F : run_width(runs.front());
}

TokenLayout lay_out(std::span<const QueryToken> tokens, std::span<const float> widths, float available,
                    const TokenLayoutStyle& style) {
  TokenLayout layout;
  layout.placements.reserve(tokens.size());
  std::vector<GroupOutline> open;
  float x = 0.0F;
  std::size_t row = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const QueryToken& token = tokens[i];
    const TokenKindIndex kind = kind_of(token);
    const float w = i < widths.size() ? widths[i] : 0.0F;
    const float indent = static_cast<float>(token.depth) * style.indent;
    float x0 = x + style.gap;
    float x1 = x0 + w;
    // The first token stays on row 0 however wide it is. Later ones wrap when their right edge
    // would pass the limit: with gap 4, no indent and 100 available, widths 60 and 50 put the
    // second at 64 to 114, so it moves to row 1 at 0 to 50.
    if (i == 0) {
      x0 = indent;
      x1 = x0 + w;
    } else if (x1 > available) {
      ++row;
      x0 = indent;
      x1 = x0 + w;
    }
    if (opens(kind)) open.push_back({{}, i, i});
    if (kind == TokenKindIndex::Caret) {
      // A caret at the very end takes up the rest of its row. Carets are also cut at the limit,
      // but not to the left of their own start, which a deep indent can push past it.
      if (i + 1 == tokens.size()) x1 = std::max(x1, available);
      x1 = std::max(std::min(x1, available), x0);
    }
    const float y0 = static_cast<float>(row) * style.row_height;
    const Rect rect{{x0, y0}, {x1, y0 + style.row_height}};
    // Opening tokens are pushed before this loop and closing ones popped after it, so an outline
    // covers its own brackets. The groups still open all grow by this token, with a separate span
    // per row.
    for (GroupOutline& stretch : open) {
      if (!stretch.spans.empty() && stretch.spans.back().row == row) {
        stretch.spans.back().rect = span_union(stretch.spans.back().rect, rect);
      } else {
        stretch.spans.push_back({row, rect});
      }
    }
    // The innermost group closes first, so inner outlines precede outer ones. A close without an
    // open is ignored, and a group left open gets no outline.
    if (closes(kind) && !open.empty()) {
      GroupOutline done = std::move(open.back());
      open.pop_back();
      done.last = i;
      layout.outlines.push_back(std::move(done));
    }
    layout.placements.push_back({rect, i, row});
    x = x1;
  }
  layout.rows = row + 1;
  layout.height = static_cast<float>(layout.rows) * style.row_height;
  layout.overflows = layout.rows > style.max_rows;
  return layout;
}

std::vector<SegmentPlace> segment_spans(std::span<const float> widths, const TokenLayoutStyle& style) {
  return query_tokens::chip_layout(widths, style.chip_style());
}

std::vector<Rect> segment_rects(const Rect& pill, std::span<const Galley> runs, const TokenLayoutStyle& style) {
  std::vector<float> widths;
  widths.reserve(runs.size());
  for (const Galley& run : runs) widths.push_back(run_width(run));
  std::vector<Rect> rects;
  rects.reserve(runs.size());
  for (const SegmentPlace& place : segment_spans(widths, style)) {
    rects.push_back({{pill.min.x + place.x, pill.min.y}, {pill.min.x + place.x + place.width, pill.max.y}});
  }
  return rects;
}

StripLayout lay_out_strip(std::span<const QueryToken> tokens, std::span<const float> widths, float available,
                          const TokenLayoutStyle& style) {
  StripLayout strip{lay_out(tokens, widths, available, style), false, available, 0.0F};
  if (strip.layout.overflows) {
    // The scroll bar takes room, so the tokens are laid out again in the narrower width, which may
    // add rows. The visible height stays at max_rows rows.
    strip.width = std::max(available - kScrollBarRoom, 1.0F);
    strip.layout = lay_out(tokens, widths, strip.width, style);
    strip.scrolled = true;
    strip.visible_height = style.row_height * static_cast<float>(style.max_rows);
  } else {
    strip.visible_height = strip.layout.height;
  }
  return strip;
}

}  // namespace quillhaven::ui::search::query_bar
