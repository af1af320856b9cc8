/*
 * Runs the query bar for one frame, from keys and typing through the token strip to the dropdown
 * and the undo history. QueryBar::show drives it, and its order matters: keys are taken before the
 * text input can see them, the key's action runs before the strip is drawn, and the query is
 * compared with its state at the frame's start at the very end. What lasts between frames is kept
 * in the QueryBar, except for the calendar, which keeps its open flag and month in ImGui's window
 * storage. The dropdown and the calendar are plain floating windows that leave the keyboard focus
 * with the caret's input.
 */
#include "quillhaven/ui/search/query_bar/widget.hpp"

#include "quillhaven/ui/search/query_bar/menus.hpp"
#include "quillhaven/ui/search/query_bar/token_strip.hpp"

#include "krev_core/instant.hpp"
#include "krev_core/time_zone.hpp"
#include "krev_core/unicode.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/query_bar/select.hpp"
#include "quillhaven_viewmodel/query_bar/suggest.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

namespace quillhaven::ui::search::query_bar {

namespace q = quillhaven_config::query;
namespace tk = vm::token_kind;

namespace {

constexpr float kFrameMargin = 4.0F;
constexpr float kFrameRounding = 4.0F;
constexpr float kListMaxHeight = 260.0F;
// The input takes a requested focus a frame or two later.
constexpr std::uint8_t kFocusGraceFrames = 2;

// Reading a key and acting on it are separate steps: read_keys picks one action while the bar is
// unchanged, and run_key_action carries it out after stale selections are dropped.
enum class KeyAction : std::uint8_t {
  None,
  CloseDropdown,
  LeaveBar,
  AcceptOrCommit,
  HighlightDown,
  HistoryRecall,
  HighlightUp,
  DeleteSelection,
  DeleteLastPill,
  Redo,
  Undo,
  StepLeft,
  StepLeftExtending,
  StepRight,
  StepRightExtending,
};

// Looks at Escape without taking it, so it has to run before read_keys, whose consume_key hides
// the first press. QueryBar::show uses the answer to skip committing a pending value.
bool escape_in_input() {
  const ImGuiIO& io = ImGui::GetIO();
  const int index = io.KeyMap[ImGuiKey_Escape];
  return index >= 0 && ImGui::IsKeyPressed(index, false);
}

// The first match wins and its key is consumed, so the order is part of the behaviour. consume_key
// ignores an extra Shift unless asked for it: Ctrl+Shift+Z must be tried before Ctrl+Z, and Shift
// with an arrow before the bare arrow, or the plainer action would swallow them.
KeyAction read_keys(const QueryBar& bar) {
  const bool no_editor = !bar.edit;
  const bool typed_empty = bar.typed_text.empty();
  if (consume_key(ImGuiKey_Escape)) return bar.dropdown_open ? KeyAction::CloseDropdown : KeyAction::LeaveBar;
  if (consume_key(ImGuiKey_Enter) || consume_key(ImGuiKey_KeyPadEnter)) return KeyAction::AcceptOrCommit;
  if (consume_key(ImGuiKey_DownArrow, false, false, true)) return KeyAction::HighlightDown;
  if (consume_key(ImGuiKey_UpArrow, false, false, true))
    return no_editor && !bar.highlighted && typed_empty ? KeyAction::HistoryRecall : KeyAction::HighlightUp;
  // The text is tested first, so that with anything typed Backspace is not consumed and stays with
  // the input.
  if (typed_empty && consume_key(ImGuiKey_Backspace, false, false, true))
    return bar.selection.empty() ? KeyAction::DeleteLastPill : KeyAction::DeleteSelection;
  if (consume_key(ImGuiKey_Z, true, true)) return KeyAction::Redo;
  if (consume_key(ImGuiKey_Y, true)) return KeyAction::Redo;
  if (consume_key(ImGuiKey_Z, true)) return KeyAction::Undo;
  // The caret flags were set when the strip was last drawn. An arrow is taken from the input only
  // at the matching end of the text, and never while an editor is open.
  if (no_editor && bar.caret_at_start) {
    if (consume_key(ImGuiKey_LeftArrow, false, true, true)) return KeyAction::StepLeftExtending;
    if (consume_key(ImGuiKey_LeftArrow, false, false, true)) return KeyAction::StepLeft;
  }
  if (no_editor && bar.caret_at_end && !bar.selection.empty()) {
    if (consume_key(ImGuiKey_RightArrow, false, true, true)) return KeyAction::StepRightExtending;
    if (consume_key(ImGuiKey_RightArrow, false, false, true)) return KeyAction::StepRight;
  }
  return KeyAction::None;
}

// Rendered afresh from the query, so the paths fit its present shape even after a change earlier
// in the frame.
std::vector<QueryPath> pill_order(const QueryBar& bar) {
  return vm::selectable_chip_paths(bar.query, vm::render_query_tokens(bar.query, bar.token_labels));
}

// Anchor and focus go too: a focus left behind would make the next arrow step start from a pill
// that is no longer selected.
void clear_selection(QueryBar& bar) {
  bar.selection.clear();
  bar.anchor.reset();
  bar.focus.reset();
}

// Closes an open editor, undoing its pending change; true when that reverted the query. Text typed with no
// editor open is no edit: it stays in the bar, also when it did not parse, until the user changes it.
bool close_editor(QueryBar& bar) { return bar.edit ? bar.end_edit().second : false; }

// Runs one key action; true when it changed the query or the editing state.
bool run_key_action(QueryBar& bar, KeyAction action, const std::vector<Choice>& choices,
                    std::span<const std::string> history, ImGuiID caret_id) {
  switch (action) {
    case KeyAction::None: return false;
    // Escape works in two stages: with the dropdown open it closes that and any editor, and a
    // further press leaves the bar.
    case KeyAction::CloseDropdown: {
      const bool reverted = close_editor(bar);
      bar.dropdown_open = false;
      bar.highlighted.reset();
      return reverted;
    }
    case KeyAction::LeaveBar: {
      // The active id is cleared only when it is the caret's, so another widget keeps its focus.
      // Dropping the request and the grace frames as well stops them from keeping the bar focused
      // in the next frame.
      if (ImGui::GetActiveID() == caret_id) ImGui::ClearActiveID();
      bar.caret_focus_requested = false;
      bar.focus_grace_frames = 0;
      const bool reverted = close_editor(bar);
      bar.selection.clear();
      return reverted;
    }
    case KeyAction::AcceptOrCommit: {
      // Enter takes the first of these that applies: the highlighted row, the typed text when no
      // editor is open, the typed value of a free-input field, the first selectable choice, and
      // last just ending the edit.
      if (bar.highlighted) {
        if (*bar.highlighted >= choices.size()) return false;
        const Choice picked = choices[*bar.highlighted];
        return bar.apply_choice(picked, caret_id);
      }
      if (!bar.edit) return bar.commit_typed_text(caret_id);
      if (bar.free_input_field()) return bar.submit_value_text(bar.typed_text);
      const auto first =
          std::find_if(choices.begin(), choices.end(), [&](const Choice& c) { return bar.choice_selectable(c); });
      if (first != choices.end()) {
        const Choice picked = *first;
        return bar.apply_choice(picked, caret_id);
      }
      return bar.end_edit().second;
    }
    case KeyAction::HighlightDown:
      if (choices.empty()) return false;
      if (const auto row = bar.step_highlight(choices, false)) {
        bar.highlighted = row;
        bar.dropdown_open = true;
      }
      return false;
    case KeyAction::HighlightUp:
      // Unlike the step down, an empty result is stored, which clears the highlight. With no text
      // and no editor the next Up then recalls history.
      bar.highlighted = bar.step_highlight(choices, true);
      bar.dropdown_open = true;
      return false;
    case KeyAction::HistoryRecall: {
      // With three entries, repeated recalls load 0, 1 and 2, and a fourth does nothing. Typing
      // resets the index.
      const std::size_t index = bar.history_index ? *bar.history_index + 1 : 0;
      if (index >= history.size()) return false;
      auto parsed = q::parse_query(history[index], q::Instant::now());
      if (!parsed) return false;
      bar.query = std::move(*parsed);
      bar.reset_transient();
      bar.selection.clear();
      // Set after reset_transient, so the index holds whatever that call resets.
      bar.history_index = index;
      return true;
    }
    case KeyAction::DeleteLastPill: {
      std::optional<QueryPath> target;
      if (bar.edit)
        target = bar.edit->pill_path;
      else
        target = vm::adjacent_choice(pill_order(bar), std::nullopt, true);
      // `target` is a copy of the path, so it stays usable after finish_edit has closed the editor
      // it came from.
      if (!target || !vm::path_exists(bar.query, *target)) return false;
      bar.finish_edit();
      vm::delete_query_paths(bar.query, {*target});
      return true;
    }
    case KeyAction::DeleteSelection: vm::delete_query_paths(bar.query, bar.selection); return true;
    case KeyAction::Undo:
    case KeyAction::Redo: {
      const bool undo = action == KeyAction::Undo;
      // With undo history A, B and the query at C, Undo restores B, leaving A to undo and C to
      // redo; Redo then restores C and puts B back. The present query is saved to the other stack
      // before `bar.query` is overwritten.
      if (undo ? bar.undo_history.empty() : bar.redo_stack.empty()) return false;
      QueryExpr taken;
      if (undo) {
        taken = std::move(bar.undo_history.back());
        bar.undo_history.pop_back();
        bar.redo_stack.push_back(bar.tracked_query());
      } else {
        taken = std::move(bar.redo_stack.back());
        bar.redo_stack.pop_back();
        // Redo grows the undo history as well, so it drops the oldest entry at the limit just as a
        // new change does.
        if (bar.undo_history.size() >= UNDO_LIMIT) bar.undo_history.pop_front();
        bar.undo_history.push_back(bar.tracked_query());
      }
      bar.query = std::move(taken);
      clear_selection(bar);
      bar.reset_transient();
      return true;
    }
    case KeyAction::StepLeft:
    case KeyAction::StepLeftExtending:
    case KeyAction::StepRight:
    case KeyAction::StepRightExtending: {
      const bool left = action == KeyAction::StepLeft || action == KeyAction::StepLeftExtending;
      const bool extending = action == KeyAction::StepLeftExtending || action == KeyAction::StepRightExtending;
      const auto order = pill_order(bar);
      const auto next = vm::adjacent_choice(order, bar.focus, left);
      if (next) {
        if (extending) {
          // Extending keeps the anchor and moves the focus; with no anchor yet, the pill stepped
          // to becomes it. If the steps reach C and then B, the selection is C, then B to C.
          const QueryPath from = bar.anchor.value_or(*next);
          bar.selection = vm::selection_range(order, from, *next);
          bar.anchor = from;
          bar.focus = *next;
        } else {
          bar.select_only(*next);
        }
      } else if (!left) {
        // A step right with no further pill drops the selection, which gives the arrow keys back
        // to the text. A step left at the first pill changes nothing.
        clear_selection(bar);
      }
      return false;
    }
  }
  return false;
}

// Tells which values to look up for the text as it stands. In an editor this applies to the value
// segment alone, and a path that no longer leads to a comparison gives none.
std::optional<ValueLookup> lookup_for_typing(const QueryBar& bar) {
  if (!bar.edit) return vm::lookup_for_typed_word(bar.typed_text);
  if (bar.edit->segment != PillSegment::Value) return std::nullopt;
  const auto cmp = vm::comparison_at_path(bar.query, bar.edit->comparison_path);
  if (!cmp) return std::nullopt;
  const std::string text(krev_core::trim_unicode(bar.typed_text));
  if (const auto* m = std::get_if<vm::MatchComparison>(&*cmp)) {
    // Maps carries no text, so for this field the lookup is the same whatever is typed.
    if (m->field == q::MatchField::Map) return vm::value_lookup::Maps{};
    return lookup_for_value_kind(vm::match_field_kind(m->field), text);
  }
  // Whatever is not a MatchComparison is taken for a RosterComparison; std::get would throw on a
  // third kind.
  return lookup_for_value_kind(vm::roster_field_kind(std::get<vm::RosterComparison>(*cmp).field), text);
}

// Selected paths are positions in the query tree, so a change can leave them without a token. They
// are dropped before a key action can delete by them.
void drop_stale_selection(QueryBar& bar, const std::vector<QueryToken>& tokens) {
  std::erase_if(bar.selection, [&](const QueryPath& path) {
    return std::none_of(tokens.begin(), tokens.end(), [&](const QueryToken& t) { return t.path == path; });
  });
}

// Narrows the current window's content region on the right for the frame's inner margin.
class RightMargin {
 public:
  explicit RightMargin(float margin) : window_(ImGui::GetCurrentWindow()) {
    saved_content_ = window_->ContentRegionRect.Max.x;
    saved_work_ = window_->WorkRect.Max.x;
    window_->ContentRegionRect.Max.x -= margin;
    window_->WorkRect.Max.x -= margin;
  }
  ~RightMargin() {
    window_->ContentRegionRect.Max.x = saved_content_;
    window_->WorkRect.Max.x = saved_work_;
  }
  RightMargin(const RightMargin&) = delete;
  RightMargin& operator=(const RightMargin&) = delete;

