/*
 * Builds the token strip of the query bar, the buttons that act on selected tokens, and the rows
 * of its dropdown. For the strip, tokens are first turned into measured text runs; their widths go
 * to lay_out_strip, and the result is drawn by show_tokens, inside a child window if it must
 * scroll. A token under edit appears as a caret that carries the edited pill's segments, with the
 * typed text in place of the value. The selection buttons change the query through view model
 * functions and report it through a flag.
 */
#include "quillhaven/ui/search/query_bar/menus.hpp"

#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/ui/search/query_bar/query_bar.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/query_bar/select.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <string>
#include <variant>

namespace quillhaven::ui::search::query_bar {

namespace vm = quillhaven_viewmodel::query_bar;
namespace tk = quillhaven_viewmodel::query_bar::token_kind;

namespace {

// The dissolve control, U+E4F6 of the icon font.
constexpr const char* kDissolveGlyph = "\xEE\x93\xB6";
// Between a catalogue row's label and its section's tag.
constexpr float kTagSpace = 8.0F;

// Buttons and rows act on the press, so a row that goes away before the release keeps its pick, and a
// click acts once.
bool menu_button(std::string_view key, const char* id) {
  // ImGui takes the ID from what follows ###, so the button keeps its identity when the translated
  // label changes.
  const std::string label = std::string(quillhaven_i18n::text(key)) + "###" + id;
  return ImGui::ButtonEx(label.c_str(), ImVec2(0, 0), ImGuiButtonFlags_PressedOnClick);
}

}  // namespace

std::vector<Galley> layout_token_word(std::string text) { return {query_tokens::lay_out(std::move(text))}; }

// Yields the measured text of a token: one run per segment for a chip, a single run for words and
// brackets. A group's close shows the dissolve glyph, a quantifier's a plain bracket. Other kinds
// give no runs, which token_width maps to 0, or to the minimum width for a caret.
std::vector<Galley> token_word_runs(const QueryToken& token) {
  return std::visit(
      [](const auto& kind) -> std::vector<Galley> {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, tk::Chip>) {
          std::vector<Galley> runs;
          runs.reserve(kind.segments.size());
          for (const vm::ChipSegment& segment : kind.segments) runs.push_back(query_tokens::lay_out(segment.text));
          return runs;
        } else if constexpr (std::is_same_v<T, tk::Connector>) {
          return layout_token_word(std::string(quillhaven_i18n::text(
              kind.kind == vm::GroupKind::Or ? "ui.search.bar.or_word" : "ui.search.bar.and_word")));
        } else if constexpr (std::is_same_v<T, tk::Not>) {
          return layout_token_word(std::string(quillhaven_i18n::text("ui.search.bar.not_word")));
        } else if constexpr (std::is_same_v<T, tk::GroupOpen>) {
          return layout_token_word("(");
        } else if constexpr (std::is_same_v<T, tk::GroupClose>) {
          return layout_token_word(kDissolveGlyph);
        } else if constexpr (std::is_same_v<T, tk::QuantifierOpen>) {
          return layout_token_word(kind.label + " (");
        } else if constexpr (std::is_same_v<T, tk::QuantifierClose>) {
          return layout_token_word(")");
        } else {
          return {};
        }
      },
      token.kind);
}

// Finds the first segment with the Value role. Anything but a chip, and a chip without such a
// segment, gives nullopt.
std::optional<std::size_t> value_part_index(const QueryToken& pill) {
  const auto* chip = std::get_if<tk::Chip>(&pill.kind);
  if (chip == nullptr) return std::nullopt;
  const auto it = std::ranges::find(chip->segments, vm::SegmentRole::Value, &vm::ChipSegment::role);
  if (it == chip->segments.end()) return std::nullopt;
  return static_cast<std::size_t>(it - chip->segments.begin());
}

