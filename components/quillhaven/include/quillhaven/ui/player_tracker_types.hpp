#pragma once
// The player tracker's in-memory record: the tracked players and the tracker tab's view settings.

#include "quillhaven_config/settings/tracker_view.hpp"
#include "quillhaven_viewmodel/tracked_player.hpp"

#include <unordered_map>

namespace quillhaven::ui::tracker {

struct PlayerTracker {
  std::unordered_map<quillhaven_viewmodel::AccountId, quillhaven_viewmodel::TrackedPlayer> tracked_players;
  quillhaven_config::settings::TimePeriod filter_time_period = quillhaven_config::settings::TimePeriod::LastDay;
  quillhaven_config::settings::TrackerSettings settings;  // sorts, filter text, view modes
  // The derived lookups are rebuilt from tracked_players when this is set.
  bool needs_rebuild = false;
  bool operator==(const PlayerTracker&) const = default;
};

}  // namespace quillhaven::ui::tracker