 private:
  ImGuiWindow* window_;
  float saved_content_ = 0.0F;
  float saved_work_ = 0.0F;
};

// While the input is being edited it writes its own copy of the text back every frame, so a change the bar made
// to the typed text (a commit, an undo, a reset) has to reach that copy before the input is drawn.
void sync_caret_input(ImGuiID caret_id, const std::string& typed) {
  // An inactive input has no copy of its own and reads the typed text when drawn.
  if (ImGui::GetActiveID() != caret_id) return;
  const ImGuiInputTextState* state = ImGui::GetInputTextState(caret_id);
  if (state == nullptr) return;
  // A character needs at most 4 bytes in UTF-8, plus one for the terminator: 3 characters get 13
  // bytes.
  std::string shown(static_cast<std::size_t>(state->CurLenW) * 4 + 1, '\0');
  const int length = ImTextStrToUtf8(shown.data(), static_cast<int>(shown.size()), state->TextW.Data,
                                     state->TextW.Data + state->CurLenW);
  shown.resize(static_cast<std::size_t>(std::max(length, 0)));
  // Written back on a difference alone; doing it every frame would keep moving the cursor under
  // the user.
  if (shown != typed) move_caret_cursor(caret_id, typed, std::nullopt);
}

// The frame's height is known only once the strip is drawn, yet its fill must lie behind. So the
// strip goes to draw channel 1, the fill and border to channel 0, and the merge puts 0 underneath.
// `frame` receives the outer rectangle.
TokenStripResponse framed_strip(QueryBar& bar, const BarIds& ids, const DisplayTokens& shown, bool focused,
                                ImRect& frame) {
  sync_caret_input(ids.caret, bar.typed_text);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float full_width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(start.x + kFrameMargin, start.y + kFrameMargin));
  TokenStripResponse response;
  {
    RightMargin margin(kFrameMargin);
    ImGui::BeginGroup();
    response = show_token_strip(bar, ids.bar, ids.caret, shown.tokens, shown.edited_pill);
    ImGui::EndGroup();
  }
  const ImVec2 inner_max = ImGui::GetItemRectMax();
  frame = ImRect(start, ImVec2(start.x + std::max(full_width, 0.0F), inner_max.y + kFrameMargin));
  list->ChannelsSetCurrent(0);
  list->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), kFrameRounding);
  const ImU32 stroke = ImGui::GetColorU32(focused ? ImGuiCol_NavHighlight : ImGuiCol_Border);
  list->AddRect(frame.Min, frame.Max, stroke, kFrameRounding, ImDrawFlags_RoundCornersAll, 1.0F);
  list->ChannelsMerge();
  // Goes back to the start and claims the whole frame as one item, so that what follows is laid
  // out below the border and not below the inner strip.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(frame.GetSize());
  return response;
}

