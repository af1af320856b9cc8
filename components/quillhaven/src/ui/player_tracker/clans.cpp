#include "quillhaven/ui/player_tracker/clans.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven/ui/player_tracker/player_menu.hpp"
#include "quillhaven_config/index/lookups.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <spdlog/spdlog.h>

#include <limits>
#include <mutex>

namespace quillhaven::ui::player_tracker {
namespace {

namespace cl = quillhaven_viewmodel::player_tracker::clans;
namespace idx = quillhaven_config::index;

auto logger() { return krev_core::logging::get("quillhaven::ui::player_tracker"); }

// Both reads without source or time limits; a failed one leaves its part empty.
cl::ClanBreakdown read_breakdown(const quillhaven_config::db::DbPool& pool) {
  cl::ClanBreakdown out;
  if (auto players = idx::distinct_players(pool, {})) {
    out.latest_clans.reserve(players->size());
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
  return out;
}

// The period's cut-off moved back to the start of its minute, so the rows stay valid within a minute; the
// exact one when the minute's start is not representable.
std::optional<Instant> rows_cutoff(TimePeriod period, Instant now) {
  auto exact = quillhaven_viewmodel::player_tracker::period_cutoff(period, now);
  if (!exact) return std::nullopt;
  const std::int64_t seconds = exact->seconds - (exact->seconds % 60 + 60) % 60;
  if (!krev_core::is_representable(seconds)) return exact;
  return Instant{seconds, 0};
}

bool ready(const std::shared_future<cl::ClanBreakdown>& future) {
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

ClanViewCache& clan_view_of(PlayerTracker& tracker) {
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

  const auto keep = [&] {
    if (!view.breakdown || view.breakdown->tracker_revision != revision) return false;
    // An older generation still serves for a while; it keeps its generation so later frames check again.
    return view.breakdown->index_generation == in.index_generation ||
           in.clock - view.breakdown->read_at < kClanReadInterval;
  };
  if (!keep() && !view.pending_read) {
    if (in.pool && in.runtime) {
      // The index may be held by the save's write transaction, which waits for the tracker's lock that
      // the caller holds: the read runs on the runtime and is taken on a later frame.
      auto promise = std::make_shared<std::promise<cl::ClanBreakdown>>();
      view.pending_read = promise->get_future().share();
      in.runtime->spawn([promise, pool = *in.pool, revision, generation = in.index_generation, at = in.clock] {
        cl::ClanBreakdown read = read_breakdown(pool);
        read.tracker_revision = revision;
        read.index_generation = generation;
        read.read_at = at;
        promise->set_value(std::move(read));
      });
    } else {
      cl::ClanBreakdown empty;
      empty.tracker_revision = revision;
      empty.index_generation = in.index_generation;
      empty.read_at = in.clock;
      view.breakdown = std::move(empty);
    }
  }

  // The rows follow the breakdown; until the first read arrives there are none.
  if (!view.breakdown) return;
  const cl::ClanRowsKey key{view.breakdown->tracker_revision, view.breakdown->index_generation,
                            tracker.show_division_mates, tracker.filter_time_period,
                            rows_cutoff(tracker.filter_time_period, in.now)};
  if (view.rows && view.rows_key == key) return;
  view.rows = cl::clan_breakdown(tracker.tracked_players, view.breakdown->latest_clans, view.breakdown->corrections,
                                 key.cutoff, key.show_division_mates);
  view.rows_key = key;
}

ClanSortedBy clan_header_click(ClanSortedBy current, int column) {
  using F = ClanSortedBy::Field;
  static constexpr F fields[] = {F::Clan, F::Members, F::Matches, F::MatchesInRange, F::Sightings, F::LastSeen};
  if (column < 0 || column >= static_cast<int>(std::size(fields))) return current;
  const F field = fields[column];
  if (current.field == field) {
    current.order = current.order == SortOrder::Asc ? SortOrder::Desc : SortOrder::Asc;
    return current;
  }
  return {field, field == F::Clan ? SortOrder::Asc : SortOrder::Desc};
}

float clan_row_top(std::size_t row, const std::map<std::size_t, float>& openness,
                   const std::map<std::uint64_t, float>& heights) {
  float top = kClanRowHeight * static_cast<float>(row);
  for (auto it = openness.begin(); it != openness.end() && it->first < row; ++it) {
    const auto height = heights.find(it->first);
    if (height != heights.end()) top += it->second * height->second;
  }
  return top;
}

void show_clans_table(PlayerTracker&, Instant, ClanRequests&) {}
void show_clans_tab(state::tab_state::TabState&) {}

}  // namespace quillhaven::ui::player_tracker
