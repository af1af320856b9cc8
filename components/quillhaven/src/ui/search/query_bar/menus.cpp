#include "quillhaven/ui/search/query_bar/menus.hpp"

#include "quillhaven/ui/search/query_bar/query_bar.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/query_bar/select.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <variant>

namespace quillhaven::ui::search::query_bar {

namespace vm = quillhaven_viewmodel::query_bar;
namespace tk = quillhaven_viewmodel::query_bar::token_kind;

namespace {

// The dissolve control, U+E4F6 of the icon font.
constexpr const char* kDissolveGlyph = "\xEE\x93\xB6";

// A press that lands on the item counts even when the row goes away before the release.
bool activated(bool clicked) {
  return clicked || (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left));
}

bool menu_button(std::string_view key, const char* id) {
  const std::string label = std::string(quillhaven_i18n::text(key)) + "###" + id;
  return activated(ImGui::Button(label.c_str()));
}

}  // namespace

std::vector<Galley> layout_token_word(std::string text) { return {query_tokens::lay_out(std::move(text))}; }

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

TokenStripResponse show_token_strip(QueryBar& /*bar*/, ImGuiID /*bar_id*/, ImGuiID /*caret_id*/,
                                    std::span<const QueryToken> /*tokens*/,
                                    const std::optional<QueryToken>& /*edited*/) {
  return {};
}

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
  ImGui::BeginDisabled(!siblings);
  const bool group_and = menu_button("ui.search.bar.group_and", "group_and");
  ImGui::SameLine();
  const bool group_or = menu_button("ui.search.bar.group_or", "group_or");
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool negate = menu_button("ui.search.bar.negate", "negate");
  ImGui::SameLine();
  const bool remove = menu_button("ui.search.bar.delete", "delete");
  ImGui::SameLine();
  const bool clear = menu_button("ui.search.bar.clear_selection", "clear_selection");

  if (siblings && (group_and || group_or)) {
    vm::group_selected(query, selection, group_and ? vm::GroupKind::And : vm::GroupKind::Or);
    changed = true;
  } else if (negate) {
    for (const QueryPath& path : selection) vm::negate_at_path(query, path);
    changed = true;
  } else if (remove) {
    vm::delete_paths(query, selection);
    changed = true;
  } else if (clear) {
    selection.clear();
    anchor.reset();
    focus.reset();
  }
}

std::vector<LabelRun> choice_label(const QueryBar& /*bar*/, const Choice& /*choice*/, bool /*dark*/) { return {}; }
bool dropdown_row(bool /*highlighted*/, const QueryBar& /*bar*/, const Choice& /*choice*/, std::size_t /*row*/) {
  return false;
}

}  // namespace quillhaven::ui::search::query_bar
