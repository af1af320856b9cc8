#pragma once
// The rows of the player tracker's historical players table: which tracked players are listed for the
// filter, period and division setting, and in which order.

#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_viewmodel::player_tracker {

// The start of the period: only encounters strictly after it count. None for all time.
std::optional<Instant> period_cutoff(TimePeriod period, Instant now);

// The player's counted encounter times strictly after `cutoff` (all without one); while division mates are
// hidden, the times in its division list do not count.
std::uint64_t count_in_range(const TrackedPlayer& player, const std::optional<Instant>& cutoff,
                             bool show_division_mates);
// Whether a tracked player becomes a historical row: a counted encounter after `cutoff`, and `filter`
// (already lower-cased) found in its clan, last name or one of its names, only A to Z folded.
bool player_row_visible(const TrackedPlayer& player, const std::optional<Instant>& cutoff, bool show_division_mates,
                        std::string_view filter);
// The latest counted encounter time, or none.
std::optional<Instant> latest_counted_encounter(const TrackedPlayer& player, bool show_division_mates);
// The counted battles: its arena ids, less those in its division list while division mates are hidden.
std::uint64_t counted_battles(const TrackedPlayer& player, bool show_division_mates);

// The table's order, and how long the passing of time alone leaves it as it is: while the period's cut-off
// stays before `holds_before` (none: for good, as for all time).
struct TimedPlayerOrder {
  std::vector<AccountId> rows;
  std::optional<Instant> holds_before;
};
TimedPlayerOrder timed_player_order(const PlayerTracker& tracker, Instant now);

// The order the historical table drew last, with what it was made from.
struct PlayerOrderCache {
  std::uint64_t revision = 0;
  std::size_t players = 0;
  SortedBy sort_order;
  std::string filter;
  TimePeriod period = TimePeriod::AllTime;
  bool division_mates = false;
  std::optional<Instant> cutoff;
  TimedPlayerOrder order;
};

// `timed_player_order` of one tracker, kept in `cache` between frames: made again only when its players
// changed (the revision or their number), or the sort, filter, period or division setting, or when the
// period's cut-off reached `holds_before` or went back. Valid until `cache` is next used.
const std::vector<AccountId>& cached_player_order(std::shared_ptr<const PlayerOrderCache>& cache,
                                                  const PlayerTracker& tracker, Instant now);

// The keys of the listed players in the table's order; the user's own accounts are never listed. Players equal
// in the sort column keep the map's iteration order, in both directions.
std::vector<AccountId> tracker_player_order(const PlayerTracker& tracker, Instant now);
std::vector<AccountId> tracker_player_order(const PlayerTracker& tracker);

}  // namespace quillhaven_viewmodel::player_tracker