std::vector<Galley> edited_pill_runs(const QueryToken& pill, std::size_t value_part, std::string_view typed) {
  std::vector<Galley> runs;
  const auto* chip = std::get_if<tk::Chip>(&pill.kind);
  if (chip == nullptr) return runs;
  runs.reserve(chip->segments.size());
  for (std::size_t i = 0; i < chip->segments.size(); ++i) {
    runs.push_back(query_tokens::lay_out(i == value_part ? std::string(typed) : chip->segments[i].text));
  }
  return runs;
}

TokenStripResponse show_token_strip(QueryBar& bar, ImGuiID bar_id, ImGuiID caret_id, std::span<const QueryToken> tokens,
                                    const std::optional<QueryToken>& edited) {
  const TokenLayoutStyle style = TokenLayoutStyle::from_gui();
  // If the edited token has no value segment, the largest size_t stands in. It matches no index in
  // edited_pill_runs, so the segments all keep their own text.
  const std::size_t value_part =
      edited ? value_part_index(*edited).value_or(std::numeric_limits<std::size_t>::max()) : 0;
  std::vector<std::vector<Galley>> runs;
  std::vector<float> widths;
  runs.reserve(tokens.size());
  widths.reserve(tokens.size());
  for (const QueryToken& token : tokens) {
    const bool typed_pill = edited && kind_of(token) == TokenKindIndex::Caret;
    runs.push_back(typed_pill ? edited_pill_runs(*edited, value_part, bar.typed_text) : token_word_runs(token));
    widths.push_back(token_width(token, runs.back(), style, typed_pill));
  }
  // Views the first caret's runs without copying them, so they must stay untouched until
  // show_tokens returns.
  std::span<const Galley> caret_runs;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (kind_of(tokens[i]) == TokenKindIndex::Caret) {
      caret_runs = runs[i];
      break;
    }
  }
  const EditedPill edited_pill{edited ? &*edited : nullptr, caret_runs, value_part};
  const EditedPill* shown = edited ? &edited_pill : nullptr;

  const float available = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const StripLayout strip = lay_out_strip(tokens, widths, available, style);
  if (!strip.scrolled) return show_tokens(bar, bar_id, caret_id, tokens, runs, strip.layout, style, shown);

  TokenStripResponse response;
  // EndChild is called whatever BeginChild returns, as ImGui requires for child windows. When the
  // child is clipped away, nothing is drawn and the default response goes back.
  if (ImGui::BeginChild("scroll", ImVec2(available, strip.visible_height), false)) {
    response = show_tokens(bar, bar_id, caret_id, tokens, runs, strip.layout, style, shown);
  }
  ImGui::EndChild();
  return response;
}

// Paths are siblings when they have equal length and differ at most in the last step. {0, 1} and
// {0, 3} pass; {0, 1} and {1, 1} fail on the parent, {0} and {0, 1} on the length. Empty paths are
// skipped, which is also what makes end() - 1 valid.
bool selection_is_siblings(std::span<const QueryPath> selection) {
  if (selection.size() < 2) return false;
  const QueryPath* first = nullptr;
  for (const QueryPath& path : selection) {
    if (path.empty()) continue;
    if (first == nullptr) {
      first = &path;
      continue;
    }
    if (path.size() != first->size() || !std::equal(path.begin(), path.end() - 1, first->begin())) return false;
  }
  return first != nullptr;
}

