#pragma once
// Editing one pill of the query bar, the dropdown's choices and committing typed text.

#include "quillhaven_config/query/ast.hpp"
#include "quillhaven_viewmodel/query_bar/seed.hpp"
#include "quillhaven_viewmodel/query_bar/suggest.hpp"
#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::ui::search::query_bar {

namespace vm = quillhaven_viewmodel::query_bar;
using quillhaven_config::query::QueryExpr;
using quillhaven_config::query::QueryOp;
using vm::QueryPath;
using vm::ValueLookup;
using PillSegment = vm::SegmentRole;
// An insertable field or preset of the dropdown's catalogue: label, what it inserts, its section.
using CatalogueEntry = vm::Suggestion;
using RelationScope = vm::RosterScope;

// The query as it was before a change that an open editor is to complete, with the pill it made.
struct EditSnapshot {
  QueryPath path;
  QueryExpr query;
};

struct PillEditor {
  QueryPath pill_path;
  // For a quantifier pill that reads as one comparison, the path into its roster expression.
  QueryPath comparison_path;
  vm::ValueChoices value_kind = vm::value_choices::FreeInput{};
  std::string text_at_opening;
  // Only while the Value segment is open.
  std::optional<vm::TermEditSnapshot> value_anchor;
  std::optional<EditSnapshot> snapshot;
  PillSegment segment = PillSegment::Value;
};

namespace choice {
struct CatalogueItem {
  std::size_t index = 0;
  friend bool operator==(const CatalogueItem&, const CatalogueItem&) = default;
};
struct LookedUpValue {
  std::size_t index = 0;
  friend bool operator==(const LookedUpValue&, const LookedUpValue&) = default;
};
struct FieldChoice {
  std::string label;
  bool roster = false;
  std::size_t field = 0;  // a RosterField when `roster`, else a MatchField
  friend bool operator==(const FieldChoice&, const FieldChoice&) = default;
};
struct OperatorChoice {
  std::string label;
  QueryOp op = QueryOp::Eq;
  friend bool operator==(const OperatorChoice&, const OperatorChoice&) = default;
};
struct ValueChoice {
  std::string label;
  std::string text;
  friend bool operator==(const ValueChoice&, const ValueChoice&) = default;
};
}  // namespace choice

// Every match field, or every roster field, as a dropdown row with its label, in field order.
std::vector<choice::FieldChoice> match_field_choices();
std::vector<choice::FieldChoice> roster_field_choices();
// One dropdown row per operator, in the order given.
std::vector<choice::OperatorChoice> operator_choices(std::span<const QueryOp> ops);

// One dropdown row.
using Choice = std::variant<choice::CatalogueItem, choice::LookedUpValue, choice::FieldChoice, choice::OperatorChoice,
                            choice::ValueChoice>;

// The lookup that a value of this kind is picked from; none for kinds that are not looked up.
std::optional<ValueLookup> lookup_for_value_kind(vm::ValueKind kind, std::string_view text);
// Just after the last white-space character of `text`, 0 when there is none.
std::size_t last_word_start(std::string_view text);
// The text with its last word's value replaced by `completion` (field and operator characters kept).
std::string replace_last_word(std::string_view text, std::string_view completion);
// Indices of the catalogue entries that the word selects: all of them for an empty word, else by rank.
std::vector<std::size_t> catalogue_matches(std::string_view word, const std::vector<CatalogueEntry>& catalogue);
// The catalogue's query of a preset key; none for a key without a builder.
std::optional<QueryExpr> build_preset(std::string_view key);
// Makes the caret's text input, when it is being edited, show `text` with its cursor at that character (at the end
// without one).
void move_caret_cursor(ImGuiID caret_id, const std::string& text, std::optional<std::size_t> at_char);
// "2026-01-31".
std::string date_value_text(const krev_core::CivilDate& date);

}  // namespace quillhaven::ui::search::query_bar