// Begins a window that floats above the others without taking focus from the caret's input.
bool begin_floating(const std::string& name, ImVec2 at, float min_width) {
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(min_width, 0.0F), 0.0F), ImVec2(FLT_MAX, FLT_MAX));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                     ImGuiWindowFlags_NoCollapse;
  const bool shown = ImGui::Begin(name.c_str(), nullptr, flags);
  // The window never takes focus, so focus cannot raise it. It is brought forward on every call,
  // and the calendar, begun from inside the dropdown, ends up above it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  return shown;
}

// 2000 and 2024 are leap years, 1900 is not. A month out of range is clamped, so 0 counts as
// January and 13 as December.
int days_in_month(std::int32_t year, std::uint32_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[std::clamp<std::uint32_t>(month, 1, 12) - 1];
}

// 0 for Monday.
int weekday_of(const krev_core::CivilDate& date) {
  const std::int64_t days = krev_core::days_from_civil(date);
  // Day 0 gives 3, Thursday. The 7 keeps the remainder from going negative before 1970: day -1
  // gives (-1 + 7 + 3) % 7 = 2, Wednesday.
  return static_cast<int>(((days % 7) + 7 + 3) % 7);  // 1970-01-01 was a Thursday
}

// Counts months from year 0, so a step over New Year needs no special case: 2024-01 less one is
// 24287, which divides into year 2023 and month 12. The day is cut to the new month's length, so
// 31 March goes back to 28 or 29 February.
krev_core::CivilDate month_step(krev_core::CivilDate date, int step) {
  std::int64_t month_index = static_cast<std::int64_t>(date.year) * 12 + (date.month - 1) + step;
  date.year = static_cast<std::int32_t>(krev_core::floor_div(month_index, 12));
  date.month = static_cast<std::uint32_t>(month_index - static_cast<std::int64_t>(date.year) * 12 + 1);
  date.day = std::min<std::uint32_t>(date.day, static_cast<std::uint32_t>(days_in_month(date.year, date.month)));
  return date;
}

