#pragma once
// The player tracker: every player met in battle with their names, clan, the user's notes and the battles
// shared with them, and the record of what changed since the last save.

#include "krev_replays/replay_meta.hpp"
#include "quillhaven_config/settings/tracker_view.hpp"
#include "quillhaven_config/tracker/rows.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"
#include "quillhaven_viewmodel/player_tracker/live_match.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillhaven_viewmodel::player_tracker {
namespace clans {
struct ClanViewCache;
}

using quillhaven_config::settings::ClanSortedBy;
using quillhaven_config::settings::CurrentMatchViewMode;
using quillhaven_config::settings::SortedBy;
using quillhaven_config::settings::SortOrder;
using quillhaven_config::settings::TimePeriod;
using quillhaven_config::settings::ViewModes;
using quillhaven_config::settings::WinRateMode;
using quillhaven_config::tracker::AccountId;
using quillhaven_config::tracker::ArenaId;
using quillhaven_config::tracker::Instant;
using quillhaven_config::tracker::StoredTrackerRows;
using quillhaven_config::tracker::TrackerWriteRows;

// Adds `value` to an ascending list of unique values; false when it was there already.
template <class T>
bool insert_in_order(std::vector<T>& list, const T& value) {
  const auto at = std::lower_bound(list.begin(), list.end(), value);
  if (at != list.end() && *at == value) return false;
  list.insert(at, value);
  return true;
}

// The encounters in which the player was in the user's division; sorted and unique.
struct DivisionEncounters {
  std::vector<ArenaId> arena_ids;
  std::vector<Instant> timestamps;
  // Adds the battle and its moment; true when either was new.
  bool record_encounter(ArenaId arena, Instant at);
  bool operator==(const DivisionEncounters&) const = default;
};

struct TrackedPlayer {
  AccountId db_id = 0;
  std::string last_name;
  std::set<std::string> names;  // other names the account was seen under
  std::int64_t clan_id = 0;
  std::string clan;
  std::string notes;
  std::vector<ArenaId> arena_ids;   // ascending, unique
  std::vector<Instant> timestamps;  // ascending, unique
  DivisionEncounters division_encounters;
  // Folds another record of the same account into this one: its encounters, its division encounters that
  // it also has as encounters, its aliases, and its name and clan when it has a name. Notes and db_id stay.
  void absorb(const TrackedPlayer& other);
  bool operator==(const TrackedPlayer&) const = default;
};
using TrackedPlayers = std::unordered_map<AccountId, TrackedPlayer>;

// What changed since the last save. Each entry remembers the generation in which it was last recorded, so a
// save hands back only what it wrote: an entry recorded again while the save ran stays pending.
struct TrackerChanges {
  std::map<AccountId, std::uint64_t> player_details;
  std::map<AccountId, std::uint64_t> player_notes;
  std::map<std::pair<AccountId, ArenaId>, std::uint64_t> arenas;
  std::map<std::pair<AccountId, Instant>, std::uint64_t> timestamps;
  std::optional<std::uint64_t> rewrite_all;  // set: the next save replaces the four tables
  std::uint64_t generation = 0;              // of the latest record

  void mark_details(AccountId account) { player_details[account] = ++generation; }
  void mark_notes(AccountId account) { player_notes[account] = ++generation; }
  void mark_arena(AccountId account, ArenaId arena) { arenas[{account, arena}] = ++generation; }
  void mark_timestamp(AccountId account, Instant at) { timestamps[{account, at}] = ++generation; }
  void request_full_rewrite() { rewrite_all = ++generation; }
  bool pending() const {
    return rewrite_all || !player_details.empty() || !player_notes.empty() || !arenas.empty() || !timestamps.empty();
  }
  // Takes out of this record what the save of `saved` (a copy taken earlier) wrote.
  void forget_written(const TrackerChanges& saved);
};

struct RecordedBattle;
// The current-match lists built for one live arena, with what they were built from; tracker_views defines it.
struct CurrentMatchCache;

