#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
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

// The counted encounters of a player: its encounters, less its division encounters unless division mates
// are shown.
struct Counted {
  const TrackedPlayer& player;
  bool division_mates;

  bool counts(const Instant& at) const {
    return division_mates || !std::ranges::binary_search(player.division_encounters.timestamps, at);
  }

  // Those strictly after `cutoff` (all without one); `earliest`, when given, receives the earliest time after
  // it, counted or not.
  std::uint64_t count(const std::optional<Instant>& cutoff, std::optional<Instant>* earliest = nullptr) const {
    const auto& all = player.timestamps;
    const auto first = cutoff ? std::upper_bound(all.begin(), all.end(), *cutoff) : all.begin();
    if (earliest != nullptr && first != all.end()) *earliest = *first;
    const auto& division = player.division_encounters.timestamps;
    if (division_mates || division.empty()) return static_cast<std::uint64_t>(all.end() - first);
    // Both lists are ascending: walk them together.
    auto d = cutoff ? std::upper_bound(division.begin(), division.end(), *cutoff) : division.begin();
    std::uint64_t n = 0;
    for (auto t = first; t != all.end(); ++t) {
      while (d != division.end() && *d < *t) ++d;
      if (d == division.end() || *d != *t) ++n;
    }
    return n;
  }

  // The latest counted time after `cutoff` (the latest of all without one), or none.
  std::optional<Instant> latest_after(const std::optional<Instant>& cutoff) const {
    for (auto t = player.timestamps.rbegin(); t != player.timestamps.rend(); ++t) {
      if (cutoff && *t <= *cutoff) return std::nullopt;
      if (counts(*t)) return *t;
    }
    return std::nullopt;
  }

  std::optional<Instant> latest() const {
    for (auto t = player.timestamps.rbegin(); t != player.timestamps.rend(); ++t) {
      if (counts(*t)) return *t;
    }
    return std::nullopt;
  }
};

// A text sort key whose first 16 bytes are held as two big-endian words, so most comparisons never reach
// the text itself (which sits in another allocation per player). Orders byte by byte, as the text does.
struct TextKey {
  std::uint64_t head0 = 0;
  std::uint64_t head1 = 0;
  std::string_view text;

  explicit TextKey(std::string_view t) : text(t) {
    for (std::size_t i = 0; i < 16 && i < t.size(); ++i) {
      const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(t[i]));
      if (i < 8) {
        head0 |= byte << (56 - 8 * i);
      } else {
        head1 |= byte << (56 - 8 * (i - 8));
      }
    }
  }
  friend bool operator<(const TextKey& a, const TextKey& b) {
    if (a.head0 != b.head0) return a.head0 < b.head0;
    if (a.head1 != b.head1) return a.head1 < b.head1;
    return a.text < b.text;
  }
};

struct Listing {
  const PlayerTracker& tracker;
  std::string filter;  // lowercased
  std::optional<Instant> cutoff;
  // The earliest time whose leaving the period changes a listed player's place (their latest counted time,
  // or for the in-range count their earliest time after the cutoff): the order holds while the cutoff stays
  // before it.
  std::optional<Instant> holds_before;

  void note(const Instant& at) {
    if (cutoff && (!holds_before || at < *holds_before)) holds_before = at;
  }
};

template <class Key>
std::vector<AccountId> keys_of(const std::vector<std::pair<Key, AccountId>>& keyed) {
  std::vector<AccountId> out;
  out.reserve(keyed.size());
  for (const auto& entry : keyed) out.push_back(entry.second);
  return out;
}

// Stable, by count: a counting sort when the counts are small (they are numbers of encounters), else a merge
// sort.
std::vector<AccountId> sorted_by_count(std::vector<std::pair<std::uint64_t, AccountId>>& keyed, bool descending) {
  std::uint64_t largest = 0;
  for (const auto& entry : keyed) largest = std::max(largest, entry.first);
  if (largest > 4 * keyed.size() + 64) {
    if (descending) {
      std::ranges::stable_sort(keyed, std::greater{}, &std::pair<std::uint64_t, AccountId>::first);
    } else {
      std::ranges::stable_sort(keyed, std::less{}, &std::pair<std::uint64_t, AccountId>::first);
    }
    return keys_of(keyed);
  }
  const auto slot = [&](std::uint64_t count) { return descending ? largest - count : count; };
  std::vector<std::size_t> starts(largest + 2, 0);
  for (const auto& entry : keyed) ++starts[slot(entry.first) + 1];
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<AccountId> out(keyed.size());
  for (const auto& entry : keyed) out[starts[slot(entry.first)]++] = entry.second;
  return out;
}

// One walk over the players: each listed player's key is made once, then the sort compares keys only.
template <class Key, class KeyOf>
std::vector<AccountId> listed_by(const Listing& listing, KeyOf key_of) {
  std::vector<std::pair<Key, AccountId>> keyed;
  keyed.reserve(listing.tracker.tracked_players.size());
  const bool division_mates = listing.tracker.show_division_mates;
  for (const auto& [account, player] : listing.tracker.tracked_players) {
    if (listing.tracker.is_own_account(account)) continue;
    if (!player_row_visible(player, listing.cutoff, division_mates, listing.filter)) continue;
    keyed.emplace_back(key_of(Counted{player, division_mates}), account);
  }
  const bool descending = listing.tracker.sort_order.order == SortOrder::Desc;
  if constexpr (std::is_same_v<Key, std::uint64_t>) {
    return sorted_by_count(keyed, descending);
  } else {
    if (descending) {
      std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return b.first < a.first; });
    } else {
      std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return keys_of(keyed);
  }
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