// The list's width: the widest row, never narrower than `at_least`, never wider than the screen.
float list_width(const QueryBar& bar, const std::vector<Choice>& choices, float at_least) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool dark = query_tokens::theme_from_style().dark;
  float widest = at_least;
  for (const Choice& row : choices) {
    float line = 0.0F;
    for (const LabelRun& run : choice_label(bar, row, dark))
      line += run.leading_space + ImGui::CalcTextSize(run.text.c_str()).x;
    // Room for a scroll bar is counted for every row, whether or not the list will be long enough
    // to scroll.
    widest = std::max(widest, line + style.ScrollbarSize + 2.0F * style.ItemSpacing.x);
  }
  return std::min(widest, std::max(ImGui::GetIO().DisplaySize.x - 2.0F * style.WindowPadding.x, 1.0F));
}

// Whether the pointer is over the window named `name` (or one of its child windows) and nothing above it.
bool pointer_in_window(const std::string& name) {
  // Asked from outside the dropdown's own Begin and End, so it compares windows directly. The root
  // window is compared because the rows lie in a child window. Before the dropdown has first been
  // shown there is no such window and the answer is false.
  const ImGuiWindow* hovered = GImGui->HoveredWindow;
  const ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
  return hovered != nullptr && window != nullptr && hovered->RootWindow == window;
}