void selection_menu(QueryExpr& query, std::vector<QueryPath>& selection, std::optional<QueryPath>& anchor,
                    std::optional<QueryPath>& focus, bool& changed) {
  const bool siblings = selection_is_siblings(selection);
  app::repeated_widgets::WrapRow row("selection_bar");
  ImGui::BeginDisabled(!siblings);
  row.item();
  const bool group_and = menu_button("ui.search.bar.group_and", "group_and");
  row.item();
  const bool group_or = menu_button("ui.search.bar.group_or", "group_or");
  ImGui::EndDisabled();
  row.item();
  const bool negate = menu_button("ui.search.bar.negate", "negate");
  row.item();
  const bool remove = menu_button("ui.search.bar.delete", "delete");
  row.item();
  const bool clear = menu_button("ui.search.bar.clear_selection", "clear_selection");

  // The actions run after the whole row of buttons has been drawn, and at most one kind per call.
  // Clearing the selection leaves changed alone, because the query itself stays as it was.
  if (siblings && (group_and || group_or)) {
    vm::group_query_paths(query, selection, group_and ? vm::GroupKind::And : vm::GroupKind::Or);
    changed = true;
  } else if (negate) {
    for (const QueryPath& path : selection) vm::negate_at_path(query, path);
    changed = true;
  } else if (remove) {
    vm::delete_query_paths(query, selection);
    changed = true;
  } else if (clear) {
    selection.clear();
    anchor.reset();
    focus.reset();
  }
}

std::vector<LabelRun> choice_label(const QueryBar& bar, const Choice& choice, bool dark) {
  std::vector<LabelRun> runs;
  std::visit(
      [&](const auto& row) {
        using T = std::decay_t<decltype(row)>;
        if constexpr (std::is_same_v<T, choice::CatalogueItem>) {
          // An index past the end of the catalogue gives an empty label with the preset tag
          // instead of a read out of bounds. Looked-up values are guarded in the same way.
          const CatalogueEntry* entry = row.index < bar.catalogue.size() ? &bar.catalogue[row.index] : nullptr;
          runs.push_back({entry != nullptr ? entry->label : std::string(), std::nullopt, 0.0F});
          const auto section = entry != nullptr ? entry->section : vm::SuggestionSection::Preset;
          const std::string_view key = section == vm::SuggestionSection::Match    ? "ui.search.bar.context_match"
                                       : section == vm::SuggestionSection::Roster ? "ui.search.bar.context_roster"
                                                                                  : "ui.search.bar.context_preset";
          runs.push_back({std::string(quillhaven_i18n::text(key)), query_tokens::plain_text_colour(dark), kTagSpace});
        } else if constexpr (std::is_same_v<T, choice::LookedUpValue>) {
          runs.push_back(
              {row.index < bar.looked_up.size() ? bar.looked_up[row.index].first : std::string(), std::nullopt, 0.0F});
        } else {
          runs.push_back({row.label, std::nullopt, 0.0F});
        }
      },
      choice);
  return runs;
}

bool dropdown_row(bool highlighted, const QueryBar& bar, const Choice& choice, std::size_t row) {
  const std::vector<LabelRun> runs = choice_label(bar, choice, query_tokens::theme_from_style().dark);
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(row, std::numeric_limits<int>::max())));
  // Taken before the Selectable moves the cursor. The Selectable has no visible label and gives
  // the row its hit area and highlight; the runs are then painted over it from this point, in
  // their own colours.
  const ImVec2 text_at = ImGui::GetCursorScreenPos();
  const bool chosen = ImGui::Selectable("##row", highlighted, ImGuiSelectableFlags_SelectOnClick);
  // Runs before the visibility test, so moving the highlight to a row outside the view still
  // scrolls it in.
  if (highlighted) ImGui::ScrollToItem();
  // Hidden rows skip the text but still return their pick and pop the ID.
  if (!ImGui::IsItemVisible()) {
    ImGui::PopID();
    return chosen;
  }
  ImDrawList& list = *ImGui::GetWindowDrawList();
  float x = text_at.x;
  for (const LabelRun& run : runs) {
    x += run.leading_space;
    const ImU32 colour = run.colour ? IM_COL32(run.colour->r, run.colour->g, run.colour->b, run.colour->a)
                                    : ImGui::GetColorU32(ImGuiCol_Text);
    list.AddText(ImVec2(x, text_at.y), colour, run.text.data(), run.text.data() + run.text.size());
    x += ImGui::CalcTextSize(run.text.data(), run.text.data() + run.text.size()).x;
  }
  ImGui::PopID();
  return chosen;
}

}  // namespace quillhaven::ui::search::query_bar
