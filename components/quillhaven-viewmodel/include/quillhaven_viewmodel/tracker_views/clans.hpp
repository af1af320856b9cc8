#pragma once
// The player tracker's clan table: every encounter of every tracked player attributed to the clan the
// player was in at that battle, tallied per clan.

#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillhaven_viewmodel::player_tracker::clans {

using Timestamp = Instant;

// A battle in which an account was seen under a clan other than its latest one.
struct ClanCorrection {
  AccountId account_id = 0;
  ArenaId arena_id = 0;
  Timestamp timestamp;
  std::string clan;
};

struct ClanMember {
  AccountId account_id = 0;
  std::uint64_t matches = 0;
  friend bool operator==(const ClanMember&, const ClanMember&) = default;
};

struct ClanRow {
  std::string clan;
  std::vector<ClanMember> members;     // most battles first, then by account id
  std::uint64_t matches = 0;           // distinct battles
  std::uint64_t matches_in_range = 0;  // distinct encounter instants inside the period
  std::uint64_t sightings = 0;         // (member, battle) pairs
  std::uint64_t sightings_in_range = 0;
  Timestamp last_seen;
  friend bool operator==(const ClanRow&, const ClanRow&) = default;
};

// Rows by distinct battles, most first, then by clan tag in byte order. Only instants strictly after
// `period_start` count as inside the period; without one the whole history does. The players of
// `left_out` (the user's own accounts) are no members and count nowhere.
std::vector<ClanRow> clan_breakdown(const TrackedPlayers& tracked_players,
                                    const std::unordered_map<AccountId, std::string>& latest_clans,
                                    const std::vector<ClanCorrection>& corrections,
                                    const std::optional<Timestamp>& period_start, bool include_division_mates,
                                    const std::unordered_set<AccountId>& left_out = {});

// The indices of `rows` in the clan table's order: by `column`, reversed when `descending`, and among
// equal values by clan tag in ascending byte order whatever the direction.
std::vector<std::size_t> clan_row_order(const std::vector<ClanRow>& rows, ClanSortedBy::Field column, bool descending);
// The Clans view's names for the breakdown and its order.
inline std::vector<ClanRow> aggregate_clans(const TrackedPlayers& tracked_players,
                                            const std::unordered_map<AccountId, std::string>& latest_clans,
                                            const std::vector<ClanCorrection>& corrections,
                                            const std::optional<Timestamp>& period_start, bool include_division_mates,
                                            const std::unordered_set<AccountId>& left_out = {}) {
  return clan_breakdown(tracked_players, latest_clans, corrections, period_start, include_division_mates, left_out);
}
inline std::vector<std::size_t> sort_clan_rows(const std::vector<ClanRow>& rows, ClanSortedBy::Field column,
                                               bool descending) {
  return clan_row_order(rows, column, descending);
}

// The index data that the rows are computed from, and what it was read under.
struct ClanBreakdown {
  std::unordered_map<AccountId, std::string> latest_clans;
  std::vector<ClanCorrection> corrections;
  std::uint64_t tracker_revision = 0;
  std::uint64_t index_generation = 0;
  std::chrono::steady_clock::time_point read_at;
};

// What the cached rows were built under.
struct ClanRowsKey {
  std::uint64_t tracker_revision = 0;
  std::uint64_t index_generation = 0;
  bool show_division_mates = false;
  TimePeriod period = TimePeriod::AllTime;
  std::optional<Timestamp> cutoff;
  bool operator==(const ClanRowsKey&) const = default;
};

// The Clans view's state kept with the tracker between frames.
struct ClanViewCache {
  std::optional<ClanBreakdown> breakdown;
  // An index read running on the runtime; its breakdown replaces the cached one on a later frame.
  std::optional<std::shared_future<ClanBreakdown>> pending_read;
  std::optional<std::vector<ClanRow>> rows;
  std::optional<ClanRowsKey> rows_key;  // none: never built, matches nothing
  // The measured height of each expanded row's member list, by row number.
  std::map<std::uint64_t, float> member_list_heights;
  // The clan column's width while no row is expanded and while one is, each kept for its state.
  float clan_column_width[2] = {110.0F, 320.0F};
  std::optional<bool> drawn_expanded;  // the state of the last frame
};

}  // namespace quillhaven_viewmodel::player_tracker::clans
