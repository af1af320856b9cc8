/*
 * Paints a query as a row of tokens with a live text input in the caret's slot, and tells the
 * caller which kinds of click the row took. A frame runs in a fixed order: background hit area,
 * group outlines, tokens, the pill under edit, then the input, so that later areas lie above
 * earlier ones. Clicks met on the way are queued and reach the QueryBar once the painting is done.
 * The bar also receives the typed text, whether the cursor stands at either end of it and the
 * dropdown's anchor, which key handling and the dropdown read afterwards.
 */
#include "quillhaven/ui/search/query_bar/token_strip.hpp"

#include "krev_core/panic.hpp"
#include "quillhaven/ui/search/query_bar/query_bar.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <ranges>
#include <string>
#include <tuple>
#include <variant>

namespace quillhaven::ui::search::query_bar {

namespace {

namespace qt = query_tokens;

constexpr float kPillInset = 2.0F;
constexpr float kOutsideSlack = 2.0F;
constexpr float kSlotRounding = 4.0F;

Rect inset_vertically(const Rect& r) { return {{r.min.x, r.min.y + kPillInset}, {r.max.x, r.max.y - kPillInset}}; }
// Layout rectangles count from the strip's own top left corner, and `origin` is where that corner
// stands on the screen: x 10 to 40 with an origin of 100 gives 110 to 140.
Rect on_screen(const Rect& r, Vec2 origin) {
  return {{origin.x + r.min.x, origin.y + r.min.y}, {origin.x + r.max.x, origin.y + r.max.y}};
}
ImRect to_imrect(const Rect& r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }

// A hit area over `rect`. Areas registered later lie above it: a pill's segments take the pointer from the
// pill, the pill from the strip's background. A press counts, so a click acts once, and a row that goes
// away before the release keeps it.
TokenResponse hit_area(ImGuiID id, const Rect& rect) {
  TokenResponse response{id, rect, false, false};
  const ImRect bb = to_imrect(rect);
  // A clipped area is not registered and reports neither hover nor click, but the response still
  // carries its rect.
  if (!ImGui::ItemAdd(bb, id)) return response;
  bool held = false;
  ImGui::ButtonBehavior(bb, id, &response.hovered, &held, ImGuiButtonFlags_AllowItemOverlap);
  ImGui::SetItemAllowOverlap();
  response.clicked = response.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  return response;
}

// Whether the pointer is over `rect`, whatever lies above it there.
bool pointer_over(const Rect& rect) {
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         ImGui::IsMouseHoveringRect(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.max.y));
}

bool is_selected(const QueryBar& bar, const QueryPath& path) {
  return std::ranges::find(bar.selection, path) != bar.selection.end();
}

TokenVisualState visual_state(const QueryBar& bar, const QueryPath& path, bool hovered) {
  if (is_selected(bar, path)) return TokenVisualState::Selected;
  return hovered ? TokenVisualState::Hovered : TokenVisualState::Normal;
}

// The seed keeps the families apart: pill 3 is seeded with the bar's id and its segments with
// `segment_base`, so equal indexes give different ids. An id follows the token's position, not its
// content.
ImGuiID id_with_index(ImGuiID seed, std::size_t index) {
  const auto value = static_cast<unsigned long long>(index);
  return ImHashData(&value, sizeof value, seed);
}

bool empty_and_group(const QueryExpr& query) {
  const auto* group = std::get_if<QueryExpr::And>(&query.node);
  return group != nullptr && group->items.empty();
}

// Counts UTF-8 characters in the first `end` bytes by skipping continuation bytes (10xxxxxx). "aé"
// is the bytes 61 C3 A9 and counts 2. An `end` past the text is cut to its size.
std::size_t characters_in(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  return static_cast<std::size_t>(std::ranges::count_if(
      text.substr(0, end), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U; }));
}

}  // namespace

// The same hash ImGui makes for the label once show_tokens has pushed `bar_id` as the id seed, so
// callers can ask about the input before it is drawn.
ImGuiID caret_input_id(ImGuiID bar_id) { return ImHashStr(kCaretLabel, 0, bar_id); }

