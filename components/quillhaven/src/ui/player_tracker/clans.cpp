/*
 * Builds and draws the player tracker's table of clans. Each frame, show_clans_tab takes the
 * tracker's lock, has refresh_clan_breakdown bring the cached rows up to date and show_clans_table
 * draw them; clicks that ask for a search are noted and carried out after the lock is released.
 * The index is read on the runtime and the result comes back through a future that each frame
 * polls without waiting. The ClanViewCache held by the tracker carries the breakdown, the rows,
 * the measured member lists and the column widths from one frame to the next.
 */
#include "quillhaven/ui/player_tracker/clans.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven/ui/player_tracker/player_menu.hpp"
#include "quillhaven/ui/player_tracker/refresh.hpp"
#include "quillhaven_config/index/lookups.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/tracker_views/history.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <source_location>
#include <mutex>

namespace quillhaven::ui::player_tracker {
namespace {

namespace cl = quillhaven_viewmodel::player_tracker::clans;
namespace idx = quillhaven_config::index;

// A repaint once a read has finished, so its result shows without waiting for input.
std::function<void()> repaint(const state::tab_state::TabState& state) {
  if (!state.gui_context) return {};
  // The callback keeps its own copy of the context handle, so it can run on another thread without
  // touching the tab state.
  return [gui = state.gui_context] { gui->request_repaint(std::source_location::current()); };
}

auto logger() { return krev_core::logging::get("quillhaven::ui::player_tracker"); }

// Both reads without source or time limits; a failed one leaves its part empty.
cl::ClanBreakdown read_breakdown(const quillhaven_config::db::DbPool& pool) {
  cl::ClanBreakdown out;
  if (auto players = idx::distinct_players(pool, {})) {
    out.latest_clans.reserve(players->size());
    // Should an account come up twice, the later entry wins.
    for (auto& player : *players) out.latest_clans.insert_or_assign(player.account_id, std::move(player.clan));
  } else {
    logger()->warn("clan breakdown: distinct_players failed: {}", players.error().to_string());
  }
  if (auto corrections = idx::clan_history_corrections(pool, {})) {
    out.corrections.reserve(corrections->size());
    for (auto& c : *corrections) {
      out.corrections.push_back({c.account_id, c.arena_id, Instant{c.timestamp, 0}, std::move(c.clan)});
    }
  } else {
    logger()->warn("clan breakdown: clan_history_corrections failed: {}", corrections.error().to_string());
  }
  // Revision, generation and read time are not set here; the task that calls this fills them in.
  return out;
}

// The period's cut-off moved back to the start of its minute, so the rows stay valid within a minute; the
// exact one when the minute's start is not representable.
std::optional<Instant> rows_cutoff(TimePeriod period, Instant now) {
  auto exact = quillhaven_viewmodel::player_tracker::period_cutoff(period, now);
  if (!exact) return std::nullopt;
  // The double remainder keeps the result at or below the exact second for negative values too:
  // 125 gives 125 - 5 = 120, and -5 gives -5 - 55 = -60, where a plain remainder would give 0.
  const std::int64_t seconds = exact->seconds - (exact->seconds % 60 + 60) % 60;
  if (!krev_core::is_representable(seconds)) return exact;
  return Instant{seconds, 0};
}

bool ready(const std::shared_future<cl::ClanBreakdown>& future) {
  // A wait of zero only asks for the state, so a frame does not block on a running read.
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

ClanViewCache& clan_view_of(PlayerTracker& tracker) {
  // Made on first use. The reference returned stays valid as long as the tracker keeps this
  // pointer.
  if (!tracker.clan_view) tracker.clan_view = std::make_shared<ClanViewCache>();
  return *tracker.clan_view;
}

void refresh_clan_breakdown(PlayerTracker& tracker, const ClanRefreshInputs& in) {
  ClanViewCache& view = clan_view_of(tracker);
  const std::uint64_t revision = tracker.revision;

  // A read that finished since the last frame replaces the breakdown.
  if (view.pending_read && ready(*view.pending_read)) {
    view.breakdown = view.pending_read->get();
    view.pending_read.reset();
  }

  // Tells whether the breakdown may stay. A changed tracker revision ends it at once; a changed
  // index generation only does so when kClanReadInterval has passed since read_at. With a
  // breakdown of generation 7 and an index now at 8, the old one serves until the interval is
  // over, and then one new read starts.
  const auto keep = [&] {
    if (!view.breakdown || view.breakdown->tracker_revision != revision) return false;
    // An older generation still serves for a while; it keeps its generation so later frames check again.
    return view.breakdown->index_generation == in.index_generation ||
           in.clock - view.breakdown->read_at < kClanReadInterval;
  };
  // One read at a time: while one is pending no other starts, and the rows go on using the old
  // breakdown.
  if (!keep() && !view.pending_read) {
    if (in.pool && in.runtime) {
      // The index may be held by the save's write transaction, which waits for the tracker's lock that
      // the caller holds: the read runs on the runtime and is taken on a later frame.
      auto promise = std::make_shared<std::promise<cl::ClanBreakdown>>();
      view.pending_read = promise->get_future().share();
      // Revision, generation and clock are captured as they are when the read starts. A change
      // made while it runs therefore differs from what the result carries, and keep() notices it
      // once the result is taken.
      in.runtime->spawn([promise, pool = *in.pool, revision, generation = in.index_generation, at = in.clock,
                         done = in.read_done] {
        cl::ClanBreakdown read = read_breakdown(pool);
        read.tracker_revision = revision;
        read.index_generation = generation;
        read.read_at = at;
        // The value is set before the repaint is asked for, so the frame that follows finds the
        // future ready.
        promise->set_value(std::move(read));
        if (done) done();
      });
    } else {
      // Without a pool or runtime nothing can be read. An empty breakdown still lets the rows be
      // built from the tracker's own data, instead of leaving the table waiting for a first read.
      cl::ClanBreakdown empty;
      empty.tracker_revision = revision;
      empty.index_generation = in.index_generation;
      empty.read_at = in.clock;
      view.breakdown = std::move(empty);
    }
  }

  // The rows follow the breakdown; until the first read arrives there are none.
  if (!view.breakdown) return;
  // Everything that should rebuild the rows has to be in this key. The cut-off is part of it, so
  // with a period that has one the rows are rebuilt when its minute changes. Tracked players and
  // own accounts are not: a change to them that raises no revision shows only once another part of
  // the key differs.
  const cl::ClanRowsKey key{view.breakdown->tracker_revision, view.breakdown->index_generation,
                            tracker.show_division_mates, tracker.filter_time_period,
                            rows_cutoff(tracker.filter_time_period, in.now)};
  if (view.rows && view.rows_key == key) return;
  view.rows = cl::clan_breakdown(tracker.tracked_players, view.breakdown->latest_clans, view.breakdown->corrections,
                                 key.cutoff, key.show_division_mates, tracker.own_accounts);
  view.rows_key = key;
}

ClanSortedBy clan_header_click(ClanSortedBy current, int column) {
  using F = ClanSortedBy::Field;
  // Listed in the order of the table's columns. header_row compares the enum's numeric value with
  // the column number, so the enum, this list and kClanColumns have to agree.
  static constexpr F fields[] = {F::Clan, F::Members, F::Matches, F::MatchesInRange, F::Sightings, F::LastSeen};
  // The seventh column has no field to sort by, so it and any other number outside the list leave
  // the order as it is.
  if (column < 0 || column >= static_cast<int>(std::size(fields))) return current;
  const F field = fields[column];
  if (current.field == field) {
    current.order = current.order == SortOrder::Asc ? SortOrder::Desc : SortOrder::Asc;
    return current;
  }
  // A newly chosen column starts with the largest or latest first, the clan name with A first.
  // From Clan ascending, a click on column 2 gives Matches descending, and a second click there
  // Matches ascending.
  return {field, field == F::Clan ? SortOrder::Asc : SortOrder::Desc};
}

float clan_row_top(std::size_t row, const std::map<std::size_t, float>& openness,
                   const std::map<std::uint64_t, float>& heights) {
  // Adds the open parts of the rows above to their plain heights. With row 1 half open and its
  // list measured at 80, row 3 starts at 3 * kClanRowHeight + 40, while row 1 itself does not
  // move. An open row without a measured height adds nothing yet.
  float top = kClanRowHeight * static_cast<float>(row);
  for (auto it = openness.begin(); it != openness.end() && it->first < row; ++it) {
    const auto height = heights.find(it->first);
    if (height != heights.end()) top += it->second * height->second;
  }
  return top;
}

namespace {

// The width is the one a column is set up with; the other two are the range that
// clamp_column_widths holds it to.
struct ClanColumn {
  const char* key;  // none for the last column
  float width;
  float min_width;
  float max_width;
};
constexpr ClanColumn kClanColumns[] = {
    {"ui.player_tracker.column.clan", 110.0F, 60.0F, 450.0F},
    {"ui.player_tracker.column.members", 90.0F, 50.0F, 200.0F},
    {"ui.player_tracker.column.matches", 90.0F, 50.0F, 200.0F},
    {"ui.player_tracker.column.encounters_in_range", 150.0F, 60.0F, 300.0F},
    {"ui.player_tracker.column.sightings", 100.0F, 50.0F, 250.0F},
    {"ui.player_tracker.column.last_encountered", 130.0F, 80.0F, 300.0F},
    {nullptr, 70.0F, 4.0F, FLT_MAX},
};
// The clan column while a clan row is expanded: a column of its own, so its width does not carry over.
constexpr ClanColumn kExpandedClanColumn{"ui.player_tracker.column.clan", 320.0F, 320.0F, 450.0F};
constexpr float kHeaderHeight = 20.0F;
constexpr int kLastEncounteredColumn = 5;

// The column's widths in the current language and font: the ages' column is never narrower than its texts.
ClanColumn clan_column(int column, bool expanded) {
  ClanColumn spec = column == 0 && expanded ? kExpandedClanColumn : kClanColumns[column];
  if (column == kLastEncounteredColumn) {
    // Width and maximum rise with the minimum, as std::clamp needs a minimum no greater than the
    // maximum. If the texts need 340, all three become 340.
    spec.min_width = age_column_min_width(spec.key, spec.min_width);
    spec.width = std::max(spec.width, spec.min_width);
    spec.max_width = std::max(spec.max_width, spec.min_width);
  }
  return spec;
}

bool dark_theme() {
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  // Weighted brightness of the window background; the weights add up to 1, so a grey of 0.2 gives
  // 0.2 and counts as dark.
  return 0.299F * bg.x + 0.587F * bg.y + 0.114F * bg.z < 0.5F;
}

void options_bar(PlayerTracker& tracker) {
  app::repeated_widgets::WrapRow row("clan_options");
  row.item();
  ImGui::SetNextItemWidth(160.0F);
  if (ImGui::BeginCombo("##player_tracker_clans_time_period_selection",
                        time_period_label(tracker.filter_time_period).c_str())) {
    time_period_options(tracker.filter_time_period);
    ImGui::EndCombo();
  }
  row.item();
  ImGui::Checkbox(std::string(quillhaven_i18n::text("ui.player_tracker.show_division_mates")).c_str(),
                  &tracker.show_division_mates);
  if (ImGui::IsItemHovered()) {
    const auto hover = quillhaven_i18n::text("ui.player_tracker.show_division_mates_hover");
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
    ImGui::EndTooltip();
  }
}

void header_row(PlayerTracker& tracker) {
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderHeight);
  // A copy, so that a click on one header does not change how the headers after it are drawn. The
  // rows were sorted before this runs, so the new order shows on the next frame.
  const auto order = tracker.clan_sort_order;
  for (int column = 0; column < 6; ++column) {
    ImGui::TableSetColumnIndex(column);
    const bool sorted = static_cast<int>(order.field) == column;
    const std::string label = column_header_label(kClanColumns[column].key, order.order == SortOrder::Desc, sorted);
    ImGui::PushID(column);
    if (app::ui_text::table_header(label, true)) tracker.clan_sort_order = clan_header_click(order, column);
    ImGui::PopID();
  }
}

// Keeps each column inside its range of widths; the clan column takes the width it had in the other state
// when a first row opens or the last one closes.
void clamp_column_widths(ClanViewCache& view, bool expanded) {
  ImGuiTable* table = ImGui::GetCurrentTable();
  if (table == nullptr) return;
  // Slot 0 holds the clan column's width with no clan expanded, slot 1 the width with one. If it
  // is 140 wide when the first row opens, 140 goes into slot 0 and the column takes the value of
  // slot 1, which the loop below then brings into range.
  if (view.drawn_expanded && *view.drawn_expanded != expanded && table->Columns[0].WidthRequest > 0.0F) {
    view.clan_column_width[*view.drawn_expanded ? 1 : 0] = table->Columns[0].WidthRequest;
    ImGui::TableSetColumnWidth(0, view.clan_column_width[expanded ? 1 : 0]);
  }
  view.drawn_expanded = expanded;
  for (int column = 0; column < 7 && column < table->ColumnsCount; ++column) {
    const ClanColumn spec = clan_column(column, expanded);
    const float width = table->Columns[column].WidthRequest;
    // A width that is not positive has not been settled by ImGui yet, so there is nothing to
    // clamp.
    if (width <= 0.0F) continue;
    const float clamped = std::clamp(width, spec.min_width, spec.max_width);
    if (clamped != width) ImGui::TableSetColumnWidth(column, clamped);
  }
}

}  // namespace

void show_clans_table(PlayerTracker& tracker, Instant now, ClanRequests& requests) {
  namespace history = quillhaven_viewmodel::player_tracker::history;
  options_bar(tracker);
  ImGui::Dummy(ImVec2(0.0F, 10.0F));
  ImGui::Separator();

  ClanViewCache& view = clan_view_of(tracker);
  // Until the first read arrives there is nothing to show yet, not an empty list.
  if (!view.rows) return;
  const std::vector<ClanRow>& rows = *view.rows;
  if (rows.empty()) {
    const auto text = quillhaven_i18n::text("ui.player_tracker.clan_no_data");
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    return;
  }

  const auto order = cl::clan_row_order(rows, tracker.clan_sort_order.field,
                                        tracker.clan_sort_order.order == SortOrder::Desc);
  // Keyed by the position on screen, not by the index into rows: order[r] is the index of the row
  // drawn at position r. Closed rows are left out.
  std::map<std::size_t, float> openness;
  for (std::size_t r = 0; r < order.size(); ++r) {
    if (auto open = expanded_clan_openness(tracker.expanded_clans, rows[order[r]].clan); open && open->second > 0.0F) {
      openness.emplace(r, open->second);
    }
  }
  const bool expanded = !tracker.expanded_clans.empty();

  constexpr ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                                    ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit;
  if (!ImGui::BeginTable("player_tracker_clans", 7, flags)) return;
  ImGui::TableSetupScrollFreeze(0, 1);
  for (int column = 0; column < 7; ++column) {
    const ClanColumn spec = clan_column(column, expanded);
    // The expanded clan column gets an id outside the 0 to 6 of the ordinary ones, so the two
    // cannot be mixed up.
    const ImGuiID id = column == 0 && expanded ? 100 : static_cast<ImGuiID>(column);
    ImGui::TableSetupColumn(column == 0 && expanded ? "##clan_expanded" : "##column", ImGuiTableColumnFlags_WidthFixed,
                            spec.width, id);
  }
  // ImGui locks the column layout with the first row, so widths have to be set after the columns
  // are declared and before header_row.
  clamp_column_widths(view, expanded);
  header_row(tracker);

  // Only rows that reach into the visible part are drawn; the others become one spacer each run.
  const float body_top = ImGui::GetCursorPosY();
  // Measured from the top of the first row, like clan_row_top. With the header ending at 20, a
  // scroll of 300 and a window height of 400, the visible part runs from 280 to 680; a row from
  // 230 to 270 is skipped, one from 250 to 290 is drawn.
  const float visible_top = ImGui::GetScrollY() - body_top;
  const float visible_bottom = visible_top + ImGui::GetWindowHeight();
  float skipped = 0.0F;
  // The spacer takes up the height of the rows left out, so the drawn ones keep their place and
  // the scroll range its length.
  const auto flush_spacer = [&] {
    if (skipped <= 0.0F) return;
    ImGui::TableNextRow(ImGuiTableRowFlags_None, skipped);
    skipped = 0.0F;
  };
  const bool dark = dark_theme();
  for (std::size_t r = 0; r < order.size(); ++r) {
    const auto open = openness.find(r);
    const float open_share = open != openness.end() ? open->second : 0.0F;
    // Measured when the list at this position was last drawn. A list opened for the first time has
    // no height yet, so its row starts at the plain height and grows on the next frame.
    const auto measured = view.member_list_heights.find(r);
    const float extra = measured != view.member_list_heights.end() ? open_share * measured->second : 0.0F;
    const float top = clan_row_top(r, openness, view.member_list_heights);
    const float height = kClanRowHeight + extra;
    if (top + height < visible_top || top > visible_bottom) {
      skipped += height;
      continue;
    }
    flush_spacer();
    const ClanRow& row = rows[order[r]];
    ImGui::TableNextRow(ImGuiTableRowFlags_None, height);
    if (r % 2 == 1) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TableRowBgAlt));
    ImGui::PushID(static_cast<int>(r));
    const std::string age = history::format_encounter_age(row.last_seen, now);
    const std::string exact = history::format_local_timestamp(row.last_seen);
    for (int column = 0; column < 7; ++column) {
      // ImGui returns false for a column that is clipped away. The skip comes before PushID, so
      // the id stack stays balanced.
      if (!ImGui::TableSetColumnIndex(column)) continue;
      ImGui::PushID(column);
      const float cell_left = ImGui::GetCursorScreenPos().x;
      const float cell_width = ImGui::GetContentRegionAvail().x;
      ImGui::BeginChild("cell", ImVec2(cell_width, kClanRowHeight), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
      ImGui::SetCursorPosY((kClanRowHeight - ImGui::GetFrameHeight()) / 2.0F);
      ImGui::AlignTextToFramePadding();
      bool toggle = false;
      const ClanCellInputs inputs{column,      open_share,    row.clan,         row.members.size(), row.matches,
                                  row.matches_in_range,      row.sightings,    row.sightings_in_range,
                                  age,         exact,         dark};
      clan_row_cell(inputs, toggle, requests.clan);
      ImGui::EndChild();
      if (toggle) {
        // erase returns 0 when the clan was not expanded, and then it is added. The openness of
        // this frame is already worked out, so the change shows from the next one.
        if (!tracker.expanded_clans.erase(row.clan)) tracker.expanded_clans.insert(row.clan);
      }
      const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
      if (column == 0 && open_share > 0.0F && cell_width > 0.0F && cell_left >= clip.Min.x && cell_left <= clip.Max.x) {
        // The members take as much of their height as the row has opened.
        const float shown = std::max(1.0F, extra);
        ImGui::BeginChild("members", ImVec2(cell_width, shown), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoBackground);
        const float start = ImGui::GetCursorPosY();
        clan_member_list(row.members, tracker.tracked_players, requests.member);
        // The cursor moves by the full height of the list even where the child cuts it off, so the
        // whole list is measured while it is still opening.
        view.member_list_heights.insert_or_assign(r, ImGui::GetCursorPosY() - start);
        ImGui::EndChild();
      }
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  // Rows left out at the end still need their spacer, or the table could not be scrolled down to
  // them.
  flush_spacer();
  ImGui::EndTable();
}

void show_clans_tab(state::tab_state::TabState& state) {
  ClanRequests requests;
  {
    std::unique_lock lock(state.player_tracker->lock);
    PlayerTracker& tracker = state.player_tracker->value;
    const Instant now = Instant::now();
    // The division-mate pass, once per loaded tracker, shared with the Historical sub-tab.
    TrackerIndexJobs& jobs = tracker_index_jobs_of(state);
    if (state.db_pool && state.runtime && !tracker.division_pass_done && !jobs.division_pass.started()) {
      // Set when the pass starts, not when it ends, so later frames do not start another for this
      // tracker.
      tracker.division_pass_done = true;
      jobs.division_pass = record_division_mates(*state.runtime, *state.db_pool, repaint(state));
    }
    if (auto mates = jobs.division_pass.take(); mates && apply_division_mates(tracker, *mates)) {
      // Raised before the refresh below, which then sees the new revision in this same frame and
      // starts a read for it if none is pending.
      tracker.raise_revision();
    }
    follow_own_accounts(state, tracker, repaint(state));
    refresh_clan_breakdown(tracker, {state.runtime, state.db_pool, task::indexing::replay_index_generation(), now,
                                     std::chrono::steady_clock::now(), repaint(state)});
    show_clans_table(tracker, now, requests);
  }
  // The lock is released by now, so request_search is not called while this function holds it.
  if (requests.member) request_search(state, player_matches_query(*requests.member));
  if (requests.clan) request_search(state, free_text_query(*requests.clan));
}

}  // namespace quillhaven::ui::player_tracker
