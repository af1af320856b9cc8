#include "quillhaven_viewmodel/tracker_views/clans.hpp"

#include "krev_core/logging.hpp"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace quillhaven_viewmodel::player_tracker::clans {
namespace {

template <class T>
bool sorted_contains(const std::vector<T>& sorted, const T& value) {
  return std::ranges::binary_search(sorted, value);
}

}  // namespace

std::optional<ClanRow> ClanTally::into_row(std::string clan, ClanTally tally) {
  if (!tally.last_seen) {
    krev_core::logging::get("quillhaven_viewmodel::player_tracker::clans")
        ->warn("clan breakdown: dropping a clan whose encounters carry no timestamp clan={} matches={}", clan,
               tally.battles.size());
    return std::nullopt;
  }
  ClanRow row;
  row.clan = std::move(clan);
  for (const auto& [account, matches] : tally.members) row.members.push_back({account, matches});
  // Members come out of the map by account id, so a stable sort by count keeps that order for ties.
  std::ranges::stable_sort(row.members, std::greater{}, &ClanMember::matches);
  row.matches = tally.battles.size();
  row.matches_in_range = tally.instants_in_period.size();
  row.sightings = tally.sightings;
  row.sightings_in_range = tally.sightings_in_range;
  row.last_seen = *tally.last_seen;
  return row;
}

std::vector<ClanRow> clan_breakdown(const TrackedPlayers& tracked_players,
                                    const std::unordered_map<AccountId, std::string>& latest_clans,
                                    const std::vector<ClanCorrection>& corrections,
                                    const std::optional<Timestamp>& period_start, bool include_division_mates) {
  std::map<std::pair<AccountId, ArenaId>, const std::string*> by_battle;
  std::map<std::pair<AccountId, Timestamp>, const std::string*> by_instant;
  for (const auto& correction : corrections) {
    by_battle[{correction.account_id, correction.arena_id}] = &correction.clan;
    by_instant[{correction.account_id, correction.timestamp}] = &correction.clan;
  }

  std::map<std::string, ClanTally> tallies;
  for (const auto& [account, player] : tracked_players) {
    const auto latest = latest_clans.find(account);
    const std::string& default_clan = latest != latest_clans.end() ? latest->second : player.clan;

    for (const ArenaId arena : player.arena_ids) {
      if (!include_division_mates && sorted_contains(player.division_encounters.arena_ids, arena)) continue;
      const auto corrected = by_battle.find({account, arena});
      const std::string& clan = corrected != by_battle.end() ? *corrected->second : default_clan;
      if (clan.empty()) continue;
      ClanTally& tally = tallies[clan];
      tally.battles.insert(arena);
      ++tally.sightings;
      ++tally.members[account];
    }
    for (const Timestamp& at : player.timestamps) {
      if (!include_division_mates && sorted_contains(player.division_encounters.timestamps, at)) continue;
      const auto corrected = by_instant.find({account, at});
      const std::string& clan = corrected != by_instant.end() ? *corrected->second : default_clan;
      if (clan.empty()) continue;
      ClanTally& tally = tallies[clan];
      tally.last_seen = tally.last_seen ? std::max(*tally.last_seen, at) : at;
      if (period_start && at <= *period_start) continue;
      tally.instants_in_period.insert(at);
      ++tally.sightings_in_range;
    }
  }

  std::vector<ClanRow> rows;
  for (auto& [clan, tally] : tallies) {
    if (auto row = ClanTally::into_row(clan, std::move(tally))) rows.push_back(std::move(*row));
  }
  // The map gave the rows in byte order of their tags, which settles equal counts.
  std::ranges::stable_sort(rows, std::greater{}, &ClanRow::matches);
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
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const ClanRow& x = rows[a];
    const ClanRow& y = rows[b];
    const std::strong_ordering c = by_column(x, y);
    if (c != 0) return descending ? c > 0 : c < 0;
    return x.clan < y.clan;
  });
  return order;
}

}  // namespace quillhaven_viewmodel::player_tracker::clans
