#pragma once
// The rows of the player tracker's historical players table: which tracked players are listed for the
// filter, period and division setting, and in which order.

#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <optional>
#include <vector>

namespace quillhaven_viewmodel::player_tracker {

// The start of the period: only encounters strictly after it count. None for all time.
std::optional<Instant> period_cutoff(TimePeriod period, Instant now);

// The keys of the listed players in the table's order. Players equal in the sort column keep the map's
// iteration order, in both directions.
std::vector<AccountId> tracker_player_order(const PlayerTracker& tracker, Instant now);
std::vector<AccountId> tracker_player_order(const PlayerTracker& tracker);

}  // namespace quillhaven_viewmodel::player_tracker