// Acts on the press, not the release, so a press still counts when its window closes before the
// button comes up.
bool press_button(const char* label, ImVec2 size = ImVec2(0, 0)) {
  return ImGui::ButtonEx(label, size, ImGuiButtonFlags_PressedOnClick);
}

}  // namespace

bool consume_key(ImGuiKey key, bool ctrl, bool shift, bool repeat) {
  ImGuiIO& io = ImGui::GetIO();
  const int index = io.KeyMap[key];
  // A key the platform backend has not mapped has a negative index and never matches.
  if (index < 0 || index >= IM_ARRAYSIZE(io.KeysDownDuration)) return false;
  // Ctrl must match exactly, while Shift is checked only when asked for; a caller that tells the
  // two apart has to try the Shift form first.
  if (io.KeyCtrl != ctrl || (shift && !io.KeyShift)) return false;
  if (!ImGui::IsKeyPressed(index, repeat)) return false;
  // A first press is hidden from later widgets (the caret's input would revert on Escape and undo on its own);
  // the duration just above zero reads as held, and the next frame counts on from it.
  if (io.KeysDownDuration[index] == 0.0F) io.KeysDownDuration[index] = FLT_MIN;
  return true;
}

BarIds bar_ids() {
  // Taken from the current id stack, so the bar has to be shown in the same id scope each frame to
  // keep its focus and its dropdown.
  const ImGuiID bar = ImGui::GetID("query_bar");
  return {bar, caret_input_id(bar), ImHashStr("dropdown", 0, bar)};
}

