/*
 * Turns mouse input on the drawn tokens into queued actions, then applies these to the query, the
 * selection and the open edit. The collecting methods are const and just append to a list, so the
 * tree and its paths stay fixed while tokens are being read; apply_actions runs the list
 * afterwards. A path is a list of child indices from the root, so a change of structure can make
 * it point elsewhere, which is why selections are dropped after tidying. Actions that alter the
 * tree close the open edit first, and that can itself bring back an earlier query.
 */
#include "quillhaven/ui/search/query_bar/query_bar.hpp"

#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/query_bar/select.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <variant>

namespace quillhaven::ui::search::query_bar {

namespace q = quillhaven_config::query;
namespace tk = vm::token_kind;

namespace {

// Rebuilds the expression inside a roster leaf and keeps its quantifier. The inner function
// returns each term unchanged; if no expression is left, nullopt drops the whole leaf.
std::optional<QueryExpr> tidy_leaf(const QueryExpr& leaf) {
  const auto* roster = std::get_if<QueryExpr::Roster>(&leaf.node);
  if (roster == nullptr) return leaf;
  auto body = vm::map_roster_leaves(roster->expr, [](const q::RosterTerm& t) { return std::optional(t); });
  if (!body) return std::nullopt;
  return QueryExpr(QueryExpr::Roster{std::move(*body), roster->quantifier});
}

// Follows child indices from the root: in And[a, Not b], path {1, 0} goes to the Not and then to
// b, and an empty path is the root. The pointer leads into the given tree and holds just until
// that tree changes.
const QueryExpr* top_level_node(const QueryExpr& root, const QueryPath& path) {
  const QueryExpr* node = &root;
  for (const std::size_t index : path) {
    if (const auto* g = std::get_if<QueryExpr::And>(&node->node)) {
      if (index >= g->items.size()) return nullptr;
      node = &g->items[index];
    } else if (const auto* o = std::get_if<QueryExpr::Or>(&node->node)) {
      if (index >= o->items.size()) return nullptr;
      node = &o->items[index];
    } else if (const auto* n = std::get_if<QueryExpr::Not>(&node->node)) {
      if (index != 0) return nullptr;
      node = n->child.get();
    } else {
      return nullptr;  // a leaf, or the way into a roster expression
    }
  }
  return node;
}

// A press of the primary button over the rectangle counts as a click even where another item took the hover.
bool primary_press_over(const BarRect& rect) {
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         ImGui::IsMouseHoveringRect(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.max.y));
}

// Fires on release, as context menus in ImGui do. The flag lets it work while another item, such
// as the text input, is active.
bool secondary_release_over(const BarRect& rect) {
  return ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         ImGui::IsMouseHoveringRect(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.max.y));
}

// Passes both ends of the text, because a string_view need not end in a null character.
void hover_text(std::string_view key) {
  const std::string_view text = quillhaven_i18n::text(key);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

// Dereferences cmp without a test, so the caller must have checked that it is set.
std::string_view field_keyword(const vm::ComparisonRef& cmp) {
  if (const auto* m = std::get_if<vm::MatchComparison>(&*cmp)) return vm::match_field_keyword(m->field);
  return vm::roster_field_keyword(std::get<vm::RosterComparison>(*cmp).field);
}

QueryOp comparison_op(const vm::ComparisonRef& cmp) {
  if (const auto* m = std::get_if<vm::MatchComparison>(&*cmp)) return m->op;
  return std::get<vm::RosterComparison>(*cmp).op;
}

}  // namespace

// Builds a new tree, so assigning the result back to its own argument is fine. If no leaf is left,
// the result is a default query.
QueryExpr tidy_query(const QueryExpr& query) {
  auto tidied = vm::map_query_leaves(query, tidy_leaf);
  return tidied ? std::move(*tidied) : QueryExpr();
}

// A path that goes on into a roster expression is rejected: with a roster leaf at item 0, {0, 1}
// stops at that leaf.
bool path_in_top_level(const QueryExpr& query, const QueryPath& path) { return top_level_node(query, path) != nullptr; }

