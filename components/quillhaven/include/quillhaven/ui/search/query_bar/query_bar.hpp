#pragma once
// The query bar's state: the committed query, its tokens, the selection and the pill actions.

#include "quillhaven/ui/search/query_bar/pill_editor.hpp"
#include "quillhaven/ui/search/query_tokens/query_tokens.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_viewmodel/query_bar/labels.hpp"
#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::ui::search::query_bar {

using quillhaven_config::query::QueryParseError;
using vm::LabelContext;
using vm::OperatorPrefs;
using vm::QueryToken;
using vm::TokenKind;
using BarRect = query_tokens::Rect;

enum class PillActionKind : std::uint8_t {
  SelectOnly = 0,
  ToggleSelected = 1,
  SelectRange = 2,
  EditSegment = 3,  // flag: the PillSegment
  NegatePill = 4,
  DeletePill = 5,
  SetConnector = 6,  // flag: 1 or, 0 and
  Ungroup = 7,
};

struct PillAction {
  PillActionKind kind = PillActionKind::SelectOnly;
  std::uint8_t flag = 0;
  QueryPath path;
  friend bool operator==(const PillAction&, const PillAction&) = default;
};

// What the GUI reported this frame for one laid-out token.
struct TokenResponse {
  ImGuiID id = 0;  // the token's hit area, also the id of its pill menu
  BarRect rect;
  bool hovered = false;
  bool clicked = false;
};

// The display tokens of one frame, with the pill taken out where the caret edits its value.
struct DisplayTokens {
  std::vector<QueryToken> tokens;
  std::optional<QueryToken> edited_pill;
};

struct QueryBarOutput;

// Earlier queries, oldest first; at most UNDO_LIMIT.
inline constexpr std::size_t UNDO_LIMIT = 64;

struct QueryBar {
  std::optional<std::size_t> highlighted;
  std::optional<std::size_t> history_index;
  std::optional<ValueLookup> last_lookup;
  std::optional<ValueLookup> outgoing_lookup;
  std::string typed_text;
  std::vector<QueryPath> selection;
  LabelContext token_labels;
  std::vector<std::pair<std::string, std::string>> looked_up;  // (label, text)
  std::string seen_text;
  std::vector<CatalogueEntry> catalogue;
  std::optional<std::string> catalogue_locale;
  std::deque<QueryExpr> undo_history;
  std::vector<QueryExpr> redo_stack;
  std::optional<PillEditor> edit;
  std::optional<QueryPath> anchor;
  std::optional<QueryPath> focus;
  std::optional<QueryParseError> parse_preview;
  QueryExpr query;
  OperatorPrefs op_prefs;
  std::optional<BarRect> dropdown_anchor;
  krev_core::CivilDate picker_month;
  bool dropdown_open = false;
  // Set by a click between the pills: the focus that click sends to the input opens no dropdown. Typing, an
  // editor or another click on the strip open it again.
  bool dropdown_held_closed = false;
  bool caret_at_start = true;
  bool caret_at_end = true;
  // Asked by a pick in the dropdown; the token strip focuses the caret's input before drawing it and clears it.
  bool caret_focus_requested = false;
  // Frames left in which a focus request may still be on its way to the caret's input; the bar counts as focused
  // meanwhile, so a pick or a click does not end the editor it just opened.
  std::uint8_t focus_grace_frames = 0;

  // Whole-query operations.
  void set_query(QueryExpr q);
  void tidy_after_change();
  void reset_transient();
  void select_only(const QueryPath& path);
  DisplayTokens display_tokens() const;

  // Pointer interaction of tokens, collected as actions and applied after drawing.
  void collect_token_action(const TokenResponse& response, const QueryToken& token,
                            std::vector<PillAction>& actions) const;
  // Hit areas for the parts of one pill; gives the rectangle of the part that the editor edits and whether a
  // part was clicked.
  std::pair<std::optional<BarRect>, bool> collect_segment_actions(const QueryToken& pill,
                                                                  std::span<const BarRect> segment_rects,
                                                                  ImGuiID pill_id, std::optional<std::size_t> skipped,
                                                                  std::vector<PillAction>& actions) const;
  // Whether the query changed.
  bool apply_action(const PillAction& action, ImGuiID caret_id);
  bool apply_actions(std::span<const PillAction> actions, ImGuiID caret_id);

  // The pill editor, the dropdown's choices and typed text.
  bool commit_typed_text(ImGuiID caret_id);
  std::vector<Choice> build_choices() const;
  bool choice_selectable(const Choice& choice) const;
  std::optional<std::size_t> step_highlight(const std::vector<Choice>& choices, bool upward) const;
  bool apply_choice(const Choice& choice, ImGuiID caret_id);
  bool insert_field_term(bool roster, std::size_t field, std::optional<RelationScope> scope, ImGuiID caret_id);
  bool begin_edit(const QueryPath& pill_path, const QueryPath& comparison_path, PillSegment segment,
                  std::optional<EditSnapshot> snapshot, ImGuiID caret_id);
  // (snapshot path, reverted)
  std::pair<std::optional<QueryPath>, bool> end_edit();
  void finish_edit();
  bool submit_value_text(const std::string& text);
  bool commit_pending_value();
  // (roster, field) of an open value editor whose field takes free input.
  std::optional<std::pair<bool, std::size_t>> free_input_field() const;
  void reject_value_text(bool roster, std::size_t field, const std::string& text);
  void request_lookup(std::optional<ValueLookup> lookup);

  // The widget: once per frame. `history` holds recent query texts, newest first.
  QueryBarOutput show(std::span<const std::string> history);
  // The query that undo, redo and the change test follow: a pending editor's snapshot, else `query`.
  const QueryExpr& tracked_query() const;
};

// The right-click menu of a pill: "Negate", "Delete". Call between the pill's hit area and the next item.
void pill_context_menu(const QueryExpr& query, const QueryPath& path, std::vector<PillAction>& actions,
                       ImGuiID popup_id, bool open_now);

// The tidy form of a query: vanished groups and empty quantifiers dropped, an empty root as an empty and group.
QueryExpr tidy_query(const QueryExpr& query);
// Whether the path stays in the top-level tree (does not continue into a roster expression).
bool path_in_top_level(const QueryExpr& query, const QueryPath& path);

}  // namespace quillhaven::ui::search::query_bar