// Returns true in the frame a day is picked, with `date` already overwritten. Storage holds three
// values: the open flag at `id`, the last frame drawn at `id + 1` and the month on view at `id +
// 2`. Both out pointers may be null.
bool date_picker_button(const char* id_salt, krev_core::CivilDate& date, bool* popup_open, bool* pressed) {
  ImGui::PushID(id_salt);
  const ImGuiID id = ImGui::GetID("calendar");
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The calendar stays open only while the button is drawn on consecutive frames.
  const int frame = ImGui::GetFrameCount();
  // Drawn in frame 99 and again in 100, the calendar stays open; last drawn in 98, it counts as
  // closed. The default of -2 lies before any frame's predecessor.
  bool open = storage->GetBool(id, false) && storage->GetInt(id + 1, -2) >= frame - 1;
  storage->SetInt(id + 1, frame);
  const std::string label = date_value_text(date);
  const bool toggled = press_button(label.c_str());
  const ImRect button(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (toggled) open = !open;
  bool picked = false;
  if (open) {
    krev_core::CivilDate shown{date.year, date.month, 1};
    const int stored_month = storage->GetInt(id + 2, 0);
    if (stored_month != 0) {
      // Undoes the packing further down: March 2024 is stored as 2024 * 12 + 2 = 24290, which
      // gives back year 2024 and month 2 + 1. A stored 0 means no month yet.
      shown.year = stored_month / 12;
      shown.month = static_cast<std::uint32_t>(stored_month % 12 + 1);
    }
    // Opening by the button starts at the date's own month again, whichever month was browsed
    // last.
    if (toggled) shown = {date.year, date.month, 1};
    const std::string name = fmt::format("##calendar_{:08X}", id);
    if (begin_floating(name, ImVec2(button.Min.x, button.Max.y), 0.0F)) {
      if (press_button("<")) shown = month_step(shown, -1);
      ImGui::SameLine();
      const std::string title = fmt::format("{:04}-{:02}", shown.year, shown.month);
      ImGui::TextUnformatted(title.c_str());
      ImGui::SameLine();
      if (press_button(">")) shown = month_step(shown, 1);
      const float cell = ImGui::GetFrameHeight() * 1.3F;
      const int lead = weekday_of(shown);
      const int days = days_in_month(shown.year, shown.month);
      // Blank cells stand before day 1 so that columns run Monday to Sunday. For a month that
      // starts on a Thursday `lead` is 3: slot 3 is day 1, and slot 7 opens the second row with
      // day 5.
      for (int slot = 0; slot < lead + days; ++slot) {
        if (slot % 7 != 0) ImGui::SameLine();
        if (slot < lead) {
          ImGui::Dummy(ImVec2(cell, cell * 0.8F));
          continue;
        }
        const auto day = static_cast<std::uint32_t>(slot - lead + 1);
        const bool current = shown.year == date.year && shown.month == date.month && day == date.day;
        ImGui::PushID(slot);
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
        const std::string text = std::to_string(day);
        if (press_button(text.c_str(), ImVec2(cell, cell * 0.8F))) {
          date = {shown.year, shown.month, day};
          picked = true;
        }
        // `current` was fixed before the button, so this pop matches its push even when the press
        // has just changed `date`.
        if (current) ImGui::PopStyleColor();
        ImGui::PopID();
      }
      // Has to be asked before End, while the calendar is still the current window.
      const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
      ImGui::End();
      // The press that opened the calendar also lies outside it and must not close it at once.
      if (!toggled && !hovered && !button.Contains(ImGui::GetIO().MousePos) &&
          ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        open = false;
    } else {
      ImGui::End();
    }
    storage->SetInt(id + 2, shown.year * 12 + static_cast<int>(shown.month) - 1);
    if (picked) open = false;
  }
  storage->SetBool(id, open);
  if (popup_open != nullptr) *popup_open = open;
  if (pressed != nullptr) *pressed = toggled;
  ImGui::PopID();
  return picked;
}

// Why the typed text does not parse, and the field meant, on a line under the bar; gives the line's bottom.
float show_parse_error(const QueryBar& bar, float below) {
  if (!bar.parse_preview || bar.typed_text.empty()) return below;
  const vm::ParseErrorText error = vm::parse_error_text(*bar.parse_preview);
  std::string line = error.message;
  if (error.suggestion) {
    line += "  ";
    line += quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.search.bar.error_suggestion"),
                                               {{"field", *error.suggestion}});
  }
  const bool dark = quillhaven::ui::search::query_tokens::theme_from_style().dark;
  ImGui::PushStyleColor(ImGuiCol_Text, dark ? IM_COL32(234, 112, 120, 255) : IM_COL32(150, 28, 38, 255));
  ImGui::TextUnformatted(line.data(), line.data() + line.size());
  ImGui::PopStyleColor();
  return std::max(below, ImGui::GetItemRectMax().y);
}

DropdownPick show_query_dropdown(const BarRect& anchor, DropdownMode mode, ImGuiID caret_id,
                                 const std::vector<Choice>& choices, QueryBar& bar) {
  (void)caret_id;
  DropdownPick pick;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = std::max(anchor.max.x - anchor.min.x - 2.0F * style.WindowPadding.x, 0.0F);
  // An empty item of this width makes the self-sizing window at least as wide as its anchor: for
  // 200 and a padding of 8 the content is 184.
  ImGui::Dummy(ImVec2(width, 0.0F));
  if (mode == DropdownMode::DatePicker) {
    bool calendar_open = false;
    bool pressed = false;
    pick.date_picked = date_picker_button("date_picker", bar.picker_month, &calendar_open, &pressed);
    // The caret keeps the focus while the calendar is worked, so the bar and its dropdown stay open.
    if (pressed || calendar_open || pick.date_picked) bar.caret_focus_requested = true;
    return pick;
  }
  if (choices.empty()) {
    const bool dark = quillhaven::ui::search::query_tokens::theme_from_style().dark;
    const ImVec4 muted = dark ? ImVec4(124 / 255.0F, 124 / 255.0F, 110 / 255.0F, 1.0F)
                              : ImVec4(120 / 255.0F, 118 / 255.0F, 111 / 255.0F, 1.0F);
    const std::string_view text = quillhaven_i18n::text("ui.search.bar.no_suggestions");
    ImGui::PushStyleColor(ImGuiCol_Text, muted);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    return pick;
  }
  const float row_height = ImGui::GetTextLineHeightWithSpacing();
  // Ten rows of 17 with a spacing of 4 take 174; twenty would take 344, so the list stops at 260
  // and scrolls.
  const float height = std::min(row_height * static_cast<float>(choices.size()) + style.ItemSpacing.y, kListMaxHeight);
  const float widest = list_width(bar, choices, width);
  ImGui::BeginChild("rows", ImVec2(std::max(widest, 1.0F), height), false);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const bool enabled = bar.choice_selectable(choices[i]);
    ImGui::BeginDisabled(!enabled);
    const bool chosen = dropdown_row(bar.highlighted == i, bar, choices[i], i);
    ImGui::EndDisabled();
    // The first pick of the frame stands, and the loop goes on so that the remaining rows are
    // still drawn.
    if (chosen && enabled && !pick.choice) pick.choice = choices[i];
  }
  ImGui::EndChild();
  return pick;
}

