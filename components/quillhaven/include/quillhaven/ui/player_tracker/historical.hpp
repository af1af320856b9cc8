#pragma once
// The Historical sub-tab: its table of tracked players and its frame.

#include "quillhaven/state/replay_workspace/replay_workspace.hpp"
#include "quillhaven/ui/player_tracker/rows.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillhaven::state::tab_state {
class TabState;
}

namespace quillhaven::ui::player_tracker {

using quillhaven_viewmodel::player_tracker::SortedBy;

inline constexpr float kHistoricalRowHeight = 30.0F;
inline constexpr std::size_t kHistoricalColumns = 6;

// Row number to a value: measured detail heights, and the openness of the rows that are open at all.
using RowValues = std::map<std::uint64_t, float>;

// What the historical table draws with in one frame.
struct HistoricalTable {
  PlayerTracker& tracker;
  std::optional<Instant> cutoff;
  std::vector<AccountId> rows;  // in display order
  RowValues& heights;
  RowValues openness;
  Instant now;
  TrackerRowRequests& requests;
  bool dark_mode = true;
};

// The listed players' accounts in display order.
std::vector<AccountId> historical_rows(const PlayerTracker& tracker, Instant now);

// What the cells of a row show; none past the rows or for an account no longer tracked.
std::optional<PlayerDetail> build_player_detail(const HistoricalTable& table, std::uint64_t row);

// The top of `row` in the table's body: 30 points a row plus the opened part of each expanded row above it.
float historical_row_top(const RowValues& openness, const RowValues& heights, std::uint64_t row);
// The row under the height `y` of the body (may be the row count when `y` lies past the last row).
std::uint64_t historical_row_at(const RowValues& openness, const RowValues& heights, float y, std::uint64_t rows);

// The header's sort column for the table's columns 0 to 4; none for the last one.
std::optional<SortedBy::Field> historical_sort_field(std::size_t column);
// A header click: the sorted column flips its order, another column becomes the sorted one, ascending.
void click_historical_header(SortedBy& order, SortedBy::Field field);

// What the options bar and table ask of the frame besides the rows' requests.
struct HistoricalTableOutput {
  bool clear_stats = false;  // "Clear Stats" was pressed
  bool header_clicked = false;
};

// The order a table keeps between frames; none makes it anew each frame.
using PlayerOrderSlot = std::shared_ptr<const quillhaven_viewmodel::player_tracker::PlayerOrderCache>;

// The options bar and the table of the Historical sub-tab, drawn under the tracker's write lock.
HistoricalTableOutput show_historical_table(PlayerTracker& tracker, Instant now, bool replays_readable,
                                            TrackerRowRequests& requests, bool dark_mode,
                                            PlayerOrderSlot* order = nullptr);

// Every replay of a workspace's listing with its entry's kind byte, in the listing's order.
std::vector<std::pair<std::filesystem::path, std::uint8_t>> collect_listing_paths(
    const state::replay_workspace::ListingMap& listing);

// The Historical sub-tab's body, once a frame: draws under the tracker's write lock, then carries out what
// the table asked for.
void show_historical_tab(state::tab_state::TabState& tab_state, PlayerOrderSlot* order = nullptr);

}  // namespace quillhaven::ui::player_tracker
