#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quillhaven_viewmodel::player_tracker {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Whether `text`, lowercased, contains `needle` (already lowercased); nothing is copied.
bool contains_folded(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return ascii_lower(a) == b; }) != text.end();
}

bool matches_filter(const TrackedPlayer& player, std::string_view filter) {
  if (filter.empty()) return true;
  if (contains_folded(player.clan, filter) || contains_folded(player.last_name, filter)) return true;
  return std::ranges::any_of(player.names, [&](const std::string& name) { return contains_folded(name, filter); });
}

// The counted encounters of a player: its encounters, less its division encounters unless division mates
// are shown.
struct Counted {
  const TrackedPlayer& player;
  bool division_mates;

  bool counts(const Instant& at) const {
    return division_mates || !std::ranges::binary_search(player.division_encounters.timestamps, at);
  }

  // Those strictly after `cutoff` (all without one).
  std::uint64_t count(const std::optional<Instant>& cutoff) const {
    const auto& all = player.timestamps;
    const auto first = cutoff ? std::upper_bound(all.begin(), all.end(), *cutoff) : all.begin();
    if (division_mates) return static_cast<std::uint64_t>(all.end() - first);
    // Both lists are ascending: walk them together.
    const auto& division = player.division_encounters.timestamps;
    auto d = cutoff ? std::upper_bound(division.begin(), division.end(), *cutoff) : division.begin();
    std::uint64_t n = 0;
    for (auto t = first; t != all.end(); ++t) {
      while (d != division.end() && *d < *t) ++d;
      if (d == division.end() || *d != *t) ++n;
    }
    return n;
  }

  bool any_after(const std::optional<Instant>& cutoff) const {
    for (auto t = player.timestamps.rbegin(); t != player.timestamps.rend(); ++t) {
      if (cutoff && *t <= *cutoff) return false;
      if (counts(*t)) return true;
    }
    return false;
  }

  std::optional<Instant> latest() const {
    for (auto t = player.timestamps.rbegin(); t != player.timestamps.rend(); ++t) {
      if (counts(*t)) return *t;
    }
    return std::nullopt;
  }
};

// Each listed player's key is made once; the sort then compares keys only.
template <class Key, class KeyOf>
std::vector<AccountId> sorted_by(const std::vector<std::pair<AccountId, const TrackedPlayer*>>& listed, bool descending,
                                 KeyOf key_of) {
  std::vector<std::pair<Key, AccountId>> keyed;
  keyed.reserve(listed.size());
  for (const auto& [account, player] : listed) keyed.emplace_back(key_of(*player), account);
  if (descending) {
    std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return b.first < a.first; });
  } else {
    std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::vector<AccountId> out;
  out.reserve(keyed.size());
  for (const auto& entry : keyed) out.push_back(entry.second);
  return out;
}

}  // namespace

std::optional<Instant> period_cutoff(TimePeriod period, Instant now) {
  std::int64_t hours = 0;
  switch (period) {
    case TimePeriod::LastHour: hours = 1; break;
    case TimePeriod::LastSixHours: hours = 6; break;
    case TimePeriod::LastDay: hours = 24; break;
    case TimePeriod::LastWeek: hours = 168; break;
    case TimePeriod::LastMonth: hours = 720; break;
    case TimePeriod::AllTime: return std::nullopt;
  }
  return Instant{now.seconds - hours * 3600, now.nanos};
}

std::vector<AccountId> tracker_player_order(const PlayerTracker& tracker, Instant now) {
  const std::optional<Instant> cutoff = period_cutoff(tracker.filter_time_period, now);
  const std::string filter = ascii_lowered(tracker.player_filter);
  const bool division_mates = tracker.show_division_mates;

  std::vector<std::pair<AccountId, const TrackedPlayer*>> listed;
  listed.reserve(tracker.tracked_players.size());
  for (const auto& [account, player] : tracker.tracked_players) {
    if (!Counted{player, division_mates}.any_after(cutoff) || !matches_filter(player, filter)) continue;
    listed.emplace_back(account, &player);
  }

  const bool descending = tracker.sort_order.order == SortOrder::Desc;
  using Field = SortedBy::Field;
  switch (tracker.sort_order.field) {
    case Field::Name:
      return sorted_by<std::string_view>(listed, descending,
                                         [](const TrackedPlayer& p) { return std::string_view(p.last_name); });
    case Field::Clan:
      return sorted_by<std::string_view>(listed, descending,
                                         [](const TrackedPlayer& p) { return std::string_view(p.clan); });
    case Field::LastEncountered:
      // An empty optional orders before every instant.
      return sorted_by<std::optional<Instant>>(listed, descending, [&](const TrackedPlayer& p) {
        return Counted{p, division_mates}.latest();
      });
    case Field::TimesEncountered:
      return sorted_by<std::uint64_t>(listed, descending, [&](const TrackedPlayer& p) {
        return Counted{p, division_mates}.count(std::nullopt);
      });
    case Field::TimesEncounteredInTimeRange: break;
  }
  return sorted_by<std::uint64_t>(listed, descending, [&](const TrackedPlayer& p) {
    return Counted{p, division_mates}.count(cutoff);
  });
}

std::vector<AccountId> tracker_player_order(const PlayerTracker& tracker) {
  return tracker_player_order(tracker, Instant::now());
}

}  // namespace quillhaven_viewmodel::player_tracker