QueryBarOutput QueryBar::show(std::span<const std::string> history) {
  // 1-2. What the frame starts from.
  QueryExpr snapshot = tracked_query();
  const BarIds ids = bar_ids();
  // A focus request still on its way keeps the bar focused while the input takes the focus back.
  const bool input_active = ImGui::GetActiveID() == ids.caret;
  const bool focus_requested = caret_focus_requested;
  // A press on the dropdown takes the focus from the input before any row reads it; it still counts as
  // inside the bar, so the typing and the edit survive it and the input takes the focus back.
  const std::string dropdown_name = fmt::format("##query_dropdown_{:08X}", ids.dropdown);
  const bool dropdown_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && pointer_in_window(dropdown_name);
  const bool focused = input_active || focus_requested || focus_grace_frames > 0 || dropdown_pressed;
  // Counts down while the input is not active. From 2, the next two frames count as focused and
  // the third does not, unless the input has become active by then. The test for 0 keeps the
  // unsigned value from wrapping.
  focus_grace_frames = input_active || focus_grace_frames == 0 ? 0 : static_cast<std::uint8_t>(focus_grace_frames - 1);
  const bool escape_pressed = escape_in_input();

  // 3. The catalogue follows the UI language.
  const std::string_view locale = quillhaven_i18n::current_locale_code();
  // The presets are rebuilt when the locale changes, not every frame.
  if (!catalogue_locale || *catalogue_locale != locale) {
    catalogue_locale = std::string(locale);
    catalogue = vm::query_suggestion_presets();
  }

  // 4. Typing.
  const auto follow_typing = [this] {
    // Called both before the keys and after the strip; this test makes a call with unchanged text
    // do nothing, so no lookup is requested twice.
    if (typed_text == seen_text) return;
    seen_text = typed_text;
    history_index.reset();
    // In an editor the text is a value and not a query, so it is not parsed and shows no error.
    if (!edit) {
      auto parsed = q::parse_query(typed_text, q::Instant::now());
      if (parsed)
        parse_preview.reset();
      else
        parse_preview = parsed.error();
    } else {
      parse_preview.reset();
    }
    request_lookup(lookup_for_typing(*this));
  };
  follow_typing();

  // 5. Keys.
  KeyAction action = KeyAction::None;
  std::vector<Choice> choices;
  if (focused) {
    choices = build_choices();
    action = read_keys(*this);
  }

  // 6. This frame's tokens.
  DisplayTokens shown = display_tokens();
  drop_stale_selection(*this, shown.tokens);

  // 8. The key's action.
  bool changed = run_key_action(*this, action, choices, history, ids.caret);
  if (changed) {
    tidy_after_change();
    // The first tokens were made before the key's action and would show the old query.
    shown = display_tokens();
  }
  // Without this the comparison at the end would take the undo itself for a new change, record it
  // and clear the redo stack.
  if (action == KeyAction::Undo || action == KeyAction::Redo) snapshot = tracked_query();

  // 9. The strip inside its frame.
  ImRect frame;
  const TokenStripResponse strip = framed_strip(*this, ids, shown, focused, frame);
  changed = changed || strip.query_changed;
  // What was typed in this frame asks for its values now, so that they can be there for the next frame's keys.
  if (strip.text_changed) follow_typing();
  const float error_bottom = show_parse_error(*this, frame.Max.y);

  // 10. Focus and the dropdown.
  if (!strip.clicked && !focused) {
    // The call stands left of `||` here and below so that it runs even when `changed` is already
    // true.
    if (!escape_pressed) changed = commit_pending_value() || changed;
    changed = close_editor(*this) || changed;
    dropdown_open = false;
    dropdown_held_closed = false;
    highlighted.reset();
  } else {
    // Clicking elsewhere finishes the open edit. A click on a segment is left out, since the strip
    // has already handled it and may have opened the next edit.
    if (strip.dismiss_click && !strip.segment_clicked) {
      changed = commit_pending_value() || changed;
      changed = end_edit().second || changed;
    }
    // Any click on the strip sends focus to the input, and gaining focus opens the dropdown. The
    // flag outlasts this frame, so the late focus does not reopen what a structure click has
    // closed.
    if (strip.structure_clicked) {
      dropdown_held_closed = true;
    } else if (strip.clicked || strip.text_changed || edit) {
      dropdown_held_closed = false;
    }
    if (strip.structure_clicked) {
      dropdown_open = false;
      highlighted.reset();
    } else if (strip.text_changed || edit ||
               (!dropdown_held_closed && (strip.clicked || strip.text_gained_focus))) {
      dropdown_open = true;
    }
  }

  // 11. The selection bar.
  if (!selection.empty()) {
    ImGui::PushID("selection");
    bool selection_changed = false;
    selection_menu(query, selection, anchor, focus, selection_changed);
    changed = changed || selection_changed;
    ImGui::PopID();
  }

  // 12. The dropdown.
  if (dropdown_open) {
    // Built again, because the key's action and the strip's clicks may have changed what `choices`
    // was made from.
    const std::vector<Choice> rows = build_choices();
    const auto field = free_input_field();
    const bool date_mode = field && !field->first && field->second == static_cast<std::size_t>(q::MatchField::Date);
    // A date field shows the calendar, another free-input field shows no dropdown, and everything
    // else shows the list.
    const bool other_free_input = field && !date_mode;
    const bool nothing = rows.empty() && !edit && krev_core::trim_unicode(typed_text).empty();
    if (!other_free_input && !nothing) {
      if (highlighted && *highlighted >= rows.size()) highlighted.reset();
      const BarRect under = dropdown_anchor.value_or(BarRect{{frame.Min.x, frame.Min.y}, {frame.Max.x, frame.Max.y}});
      DropdownPick pick;
      // Kept on the screen, as pop-ups are: moved left when the list would run past the right edge.
      const float outer = (date_mode ? 0.0F : list_width(*this, rows, under.max.x - under.min.x)) +
                          2.0F * ImGui::GetStyle().WindowPadding.x;
      // On a screen 800 wide, a list 300 wide anchored at 600 moves to 500. A list wider than the
      // screen starts at 0.
      const float x = std::max(std::min(under.min.x, ImGui::GetIO().DisplaySize.x - outer), 0.0F);
      // Below the parse error, which it would hide.
      const float y = error_bottom > frame.Max.y ? std::max(under.max.y, error_bottom) : under.max.y;
      if (begin_floating(dropdown_name, ImVec2(x, y), under.max.x - under.min.x))
        pick = show_query_dropdown(under, date_mode ? DropdownMode::DatePicker : DropdownMode::List, ids.caret, rows,
                                   *this);
      ImGui::End();
      if (pick.date_picked) {
        // The calendar writes the picked day into `picker_month`, so it holds a full date here.
        changed = submit_value_text(date_value_text(picker_month)) || changed;
        caret_focus_requested = true;
      } else if (pick.choice) {
        changed = apply_choice(*pick.choice, ids.caret) || changed;
        caret_focus_requested = true;
      }
    }
  }

  if (dropdown_pressed) caret_focus_requested = true;
  if (focus_requested || caret_focus_requested || strip.clicked) focus_grace_frames = kFocusGraceFrames;

  // 13-14. Tidy, then remember what the query was before this frame.
  if (changed) tidy_after_change();
  // All changes of one frame make one undo step. A new change clears the redo stack, and at the
  // limit the oldest step is dropped.
  if (!(tracked_query() == snapshot)) {
    redo_stack.clear();
    if (undo_history.size() >= UNDO_LIMIT) undo_history.pop_front();
    undo_history.push_back(std::move(snapshot));
  }

  // 15.
  QueryBarOutput out{std::move(outgoing_lookup), changed};
  // A moved-from optional still counts as holding a value, so without the reset the next frame
  // would hand out a lookup again.
  outgoing_lookup.reset();
  return out;
}

}  // namespace quillhaven::ui::search::query_bar