// The new query replaces everything, so an open edit is dropped without restoring its snapshot,
// and undo and redo entries for the former query are cleared.
void QueryBar::set_query(QueryExpr q) {
  query = tidy_query(q);
  selection.clear();
  anchor.reset();
  focus.reset();
  reset_transient();
  undo_history.clear();
  redo_stack.clear();
}

// Tidying can shift or remove items, so stored selection paths could point at a different pill and
// are cleared. An open edit survives as long as its path still leads to a comparison.
void QueryBar::tidy_after_change() {
  query = tidy_query(query);
  selection.clear();
  anchor.reset();
  focus.reset();
  if (edit && !vm::comparison_at_path(query, edit->comparison_path)) end_edit();
}

// Clears input, lookup, edit and dropdown state, but not the query or the selection. An open edit
// is discarded without putting its snapshot back, so use end_edit where a revert is wanted.
// Callers that want the dropdown open set it afterwards.
void QueryBar::reset_transient() {
  typed_text.clear();
  seen_text.clear();
  parse_preview.reset();
  looked_up.clear();
  last_lookup.reset();
  edit.reset();
  dropdown_open = false;
  dropdown_held_closed = false;
  highlighted.reset();
  history_index.reset();
}

// Anchor and focus both start here, so a later range selection extends from this pill.
void QueryBar::select_only(const QueryPath& path) {
  anchor = path;
  focus = path;
  selection = {path};
}

// Renders the query and, while a value is being edited, swaps that pill for one with an input. If
// the pill shows no value part, the tokens stay as rendered and edited_pill is empty.
DisplayTokens QueryBar::display_tokens() const {
  DisplayTokens out{vm::render_query_tokens(query, token_labels), std::nullopt};
  if (edit && edit->segment == PillSegment::Value) {
    // The token kind is checked along with the path, since connectors and group marks carry paths
    // too.
    const bool has_value_part = std::any_of(out.tokens.begin(), out.tokens.end(), [&](const QueryToken& t) {
      const auto* chip = std::get_if<tk::Chip>(&t.kind);
      return chip != nullptr && t.path == edit->pill_path &&
             std::any_of(chip->segments.begin(), chip->segments.end(),
                         [](const vm::ChipSegment& s) { return s.role == PillSegment::Value; });
    });
    if (has_value_part) out.edited_pill = vm::replace_chip_with_input(out.tokens, edit->pill_path);
  }
  return out;
}

void QueryBar::collect_token_action(const TokenResponse& response, const QueryToken& token,
                                    std::vector<PillAction>& actions) const {
  const bool clicked = response.clicked || (response.hovered && primary_press_over(response.rect));
  if (std::holds_alternative<tk::Chip>(token.kind)) {
    // Comes before the early return because an open popup has to be submitted on every frame, not
    // just on the one with the click.
    pill_context_menu(query, token.path, actions, response.id,
                      response.hovered && secondary_release_over(response.rect));
    if (!clicked || !path_in_top_level(query, token.path)) return;
    const ImGuiIO& io = ImGui::GetIO();
    // Shift wins when both keys are held.
    const PillActionKind kind = io.KeyShift  ? PillActionKind::SelectRange
                                : io.KeyCtrl ? PillActionKind::ToggleSelected
                                             : PillActionKind::SelectOnly;
    actions.push_back({kind, 0, token.path});
    return;
  }
  // Stays empty unless the token is a connector or the opening of a group; otherwise it tells
  // whether the group is an Or.
  std::optional<bool> is_or;
  if (const auto* c = std::get_if<tk::Connector>(&token.kind)) is_or = c->kind == vm::GroupKind::Or;
  if (const auto* g = std::get_if<tk::GroupOpen>(&token.kind)) is_or = g->kind == vm::GroupKind::Or;
  if (is_or) {
    if (response.hovered) hover_text("ui.search.bar.flip_connector");
    // The flag is the wanted kind, not the present one: clicking an Or sends 0 for And, and
    // clicking an And sends 1.
    if (clicked)
      actions.push_back({PillActionKind::SetConnector, static_cast<std::uint8_t>(*is_or ? 0 : 1), token.path});
    return;
  }
  if (std::holds_alternative<tk::GroupClose>(token.kind)) {
    if (response.hovered) hover_text("ui.search.bar.ungroup");
    if (clicked) actions.push_back({PillActionKind::Ungroup, 0, token.path});
  }
}

