#include "quillhaven/ui/search/query_bar/pill_editor.hpp"

#include "quillhaven/ui/search/query_bar/query_bar.hpp"

namespace quillhaven::ui::search::query_bar {

std::size_t lookup_kind(const ValueLookup& lookup) { return lookup.index(); }
std::optional<ValueLookup> lookup_for_value_kind(vm::ValueKind, std::string_view) { return std::nullopt; }
std::size_t last_word_start(std::string_view) { return 0; }
std::string replace_last_word(std::string_view text, std::string_view) { return std::string(text); }
std::vector<std::size_t> catalogue_matches(std::string_view, const std::vector<CatalogueEntry>&) { return {}; }
std::optional<QueryExpr> build_preset(std::string_view) { return std::nullopt; }
std::string date_value_text(const krev_core::CivilDate&) { return {}; }

bool QueryBar::commit_typed_text(ImGuiID) { return false; }
std::vector<Choice> QueryBar::build_choices() const { return {}; }
bool QueryBar::choice_selectable(const Choice&) const { return true; }
std::optional<std::size_t> QueryBar::step_highlight(const std::vector<Choice>&, bool) const { return std::nullopt; }
bool QueryBar::apply_choice(const Choice&, ImGuiID) { return false; }
bool QueryBar::insert_field_term(bool, std::size_t, std::optional<RelationScope>, ImGuiID) { return false; }
bool QueryBar::begin_edit(const QueryPath&, const QueryPath&, PillSegment, std::optional<EditSnapshot>, ImGuiID) {
  return false;
}
std::pair<std::optional<QueryPath>, bool> QueryBar::end_edit() { return {std::nullopt, false}; }
void QueryBar::finish_edit() {}
bool QueryBar::submit_value_text(const std::string&) { return false; }
bool QueryBar::commit_pending_value() { return false; }
std::optional<std::pair<bool, std::size_t>> QueryBar::free_input_field() const { return std::nullopt; }
void QueryBar::reject_value_text(bool, std::size_t, const std::string&) {}
void QueryBar::request_lookup(std::optional<ValueLookup>) {}

}  // namespace quillhaven::ui::search::query_bar
