/*
 * Draws the command palette with Dear ImGui and turns a frame's keys and clicks into at most one
 * outcome. show_command_palette fetches the entries for the current mode, palette_widget filters,
 * draws and reads input, and apply_outcome turns the outcome into the action to run, if any.
 * Query, selected row and the request for focus live in the widget state between frames. The
 * selected row counts the rows shown, so it has to go through the list of visible indices to reach
 * an entry.
 */
#include "quillhaven/app/command_palette/widget.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace quillhaven::app::command_palette {

namespace {

// Bytes outside A to Z stay as they are, so accented letters match in their own case only.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_word_start(std::string_view label, std::size_t at) {
  if (at == 0) return true;
  const char before = label[at - 1];
  return before == ' ' || before == ':' || before == '(' || before == '[' || before == '-' || before == '.' ||
         before == '_';
}

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); }

}  // namespace

// Takes the pattern's characters in order, each at the first place it fits, without trying later
// places for a better score. "op" in "Open" scores 4 for the O (1, and 3 for a word start) and 6
// for the p (1, and 5 for adjacency), so 10. "on" scores 4 + 1 - 2 = 3, as two letters are
// skipped.
std::optional<int> fuzzy_score(std::string_view pattern, std::string_view label) {
  int score = 0;
  std::size_t at = 0;
  std::optional<std::size_t> previous;
  for (char raw : pattern) {
    if (raw == ' ') continue;  // words of the pattern may be apart in the label
    const char wanted = lower_ascii(raw);
    while (at < label.size() && lower_ascii(label[at]) != wanted) ++at;
    if (at == label.size()) return std::nullopt;
    score += 1;
    if (previous && *previous + 1 == at) score += 5;
    if (is_word_start(label, at)) score += 3;
    // The position is past the previous match by now, so the unsigned subtraction cannot wrap. The
    // cap keeps one long gap from costing more than 3.
    if (previous) score -= static_cast<int>(std::min<std::size_t>(at - *previous - 1, 3));
    previous = at;
    // Moves past the matched character, so a doubled letter in the pattern needs two in the label.
    ++at;
  }
  return score;
}

std::vector<std::size_t> visible_entries(std::span<const state::palette::PaletteEntry> entries,
                                         std::string_view pattern, bool filter) {
  std::vector<std::size_t> shown(entries.size());
  std::iota(shown.begin(), shown.end(), std::size_t{0});
  // A blank pattern, or filtering turned off, leaves the entries in their given order.
  if (!filter || pattern.find_first_not_of(' ') == std::string_view::npos) return shown;
  std::vector<std::pair<int, std::size_t>> scored;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (auto score = fuzzy_score(pattern, entries[i].label)) scored.emplace_back(*score, i);
  }
  // Stable, so entries with equal scores keep their given order and rows do not jump about.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  shown.clear();
  for (const auto& [score, i] : scored) shown.push_back(i);
  return shown;
}

