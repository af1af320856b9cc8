/*
 * Draws the cells and the expanded details of a player row, and supplies the colours, period
 * choices and header texts that go with the table. The cells work on a prepared PlayerDetail and
 * report clicks through toggle and requests, so the row list is not changed while it is being
 * drawn. Notes are the exception: the details area edits them directly in the tracker and marks
 * the change. Row expansion is kept as an animated value in ImGui's storage, so the openness
 * functions have to run in the same window from frame to frame.
 */
#include "quillhaven/ui/player_tracker/rows.hpp"

#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/ui/player_tracker/row_fades.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/tracker_views/history.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillhaven::ui::player_tracker {
namespace {

namespace vm = quillhaven_viewmodel::player_tracker;

constexpr const char* kAliasGlyph = "\uE68E";
constexpr const char* kNotesGlyph = "\uE34C";
constexpr const char* kFindGlyph = "\uE30C";
constexpr const char* kAscendingGlyph = "\uE444";
constexpr const char* kDescendingGlyph = "\uE446";

struct PeriodEntry {
  TimePeriod period;
  std::string_view key;
};
// The array order is the order in the period list, and the same table serves the label lookup. A
// TimePeriod without an entry cannot be picked and has an empty label.
constexpr std::array<PeriodEntry, 6> kPeriods{{
    {TimePeriod::LastHour, "ui.player_tracker.period.past_hour"},
    {TimePeriod::LastSixHours, "ui.player_tracker.period.past_six_hours"},
    {TimePeriod::LastDay, "ui.player_tracker.period.past_day"},
    {TimePeriod::LastWeek, "ui.player_tracker.period.past_week"},
    {TimePeriod::LastMonth, "ui.player_tracker.period.past_month"},
    {TimePeriod::AllTime, "ui.player_tracker.period.all_time"},
}};

ImVec4 colour_of(Rgb rgb) {
  return ImVec4(static_cast<float>(rgb.r) / 255.0F, static_cast<float>(rgb.g) / 255.0F,
                static_cast<float>(rgb.b) / 255.0F, 1.0F);
}

// count selects the colour and need not be the number shown in text. Push and pop hang on the same
// condition, which keeps ImGui's style stack balanced.
void coloured_label(std::string_view text, std::uint64_t count, bool dark_mode) {
  const std::optional<Rgb> colour = encounter_colour(count, dark_mode);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, colour_of(*colour));
  app::ui_text::label(text);
  if (colour) ImGui::PopStyleColor();
}

// Opens the tooltip unconditionally, so callers test for hovering first. Wrapping scales with the
// font: at 13 pixels a line breaks at 390.
void tooltip(std::string_view text) {
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0F);
  app::ui_text::label(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string aliases_text(const std::vector<std::string>& aliases) {
  const std::string names = joined(aliases);
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.player_tracker.aliases_hover"),
                                            {{"names", names}});
}

// The collapsing triangle in a 10 x 10 area, turned from pointing right (closed) to pointing down (open).
bool expand_arrow(float openness) {
  // Read before the button is submitted, because that moves the cursor past the triangle's area.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float size = 10.0F;
  const bool clicked = ImGui::InvisibleButton("##expand", ImVec2(size, size));
  const ImVec2 centre(at.x + size * 0.5F, at.y + size * 0.5F);
  // Three quarters of the area, halved: 3.75 units from the centre to the tip.
  const float half = size * 0.75F * 0.5F;
  const float angle = std::clamp(openness, 0.0F, 1.0F) * std::numbers::pi_v<float> * 0.5F;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // Rotates a point about the centre. As y grows downwards, a quarter turn takes the tip from
  // (3.75, 0) to (0, 3.75), which points down.
  const auto turned = [&](float x, float y) { return ImVec2(centre.x + x * c - y * s, centre.y + x * s + y * c); };
  ImGui::GetWindowDrawList()->AddTriangleFilled(turned(half, 0.0F), turned(-half, -half), turned(-half, half),
                                                ImGui::GetColorU32(ImGuiCol_Text));
  return clicked;
}