OutlineStroke outline_stroke(std::size_t depth, bool dark) {
  if (depth <= 1) return {dark ? qt::Rgba{82, 79, 74, 255} : qt::Rgba{154, 151, 141, 255}, 1.5F};
  return {dark ? qt::Rgba{56, 55, 51, 255} : qt::Rgba{203, 201, 193, 255}, 1.0F};
}

// Outlines go from the deepest group to the outermost, so an outer stroke covers an inner one
// where they meet. A group's depth is that of its first token: depths 1, 2, 1 are painted as 2, 1,
// 1, with equals in layout order.
void paint_outlines(qt::QueryPainter& painter, Vec2 origin, std::span<const QueryToken> tokens,
                    const TokenLayout& layout) {
  std::vector<const GroupOutline*> order;
  order.reserve(layout.outlines.size());
  for (const GroupOutline& outline : layout.outlines) order.push_back(&outline);
  const auto depth_of = [&](const GroupOutline* outline) { return tokens[outline->first].depth; };
  std::ranges::stable_sort(order, std::ranges::greater{}, depth_of);
  for (const GroupOutline* outline : order) {
    const OutlineStroke stroke = outline_stroke(depth_of(outline), painter.theme().dark);
    for (std::size_t i = 0; i < outline->spans.size(); ++i) {
      const Rect r = on_screen(outline->spans[i].rect, origin);
      painter.line(r.min, {r.max.x, r.min.y}, stroke.colour, stroke.width);
      painter.line({r.min.x, r.max.y}, r.max, stroke.colour, stroke.width);
      // A group broken over several spans stays open at the breaks: the left side is drawn on the
      // first span and the right side on the last. With three spans the middle one has just its
      // top and bottom.
      if (i == 0) painter.line(r.min, {r.min.x, r.max.y}, stroke.colour, stroke.width);
      if (i + 1 == outline->spans.size()) painter.line({r.max.x, r.min.y}, r.max, stroke.colour, stroke.width);
    }
  }
}