// Makes the parts of a pill clickable one by one. Returns the rectangle of the part being edited,
// if it is among them, and whether any part was pressed. The skipped part gets no hit test and no
// menu.
std::pair<std::optional<BarRect>, bool> QueryBar::collect_segment_actions(const QueryToken& pill,
                                                                          std::span<const BarRect> segment_rects,
                                                                          ImGuiID pill_id,
                                                                          std::optional<std::size_t> skipped,
                                                                          std::vector<PillAction>& actions) const {
  const auto* chip = std::get_if<tk::Chip>(&pill.kind);
  if (chip == nullptr) return {std::nullopt, false};
  const auto comparison = vm::term_path_for_chip(query, pill.path);
  if (!comparison) return {std::nullopt, false};
  std::optional<BarRect> edited;
  bool clicked_any = false;
  // Guards against differing lengths: with 3 segments and 2 rectangles, just segments 0 and 1 are
  // handled.
  const std::size_t count = std::min(chip->segments.size(), segment_rects.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (skipped && *skipped == i) continue;
    const BarRect& rect = segment_rects[i];
    const PillSegment role = chip->segments[i].role;
    // Hashing the index with the pill's id gives the parts of one pill separate ids that stay the
    // same from frame to frame.
    const ImGuiID id = ImHashData(&i, sizeof(i), pill_id);
    const ImRect bb(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.max.y));
    bool pressed = false;
    bool hovered = false;
    if (ImGui::ItemAdd(bb, id)) {
      bool held = false;
      pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    }
    if (pressed || primary_press_over(rect)) {
      // The role travels as a number in the flag, and apply_action checks its range before casting
      // it back.
      actions.push_back({PillActionKind::EditSegment, static_cast<std::uint8_t>(role), *comparison});
      clicked_any = true;
    }
    pill_context_menu(query, pill.path, actions, id, secondary_release_over(rect));
    if (edit && edit->comparison_path == *comparison && edit->segment == role) edited = rect;
  }
  return {edited, clicked_any};
}

