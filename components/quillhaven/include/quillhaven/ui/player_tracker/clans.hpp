#pragma once
// The Clans sub-tab: clans from the tracked players and the replay index.

#include "quillhaven/ui/player_tracker/rows.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_viewmodel/tracker_views/clans.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::state::tab_state {
class TabState;
}

namespace quillhaven::ui::player_tracker {

using quillhaven_viewmodel::player_tracker::ClanSortedBy;
using quillhaven_viewmodel::player_tracker::SortOrder;
using quillhaven_viewmodel::player_tracker::clans::ClanRow;
using quillhaven_viewmodel::player_tracker::clans::ClanViewCache;

inline constexpr float kClanRowHeight = 30.0F;
// How long a breakdown read under an older index generation is still used.
inline constexpr std::chrono::seconds kClanReadInterval{5};

// What refresh_clan_breakdown works with; the pool and runtime are absent until the program has them.
struct ClanRefreshInputs {
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  std::optional<quillhaven_config::db::DbPool> pool;
  std::uint64_t index_generation = 0;
  Instant now;                                  // for the period's cut-off
  std::chrono::steady_clock::time_point clock;  // for the re-read interval
  std::function<void()> read_done;              // runs on the worker when a read finished (a repaint)
};

// Brings the tracker's clan breakdown and rows up to date. It never waits on the index: a read runs as a
// job on the runtime and its result is taken on a later call. Holds no lock; the caller holds the tracker's.
void refresh_clan_breakdown(PlayerTracker& tracker, const ClanRefreshInputs& inputs);

// The tracker's Clans view state, made on first use.
ClanViewCache& clan_view_of(PlayerTracker& tracker);

// The table's first choice of order for a column, and the sort after a click on column `column`'s header.
ClanSortedBy clan_header_click(ClanSortedBy current, int column);

// The top of each row `r` from the top of the table body: 30 × r plus the open share of the member lists
// of the rows above it.
float clan_row_top(std::size_t row, const std::map<std::size_t, float>& openness,
                   const std::map<std::uint64_t, float>& heights);

// The request slots that one frame of the clans table fills.
struct ClanRequests {
  std::optional<AccountId> member;
  std::optional<std::string> clan;
};

// The options bar and the table of the Clans view, drawn from the tracker's cached rows.
void show_clans_table(PlayerTracker& tracker, Instant now, ClanRequests& requests);

// One frame of the Clans sub-tab.
void show_clans_tab(state::tab_state::TabState& state);

}  // namespace quillhaven::ui::player_tracker