std::optional<state::palette::WidgetOutcome> palette_widget(state::palette::PaletteWidgetState& state,
                                                            std::span<const state::palette::PaletteEntry> entries,
                                                            std::string_view placeholder_text, bool filter) {
  std::optional<state::palette::WidgetOutcome> outcome;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Raised above the other windows only when the palette (re)opens: focusing another window later
  // would take the keyboard from the text field.
  const bool raise = state.focus_text;

  // A dimmed layer over the whole window takes the clicks outside the palette, which close it.
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::SetNextWindowBgAlpha(0.35F);
  if (raise) ImGui::SetNextWindowFocus();
  // The background alpha set above replaces this colour's own, so the black is drawn at 35
  // percent.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
  ImGui::Begin("##command_palette_backdrop", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav);
  // A click outside the panel is the same as Escape: out of a search, or closed at the command list.
  if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    outcome = state::palette::WidgetOutcome{state::palette::WidgetOutcome::GoBack{}};
  ImGui::End();
  ImGui::PopStyleColor();

  // A window 1280 wide gives a palette of 600; one 500 wide gives 460.
  const float width = std::min(600.0F, viewport->Size.x - 40.0F);
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + (viewport->Size.x - width) * 0.5F, viewport->Pos.y + viewport->Size.y * 0.15F));
  ImGui::SetNextWindowSize(ImVec2(width, 0.0F));
  // Focused after the backdrop, which puts the palette in front of it.
  if (raise) ImGui::SetNextWindowFocus();
  ImGui::Begin("##command_palette", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_AlwaysAutoResize);

  // The text field also takes the keyboard back when no item is active, so typing goes on working
  // after a click elsewhere.
  if (state.focus_text || !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  state.focus_text = false;
  ImGui::SetNextItemWidth(-1.0F);
  const std::string placeholder(placeholder_text);
  const std::string before = state.query;
  ImGui::InputTextWithHint("##palette_query", placeholder.c_str(), &state.query);
  // A changed query may reorder the rows, so the selection returns to the first, the best match
  // when filtering.
  if (state.query != before) state.selected = 0;

  const std::vector<std::size_t> shown = visible_entries(entries, state.query, filter);
  bool moved = false;
  if (!shown.empty()) {
    if (key_pressed(ImGuiKey_DownArrow)) {
      state.selected = (state.selected + 1) % shown.size();
      moved = true;
    }
    if (key_pressed(ImGuiKey_UpArrow)) {
      // Adding the size first keeps the unsigned value from going below zero: with 5 rows, row 0
      // gives (0 + 5 - 1) % 5 = 4, the last.
      state.selected = (state.selected + shown.size() - 1) % shown.size();
      moved = true;
    }
  }
  // The list may be shorter than in the last frame; the Enter lookup below relies on this index
  // being in range.
  state.selected = shown.empty() ? 0 : std::min(state.selected, shown.size() - 1);

  const float row_height = ImGui::GetTextLineHeightWithSpacing();
  // Room for at least 1 and at most 14 rows; longer lists scroll.
  const float list_height =
      std::min(static_cast<float>(std::max<std::size_t>(shown.size(), 1)) * row_height, 14.0F * row_height);
  ImGui::BeginChild("##palette_entries", ImVec2(0.0F, list_height + ImGui::GetStyle().WindowPadding.y), false);
  for (std::size_t row = 0; row < shown.size(); ++row) {
    const state::palette::PaletteEntry& entry = entries[shown[row]];
    // The rows share one label, so the row number is what gives each its own id.
    ImGui::PushID(static_cast<int>(row));
    const bool selected = row == state.selected;
    if (ImGui::Selectable("##entry", selected, 0, ImVec2(0.0F, 0.0F))) {
      outcome = state::palette::WidgetOutcome{state::palette::WidgetOutcome::Chosen{entry.action}};
    }
    // Scrolling only after an arrow key leaves the mouse wheel free to move the list away from the
    // selection.
    if (selected && moved) ImGui::SetScrollHereY();
    // The pointer highlights the row it moves onto; resting on the list leaves the arrow keys in charge.
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    if (!moved && ImGui::IsItemHovered() && (delta.x != 0.0F || delta.y != 0.0F)) state.selected = row;
    ImGui::SameLine(ImGui::GetStyle().ItemSpacing.x);
    ImGui::TextUnformatted(entry.label.data(), entry.label.data() + entry.label.size());
    if (!entry.detail.empty()) {
      const float detail_width = ImGui::CalcTextSize(entry.detail.data(), entry.detail.data() + entry.detail.size()).x;
      ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - detail_width, 0.0F));
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      ImGui::TextUnformatted(entry.detail.data(), entry.detail.data() + entry.detail.size());
      ImGui::PopStyleColor();
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::End();

  // Read after the clicks, so a key pressed in the same frame replaces their outcome.
  if (key_pressed(ImGuiKey_Escape)) {
    outcome = state::palette::WidgetOutcome{state::palette::WidgetOutcome::GoBack{}};
  } else if ((key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)) && !shown.empty()) {
    // Alt+Enter is the alternate choice, which this program does not run: it only closes the palette.
    if (ImGui::GetIO().KeyAlt) {
      outcome = state::palette::WidgetOutcome{state::palette::WidgetOutcome::Close{}};
    } else {
      outcome =
          state::palette::WidgetOutcome{state::palette::WidgetOutcome::Chosen{entries[shown[state.selected]].action}};
    }
  }
  return outcome;
}

std::optional<state::palette::PaletteAction> show_command_palette(
    state::palette::PaletteState& state, const std::optional<quillhaven_config::db::DbPool>& pool) {
  if (!state.open) return std::nullopt;
  std::vector<state::palette::PaletteEntry> entries;
  if (state.mode) {
    // In a mode the rows come from search, run again on each frame the palette is open, and keep
    // its order without fuzzy filtering.
    state.filter_off = true;
    entries = state::palette::CommandPalette::search(state, *state.mode, pool);
  } else {
    state.filter_off = false;
    entries = state::palette::command_palette_entries();
  }
  auto outcome = palette_widget(state.widget, entries, placeholder(state.mode), !state.filter_off);
  if (!outcome) return std::nullopt;
  return state::palette::apply_outcome(state, std::move(*outcome));
}

}  // namespace quillhaven::app::command_palette