TokenStripResponse show_tokens(QueryBar& bar, ImGuiID bar_id, ImGuiID caret_id, std::span<const QueryToken> tokens,
                               std::span<const std::vector<Galley>> runs, const TokenLayout& layout,
                               const TokenLayoutStyle& style, const EditedPill* edited) {
  // The loop below indexes `runs` by a placement's token number, which it checks against `tokens`
  // alone; equal sizes make that one check enough for both.
  if (runs.size() != tokens.size() || layout.placements.size() != tokens.size()) {
    krev_core::panic("every token is laid out with its runs");
  }
  ImDrawList& list = *ImGui::GetWindowDrawList();
  qt::DrawListPainter painter(list);
  const qt::ChipStyle chip = style.chip_style();

  // The strip's area and the background under every other hit area.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const Vec2 origin{cursor.x, cursor.y};
  const Rect area{origin, {origin.x + width, origin.y + layout.height}};
  // Reserves the whole strip in the window's layout at once. The hit areas that follow are placed
  // by their rects and do not move the layout cursor.
  ImGui::ItemSize(ImVec2(width, layout.height));
  const TokenResponse background = hit_area(ImHashStr("background", 0, bar_id), area);
  const bool background_clicked = background.clicked;

  // Bracketed stretches.
  paint_outlines(painter, origin, tokens, layout);

  // Tokens.
  std::vector<PillAction> actions;
  std::optional<Rect> edited_segment_rect;
  bool any_click = background_clicked;
  bool token_click = false;
  bool segment_click = false;
  bool structure_click = false;
  const ImGuiID segment_base = ImHashStr("segment", 0, bar_id);
  const TokenPlacement* caret = nullptr;
  for (const TokenPlacement& placement : layout.placements) {
    if (placement.token >= tokens.size()) krev_core::panic("a placement refers to a token of its list");
    const QueryToken& token = tokens[placement.token];
    const std::span<const Galley> token_runs = runs[placement.token];
    if (kind_of(token) == TokenKindIndex::Caret) {
      // The caret is set aside until the other tokens are done, so its input lies above them. If a
      // list held several carets, the first would be used.
      if (caret == nullptr) caret = &placement;
      continue;
    }
    const Rect pill = inset_vertically(on_screen(placement.rect, origin));
    const TokenResponse response = hit_area(id_with_index(bar_id, placement.token), pill);
    // Asks pointer_over, not `response.hovered`: a segment lying above takes the hover from its
    // pill, and the pill would lose its highlight while the pointer is on one of its own segments.
    const TokenVisualState state = visual_state(bar, token.path, pointer_over(pill));
    // Only a pill has segments.
    std::optional<Rect> editing;
    bool clicked_segment = false;
    if (kind_of(token) == TokenKindIndex::Pill) {
      const std::vector<Rect> segments = segment_rects(pill, token_runs, style);
      std::tie(editing, clicked_segment) = bar.collect_segment_actions(
          token, segments, id_with_index(segment_base, placement.token), std::nullopt, actions);
    }
    if (editing && !edited_segment_rect) edited_segment_rect = editing;
    const bool token_clicked = response.clicked;
    if (clicked_segment || token_clicked) {
      any_click = true;
      token_click = true;
    }
    segment_click = segment_click || clicked_segment;
    // A click on a token that is no pill is told apart, because the bar closes the dropdown for it
    // where other clicks open it.
    structure_click = structure_click || (token_clicked && kind_of(token) != TokenKindIndex::Pill);
    qt::paint_query_token(painter, pill, token_runs, token.kind.index(), static_cast<std::uint8_t>(state), chip);
    bar.collect_token_action(response, token, actions);
  }

  // The caret.
  if (caret == nullptr) krev_core::panic(kCaretNotPlaced);
  const Rect caret_rect = inset_vertically(on_screen(caret->rect, origin));
  Rect slot = caret_rect;

  // The pill whose value is typed at the caret.
  const bool edited_shown = edited != nullptr && edited->pill != nullptr;
  // The edited pill is painted at the caret's placement. Its hit area takes the caret's token
  // index, which the loop above left unused, so the id matches no other token's.
  if (edited_shown) {
    const QueryToken& pill = *edited->pill;
    const std::vector<Rect> segments = segment_rects(caret_rect, edited->runs, style);
    // The area ends with the last segment, and any room to its right stays background. In a slot
    // from 100 to 300 whose last segment ends at 180, a click at 250 is not on the pill.
    const Rect hit{caret_rect.min, {segments.empty() ? caret_rect.max.x : segments.back().max.x, caret_rect.max.y}};
    const TokenResponse response = hit_area(id_with_index(bar_id, caret->token), hit);
    const TokenVisualState state = visual_state(bar, pill.path, pointer_over(hit));
    const auto [editing, clicked_segment] = bar.collect_segment_actions(
        pill, segments, id_with_index(segment_base, caret->token), edited->value_segment, actions);
    if (editing && !edited_segment_rect) edited_segment_rect = editing;
    const bool clicked = clicked_segment || response.clicked;
    if (clicked) {
      any_click = true;
      token_click = true;
    }
    segment_click = segment_click || clicked_segment;
    qt::paint_query_chip(painter, caret_rect, edited->runs, static_cast<std::uint8_t>(state), chip, true,
                         edited->value_segment);
    bar.collect_token_action(response, pill, actions);
    // The input sits in the value segment when there is one at that index; otherwise it keeps the
    // whole caret rect.
    if (edited->value_segment < segments.size()) slot = segments[edited->value_segment];
    const ImU32 stroke = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    list.AddRect(ImVec2(slot.min.x, slot.min.y), ImVec2(slot.max.x, slot.max.y), stroke, kSlotRounding);
  }

  // Where the dropdown opens.
  bar.dropdown_anchor = edited_segment_rect ? edited_segment_rect
                        : edited_shown      ? std::optional<Rect>(slot)
                                            : std::nullopt;

  // The text input in the slot.
  const bool show_hint = empty_and_group(bar.query);
  const std::string hint = show_hint ? std::string(quillhaven_i18n::text("ui.search.bar.hint")) : std::string();
  // The input is drawn over space the strip has already reserved, so the layout cursor is put back
  // afterwards; what follows would otherwise start below the slot.
  const ImVec2 resume = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(slot.min.x, slot.min.y));
  ImGui::PushOverrideID(bar_id);
  // SetKeyboardFocusHere aims at the next item, so nothing may be submitted between it and the
  // input. The request is used up here, while the focus itself arrives later.
  if (bar.caret_focus_requested) {
    ImGui::SetKeyboardFocusHere();
    bar.caret_focus_requested = false;
  }
  ImGui::SetNextItemWidth(std::max(slot.max.x - slot.min.x, 1.0F));
  const bool text_changed = show_hint ? ImGui::InputTextWithHint(kCaretLabel, hint.c_str(), &bar.typed_text)
                                      : ImGui::InputText(kCaretLabel, &bar.typed_text);
  // These calls describe the last submitted item, so they must directly follow the input.
  const ImGuiID input_id = ImGui::GetItemID();
  const bool input_clicked = ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const bool gained_focus = ImGui::IsItemActivated();
  const ImVec2 input_min = ImGui::GetItemRectMin();
  // A click anywhere on the strip sends typing to the input.
  if (any_click) ImGui::SetKeyboardFocusHere(-1);
  ImGui::PopID();
  ImGui::SetCursorScreenPos(resume);

  // Where the input's cursor stands.
  const ImGuiInputTextState* state = ImGui::GetActiveID() == input_id ? ImGui::GetInputTextState(input_id) : nullptr;
  const std::size_t characters = characters_in(bar.typed_text, bar.typed_text.size());
  // With the input inactive there is no cursor to ask, and it counts as standing at both ends.
  if (state == nullptr) {
    bar.caret_at_start = true;
    bar.caret_at_end = true;
  } else {
    // ImGui's cursor counts characters, so it is compared with a character count: after "é" it
    // stands at 1, which is the end, although the text has two bytes.
    const auto cursor_index = static_cast<std::size_t>(std::max(state->Stb.cursor, 0));
    bar.caret_at_start = cursor_index == 0;
    bar.caret_at_end = cursor_index >= characters;
  }

  // The input's text starts inside its frame, moved by its own scrolling.
  const ImGuiStyle& gui_style = ImGui::GetStyle();
  const Vec2 text_origin{input_min.x + gui_style.FramePadding.x - (state != nullptr ? state->ScrollX : 0.0F),
                         input_min.y + gui_style.FramePadding.y};
  const qt::Galley galley = qt::lay_out(bar.typed_text);

  // While no pill is edited the dropdown follows the word being typed.
  if (!bar.edit) {
    // last_word_start gives a byte offset and the galley wants a character index: a word that
    // starts after "é " is at byte 3 but at character 2.
    const std::size_t word = characters_in(bar.typed_text, last_word_start(bar.typed_text));
    const float x = text_origin.x + galley.cursor_rect(word).min.x;
    bar.dropdown_anchor = Rect{{x, slot.min.y}, {std::max(slot.max.x, x), slot.max.y}};
  }

  // The parse error under the typed text.
  if (bar.parse_preview && !bar.typed_text.empty()) {
    qt::paint_query_error_underline(painter, text_origin, galley, bar.typed_text,
                                    {bar.parse_preview->start, bar.parse_preview->end});
  }

  // A click on the strip away from the caret's slot.
  bool outside = false;
  // The slot was inset by 2 at top and bottom, and the slack gives that back: for a row from 10 to
  // 34 the slot is 12 to 32, and a press at 11 still counts as inside. A press without a valid
  // position counts as outside.
  if (background_clicked) {
    const ImVec2 at = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
    outside = !ImGui::IsMousePosValid(&at) || at.x < slot.min.x || at.x > slot.max.x ||
              at.y < slot.min.y - kOutsideSlack || at.y > slot.max.y + kOutsideSlack;
  }

  // The queued actions, in order.
  const bool query_changed = bar.apply_actions(actions, caret_id);

  // Filled by position, and the values are flags that would swap without a compile error, so the
  // order must follow the fields of TokenStripResponse.
  return {query_changed, text_changed, gained_focus, any_click || input_clicked, token_click || outside, segment_click,
          structure_click};
}

}  // namespace quillhaven::ui::search::query_bar
