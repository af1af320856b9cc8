#pragma once
// The player tracker's view and sort settings, stored under the `player_tracker.*` keys.

#include "quillhaven_config/settings/types.hpp"

#include <string>

namespace quillhaven_config::settings {

enum class WinRateMode { Overall, Ship };
enum class CurrentMatchViewMode { Compact, Detailed };
enum class TimePeriod { LastHour, LastSixHours, LastDay, LastWeek, LastMonth, AllTime };
// The tabs of the player tracker's own dock.
enum class PlayerTrackerSubTab { Historical, CurrentMatch, Clans };

// A field of the player list carrying its direction; stored as {"Name":"Asc"}.
struct SortedBy {
  enum class Field { Name, Clan, LastEncountered, TimesEncountered, TimesEncounteredInTimeRange };
  Field field = Field::TimesEncounteredInTimeRange;
  SortOrder order = SortOrder::Desc;
  bool operator==(const SortedBy&) const = default;
};

// A field of the clan list carrying its direction.
struct ClanSortedBy {
  enum class Field { Clan, Members, Matches, MatchesInRange, Sightings, LastSeen };
  Field field = Field::Matches;
  SortOrder order = SortOrder::Desc;
  bool operator==(const ClanSortedBy&) const = default;
};

struct ViewModes {
  WinRateMode win_rate_mode = WinRateMode::Overall;
  CurrentMatchViewMode current_match_view_mode = CurrentMatchViewMode::Detailed;
  bool show_division_mates = false;
  bool operator==(const ViewModes&) const = default;
};

// The six keys that the tracker save writes when they changed.
struct TrackerSettings {
  ViewModes view_modes;
  SortedBy sort_order;
  ClanSortedBy clan_sort_order;
  std::string player_filter;
  bool operator==(const TrackerSettings&) const = default;
};

}  // namespace quillhaven_config::settings
