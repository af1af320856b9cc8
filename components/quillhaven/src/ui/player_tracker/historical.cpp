/*
 * Draws the sortable table of tracked players and runs the jobs that fill it from the index or
 * from replay files. show_historical_tab takes the tracker's exclusive lock, applies the job
 * results that have arrived and draws the table; once the lock is released, it acts on the
 * requests collected while drawing. The table submits only the rows near the visible range and
 * puts one tall spacer row in place of those above and one in place of those below. This works
 * only if the row arithmetic matches the drawn heights, including the measured, animated height of
 * expanded rows.
 */
#include "quillhaven/ui/player_tracker/historical.hpp"

#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven/ui/player_tracker/player_menu.hpp"

#include "quillhaven/app/clipboard/gui_clipboard.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/indexing/player_inspector.hpp"
#include "quillhaven/ui/player_tracker/refresh.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"
#include "quillhaven_viewmodel/tracker_views/history.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <source_location>
#include <string_view>

namespace quillhaven::ui::player_tracker {
namespace {

namespace vm = quillhaven_viewmodel::player_tracker;
using Field = SortedBy::Field;

struct ColumnLayout {
  std::string_view key;  // empty: no header
  // Empty for a column that cannot be sorted; header_cell then draws nothing for it.
  std::optional<Field> field;
  float initial = 0.0F;
  float min = 0.0F;
  float max = FLT_MAX;
};
// The position in this array is the column number used everywhere: column 1 is tested for as the
// player column, kLastEncounteredColumn names another, and player_row_cell receives the number
// too. Reordering the entries means changing those places as well.
constexpr std::array<ColumnLayout, kHistoricalColumns> kColumns{{
    {"ui.player_tracker.column.clan", Field::Clan, 70.0F, 40.0F, 200.0F},
    {"ui.player_tracker.column.player_name", Field::Name, 220.0F, 120.0F, 600.0F},
    {"ui.player_tracker.column.total_encounters", Field::TimesEncountered, 110.0F, 60.0F, 250.0F},
    {"ui.player_tracker.column.encounters_in_range", Field::TimesEncounteredInTimeRange, 150.0F, 60.0F, 300.0F},
    {"ui.player_tracker.column.last_encountered", Field::LastEncountered, 130.0F, 80.0F, 300.0F},
    {"", std::nullopt, 70.0F, 4.0F, FLT_MAX},
}};
// The player column while a row is expanded: a column of its own, so each state keeps the width it was given.
constexpr ColumnLayout kExpandedPlayerColumn{"ui.player_tracker.column.player_name", Field::Name, 420.0F, 420.0F,
                                             600.0F};

constexpr float kHeaderRowHeight = 20.0F;
constexpr std::size_t kLastEncounteredColumn = 4;

// The column's layout in the current language and font: the ages' column is never narrower than its texts.
ColumnLayout column_layout(std::size_t column, bool expanded) {
  // Only the player column has a second layout; the other columns are the same whether or not a
  // row is expanded.
  ColumnLayout layout = column == 1 && expanded ? kExpandedPlayerColumn : kColumns[column];
  if (column == kLastEncounteredColumn) {
    layout.min = age_column_min_width(layout.key, layout.min);
    // A raised minimum can pass the other two values, and std::clamp needs its lower bound to be
    // no greater than its upper one. If the texts need 150, the initial 130 becomes 150 and the
    // maximum stays 300; if they need 320, all three become 320.
    layout.initial = std::max(layout.initial, layout.min);
    layout.max = std::max(layout.max, layout.min);
  }
  return layout;
}

// The height a row has beyond the plain one: a measured height of 80 at openness 0.25 gives 20. A
// row that was not measured yet adds nothing, and a negative height counts as 0.
float extra_of(const RowValues& heights, std::uint64_t row, float openness) {
  const auto height = heights.find(row);
  return height == heights.end() ? 0.0F : openness * std::max(0.0F, height->second);
}

// Widths the table keeps for the player column, one per state, and the state of the last frame.
struct PlayerColumnMemory {
  ImGuiID collapsed_width = 0;
  ImGuiID expanded_width = 0;
  ImGuiID expanded_state = 0;
};

// The ids depend on the id stack at the call, so they have to be made at the same place in every
// frame. The one caller is fit_column_widths, inside the table.
PlayerColumnMemory player_column_memory() {
  return {ImGui::GetID("player_tracker_historical_player"), ImGui::GetID("player_tracker_historical_player_expanded"),
          ImGui::GetID("player_tracker_historical_expanded_state")};
}

// ImGui 1.86 tables know no largest width, and the player column switches widths with its state: both are
// applied before the table lays itself out.
void fit_column_widths(bool expanded) {
  ImGuiTable* table = ImGui::GetCurrentTable();
  if (!table) return;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const PlayerColumnMemory memory = player_column_memory();
  // -1 means that no state has been stored yet: there is no earlier width to save, and the player
  // column keeps what ImGui gave it in this frame.
  const int last_state = storage->GetInt(memory.expanded_state, -1);
  const int state = expanded ? 1 : 0;
  // Read before any change below, since this is the width that belongs to the state being left.
  const float current = table->Columns[1].WidthRequest;
  if (last_state != -1 && last_state != state) {
    // Keep the width of the state being left, and bring back that of the state being entered.
    storage->SetFloat(last_state == 1 ? memory.expanded_width : memory.collapsed_width, current);
    const ColumnLayout& entered = expanded ? kExpandedPlayerColumn : kColumns[1];
    // A state entered for the first time has no stored width and starts at its initial one.
    // Expanding from 220 for the first time stores 220 and sets 420; collapsing later stores the
    // expanded width and brings back 220.
    const float width = storage->GetFloat(expanded ? memory.expanded_width : memory.collapsed_width, entered.initial);
    ImGui::TableSetColumnWidth(1, std::clamp(width, entered.min, entered.max));
  }
  storage->SetInt(memory.expanded_state, state);
  for (std::size_t c = 0; c < kHistoricalColumns; ++c) {
    const ColumnLayout layout = column_layout(c, expanded);
    const float width = table->Columns[c].WidthRequest;
    // A column without a width has nothing to fit yet. In a frame where the state changed, the
    // player column was dealt with above, and the width read here is not fitted a second time.
    if (width <= 0.0F || (c == 1 && last_state != state)) continue;
    const float fitted = std::clamp(width, layout.min, layout.max);
    if (fitted != width) ImGui::TableSetColumnWidth(static_cast<int>(c), fitted);
  }
}

// Returns whether the header was clicked. The click changes the sort order at once, but the rows
// of this frame were put in order before, so the new order needs another frame. kColumns serves
// both states, because the expanded player column has the same key and field.
bool header_cell(PlayerTracker& tracker, std::size_t column) {
  const ColumnLayout& layout = kColumns[column];
  if (!layout.field) return false;
  const bool sorted = tracker.sort_order.field == *layout.field;
  const std::string label = column_header_label(layout.key, tracker.sort_order.order == vm::SortOrder::Desc, sorted);
  ImGui::PushID(static_cast<int>(column));
  const bool clicked = app::ui_text::table_header(label, true);
  ImGui::PopID();
  if (clicked) click_historical_header(tracker.sort_order, *layout.field);
  return clicked;
}

// The rows' openness for this frame: only the rows that are expanded or were open in the last frame are
// asked, so a table without expanded rows pays nothing.
RowValues collect_openness(PlayerTracker& tracker, const std::vector<AccountId>& rows) {
  RowValues out;
  std::set<AccountId> open_now;
  // No row is expanded and none was open in the last frame, so there is nothing to ask and nothing
  // to update.
  if (tracker.expanded_players.empty() && tracker.historical_open_rows.empty()) return out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const AccountId account = rows[r];
    if (!tracker.expanded_players.contains(account) && !tracker.historical_open_rows.contains(account)) continue;
    if (const auto value = expanded_player_openness(tracker.expanded_players, account)) {
      // The result is keyed by this frame's row number, which the layout needs, while the memory
      // between frames is kept by account, because row numbers change with sorting and filtering.
      out.emplace(r, value->second);
      open_now.insert(account);
    }
  }
  // Replaces the old set, so an account that gave no openness, or is no longer among the rows, is
  // not asked again unless it is expanded.
  tracker.historical_open_rows = std::move(open_now);
  return out;
}

// The period, the division switch and the name filter are edited in the tracker directly, so the
// caller must hold its lock. The two buttons only set flags, which show_historical_tab acts on
// after unlocking.
void options_bar(PlayerTracker& tracker, bool replays_readable, TrackerRowRequests& requests,
                 HistoricalTableOutput& output) {
  app::repeated_widgets::WrapRow row("historical_options");
  row.item();
  // ImGui does not draw what follows "##" but does hash it into the id, so controls whose
  // translations happen to be equal stay distinct.
  if (ImGui::Button((std::string(quillhaven_i18n::text("ui.player_tracker.clear_stats")) + "##clear_stats").c_str())) {
    output.clear_stats = true;
  }
  row.item();
  ImGui::SetNextItemWidth(160.0F);
  const std::string preview = time_period_label(tracker.filter_time_period);
  if (ImGui::BeginCombo("##player_inspector_time_period_selection", preview.c_str())) {
    time_period_options(tracker.filter_time_period);
    ImGui::EndCombo();
  }
  row.item();
  const std::string division =
      std::string(quillhaven_i18n::text("ui.player_tracker.show_division_mates")) + "##show_division_mates";
  ImGui::Checkbox(division.c_str(), &tracker.show_division_mates);
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    app::ui_text::label(quillhaven_i18n::text("ui.player_tracker.show_division_mates_hover"));
    ImGui::EndTooltip();
  }
  // The filter's label and its field move together.
  row.item();
  ImGui::BeginGroup();
  app::ui_text::label(quillhaven_i18n::text("ui.player_tracker.player_filter"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(200.0F);
  ImGui::InputText("##player_filter", &tracker.player_filter);
  ImGui::EndGroup();
  row.item();
  // Greyed out while neither the index nor a listing with loaded game data could supply players.
  ImGui::BeginDisabled(!replays_readable);
  const std::string populate =
      std::string(quillhaven_i18n::text("ui.player_tracker.populate_from_replays")) + "##populate_from_replays";
  if (ImGui::Button(populate.c_str())) requests.populate = true;
  ImGui::EndDisabled();
}

// The cells of one row at its place in the body.
void draw_row(HistoricalTable& table, std::uint64_t row, float band_top) {
  const std::optional<PlayerDetail> detail = build_player_detail(table, row);
  // Striping goes by the row's number in the whole table, not by its place on screen, so the
  // stripes move with the rows while scrolling.
  if (row % 2 == 1) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TableRowBgAlt));
  if (!detail) {
    // The account is no longer tracked. The row stays blank at the height it was given, so the
    // rows below keep their computed places.
    ImGui::TableSetColumnIndex(0);
    return;
  }
  const AccountId account = detail->account_id;
  // The id comes from the account and not from the row number, so widget state stays with the
  // player when sorting or filtering moves the row.
  ImGui::PushOverrideID(ImHashData(&account, sizeof account, ImGui::GetID("player_tracker_historical_player")));
  const auto open = table.openness.find(row);
  const float openness = open == table.openness.end() ? 0.0F : open->second;
  // The cells only set this flag. It is applied after the last cell, so the set of expanded
  // players does not change halfway through a row.
  bool toggle = false;
  // Centres widgets of frame height in the plain row height; a frame taller than the row gets no
  // inset.
  const float inset = std::max(0.0F, (kHistoricalRowHeight - ImGui::GetFrameHeight()) * 0.5F);
  for (std::size_t c = 0; c < kHistoricalColumns; ++c) {
    ImGui::TableSetColumnIndex(static_cast<int>(c));
    ImGui::PushID(static_cast<int>(c));
    const float left = ImGui::GetCursorScreenPos().x;
    // Each cell starts from the same band top, so the cells stay in line with each other even
    // where the row is taller because of its details.
    ImGui::SetCursorScreenPos(ImVec2(left, band_top + inset));
    player_row_cell({static_cast<std::uint8_t>(c), *detail, openness, toggle, table.requests, table.dark_mode});
    if (c == 1 && openness > 0.0F) {
      const float width = ImGui::GetContentRegionAvail().x;
      const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
      // With the column's left edge scrolled out of the clip rectangle the details are not drawn,
      // and the height measured before remains in use.
      if (width > 0.0F && left >= clip.Min.x && left <= clip.Max.x) {
        ImGui::SetCursorScreenPos(ImVec2(left, band_top + kHistoricalRowHeight));
        // At least one pixel, because BeginChild takes a size of 0 as "use the remaining space".
        // This matters in the first frame of opening, when no height has been measured.
        const float shown = std::max(1.0F, extra_of(table.heights, row, openness));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
        if (ImGui::BeginChild("player_tracker_historical_player_expanded", ImVec2(width, shown), false,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
          player_row_details(*detail, table.tracker);
          // The cursor now stands below the content, so its y is the full height of the details
          // even while the child shows just a part of them. extra_of scales this value by the
          // openness.
          table.heights[row] = ImGui::GetCursorPosY();
        }
        // ImGui requires EndChild whatever BeginChild returned, so it stands outside the
        // condition.
        ImGui::EndChild();
        ImGui::PopStyleVar();
      }
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  // erase returns 0 when the account was not expanded, and only then is it inserted: one
  // expression for both directions of the toggle.
  if (toggle && !table.tracker.expanded_players.erase(account)) table.tracker.expanded_players.insert(account);
}

// With 1000 rows of which 40 to 70 are needed, one spacer takes the place of rows 0 to 39, those
// 31 rows are drawn one by one, and a second spacer fills in for the rest. The scroll range is
// then that of the full table.
void draw_body(HistoricalTable& table) {
  const auto count = static_cast<std::uint64_t>(table.rows.size());
  if (count == 0) return;
  const float scroll = ImGui::GetScrollY();
  const float view = ImGui::GetWindowHeight();
  // Starts 30 pixels above the scroll position as a margin, but not above the top of the table.
  const std::uint64_t first = historical_row_at(table.openness, table.heights, std::max(0.0F, scroll - 30.0F), count);
  std::uint64_t last = historical_row_at(table.openness, table.heights, scroll + view, count);
  // Turns the last visible row into an exclusive end. historical_row_at returns count for a
  // position below the last row, so the sum has to be capped.
  last = std::min(count, last + 1);
  const float first_top = historical_row_top(table.openness, table.heights, first);
  if (first_top > 0.0F) ImGui::TableNextRow(ImGuiTableRowFlags_None, first_top);
  for (std::uint64_t row = first; row < last; ++row) {
    const auto open = table.openness.find(row);
    const float extra = open == table.openness.end() ? 0.0F : extra_of(table.heights, row, open->second);
    // The row's height uses the measurement known before drawing; a new one made in draw_row takes
    // effect for this row in the next layout.
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kHistoricalRowHeight + extra);
    ImGui::TableSetColumnIndex(0);
    draw_row(table, row, ImGui::GetCursorScreenPos().y);
  }
  // The distance between two row tops is the height of everything from last to the end, opened
  // rows included.
  const float rest = historical_row_top(table.openness, table.heights, count) -
                     historical_row_top(table.openness, table.heights, last);
  if (rest > 0.0F) ImGui::TableNextRow(ImGuiTableRowFlags_None, rest);
}

// The focused workspace: the open one with the focused id, else the main one.
const state::replay_workspace::ReplayWorkspace& focused_workspace(const state::tab_state::TabState& state) {
  const auto open = state.workspaces.find(state.active_workspace);
  return open == state.workspaces.end() ? state.replay_workspace : open->second;
}

bool game_data_loaded(const state::tab_state::TabState& state) {
  // A provider alone is not enough: at least one build has to be loaded.
  return state.krev_data && !state.krev_data->loaded_builds().empty();
}

bool index_available(const state::tab_state::TabState& state) { return state.db_pool && state.runtime; }

std::function<void()> waker(const state::tab_state::TabState& state) {
  // Keeps its own copy of the context handle and no reference to the state, so a job can hold the
  // callback beyond this frame. A null context makes it do nothing.
  return [gui = state.gui_context] {
    if (gui) gui->request_repaint(std::source_location::current());
  };
}

// Starts "player-inspector" over the focused workspace's listing, when it can be parsed.
void populate_from_files(state::tab_state::TabState& state) {
  const auto& workspace = focused_workspace(state);
  // Returns without a message. The button can be enabled through the index alone, so a fallback
  // from the index may arrive here with no listing or no loaded build.
  if (!workspace.listing || !game_data_loaded(state)) return;
  std::vector<std::filesystem::path> paths;
  for (auto& [path, kind] : collect_listing_paths(*workspace.listing)) paths.push_back(std::move(path));
  state.background_tasks.push_back(
      task::indexing::start_populating_player_inspector(std::move(paths), *state.krev_data, state.player_tracker));
}

}  // namespace

std::vector<AccountId> historical_rows(const PlayerTracker& tracker, Instant now) {
  return vm::tracker_player_order(tracker, now);
}

// Gives nullopt for a row past the end and for an account that is no longer tracked. The last
// encounter, the total and the count in range all follow the same division mates switch, so the
// figures of a row agree with each other.
std::optional<PlayerDetail> build_player_detail(const HistoricalTable& table, std::uint64_t row) {
  if (row >= table.rows.size()) return std::nullopt;
  const AccountId account = table.rows[row];
  const auto found = table.tracker.tracked_players.find(account);
  if (found == table.tracker.tracked_players.end()) return std::nullopt;
  const TrackedPlayer& player = found->second;
  const bool division_mates = table.tracker.show_division_mates;
  PlayerDetail detail;
  detail.clan = player.clan;
  detail.name = player.last_name;
  for (const std::string& name : player.names) {
    if (name != player.last_name) detail.aliases.push_back(name);
  }
  // A std::set is in byte order already.
  detail.notes = player.notes;
  // When no encounter counts under the switch, both age texts keep their default values.
  if (const auto latest = vm::latest_counted_encounter(player, division_mates)) {
    detail.last_encounter_age = vm::history::format_encounter_age(*latest, table.now);
    detail.last_encounter_exact = vm::history::format_local_timestamp(*latest);
  }
  detail.account_id = account;
  detail.total_encounters = vm::counted_battles(player, division_mates);
  detail.encounters_in_range = vm::count_in_range(player, table.cutoff, division_mates);
  return detail;
}

// The plain height times the row number, plus what the opened rows above add. With row 2 half open
// and measured at 80, row 5 starts at five plain heights plus 40. The early break relies on
// RowValues being in ascending row order; the cost grows with the opened rows, not with the size
// of the table.
float historical_row_top(const RowValues& openness, const RowValues& heights, std::uint64_t row) {
  float top = kHistoricalRowHeight * static_cast<float>(row);
  for (const auto& [k, value] : openness) {
    if (k >= row) break;
    top += extra_of(heights, k, value);
  }
  return top;
}

// The inverse of historical_row_top: the row that covers y. Take a plain height H and row 2 fully
// open with 40 extra: y = 3H + 30 still lies in row 2, while y = 4H + 40 passes it, loses the 40
// and gives row 4.
std::uint64_t historical_row_at(const RowValues& openness, const RowValues& heights, float y, std::uint64_t rows) {
  if (y <= 0.0F) return 0;
  float before = 0.0F;  // what the opened rows above add
  for (const auto& [k, value] : openness) {
    if (k >= rows) break;
    const float top = kHistoricalRowHeight * static_cast<float>(k) + before;
    // y lies above this opened row, so it falls on a plain row and only the extras summed up so
    // far count.
    if (y < top) break;
    const float extra = extra_of(heights, k, value);
    if (y < top + kHistoricalRowHeight + extra) return k;
    before += extra;
  }
  const auto plain = static_cast<std::uint64_t>(std::max(0.0F, (y - before) / kHistoricalRowHeight));
  // May return rows itself, one past the last row, when y lies below the table; callers have to
  // allow for that.
  return std::min(rows, plain);
}

// nullopt both for the column without a header and for a number past the last column.
std::optional<SortedBy::Field> historical_sort_field(std::size_t column) {
  return column < kColumns.size() ? kColumns[column].field : std::nullopt;
}

// The active column switches direction; another column starts ascending. From Name ascending, a
// click on Name gives descending, and a click on Clan after that gives Clan ascending.
void click_historical_header(SortedBy& order, SortedBy::Field field) {
  if (order.field == field) {
    order.order = order.order == vm::SortOrder::Asc ? vm::SortOrder::Desc : vm::SortOrder::Asc;
  } else {
    order = {field, vm::SortOrder::Asc};
  }
}

// The caller must hold the tracker's lock. The options are drawn first, so a changed period or
// filter already applies to the cutoff and the rows of this frame. With an order slot the row
// order comes from that cache; with null it is worked out in each call.
HistoricalTableOutput show_historical_table(PlayerTracker& tracker, Instant now, bool replays_readable,
                                            TrackerRowRequests& requests, bool dark_mode, PlayerOrderSlot* order) {
  HistoricalTableOutput output;
  options_bar(tracker, replays_readable, requests, output);
  ImGui::Dummy(ImVec2(0.0F, 10.0F));
  ImGui::Separator();

  HistoricalTable table{
      tracker,
      vm::period_cutoff(tracker.filter_time_period, now),
      order != nullptr ? vm::cached_player_order(*order, tracker, now) : historical_rows(tracker, now),
      tracker.historical_row_heights,
      {},
      now,
      requests,
      dark_mode};
  table.openness = collect_openness(tracker, table.rows);

  // Asks about all players, not just the listed ones: an expanded player hidden by the filter
  // keeps the wide player column. Read once, so setup and width fitting agree even if a row is
  // toggled while drawing.
  const bool expanded = !tracker.expanded_players.empty();
  // Vertical padding would make each row taller than the height requested for it, and the tops
  // computed by historical_row_top would drift away from the drawn rows.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(ImGui::GetStyle().CellPadding.x, 0.0F));
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                     ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit;
  if (ImGui::BeginTable("player_tracker_historical", static_cast<int>(kHistoricalColumns), kFlags)) {
    for (std::size_t c = 0; c < kHistoricalColumns; ++c) {
      const ColumnLayout layout = column_layout(c, expanded);
      const char* id = c == 1 ? (expanded ? "##player_expanded" : "##player") : "##column";
      ImGui::TableSetupColumn(id, ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort, layout.initial);
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    // Has to come after the columns are set up and before the first TableNextRow, which locks the
    // layout.
    fit_column_widths(expanded);
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderRowHeight);
    for (std::size_t c = 0; c < kHistoricalColumns; ++c) {
      ImGui::TableSetColumnIndex(static_cast<int>(c));
      if (header_cell(tracker, c)) output.header_clicked = true;
    }
    draw_body(table);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  return output;
}

// A null entry keeps its path with origin 0, so its file still takes part when the players are
// populated from replays.
std::vector<std::pair<std::filesystem::path, std::uint8_t>> collect_listing_paths(
    const state::replay_workspace::ListingMap& listing) {
  std::vector<std::pair<std::filesystem::path, std::uint8_t>> out;
  out.reserve(listing.size());
  for (const auto& [path, entry] : listing) out.emplace_back(path, entry ? entry->origin : std::uint8_t{0});
  return out;
}

void show_historical_tab(state::tab_state::TabState& state, PlayerOrderSlot* order) {
  TrackerRowRequests requests;
  HistoricalTableOutput output;
  TrackerIndexJobs& jobs = tracker_index_jobs_of(state);
  // Both outlive the locked block, because the fallback to the replay files is decided after
  // unlocking.
  bool refresh_rebuilt = false;
  bool refresh_done = false;
  {
    std::unique_lock lock(state.player_tracker->lock);
    PlayerTracker& tracker = state.player_tracker->value;
    const Instant now = Instant::now();

    // The index is read on the runtime; what it found is applied here, under the lock, on a later frame.
    if (auto rows = jobs.division_pass.take()) {
      if (apply_division_mates(tracker, *rows)) tracker.raise_revision();
    }
    if (auto refresh = jobs.refresh.take()) {
      // An answer that arrived and an answer that rebuilt the tracker are noted separately: the
      // fallback at the end needs an answer that rebuilt nothing.
      refresh_done = true;
      refresh_rebuilt = apply_index_refresh(tracker, *refresh);
    }
    follow_own_accounts(state, tracker, waker(state));
    if (index_available(state) && !tracker.division_pass_done) {
      // Set first: a failed pass is not retried while the tracker stays loaded.
      tracker.division_pass_done = true;
      // A pass that is already running is left to finish instead of being started a second time.
      if (!jobs.division_pass.started()) {
        jobs.division_pass = record_division_mates(*state.runtime, *state.db_pool, waker(state));
      }
    }

    const auto& workspace = focused_workspace(state);
    // Either source is enough to enable the button; the index needs neither a listing nor loaded
    // game data.
    const bool replays_readable = index_available(state) || (workspace.listing && game_data_loaded(state));
    output = show_historical_table(tracker, now, replays_readable, requests,
                                   state.effective_theme == state::tab_state::Theme::Dark, order);
  }

  // The tracker's lock has been released here. What follows works from the local requests and
  // output.
  if (requests.copied) {
    std::string text = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.player_tracker.copied_hv_id"),
                                                          {{"id", *requests.copied}});
    state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
      toasts.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Success, std::move(text)));
    });
    app::clipboard::set_gui_clipboard(*requests.copied);
  }
  if (requests.find_matches) {
    request_search(state, player_matches_query(*requests.find_matches));
  }
  // Clearing is only asked for here, not done. A confirmation that is already waiting is not
  // replaced.
  if (output.clear_stats && !state.pending_confirmation) {
    state.pending_confirmation =
        state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::ClearTrackerStats{}};
  }
  // The rows were ordered before the click was seen, so another frame is requested to show the new
  // order without waiting for input.
  if (output.header_clicked && state.gui_context) state.gui_context->request_repaint(std::source_location::current());
  if (requests.populate) {
    // The index first; the replay files when it is missing, fails or knows nobody.
    if (index_available(state)) {
      // A click during a running refresh starts no second one. The fallback flag is set only along
      // with a refresh started by this button.
      if (!jobs.refresh.started()) {
        jobs.refresh = refresh_tracker_from_index(*state.runtime, *state.db_pool, waker(state));
        jobs.populate_falls_back = true;
      }
    } else {
      populate_from_files(state);
    }
  }
  // The order of the conditions matters: the flag is read and cleared only once an answer is in,
  // and it is cleared even if the refresh succeeded. A later refresh that did not come from the
  // button therefore does not start parsing files.
  if (refresh_done && std::exchange(jobs.populate_falls_back, false) && !refresh_rebuilt) populate_from_files(state);
}

}  // namespace quillhaven::ui::player_tracker