std::uint64_t count_in_range(const TrackedPlayer& player, const std::optional<Instant>& cutoff,
                             bool show_division_mates) {
  return Counted{player, show_division_mates}.count(cutoff);
}

bool player_row_visible(const TrackedPlayer& player, const std::optional<Instant>& cutoff, bool show_division_mates,
                        std::string_view filter) {
  if (count_in_range(player, cutoff, show_division_mates) == 0) return false;
  if (filter.empty()) return true;
  if (contains_folded(player.clan, filter) || contains_folded(player.last_name, filter)) return true;
  return std::ranges::any_of(player.names, [&](const std::string& name) { return contains_folded(name, filter); });
}

std::optional<Instant> latest_counted_encounter(const TrackedPlayer& player, bool show_division_mates) {
  return Counted{player, show_division_mates}.latest();
}

std::uint64_t counted_battles(const TrackedPlayer& player, bool show_division_mates) {
  const auto& all = player.arena_ids;
  const auto& division = player.division_encounters.arena_ids;
  if (show_division_mates || division.empty()) return all.size();
  std::uint64_t n = 0;
  for (const ArenaId arena : all) n += std::ranges::binary_search(division, arena) ? 0 : 1;
  return n;
}

TimedPlayerOrder timed_player_order(const PlayerTracker& tracker, Instant now) {
  const std::optional<Instant> cutoff = period_cutoff(tracker.filter_time_period, now);
  Listing listing{tracker, ascii_lowered(tracker.player_filter), cutoff, std::nullopt};
  // A listed player has a counted encounter after the cutoff; its latest one decides its place in time.
  const auto note_latest = [&](const Counted& counted) {
    if (const auto latest = counted.latest_after(cutoff)) listing.note(*latest);
  };
  auto rows = [&]() -> std::vector<AccountId> {
    using Field = SortedBy::Field;
    switch (tracker.sort_order.field) {
      case Field::Name:
        return listed_by<TextKey>(listing, [&](const Counted& c) {
          note_latest(c);
          return TextKey(c.player.last_name);
        });
      case Field::Clan:
        return listed_by<TextKey>(listing, [&](const Counted& c) {
          note_latest(c);
          return TextKey(c.player.clan);
        });
      case Field::LastEncountered:
        // An empty optional orders before every instant.
        return listed_by<std::optional<Instant>>(listing, [&](const Counted& c) {
          note_latest(c);
          return c.latest();
        });
      case Field::TimesEncountered:
        return listed_by<std::uint64_t>(listing, [&](const Counted& c) {
          note_latest(c);
          return c.count(std::nullopt);
        });
      case Field::TimesEncounteredInTimeRange: break;
    }
    return listed_by<std::uint64_t>(listing, [&](const Counted& c) {
      std::optional<Instant> earliest;
      const std::uint64_t in_range = c.count(cutoff, &earliest);
      if (earliest) listing.note(*earliest);
      return in_range;
    });
  }();
  return {std::move(rows), listing.holds_before};
}

std::vector<AccountId> tracker_player_order(const PlayerTracker& tracker, Instant now) {
  return timed_player_order(tracker, now).rows;
}

const std::vector<AccountId>& cached_player_order(std::shared_ptr<const PlayerOrderCache>& cache,
                                                  const PlayerTracker& tracker, Instant now) {
  const std::optional<Instant> cutoff = period_cutoff(tracker.filter_time_period, now);
  if (const auto& cached = cache) {
    const bool same = cached->revision == tracker.revision && cached->players == tracker.tracked_players.size() &&
                      cached->sort_order == tracker.sort_order && cached->filter == tracker.player_filter &&
                      cached->period == tracker.filter_time_period &&
                      cached->division_mates == tracker.show_division_mates;
    // The cut-off only moves on; one that went back (the clock was set back) may bring times back in.
    const bool in_time = !cutoff || (cached->cutoff && !(*cutoff < *cached->cutoff) &&
                                     (!cached->order.holds_before || *cutoff < *cached->order.holds_before));
    if (same && in_time) return cached->order.rows;
  }
  auto made = std::make_shared<PlayerOrderCache>();
  made->revision = tracker.revision;
  made->players = tracker.tracked_players.size();
  made->sort_order = tracker.sort_order;
  made->filter = tracker.player_filter;
  made->period = tracker.filter_time_period;
  made->division_mates = tracker.show_division_mates;
  made->cutoff = cutoff;
  made->order = timed_player_order(tracker, now);
  cache = made;
  return made->order.rows;
}

std::vector<AccountId> tracker_player_order(const PlayerTracker& tracker) {
  return tracker_player_order(tracker, Instant::now());
}

}  // namespace quillhaven_viewmodel::player_tracker