void hand_cursor_when_hovered() {
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// Draws arrow, name, account id and alias glyph on one line. The inputs are const, yet toggle and
// requests carry the clicks back to the caller. The arrow's widget name is fixed, so rows need
// different IDs on the stack.
void name_cell(const PlayerRowInputs& in) {
  const PlayerDetail& detail = in.detail;
  // Line the arrow up with the text beside it.
  const float line = ImGui::GetTextLineHeight();
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::SetCursorPosY(start.y + std::max(0.0F, (line - 10.0F) * 0.5F));
  if (expand_arrow(in.openness)) in.toggle = true;
  ImGui::SameLine();
  // SameLine returns to the arrow's height, so the offset has to be undone or the name would sit
  // too low.
  ImGui::SetCursorPosY(start.y);
  coloured_label(detail.name, detail.encounters_in_range, in.dark_mode);
  ImGui::SameLine();
  const std::string id = std::to_string(detail.account_id);
  app::ui_text::weak_label(id);
  // The cursor, tooltip and click tests all refer to the id label drawn last, so no other widget
  // may be put between them.
  hand_cursor_when_hovered();
  if (ImGui::IsItemHovered()) tooltip(quillhaven_i18n::text("ui.player_tracker.copy_hv_id"));
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) in.requests.copied = id;
  if (!detail.aliases.empty()) {
    ImGui::SameLine();
    app::ui_text::label(kAliasGlyph);
    if (ImGui::IsItemHovered()) tooltip(aliases_text(detail.aliases));
  }
}

// The notes glyph appears only when there are notes, and a click on it toggles the row just as the
// arrow does. The search button merely records the account as a request.
void actions_cell(const PlayerRowInputs& in) {
  if (!in.detail.notes.empty()) {
    app::ui_text::label(kNotesGlyph);
    hand_cursor_when_hovered();
    if (ImGui::IsItemHovered()) tooltip(in.detail.notes);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) in.toggle = true;
    ImGui::SameLine();
  }
  if (ImGui::SmallButton((std::string(kFindGlyph) + "##find_matches").c_str())) {
    in.requests.find_matches = in.detail.account_id;
  }
  if (ImGui::IsItemHovered()) tooltip(quillhaven_i18n::text("ui.player_tracker.find_matches"));
}

}  // namespace

// Grades a count in pairs: 0 and 1 keep the normal text colour, 2 and 3 get the first shade, 4 and
// 5 the second, and 6 or more the third. A count of 5 in dark mode gives 232, 165, 74. The tests
// run upwards, so each needs just its upper bound.
std::optional<Rgb> encounter_colour(std::uint64_t count, bool dark_mode) {
  if (count < 2) return std::nullopt;
  if (count < 4) return dark_mode ? Rgb{229, 193, 88} : Rgb{119, 88, 0};
  if (count < 6) return dark_mode ? Rgb{232, 165, 74} : Rgb{138, 75, 0};
  return dark_mode ? Rgb{234, 112, 120} : Rgb{96, 17, 24};
}

std::string time_period_label(TimePeriod period) {
  for (const PeriodEntry& entry : kPeriods) {
    if (entry.period == period) return std::string(quillhaven_i18n::text(entry.key));
  }
  return {};
}

