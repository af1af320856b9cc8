#pragma once
// The query bar's token strip drawn with its hit areas: outlines, tokens, the pill being typed at the
// caret, the text input, and the clicks turned into pill actions.

#include "quillhaven/ui/search/query_bar/layout.hpp"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillhaven::ui::search::query_bar {

struct QueryBar;

enum class TokenVisualState : std::uint8_t { Normal = 0, Hovered = 1, Selected = 2 };

struct TokenStripResponse {
  bool query_changed = false;
  bool text_changed = false;
  bool text_gained_focus = false;
  bool clicked = false;
  bool dismiss_click = false;
  bool segment_clicked = false;
  // A click on a word or bracket between the pills (and, or, not, a group's ends): it changes the query
  // and opens no dropdown.
  bool structure_clicked = false;
  friend bool operator==(const TokenStripResponse&, const TokenStripResponse&) = default;
};

// The pill whose value is typed at the caret: its runs and which of them the text input takes.
struct EditedPill {
  const QueryToken* pill = nullptr;
  std::span<const Galley> runs;
  std::size_t value_segment = 0;
};

inline constexpr const char* kCaretNotPlaced =
    "lay_out places every token, and exactly one of them is always the caret";

// The text input's label under the bar's id; its id is `caret_input_id` of the bar's.
inline constexpr const char* kCaretLabel = "##caret";
ImGuiID caret_input_id(ImGuiID bar_id);

// Draws the laid-out tokens in the current window and applies the pill actions their clicks queue.
TokenStripResponse show_tokens(QueryBar& bar, ImGuiID bar_id, ImGuiID caret_id, std::span<const QueryToken> tokens,
                               std::span<const std::vector<Galley>> runs, const TokenLayout& layout,
                               const TokenLayoutStyle& style, const EditedPill* edited);

// The outline colour and width of a stretch opened at `depth`.
struct OutlineStroke {
  query_tokens::Rgba colour;
  float width = 0.0F;
};
OutlineStroke outline_stroke(std::size_t depth, bool dark);
// The outlines' lines, deepest stretches first; `origin` is the strip's top-left corner on screen.
void paint_outlines(query_tokens::QueryPainter& painter, Vec2 origin, std::span<const QueryToken> tokens,
                    const TokenLayout& layout);

}  // namespace quillhaven::ui::search::query_bar
