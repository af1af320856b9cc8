#pragma once
// The query bar's token words, the strip that holds the tokens, the selection bar and dropdown rows.

#include "quillhaven/ui/search/query_bar/pill_editor.hpp"
#include "quillhaven/ui/search/query_bar/token_strip.hpp"

#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include <imgui.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::search::query_bar {

using quillhaven_viewmodel::query_bar::QueryExpr;
using quillhaven_viewmodel::query_bar::QueryPath;

// Words are laid out in ImGui's current font.
std::vector<Galley> layout_token_word(std::string text);
std::vector<Galley> token_word_runs(const QueryToken& token);
// The pill's runs with `typed` in place of its value part.
std::vector<Galley> edited_pill_runs(const QueryToken& pill, std::size_t value_part, std::string_view typed);
// The index of the pill's first value part; none for a pill without one.
std::optional<std::size_t> value_part_index(const QueryToken& pill);

// Lays the tokens out in the width left in the current window and draws them, scrolled past six rows.
TokenStripResponse show_token_strip(QueryBar& bar, ImGuiID bar_id, ImGuiID caret_id, std::span<const QueryToken> tokens,
                                    const std::optional<QueryToken>& edited);

// Whether the selection can be grouped: two or more paths, not all the root, the others of one parent.
bool selection_is_siblings(std::span<const QueryPath> selection);
// The selection bar's buttons; `changed` is set when the query was changed.
void selection_menu(QueryExpr& query, std::vector<QueryPath>& selection, std::optional<QueryPath>& anchor,
                    std::optional<QueryPath>& focus, bool& changed);

// One piece of a dropdown row's label; no colour means the style's text colour.
struct LabelRun {
  std::string text;
  std::optional<query_tokens::Rgba> colour;
  float leading_space = 0.0F;
  friend bool operator==(const LabelRun&, const LabelRun&) = default;
};
// The row's text, and for a catalogue row its section's muted tag ("Preset", "Match", "Roster").
std::vector<LabelRun> choice_label(const QueryBar& bar, const Choice& choice, bool dark);
// One dropdown row as a selectable button; true when chosen (a click, or a press over it). `row` keys its
// widget id, so labels from the index never become ids.
bool dropdown_row(bool highlighted, const QueryBar& bar, const Choice& choice, std::size_t row);

}  // namespace quillhaven::ui::search::query_bar
