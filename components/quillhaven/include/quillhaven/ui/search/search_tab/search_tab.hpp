#pragma once
// The Search tab: the query bar on top, the game-mode hint and the match count under it, then the results.
// Every database access is a task on the runtime; the tab applies their answers at the start of a frame and
// never waits for the database.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/search/query_bar/widget.hpp"
#include "quillhaven/ui/search/search_tab/results_table.hpp"
#include "quillhaven/ui/search/search_tab/search_tasks.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::ui::search::search_tab {

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::nanoseconds LOOKUP_DEBOUNCE = std::chrono::milliseconds(150);
inline constexpr std::chrono::nanoseconds TASK_REPAINT = std::chrono::milliseconds(50);
// While replays are being indexed the results follow, searching again at most this often.
inline constexpr std::chrono::nanoseconds INDEX_RESEARCH_INTERVAL = std::chrono::seconds(2);

struct SearchTabPorts {
  // Draws a replay's hover preview inside an open tooltip; none: the preview button only renders.
  PreviewSource preview_source;
  // The ship's display name in the game data of a build, when that build is loaded; none otherwise. Without
  // it the names come from the loaded builds of the working state's registry.
  std::function<std::optional<std::string>(std::uint64_t ship_id, std::uint32_t build)> ship_display_name;
  // The monotonic clock of the look-up debounce; the steady clock when empty.
  std::function<Clock::time_point()> now;
  // Raised after each replay written into the index; none: the results do not follow the index.
  std::function<std::uint64_t()> index_generation;
};

struct SearchTab {
  SearchTab();

  query_bar::QueryBar bar;
  std::optional<std::int64_t> missing_game_mode_count;
  std::optional<std::pair<ValueLookup, Clock::time_point>> pending_lookup;
  std::optional<ValueLookup> inflight_lookup;
  std::vector<idx::SearchResultRow> results;
  bool truncated = false;
  std::vector<idx::IndexSourceRow> sources;
  std::vector<MapNameEntry> map_names;
  std::vector<std::string> maps;
  std::optional<PreviewHover> preview_hover;
  util::ui_channel::QueueHandle<SearchEvent> inbox;
  SearchSender sender;
  std::set<std::uint64_t> requested_ship_ids;
  std::set<std::int64_t> requested_account_ids;
  std::uint64_t generation = 0;
  std::uint64_t pending_tasks = 0;
  // Set from the start: the first frame with the database lists the battles of the (restored or empty) query.
  bool rerun = true;
  bool startup_lookups_started = false;
  // The index generation the latest search saw, and when a change of it last started one.
  std::optional<std::uint64_t> seen_index_generation;
  std::optional<Clock::time_point> index_research_at;
  SearchTabPorts ports;
};

// One frame of the tab, drawn into the current window.
void show_search_results(state::tab_state::TabState& state, SearchTab& tab);

// The ship column of one result row: the build's display name, else the indexed name unless it is only the
// ship id's digits, else "[id]"; none without a ship.
std::optional<std::string> result_ship_label(const idx::SearchResultRow& row, const SearchTab& tab,
                                             state::tab_state::TabState& state);

// Every ship id and account id that a roster term of the query compares with.
std::pair<std::vector<std::uint64_t>, std::vector<std::int64_t>> collect_query_ids(const QueryExpr& query);

struct SortChoice {
  std::uint8_t key = 0;
  bool descending = true;
  friend bool operator==(const SortChoice&, const SortChoice&) = default;
};
// The stored sort column and direction as the search's key: "Ship" (and a name no column has) is the date,
// descending.
SortChoice sort_from_settings(std::string_view column, bool descending);
// "Date", "Map", "Mode", "Outcome", "Damage", "Kills", "Pr".
std::string_view sort_column_name(std::uint8_t key);
// A click on a header: another key starts in its own direction (descending but for map and mode), the same
// key flips once and then goes back to the date, descending.
SortChoice next_sort(SortChoice current, std::uint8_t clicked);

// Makes the Search tab the body of the main dock's Search tab.
std::shared_ptr<SearchTab> install_search_tab(app::shell::App& app, SearchTabPorts ports = {});

}  // namespace quillhaven::ui::search::search_tab
