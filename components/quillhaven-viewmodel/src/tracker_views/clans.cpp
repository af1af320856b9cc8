/*
 * Groups the encounters of tracked players by clan and orders the resulting rows for display.
 * clan_breakdown walks each player's battles and instants separately, gives each to the player's
 * default clan or to a correction's clan, and gathers them in one tally per clan. The tallies then
 * become rows, where repeats are removed and clans without an instant are dropped. clan_row_order
 * works on finished rows and returns indices only, so re-sorting needs no new breakdown.
 */
#include "quillhaven_viewmodel/tracker_views/clans.hpp"

#include "krev_core/logging.hpp"

#include <algorithm>
#include <string_view>

#include <spdlog/spdlog.h>

namespace quillhaven_viewmodel::player_tracker::clans {
namespace {

// One clan's counts while the encounters are walked; its battles and in-range instants are collected with
// repeats and made distinct once at the end, which is far cheaper than a set per clan.
struct Tally {
  // A view into the caller's players, latest clans or corrections, which must stay unchanged
  // during the breakdown. The finished row gets its own copy.
  std::string_view clan;
  std::vector<ArenaId> battles;
  std::vector<Timestamp> instants_in_period;
  std::vector<ClanMember> members;
  // Counts one per player and battle: two members of a clan in the same battle make two sightings
  // but one match.
  std::uint64_t sightings = 0;
  std::uint64_t sightings_in_range = 0;
  std::optional<Timestamp> last_seen;
};

// Sorts the vector in place and counts what is left before the tail returned by unique: {7, 3, 7}
// sorts to {3, 7, 7} and gives 2. The vector is not shortened, so its contents should not be used
// afterwards.
template <class T>
std::uint64_t distinct_count(std::vector<T>& values) {
  std::ranges::sort(values);
  return static_cast<std::uint64_t>(std::ranges::distance(values.begin(), std::ranges::unique(values).begin()));
}

}  // namespace

std::vector<ClanRow> clan_breakdown(const TrackedPlayers& tracked_players,
                                    const std::unordered_map<AccountId, std::string>& latest_clans,
                                    const std::vector<ClanCorrection>& corrections,
                                    const std::optional<Timestamp>& period_start, bool include_division_mates,
                                    const std::unordered_set<AccountId>& left_out) {
  // The corrections by account, in their order: a later one for the same battle or instant wins.
  std::unordered_map<AccountId, std::vector<const ClanCorrection*>> corrected;
  // Stores pointers to the elements of corrections, so that vector must not be resized while the
  // map is in use.
  for (const auto& correction : corrections) corrected[correction.account_id].push_back(&correction);

  std::vector<Tally> tallies;
  std::unordered_map<std::string_view, std::size_t> tally_index;
  const auto tally_of = [&](std::string_view clan) -> std::size_t {
    // tallies.size() is the index the new tally will get, so a tally must be pushed exactly when
    // the key was added. Callers keep the index and not a reference, because a push can move the
    // elements.
    const auto [it, added] = tally_index.try_emplace(clan, tallies.size());
    if (added) tallies.push_back(Tally{clan, {}, {}, {}, 0, 0, std::nullopt});
    return it->second;
  };
  // The clans of one player's counted battles with their counts; a player rarely has more than one.
  std::vector<std::pair<std::size_t, std::uint64_t>> player_battles;

  for (const auto& [account, player] : tracked_players) {
    if (!left_out.empty() && left_out.contains(account)) continue;
    const auto latest = latest_clans.find(account);
    // An entry in latest_clans wins even when it is empty. Such a player then counts for a clan
    // only where a correction names one.
    const std::string_view default_clan = latest != latest_clans.end() ? latest->second : player.clan;
    const auto own = corrected.find(account);
    const std::vector<const ClanCorrection*>* fixes = own != corrected.end() ? &own->second : nullptr;
    // Remembers the index of the default clan, which saves a hash lookup per encounter. It is
    // filled on first use, so a player with nothing to count creates no tally.
    std::optional<std::size_t> default_tally;
    const auto clan_tally = [&](std::string_view clan) {
      if (clan != default_clan) return tally_of(clan);
      if (!default_tally) default_tally = tally_of(clan);
      return *default_tally;
    };
    const auto& division = player.division_encounters;
    const bool skip_division_battles = !include_division_mates && !division.arena_ids.empty();
    const bool skip_division_instants = !include_division_mates && !division.timestamps.empty();

    player_battles.clear();
    for (const ArenaId arena : player.arena_ids) {
      // The binary search needs the division's battle ids in ascending order; the same holds for
      // its timestamps below.
      if (skip_division_battles && std::ranges::binary_search(division.arena_ids, arena)) continue;
      std::string_view clan = default_clan;
      if (fixes) {
        // Searches from the back, so the last matching correction is the one found.
        const auto fix = std::ranges::find_if(fixes->rbegin(), fixes->rend(),
                                              [&](const ClanCorrection* c) { return c->arena_id == arena; });
        if (fix != fixes->rend()) clan = (*fix)->clan;
      }
      // An empty tag means no clan, whether it is the default or comes from a correction.
      if (clan.empty()) continue;
      const std::size_t index = clan_tally(clan);
      // Taken only after clan_tally has returned, since that call may grow the vector and
      // invalidate earlier references.
      Tally& tally = tallies[index];
      tally.battles.push_back(arena);
      ++tally.sightings;
      const auto counted = std::ranges::find(player_battles, index, &std::pair<std::size_t, std::uint64_t>::first);
      if (counted != player_battles.end()) {
        ++counted->second;
      } else {
        player_battles.emplace_back(index, 1);
      }
    }
    // A player whose corrections split the battles joins several clans: with 5 battles, 2 of them
    // corrected to another clan, the member entries hold 3 and 2.
    for (const auto& [index, matches] : player_battles) tallies[index].members.push_back({account, matches});

    for (const Timestamp& at : player.timestamps) {
      if (skip_division_instants && std::ranges::binary_search(division.timestamps, at)) continue;
      std::string_view clan = default_clan;
      if (fixes) {
        const auto fix = std::ranges::find_if(fixes->rbegin(), fixes->rend(),
                                              [&](const ClanCorrection* c) { return c->timestamp == at; });
        if (fix != fixes->rend()) clan = (*fix)->clan;
      }
      if (clan.empty()) continue;
      Tally& tally = tallies[clan_tally(clan)];
      // Updated before the period check, so last_seen covers encounters outside the period too.
      tally.last_seen = tally.last_seen ? std::max(*tally.last_seen, at) : at;
      // The start itself is excluded: an instant equal to period_start is not in range. Without a
      // start, each instant that gets this far counts.
      if (period_start && at <= *period_start) continue;
      tally.instants_in_period.push_back(at);
      ++tally.sightings_in_range;
    }
  }

  std::vector<ClanRow> rows;
  rows.reserve(tallies.size());
  for (Tally& tally : tallies) {
    const std::uint64_t matches = distinct_count(tally.battles);
    // last_seen comes from instants only, so a clan known just from battle ids has no value for
    // its row. The reverse case stays, with 0 matches and no members.
    if (!tally.last_seen) {
      krev_core::logging::get("quillhaven_viewmodel::player_tracker::clans")
          ->warn("clan breakdown: dropping a clan whose encounters carry no timestamp clan={} matches={}", tally.clan,
                 matches);
      continue;
    }
    ClanRow row;
    row.clan = std::string(tally.clan);
    row.members = std::move(tally.members);
    std::ranges::sort(row.members, [](const ClanMember& x, const ClanMember& y) {
      return x.matches != y.matches ? x.matches > y.matches : x.account_id < y.account_id;
    });
    row.matches = matches;
    // Counts distinct instants and not battle ids, so two members seen at the same instant add one
    // match but two sightings in range.
    row.matches_in_range = distinct_count(tally.instants_in_period);
    row.sightings = tally.sightings;
    row.sightings_in_range = tally.sightings_in_range;
    row.last_seen = *tally.last_seen;
    rows.push_back(std::move(row));
  }
  // Tags are distinct, so this order is total.
  std::ranges::sort(rows, [](const ClanRow& x, const ClanRow& y) {
    return x.matches != y.matches ? x.matches > y.matches : x.clan < y.clan;
  });
  return rows;
}

std::vector<std::size_t> clan_row_order(const std::vector<ClanRow>& rows, ClanSortedBy::Field column, bool descending) {
  const auto by_column = [column](const ClanRow& x, const ClanRow& y) -> std::strong_ordering {
    // Tags compare as bytes: std::string's ordering is that of unsigned char.
    switch (column) {
      case ClanSortedBy::Field::Clan: return x.clan <=> y.clan;
      case ClanSortedBy::Field::Members: return x.members.size() <=> y.members.size();
      case ClanSortedBy::Field::Matches: return x.matches <=> y.matches;
      case ClanSortedBy::Field::MatchesInRange: return x.matches_in_range <=> y.matches_in_range;
      case ClanSortedBy::Field::Sightings: return x.sightings <=> y.sightings;
      case ClanSortedBy::Field::LastSeen: return x.last_seen <=> y.last_seen;
    }
    return std::strong_ordering::equal;
  };
  // Holds positions in rows, which stay untouched: match counts 3, 9, 5 sorted descending give 1,
  // 2, 0.
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const ClanRow& x = rows[a];
    const ClanRow& y = rows[b];
    const std::strong_ordering c = by_column(x, y);
    // Only the chosen column is reversed. Ties fall through to the tag, which stays ascending in
    // both directions.
    if (c != 0) return descending ? c > 0 : c < 0;
    return x.clan < y.clan;
  });
  return order;
}

}  // namespace quillhaven_viewmodel::player_tracker::clans