// Has to be called on each frame while the menu is open; open_now is just for the frame that opens
// it. Choices are queued, so the query does not change while it is being drawn.
void pill_context_menu(const QueryExpr& query, const QueryPath& path, std::vector<PillAction>& actions,
                       ImGuiID popup_id, bool open_now) {
  if (!path_in_top_level(query, path)) return;
  if (open_now) ImGui::OpenPopupEx(popup_id);
  // When this returns false the popup is closed, and EndPopup must not be called.
  if (!ImGui::BeginPopupEx(
          popup_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings))
    return;
  // MenuItem needs null-terminated text, which a string_view does not promise, hence the copies.
  const std::string negate(quillhaven_i18n::text("ui.search.bar.negate"));
  const std::string remove(quillhaven_i18n::text("ui.search.bar.delete"));
  if (ImGui::MenuItem(negate.c_str())) {
    actions.push_back({PillActionKind::NegatePill, 0, path});
    ImGui::CloseCurrentPopup();
  }
  if (ImGui::MenuItem(remove.c_str())) {
    actions.push_back({PillActionKind::DeletePill, 0, path});
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Runs one queued action and returns whether it counts as a change of the query. Actions that just
// select return false.
bool QueryBar::apply_action(const PillAction& action, ImGuiID caret_id) {
  const QueryPath& path = action.path;
  switch (action.kind) {
    case PillActionKind::SelectOnly: select_only(path); return false;
    case PillActionKind::ToggleSelected:
      anchor = path;
      focus = path;
      vm::toggle_selected_path(selection, path);
      return false;
    case PillActionKind::SelectRange: {
      const auto order = vm::selectable_chip_paths(query, vm::render_query_tokens(query, token_labels));
      // Without an anchor the range is the clicked pill alone. The anchor then stays put, so
      // another range click measures from the same start.
      const QueryPath from = anchor.value_or(path);
      selection = vm::selection_range(order, from, path);
      anchor = from;
      focus = path;
      return false;
    }
    case PillActionKind::EditSegment: {
      // Must come before end_edit, which clears the typed text. After a successful commit no edit
      // is open, and end_edit reverts nothing.
      const bool committed = commit_pending_value();
      const auto [snapshot_path, reverted] = end_edit();
      const bool changed = committed || reverted;
      // The clicked pill was the provisional one and has just been taken back, so there is nothing
      // to open.
      if (reverted && snapshot_path == path) return changed;
      QueryPath target = path;
      auto comparison = vm::term_path_for_chip(query, target);
      // Reverting can also remove the group around a pill. If b was added provisionally to a lone
      // a, the tree was And[a, b] and a had path {0}; afterwards a is the root, so dropping the
      // first index gives the right path {}.
      if (!comparison && reverted && !target.empty() && !vm::path_exists(query, target)) {
        target.erase(target.begin());
        comparison = vm::term_path_for_chip(query, target);
      }
      if (comparison && action.flag <= static_cast<std::uint8_t>(PillSegment::Value))
        begin_edit(target, *comparison, static_cast<PillSegment>(action.flag), std::nullopt, caret_id);
      return changed;
    }
    case PillActionKind::NegatePill: {
      end_edit();
      const auto before = vm::comparison_at_path(query, path);
      vm::negate_at_path(query, path);
      const auto after = vm::comparison_at_path(query, path);
      // Negating may swap the operator instead of wrapping the term. If both comparisons are of
      // the same type and the operator changed to one that takes a value, it is remembered for the
      // field.
      if (before && after && after->index() == before->index()) {
        const QueryOp op = comparison_op(after);
        if (op != comparison_op(before) && vm::takes_value(op))
          vm::record_op_preference(op_prefs, field_keyword(after), op);
      }
      return true;
    }
    case PillActionKind::DeletePill:
      end_edit();
      vm::delete_query_paths(query, {path});
      return true;
    case PillActionKind::SetConnector: {
      end_edit();
      // Removing const is allowed here, because the node belongs to the query member of a
      // non-const object.
      if (QueryExpr* node = const_cast<QueryExpr*>(top_level_node(query, path))) {
        std::vector<QueryExpr>* items = nullptr;
        if (auto* g = std::get_if<QueryExpr::And>(&node->node)) items = &g->items;
        if (auto* o = std::get_if<QueryExpr::Or>(&node->node)) items = &o->items;
        if (items != nullptr) {
          // The items are moved out first, because assigning to the node destroys the group that
          // held them.
          std::vector<QueryExpr> members = std::move(*items);
          *node = action.flag == 1 ? QueryExpr(QueryExpr::Or{std::move(members)})
                                   : QueryExpr(QueryExpr::And{std::move(members)});
        }
      }
      return true;
    }
    case PillActionKind::Ungroup: {
      const bool reverted = end_edit().second;
      // The ungroup call stands on the left so that it runs even when closing the edit already
      // changed the query.
      return vm::ungroup_at_path(query, path) || reverted;
    }
  }
  return false;
}

// Calling apply_action before the || makes sure later actions still run after one has reported a
// change. Each works on the tree the one before it left.
bool QueryBar::apply_actions(std::span<const PillAction> actions, ImGuiID caret_id) {
  bool changed = false;
  for (const PillAction& action : actions) changed = apply_action(action, caret_id) || changed;
  return changed;
}

// While a provisional edit is open, this gives the query from before it, so an unfinished term is
// not seen. The reference may lead into the edit, so it must not be kept after the edit closes.
const QueryExpr& QueryBar::tracked_query() const {
  if (edit && edit->snapshot) return edit->snapshot->query;
  return query;
}

}  // namespace quillhaven::ui::search::query_bar