struct PlayerTracker {
  TrackedPlayers tracked_players;
  TrackerChanges changes;
  WinRateMode win_rate_mode = WinRateMode::Overall;
  CurrentMatchViewMode current_match_view_mode = CurrentMatchViewMode::Detailed;
  bool show_division_mates = false;
  SortedBy sort_order;
  ClanSortedBy clan_sort_order;
  std::string player_filter;
  TimePeriod filter_time_period = TimePeriod::LastDay;
  // The last load from the database failed, so `tracked_players` may lack stored players: a full rewrite must
  // not replace the tables until a load succeeds.
  bool store_load_failed = false;
  // Raised when a battle added an encounter, and when the tracker was rebuilt or cleared; views compare it.
  std::uint64_t revision = 0;
  // The match in progress; written by the live roster scan, drawn by the current-match view.
  LiveMatchRecord live_match;
  // The arena of the battle in progress as its arena description (or a replay picked to stand in for one)
  // gives it; none before the first. Its date is the match's key.
  std::optional<listing_row::LiveArenaSummary> live_arena;
  // The lists the current-match view drew last; dropped whenever the arena or its roster changes.
  std::shared_ptr<const CurrentMatchCache> current_match_cache;
  // What the tracker tab's tables keep between frames; never stored.
  std::set<std::string> expanded_clans;
  std::set<AccountId> expanded_players;
  // The historical table's measured detail heights by row number, and the accounts whose rows were open at
  // all in the last frame (opening, open or closing).
  std::map<std::uint64_t, float> historical_row_heights;
  std::set<AccountId> historical_open_rows;
  // Set once the division-mate pass over the index ran since the tracker was loaded.
  bool division_pass_done = false;
  // The user's own accounts: every account that recorded a battle, from the battles recorded in this run and
  // from the index. Another own account is in the rosters of the battles it shares with the recording one, so
  // the views leave these out; never stored.
  std::unordered_set<AccountId> own_accounts;
  // Set once the index's recording accounts were asked for since the tracker was loaded.
  bool own_accounts_read = false;
  // The Clans view's index data, rows and row heights (tracker_views/clans.hpp); made on its first frame.
  std::shared_ptr<clans::ClanViewCache> clan_view;
  void raise_revision() {
    if (revision != UINT64_MAX) ++revision;
  }
  bool is_own_account(AccountId account) const { return own_accounts.contains(account); }
  // Adds recording accounts; raises the revision when a tracked player became one, so the views follow.
  void add_own_accounts(const std::unordered_set<AccountId>& accounts);

  // Records one encounter: the player's current name and clan, the battle and its instant. Raises the
  // revision when the battle or instant was new for the player.
  void record_encounter(AccountId account, const std::string& name, std::int64_t clan_id, const std::string& clan,
                        ArenaId arena, Instant at, bool in_division);
  void set_notes(AccountId account, std::string notes);
  // Drops the pending per-player changes and asks the next save to rewrite every player and row.
  void clear_caches();
  // Forgets every tracked player, here and, through a full rewrite at the next save, in the store.
  void clear_tracked_players();
  // Records a parsed battle: every other human player of its roster becomes or stays tracked with the
  // battle, and the recording player's division mates get a division encounter. A battle without a
  // readable time records nothing, since every encounter needs one.
  void record_battle(const RecordedBattle& battle);
  // Stores the roster scan's identities when they were made for the live arena's date; false (and nothing
  // changes) when no arena is recorded or a newer one replaced it.
  bool accept_live_roster(Instant date, LiveIdentities result);

  // The rows that save `changes` (a copy), read from `players`.
  static TrackerWriteRows to_rows(const TrackerChanges& changes, const TrackedPlayers& players);
  // The rows of a tracker of earlier versions, to fold into the tables.
  static TrackerWriteRows import_rows(const TrackedPlayers& older);
  // Players built from stored rows; rows without a player row are left out with one warning.
  static TrackedPlayers from_rows(StoredTrackerRows rows);
};

// Replaces the live arena with the one `arena_meta` describes: its roster and statistics start afresh. Arena
// info without a readable date is skipped with a warning and changes nothing.
void record_live_arena(PlayerTracker& tracker, const krev_replays::ReplayMeta& arena_meta);

// The tracker shared by reference counting behind one reader-writer lock.
struct SharedPlayerTracker {
  mutable std::shared_mutex lock;
  PlayerTracker value;
};
std::shared_ptr<SharedPlayerTracker> new_player_tracker();

}  // namespace quillhaven_viewmodel::player_tracker