// Returns true only when a different period was chosen; clicking the current one changes nothing
// and returns false. The caller provides the surrounding popup or list.
bool time_period_options(TimePeriod& period) {
  bool changed = false;
  for (std::size_t i = 0; i < kPeriods.size(); ++i) {
    const PeriodEntry& entry = kPeriods[i];
    const bool selected = entry.period == period;
    // The index keeps the IDs distinct even if two translated labels read the same.
    ImGui::PushID(static_cast<int>(i));
    const std::string label(quillhaven_i18n::text(entry.key));
    if (ImGui::Selectable((label + "##period").c_str(), selected) && !selected) {
      period = entry.period;
      changed = true;
    }
    if (selected) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  return changed;
}

// Gives the account with its openness while the row is open or still closing, and nullopt once it
// is fully closed. A collapsed row therefore keeps being drawn until its fade has ended. The id
// mixes the account into a seed specific to this list, so the clan rows' values are stored apart.
std::optional<std::pair<AccountId, float>> expanded_player_openness(const std::set<AccountId>& expanded_players,
                                                                    AccountId account) {
  const ImGuiID seed = ImHashStr(kHistoricalRowId.data(), kHistoricalRowId.size());
  const ImGuiID id = ImHashData(&account, sizeof account, seed);
  const std::optional<float> value = animate_row(id, expanded_players.contains(account));
  if (!value) return std::nullopt;
  return std::pair{account, *value};
}

std::optional<std::pair<std::string, float>> expanded_clan_openness(const std::set<std::string>& expanded_clans,
                                                                    std::string_view tag) {
  const ImGuiID seed = ImHashStr(kClanRowId.data(), kClanRowId.size());
  const ImGuiID id = ImHashStr(tag.data(), tag.size(), seed);
  // The set is searched with a std::string built from the tag, since its keys are strings.
  const bool open = expanded_clans.find(std::string(tag)) != expanded_clans.end();
  const std::optional<float> value = animate_row(id, open);
  if (!value) return std::nullopt;
  return std::pair{std::string(tag), *value};
}

// Draws the cell for in.column; an unknown column draws nothing. Both counts and the name are
// coloured by the encounters in range, so a player with 9 encounters in total but 1 in range stays
// uncoloured.
void player_row_cell(const PlayerRowInputs& in) {
  const PlayerDetail& detail = in.detail;
  switch (in.column) {
    case 0: app::ui_text::label(detail.clan); break;
    case 1: name_cell(in); break;
    case 2: coloured_label(std::to_string(detail.total_encounters), detail.encounters_in_range, in.dark_mode); break;
    case 3: coloured_label(std::to_string(detail.encounters_in_range), detail.encounters_in_range, in.dark_mode); break;
    case 4:
      app::ui_text::label(detail.last_encounter_age);
      if (ImGui::IsItemHovered() && !detail.last_encounter_exact.empty()) tooltip(detail.last_encounter_exact);
      break;
    case 5: actions_cell(in); break;
    default: break;
  }
}

std::string arena_count_text(std::uint64_t count) {
  return quillhaven_i18n::counted(count, "ui.player_tracker.arena_count_one", "ui.player_tracker.arena_count");
}

// Draws the area below an expanded row. The texts come from detail, but the notes box needs the
// tracker's own entry, and without one the function ends after the hint.
void player_row_details(const PlayerDetail& detail, PlayerTracker& tracker) {
  // Position 0 wraps at the right edge of the content, so a long alias list stays inside the area.
  ImGui::PushTextWrapPos(0.0F);
  if (!detail.aliases.empty()) app::ui_text::label(aliases_text(detail.aliases));
  app::ui_text::label(quillhaven_i18n::fill_placeholders(
      quillhaven_i18n::text("ui.player_tracker.last_encountered_exact"), {{"timestamp", detail.last_encounter_exact}}));
  app::ui_text::label(arena_count_text(detail.total_encounters));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  app::ui_text::label(quillhaven_i18n::text("ui.player_tracker.notes_hint"));
  // find is used rather than operator[], which would add an empty player to the tracker just by
  // drawing.
  const auto player = tracker.tracked_players.find(detail.account_id);
  if (player == tracker.tracked_players.end()) return;
  ImGui::PushID(std::to_string(detail.account_id).c_str());
  // Three text lines plus the padding above and below: a line height of 13 with padding 3 gives
  // 45.
  const float height = ImGui::GetTextLineHeight() * 3.0F + ImGui::GetStyle().FramePadding.y * 2.0F;
  // Every edit is marked, so the save never misses one.
  if (ImGui::InputTextMultiline("##notes", &player->second.notes, ImVec2(-FLT_MIN, height))) {
    tracker.changes.mark_notes(detail.account_id);
  }
  ImGui::PopID();
}

// Adds the arrow glyph to the sorted column only, so a header gets wider when it becomes the sort
// key.
std::string column_header_label(std::string_view key, bool descending, bool sorted) {
  std::string out(quillhaven_i18n::text(key));
  if (sorted) {
    out += ' ';
    out += descending ? kDescendingGlyph : kAscendingGlyph;
  }
  return out;
}

// Measures the widest age text and the header with either arrow, so the column keeps its width
// when the sort direction flips. least is the lower limit.
float age_column_min_width(std::string_view key, float least) {
  const std::string age = vm::history::widest_encounter_age();
  const std::string ascending = column_header_label(key, false, true);
  const std::string descending = column_header_label(key, true, true);
  // These views point into the three strings above, which have to live until the measurement is
  // done.
  const std::string_view texts[] = {age, ascending, descending};
  return std::max(least, app::ui_text::widest_text(texts));
}

}  // namespace quillhaven::ui::player_tracker
