/*
 * Turns typed text, dropdown rows and opened pill parts into changes of the query tree, with at
 * most one pill open for editing at a time. begin_edit opens a part and may carry a snapshot of
 * the query from before a provisional change; finish_edit drops that snapshot so the change stays,
 * while end_edit puts the old query back. While a pill is open, a chosen value goes through
 * submit_value_text; with none open, text is parsed and appended by commit_typed_text. Opening or
 * closing an edit clears the typed text, the looked-up rows and the highlight, so anything needed
 * from them has to be copied first.
 */
#include "quillhaven/ui/search/query_bar/pill_editor.hpp"

#include "quillhaven/ui/search/query_bar/query_bar.hpp"

#include "krev_core/time_zone.hpp"
#include "krev_core/unicode.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/query/vocabulary.hpp"
#include "quillhaven_viewmodel/query_bar/select.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>

namespace quillhaven::ui::search::query_bar {

namespace q = quillhaven_config::query;

namespace {

// One comparison in flat form. The field number means nothing without the roster flag, because
// match fields and roster fields are numbered separately.
struct FieldRef {
  bool roster = false;
  std::size_t field = 0;
  QueryOp op = QueryOp::Eq;
  q::QueryValue value;
};

// Copies the operator and value out of the comparison, so the result can still be compared after
// the query has been changed. An empty reference gives nullopt, which callers take as a path that
// no longer leads to a comparison.
std::optional<FieldRef> field_of(const vm::ComparisonRef& cmp) {
  if (!cmp) return std::nullopt;
  if (const auto* m = std::get_if<vm::MatchComparison>(&*cmp))
    return FieldRef{false, static_cast<std::size_t>(m->field), m->op, m->value};
  const auto& r = std::get<vm::RosterComparison>(*cmp);
  return FieldRef{true, static_cast<std::size_t>(r.field), r.op, r.term.value};
}

// The flag picks the enum that the number is cast to, so both must come from the same FieldRef or
// choice row.
vm::ValueKind kind_of(bool roster, std::size_t field) {
  return roster ? vm::roster_field_kind(static_cast<q::RosterField>(field))
                : vm::match_field_kind(static_cast<q::MatchField>(field));
}

std::string_view keyword_of(bool roster, std::size_t field) {
  return roster ? vm::roster_field_keyword(static_cast<q::RosterField>(field))
                : vm::match_field_keyword(static_cast<q::MatchField>(field));
}

// The roster flag is tested as well, since a roster field can have the same number as the match
// field asked for.
bool is_match_field(const FieldRef& f, q::MatchField field) {
  return !f.roster && f.field == static_cast<std::size_t>(field);
}

// A string is returned just as it is stored, without going through value_to_text, and an absent
// value becomes an empty input.
std::string value_as_text(const q::QueryValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (std::holds_alternative<q::Absent>(value)) return {};
  return q::value_to_text(value);
}

std::string trimmed(std::string_view text) { return std::string(krev_core::trim_unicode(text)); }

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. For "é",
// stored as C3 A9, C3 is counted and A9 is not, giving 1. The input's cursor is counted in
// characters, so a byte length would put it too far right.
std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Writes text into the live state of the input with this id and puts the cursor after at_char
// characters, or at the end when that is nullopt. It does nothing when there is no id, no context
// or no editing state for that id.
void move_caret_cursor(ImGuiID caret_id, const std::string& text, std::optional<std::size_t> at_char) {
  if (caret_id == 0 || ImGui::GetCurrentContext() == nullptr) return;
  ImGuiInputTextState* state = ImGui::GetInputTextState(caret_id);
  if (state == nullptr) return;
  // The input keeps its own copy of the text while it is being edited; it has to follow ours.
  const int needed = static_cast<int>(text.size()) + 1;
  // The byte length plus one is always enough for the wide copy, because a character takes at
  // least one byte and the extra slot holds the terminator.
  if (state->TextW.Size < needed) state->TextW.resize(needed);
  const char* rest = nullptr;
  state->CurLenW = ImTextStrFromUtf8(state->TextW.Data, state->TextW.Size, text.c_str(), nullptr, &rest);
  state->CurLenA = static_cast<int>(text.size());
  state->TextA.resize(needed);
  std::copy(text.begin(), text.end(), state->TextA.Data);
  state->TextA[needed - 1] = '\0';
  state->TextAIsValid = true;
  // Escape in an input restores this initial text, so it is replaced too; otherwise Escape could
  // bring back text that has already been committed.
  state->InitialTextA = state->TextA;
  // A position past the end is pulled back: 5 in a text of 3 characters becomes 3.
  const int cursor = at_char ? static_cast<int>(std::min(*at_char, char_count(text))) : state->CurLenW;
  // Cursor and both selection ends are made equal so that nothing is selected and the next key
  // inserts instead of replacing.
  state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = cursor;
  state->CursorClamp();
  state->CursorAnimReset();
  state->CursorFollow = true;
}


// Ships and players carry the text, so their lookup changes as the text does, while groups are
// asked for as a whole. Maps are not chosen by kind here; begin_edit recognises them by field.
std::optional<ValueLookup> lookup_for_value_kind(vm::ValueKind kind, std::string_view text) {
  switch (kind) {
    case vm::ValueKind::ShipId: return vm::value_lookup::Ships{std::string(text)};
    case vm::ValueKind::AccountId: return vm::value_lookup::Players{std::string(text)};
    case vm::ValueKind::Group: return vm::value_lookup::Groups{};
    default: return std::nullopt;
  }
}

std::size_t last_word_start(std::string_view text) { return vm::last_word_start(text); }

std::string replace_last_word(std::string_view text, std::string_view completion) {
  return vm::replace_last_value(text, completion);
}

std::vector<std::size_t> catalogue_matches(std::string_view word, const std::vector<CatalogueEntry>& catalogue) {
  return vm::rank_suggestions(word, catalogue);
}

// An unknown key gives nullopt, and apply_choice then leaves the query alone.
std::optional<QueryExpr> build_preset(std::string_view key) {
  const vm::QueryPreset* preset = vm::find_query_preset(key);
  if (preset == nullptr) return std::nullopt;
  return preset->build();
}

// Pads with zeros, so month 3 is written 03 and the text has the same width for every four-digit
// year.
std::string date_value_text(const krev_core::CivilDate& date) {
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

// Parses the whole text and appends its terms to the query, returning true if it did. On a parse
// error the text and query stay as they were and the error goes to parse_preview. Success runs
// reset_transient, which drops an open edit without restoring its snapshot.
bool QueryBar::commit_typed_text(ImGuiID caret_id) {
  if (krev_core::trim_unicode(typed_text).empty()) return false;
  auto parsed = q::parse_query(typed_text, q::Instant::now());
  if (!parsed) {
    parse_preview = parsed.error();
    return false;
  }
  // A group with no items adds no condition, so it is not counted as a commit and the text stays
  // in the input.
  if (const auto* all = std::get_if<QueryExpr::And>(&parsed->node); all != nullptr && all->items.empty()) return false;
  // Operators have to be recorded before the next line moves the parsed tree away.
  vm::record_typed_operators(*parsed, op_prefs);
  vm::append_flattened(query, std::move(*parsed));
  reset_transient();
  // Must follow reset_transient, which closes the dropdown.
  dropdown_open = true;
  move_caret_cursor(caret_id, typed_text, 0);
  return true;
}

// The loop counter doubles as the field number stored in the row, which relies on the enum running
// from 0 to MATCH_FIELD_COUNT - 1 without gaps.
std::vector<choice::FieldChoice> match_field_choices() {
  std::vector<choice::FieldChoice> rows;
  rows.reserve(q::MATCH_FIELD_COUNT);
  for (std::size_t i = 0; i < q::MATCH_FIELD_COUNT; ++i) {
    rows.push_back({vm::match_field_label(static_cast<q::MatchField>(i)), false, i});
  }
  return rows;
}

std::vector<choice::FieldChoice> roster_field_choices() {
  std::vector<choice::FieldChoice> rows;
  rows.reserve(q::ROSTER_FIELD_COUNT);
  for (std::size_t i = 0; i < q::ROSTER_FIELD_COUNT; ++i) {
    rows.push_back({vm::roster_field_label(static_cast<q::RosterField>(i)), true, i});
  }
  return rows;
}

// Keeps the given order and leaves out nothing; operators that cannot be picked are held back
// later by choice_selectable.
std::vector<choice::OperatorChoice> operator_choices(std::span<const QueryOp> ops) {
  std::vector<choice::OperatorChoice> rows;
  rows.reserve(ops.size());
  for (const QueryOp op : ops) rows.push_back({vm::operator_label(op), op});
  return rows;
}

// Lists the dropdown rows for the present state. Looked-up and catalogue rows hold just an index
// into their list, so they have to be rebuilt when that list changes.
std::vector<Choice> QueryBar::build_choices() const {
  std::vector<Choice> rows;
  auto looked_up_rows = [&] {
    for (std::size_t i = 0; i < looked_up.size(); ++i) rows.emplace_back(choice::LookedUpValue{i});
  };
  if (!edit) {
    // With no pill open, looked-up values take over the whole dropdown; an empty result falls
    // through to the catalogue.
    if (last_lookup && !looked_up.empty()) {
      looked_up_rows();
      return rows;
    }
    // Just the last word ranks the catalogue, so terms typed before it do not affect the
    // suggestions.
    const std::string_view word = std::string_view(typed_text).substr(last_word_start(typed_text));
    for (const std::size_t i : catalogue_matches(word, catalogue)) rows.emplace_back(choice::CatalogueItem{i});
    return rows;
  }
  const auto field = field_of(vm::comparison_at_path(query, edit->comparison_path));
  if (!field) return rows;
  const std::string filter = trimmed(typed_text);
  switch (edit->segment) {
    // A comparison is offered fields of its own side, so a roster comparison is not turned into a
    // match comparison from here.
    case PillSegment::Field: {
      for (choice::FieldChoice& row : field->roster ? roster_field_choices() : match_field_choices()) {
        if (vm::matches_filter_text(row.label, filter)) rows.emplace_back(std::move(row));
      }
      break;
    }
    case PillSegment::Operator: {
      const auto ops = field->roster ? vm::roster_field_operators(static_cast<q::RosterField>(field->field))
                                     : vm::match_field_operators(static_cast<q::MatchField>(field->field));
      for (choice::OperatorChoice& row : operator_choices(ops)) rows.emplace_back(std::move(row));
      break;
    }
    // Looked-up rows are listed as they arrived, fixed words are filtered by their label, and a
    // free input gets no rows.
    case PillSegment::Value: {
      const auto kind = vm::search_field_value_kind(field->roster, field->field);
      if (std::holds_alternative<vm::value_choices::Lookup>(kind)) {
        looked_up_rows();
      } else if (const auto* words = std::get_if<vm::value_choices::Words>(&kind)) {
        for (const auto& [label, word] : words->entries)
          if (vm::matches_filter_text(label, filter)) rows.emplace_back(choice::ValueChoice{label, word});
      }
      break;
    }
  }
  return rows;
}

// Every row except an operator row can be selected. An operator needs an open edit and must be
// among those allowed at its path.
bool QueryBar::choice_selectable(const Choice& row) const {
  const auto* op_row = std::get_if<choice::OperatorChoice>(&row);
  if (op_row == nullptr) return true;
  if (!edit) return false;
  const auto ops = vm::operator_choices_at_path(query, edit->comparison_path);
  if (!ops || std::find(ops->allowed.begin(), ops->allowed.end(), op_row->op) == ops->allowed.end()) return false;
  // An operator that takes a value is refused when the current one takes none. From one that does
  // take a value, either sort can be chosen.
  return !vm::takes_value(op_row->op) || vm::takes_value(ops->current);
}

// Finds the next selectable row, skipping the others. Moving down from the last one stays there,
// while moving up from the first gives nullopt, which leaves the list. With no highlight, or one
// beyond the end of a shortened list, down starts at the top and up at the bottom.
std::optional<std::size_t> QueryBar::step_highlight(const std::vector<Choice>& choices, bool upward) const {
  const std::size_t n = choices.size();
  if (highlighted && *highlighted < n) {
    const std::size_t at = *highlighted;
    if (upward) {
      // Testing before decrementing lets an unsigned index stop at 0: from row 2 it tries 1, then
      // 0, and from row 0 it tries nothing.
      for (std::size_t i = at; i-- > 0;)
        if (choice_selectable(choices[i])) return i;
      return std::nullopt;
    }
    for (std::size_t i = at + 1; i < n; ++i)
      if (choice_selectable(choices[i])) return i;
    return highlighted;
  }
  if (upward) {
    for (std::size_t i = n; i-- > 0;)
      if (choice_selectable(choices[i])) return i;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (choice_selectable(choices[i])) return i;
  return std::nullopt;
}

// Carries out one dropdown row according to its type. A true result can also stand for a
// provisional change that end_edit may still take back.
bool QueryBar::apply_choice(const Choice& row, ImGuiID caret_id) {
  if (const auto* item = std::get_if<choice::CatalogueItem>(&row)) {
    // The row may have been built from a longer list, so its index is checked before use.
    if (item->index >= catalogue.size()) return false;
    const vm::SuggestionAction action = catalogue[item->index].action;
    if (const auto* m = std::get_if<vm::suggestion_action::MatchField>(&action))
      return insert_field_term(false, static_cast<std::size_t>(m->field), std::nullopt, caret_id);
    if (const auto* r = std::get_if<vm::suggestion_action::RosterField>(&action))
      return insert_field_term(true, static_cast<std::size_t>(r->field), r->scope, caret_id);
    auto preset = build_preset(std::get<vm::suggestion_action::Preset>(action).id);
    if (!preset) return false;
    vm::append_flattened(query, std::move(*preset));
    reset_transient();
    dropdown_open = true;
    move_caret_cursor(caret_id, typed_text, 0);
    return true;
  }
  if (const auto* value = std::get_if<choice::LookedUpValue>(&row)) {
    if (value->index >= looked_up.size()) return false;
    // Has to be a copy: submit_value_text can close the edit, and that clears looked_up while the
    // text is still in use.
    const std::string text = looked_up[value->index].second;
    if (edit) return submit_value_text(text);
    typed_text = replace_last_word(typed_text, text) + " ";
    seen_text.clear();
    dropdown_open = true;
    highlighted.reset();
    // If the commit below fails, the completed text stays in the input, and typing should go on
    // from its end. A successful commit moves the cursor to 0 itself.
    move_caret_cursor(caret_id, typed_text, std::nullopt);
    return commit_typed_text(caret_id);
  }
  if (const auto* field_row = std::get_if<choice::FieldChoice>(&row)) {
    if (!edit) return false;
    const auto before = field_of(vm::comparison_at_path(query, edit->comparison_path));
    if (!before) return false;
    // Taken before the field changes, so that leaving the value unfilled can bring back the old
    // field and value together.
    QueryExpr snapshot = query;
    if (!vm::set_field_at_path(query, edit->comparison_path, field_row->roster, field_row->field, op_prefs))
      return false;
    const auto after = field_of(vm::comparison_at_path(query, edit->comparison_path));
    // Both paths are copied because begin_edit closes the current edit, which would leave
    // references into it dangling.
    const QueryPath pill = edit->pill_path;
    const QueryPath comparison = edit->comparison_path;
    // If the new field replaced the value, its value part opens with the snapshot attached. If the
    // value survived, or the operator takes none and begin_edit refuses, the new field is kept at
    // once.
    if (after && after->value != before->value &&
        begin_edit(pill, comparison, PillSegment::Value, EditSnapshot{pill, std::move(snapshot)}, caret_id))
      return true;
    finish_edit();
    dropdown_open = true;
    move_caret_cursor(caret_id, typed_text, 0);
    return true;
  }
  if (const auto* op_row = std::get_if<choice::OperatorChoice>(&row)) {
    if (!edit) return false;
    const auto field = field_of(vm::comparison_at_path(query, edit->comparison_path));
    if (!field || !vm::set_operator_at_path(query, edit->comparison_path, op_row->op)) return false;
    // Operators without a value are not remembered as the preference for the field.
    if (vm::takes_value(op_row->op))
      vm::record_op_preference(op_prefs, keyword_of(field->roster, field->field), op_row->op);
    finish_edit();
    return true;
  }
  // Submits the text behind the row, which can differ from the label shown.
  return submit_value_text(std::get<choice::ValueChoice>(row).text);
}

// Commits the text before the last word, then adds a provisional term and opens its value. Returns
// true if the value part opened, otherwise whether the earlier text was committed. A match field
// ignores scope; a roster field without one uses Anyone.
bool QueryBar::insert_field_term(bool roster, std::size_t field, std::optional<RelationScope> scope, ImGuiID caret_id) {
  auto term = vm::new_field_term(
      roster, field, roster ? std::optional(scope.value_or(RelationScope::Anyone)) : std::nullopt, op_prefs);
  if (!term) return false;
  // Cuts off the word that led to this row: if it starts at byte 6 of 9, the first 6 bytes remain
  // to be committed.
  typed_text.resize(last_word_start(typed_text));
  seen_text.clear();
  const bool changed = commit_typed_text(caret_id);
  query = tidy_query(query);
  // Taken after the commit and before the new term, so abandoning the value removes the term and
  // keeps what was typed ahead of it.
  QueryExpr snapshot = query;
  vm::push_query_term(query, std::move(*term));
  query = tidy_query(query);
  QueryPath path;
  // The new term is looked for as the last item of the top group: three items give path {2}. A
  // term standing alone is the root itself, with an empty path.
  if (const auto* all = std::get_if<QueryExpr::And>(&query.node); all != nullptr && !all->items.empty())
    path = {all->items.size() - 1};
  else if (const auto* any = std::get_if<QueryExpr::Or>(&query.node); any != nullptr && !any->items.empty())
    path = {any->items.size() - 1};
  if (const auto comparison = vm::term_path_for_chip(query, path)) {
    if (begin_edit(path, *comparison, PillSegment::Value, EditSnapshot{path, snapshot}, caret_id)) return true;
  }
  // The value part could not open, so the term is taken out again. This works because begin_edit
  // was handed a copy of the snapshot.
  query = std::move(snapshot);
  reset_transient();
  dropdown_open = true;
  move_caret_cursor(caret_id, typed_text, 0);
  return changed;
}

// Closes the previous edit first, which may restore an older query, so the paths must fit the tree
// after that and must not refer into the old edit. Returns false, with no edit open, if there is
// no comparison or its operator takes no value.
bool QueryBar::begin_edit(const QueryPath& pill_path, const QueryPath& comparison_path, PillSegment segment,
                          std::optional<EditSnapshot> snapshot, ImGuiID caret_id) {
  end_edit();
  const auto field = field_of(vm::comparison_at_path(query, comparison_path));
  if (!field) return false;
  if (segment == PillSegment::Value && !vm::takes_value(field->op)) return false;
  selection.clear();
  anchor.reset();
  focus.reset();
  looked_up.clear();
  last_lookup.reset();
  highlighted.reset();
  history_index.reset();
  parse_preview.reset();
  auto value_kind = vm::search_field_value_kind(field->roster, field->field);
  typed_text.clear();
  // Just a free input starts with the current value. For words and lookups the text serves as a
  // filter, so it starts empty.
  if (segment == PillSegment::Value && std::holds_alternative<vm::value_choices::FreeInput>(value_kind))
    typed_text = value_as_text(field->value);
  if (is_match_field(*field, q::MatchField::Date)) {
    const auto* when = std::get_if<q::Instant>(&field->value);
    // The picker opens on the month of the stored instant, or on the current one if the value is
    // something else.
    picker_month = krev_core::to_local_date(when != nullptr ? *when : q::Instant::now());
  }
  seen_text = typed_text;
  std::optional<vm::TermEditSnapshot> value_anchor;
  if (segment == PillSegment::Value) value_anchor = vm::begin_term_edit(query, comparison_path);
  // The opening text is kept so that commit_pending_value can tell whether the user changed
  // anything.
  edit = PillEditor{pill_path,           comparison_path, std::move(value_kind), typed_text, std::move(value_anchor),
                    std::move(snapshot), segment};
  dropdown_open = true;
  if (segment == PillSegment::Value) {
    if (is_match_field(*field, q::MatchField::Map))
      request_lookup(vm::value_lookup::Maps{});
    else
      request_lookup(lookup_for_value_kind(kind_of(field->roster, field->field), trimmed(typed_text)));
  } else {
    request_lookup(std::nullopt);
  }
  move_caret_cursor(caret_id, typed_text, std::nullopt);
  return true;
}

// Closes the edit and restores its snapshot, if it has one. The result is the snapshot's pill path
// and true when that altered the query; otherwise nullopt and false.
std::pair<std::optional<QueryPath>, bool> QueryBar::end_edit() {
  // Moved out first, because reset_transient clears edit and would destroy the snapshot before it
  // is used.
  std::optional<PillEditor> closed = std::move(edit);
  edit.reset();
  reset_transient();
  if (closed && closed->snapshot && !(query == closed->snapshot->query)) {
    query = std::move(closed->snapshot->query);
    return {std::move(closed->snapshot->path), true};
  }
  return {std::nullopt, false};
}

// With the snapshot gone, end_edit has nothing to restore and the query stays as it is.
void QueryBar::finish_edit() {
  if (edit) edit->snapshot.reset();
  end_edit();
}

// Writes text as the value of the open comparison. A bad value leaves the edit open with an error;
// a good one closes it and returns whether the value differs from before.
bool QueryBar::submit_value_text(const std::string& text) {
  if (!edit) return false;
  const auto field = field_of(vm::comparison_at_path(query, edit->comparison_path));
  if (!field) return false;
  const vm::ValueKind kind = kind_of(field->roster, field->field);
  q::QueryValue value;
  // Text keeps its outer spaces, so " ab " is stored with 4 characters, and is refused just when
  // blank. Other kinds are trimmed before parsing.
  if (kind == vm::ValueKind::Text) {
    if (krev_core::trim_unicode(text).empty()) {
      reject_value_text(field->roster, field->field, text);
      return false;
    }
    value = text;
  } else {
    auto parsed = q::parse_roster_value(kind, krev_core::trim_unicode(text));
    if (!parsed) {
      reject_value_text(field->roster, field->field, text);
      return false;
    }
    value = std::move(*parsed);
  }
  if (edit->segment != PillSegment::Value) return false;
  const bool changed = !(value == field->value);
  const auto& anchor_copy = edit->value_anchor;
  // anchor_copy is a reference into edit, so it must not be read once finish_edit has run.
  if (anchor_copy && vm::commit_term_edit(query, anchor_copy->outer, anchor_copy->leaf, anchor_copy->inner, value)) {
    finish_edit();
    return changed;
  }
  // The value could not be written, so the edit is abandoned and any restored snapshot is reported
  // as the change.
  return end_edit().second;
}

// Saves a free input that is about to be left. Text typed for a word list or lookup is a filter
// and is not submitted.
bool QueryBar::commit_pending_value() {
  if (!edit || edit->segment != PillSegment::Value) return false;
  // Untouched text in a provisional edit means no value was given, so it is left for end_edit to
  // revert.
  if (edit->snapshot && typed_text == edit->text_at_opening) return false;
  if (!free_input_field()) return false;
  return submit_value_text(typed_text);
}

std::optional<std::pair<bool, std::size_t>> QueryBar::free_input_field() const {
  if (!edit || edit->segment != PillSegment::Value) return std::nullopt;
  const auto field = field_of(vm::comparison_at_path(query, edit->comparison_path));
  if (!field) return std::nullopt;
  if (!std::holds_alternative<vm::value_choices::FreeInput>(vm::search_field_value_kind(field->roster, field->field)))
    return std::nullopt;
  return std::pair{field->roster, field->field};
}

// Keeps the refused text in the input and marks all of it as wrong: 5 bytes give the range 0 to 5.
// Known words for the kind go along with the error. The text may be typed_text itself, as
// commit_pending_value passes it.
void QueryBar::reject_value_text(bool roster, std::size_t field, const std::string& text) {
  if (typed_text != text) typed_text = text;
  seen_text = text;
  auto words = q::value_completions(kind_of(roster, field));
  parse_preview = QueryParseError{
      QueryParseError::BadValue{keyword_of(roster, field), words ? std::move(*words) : std::vector<std::string>{}}, 0,
      text.size()};
}

// Queues a lookup unless it equals the last one. Going from ships "ab" to ships "abc" keeps the
// old rows until new ones arrive, but going to players, or to no lookup, clears them because they
// would be of the wrong kind.
void QueryBar::request_lookup(std::optional<ValueLookup> lookup) {
  if (!last_lookup && !lookup) return;
  if (last_lookup && lookup && last_lookup->index() == lookup->index()) {
    if (*last_lookup == *lookup) return;  // groups and maps carry no text, so the same kind is the same lookup
  } else {
    looked_up.clear();
  }
  last_lookup = lookup;
  outgoing_lookup = std::move(lookup);
}

}  // namespace quillhaven::ui::search::query_bar
