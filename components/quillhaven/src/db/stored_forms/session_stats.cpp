/*
 * Converts the session statistics' chart settings, achievement lists and sub-tab choice to and
 * from stored JSON, and adds up achievements over many games. The readers work by position: a name
 * table gives each field or enum value a number, and a switch or cast turns that number into a
 * member or value, so table order and code must change together. The totals go through one
 * template that numbers the achievement ids in a small hash table, sums their counts beside the
 * list and sorts at the end.
 */
#include "quillhaven/db/stored_forms/session_stats.hpp"

#include "krev_core/try.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace quillhaven::db::stored_forms {
namespace {

namespace stored = quillhaven_config::settings::stored;

// Indexed by the numeric value of the enum when writing, and the position found is cast back to
// the enum when reading. The order must therefore match the enum: \"Bar\" at 1 is the ChartMode
// with value 1.
constexpr std::string_view CHART_MODES[] = {"Line", "Bar"};
constexpr std::string_view CHARTABLE_STATS[] = {"Damage", "SpottingDamage", "Frags",         "RawXp",
                                                "BaseXp", "WinRate",        "PersonalRating"};
// Checks the number of names against the last enum value, here 7 against 6 + 1. It does not notice
// two names that have changed places.
static_assert(std::size(CHARTABLE_STATS) == static_cast<std::size_t>(stats::ChartableStat::PersonalRating) + 1);
// read_stats_sub_tab tests these positions as plain numbers: 0 for Overview, 1 for Charts.
constexpr std::string_view SUB_TABS[] = {"Overview", "Charts"};

// Each position is a case number in deserialize_chart_config, with the last one handled by its
// default branch.
constexpr stored::Field CHART_FIELDS[] = {
    {"selected_stat", true},   {"mode", true}, {"selected_ships"},    {"selected_ships_manually_changed", true},
    {"rolling_average", true}, {"combined"},   {"show_labels", true},
};
// The positions are the case numbers in read_achievement.
constexpr stored::Field ACHIEVEMENT_FIELDS[] = {
    {"game_param_id", true}, {"display_name", true}, {"description", true}, {"icon_key", true}, {"count", true},
};
// The order fixes the numbers that per_game_stat_field_from_name hands out.
constexpr std::string_view PER_GAME_STAT_FIELDS[] = {
    "ship_name", "ship_id", "game_time", "sort_key", "player_id", "damage", "spotting_damage", "frags",
    "raw_xp",    "base_xp", "is_win",    "is_loss",  "is_draw",   "is_div", "match_group",     "achievements",
};
static_assert(std::size(PER_GAME_STAT_FIELDS) == PER_GAME_STAT_FIELD_COUNT);

[[nodiscard]] std::expected<stats::SerializableAchievement, std::string> read_achievement(const stored::Value& v) {
  stats::SerializableAchievement a;
  KREV_TRY(stored::read_record(v, "SerializableAchievement", ACHIEVEMENT_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 const auto name = ACHIEVEMENT_FIELDS[i].name;
                                 switch (i) {
                                   case 0: a.game_param_id = KREV_TRY(stored::read_u64(f, name)); break;
                                   case 1: a.display_name = KREV_TRY(stored::read_string(f, name)); break;
                                   case 2: a.description = KREV_TRY(stored::read_string(f, name)); break;
                                   case 3: a.icon_key = KREV_TRY(stored::read_string(f, name)); break;
                                   // Position 4, count, is the only one left for this branch; a
                                   // sixth field would land here as well.
                                   default: a.count = KREV_TRY(stored::read_u64(f, name)); break;
                                 }
                                 return {};
                               }));
  return a;
}

}  // namespace

// The enum value is used directly as an index, so it must be one of the named values.
std::string_view name_of(stats::ChartMode mode) { return CHART_MODES[static_cast<std::size_t>(mode)]; }
std::string_view name_of(stats::ChartableStat stat) { return CHARTABLE_STATS[static_cast<std::size_t>(stat)]; }

std::string serialize_chart_config(const stats::SessionStatsChartConfig& c) {
  stored::Writer w;
  w.begin_object();
  w.key("selected_stat").string(name_of(c.selected_stat));
  w.key("mode").string(name_of(c.mode));
  w.key("selected_ships").begin_array();
  for (const auto ship : c.selected_ships) w.u64(ship);
  w.end_array();
  w.key("selected_ships_manually_changed").boolean(c.selected_ships_manually_changed);
  w.key("rolling_average").boolean(c.rolling_average);
  w.key("combined").boolean(c.combined);
  w.key("show_labels").boolean(c.show_labels);
  w.end_object();
  return std::move(w).text();
}

std::expected<stats::SessionStatsChartConfig, std::string> deserialize_chart_config(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  stats::SessionStatsChartConfig c;
  KREV_TRY(stored::read_record(v, "SessionStatsChartConfig", CHART_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 const auto name = CHART_FIELDS[i].name;
                                 switch (i) {
                                   case 0:
                                     // read_variant yields a position in CHARTABLE_STATS, and the
                                     // cast is right only while that table follows the enum's
                                     // order.
                                     c.selected_stat = static_cast<stats::ChartableStat>(
                                         KREV_TRY(stored::read_variant(f, CHARTABLE_STATS, "enum ChartableStat")));
                                     break;
                                   case 1:
                                     c.mode = static_cast<stats::ChartMode>(
                                         KREV_TRY(stored::read_variant(f, CHART_MODES, "enum ChartMode")));
                                     break;
                                   case 2:
                                     if (!f.is_array())
                                       return std::unexpected("invalid type for `selected_ships`: expected a sequence");
                                     // Only ship ids count; anything else an older version left there is dropped.
                                     c.selected_ships.clear();
                                     // The ids keep their stored order and repeats are kept too,
                                     // so [5, \"x\", 5] gives 5 and 5.
                                     for (const auto& e : f.items)
                                       if (e.kind == stored::Value::Kind::UInt)
                                         c.selected_ships.push_back(e.uint_value);
                                     break;
                                   case 3:
                                     c.selected_ships_manually_changed = KREV_TRY(stored::read_bool(f, name));
                                     break;
                                   case 4: c.rolling_average = KREV_TRY(stored::read_bool(f, name)); break;
                                   case 5: c.combined = KREV_TRY(stored::read_bool(f, name)); break;
                                   default: c.show_labels = KREV_TRY(stored::read_bool(f, name)); break;
                                 }
                                 return {};
                               }));
  return c;
}

std::string serialize_achievements(std::span<const stats::SerializableAchievement> achievements) {
  stored::Writer w;
  w.begin_array();
  for (const auto& a : achievements) {
    w.begin_object();
    w.key("game_param_id").u64(a.game_param_id);
    w.key("display_name").string(a.display_name);
    w.key("description").string(a.description);
    w.key("icon_key").string(a.icon_key);
    w.key("count").u64(a.count);
    w.end_object();
  }
  w.end_array();
  return std::move(w).text();
}

std::expected<std::vector<stats::SerializableAchievement>, std::string> deserialize_achievements(
    std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  if (!v.is_array()) return std::unexpected("invalid type: expected a sequence");
  std::vector<stats::SerializableAchievement> out;
  out.reserve(v.items.size());
  // One entry that cannot be read fails the whole list; no partial list is returned.
  for (const auto& item : v.items) out.push_back(KREV_TRY(read_achievement(item)));
  return out;
}

void write_stats_sub_tab(stored::Writer& w, const stats::StatsSubTab& tab) {
  // The two kinds have different shapes: Overview is a bare string, while Charts is an object
  // holding its id, such as {\"Charts\": 3}.
  if (tab.kind == stats::StatsSubTab::Kind::Overview) {
    w.string("Overview");
  } else {
    w.begin_object().key("Charts").u64(tab.chart_id).end_object();
  }
}

std::expected<stats::StatsSubTab, std::string> read_stats_sub_tab(const stored::Value& v) {
  // Only an object with exactly one member and a non-null value is taken as a variant carrying
  // data. Everything else, a bare string included, goes on to read_variant below.
  if (v.is_object() && v.members.size() == 1 && !v.members.front().second.is_null()) {
    const auto index = KREV_TRY(stored::variant_from_name(v.members.front().first, SUB_TABS));
    // Overview carries no data, so {\"Overview\": 1} is refused rather than read with its value
    // ignored.
    if (index == 0) return std::unexpected("invalid type: newtype variant, expected unit variant");
    return stats::StatsSubTab::charts(KREV_TRY(stored::read_u64(v.members.front().second, "Charts")));
  }
  const auto index = KREV_TRY(stored::read_variant(v, SUB_TABS, "enum StatsSubTab"));
  // A Charts entry without its chart id does not say which chart to show, so the name alone is an
  // error.
  if (index == 1) return std::unexpected("invalid type: unit variant, expected newtype variant");
  return stats::StatsSubTab::overview();
}

std::size_t per_game_stat_field_from_name(std::string_view name) {
  for (std::size_t i = 0; i < PER_GAME_STAT_FIELD_COUNT; ++i)
    if (PER_GAME_STAT_FIELDS[i] == name) return i;
  // The count itself means an unknown name; a caller has to test for it before using the result as
  // an index.
  return PER_GAME_STAT_FIELD_COUNT;
}

namespace {

// Dense numbers 0, 1, 2, ... for ids in the order they first come, in an open-addressing table.
class IdTable {
 public:
  // The id's number, and whether it is new.
  std::pair<std::size_t, bool> find_or_add(std::uint64_t id) {
    // Keeps the table at most half full, so a probe always meets a free slot and ends. With 128
    // slots the 64th id still fits (64 * 2 = 128), and with 64 ids held the next call grows the
    // table to 256. The first call also grows it from empty, which must happen before slot_of
    // runs, since bits_ of 0 would mean a shift by 64.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t at = slot_of(id);
    while (slots_[at].used) {
      if (slots_[at].id == id) return {slots_[at].index, false};
      // The slot count is a power of two, so the mask wraps the last slot round to the first.
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = {id, count_, true};
    // The stored index and the returned one are both the count before the increment, which is what
    // makes the numbers start at 0 and leave no gaps.
    return {count_++, true};
  }

 private:
  struct Slot {
    std::uint64_t id = 0;
    std::size_t index = 0;
    // A flag of its own is needed because 0 is a possible id and so cannot mark a free slot.
    bool used = false;
  };
  std::size_t slot_of(std::uint64_t id) const {
    // Multiplies with wrap-around and keeps the top bits_ bits, which always fall within the
    // table: with bits_ at 7 the shift is 57 and the result is 0 to 127.
    return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    // Starts at 2^7 = 128 slots and doubles after that. bits_ and the size of slots_ must change
    // together, as slot_of uses the one and the masks use the other.
    bits_ = old.empty() ? 7 : bits_ + 1;
    slots_.assign(std::size_t{1} << bits_, Slot{});
    // Every id gets a new place because its slot depends on bits_, but the whole Slot is copied,
    // so numbers already handed out stay valid. The ids are known to differ, so no comparison is
    // needed.
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      std::size_t at = slot_of(slot.id);
      while (slots_[at].used) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  unsigned bits_ = 0;
};

// Higher total count first, then by display name.
bool achievement_order(const stats::SerializableAchievement& a, const std::string& name_a,
                       const stats::SerializableAchievement& b, const std::string& name_b) {
  // The higher count counts as less, which puts it first in an ascending sort.
  if (a.count != b.count) return a.count > b.count;
  return name_a < name_b;
}

// Deref turns an element of games into a PerGameStat reference, so one body serves both a span of
// games and a span of pointers to games.
template <class Games, class Deref>
std::vector<stats::SerializableAchievement> totals_of(
    const Games& games, Deref deref,
    const std::function<std::string(const stats::SerializableAchievement&)>& display_name) {
  std::vector<stats::SerializableAchievement> totals;
  // The ids first, their counts beside them, and the texts copied once per id: a session may hold hundreds of
  // thousands of entries over a few dozen ids.
  std::vector<std::uint64_t> counts;
  IdTable at;
  for (const auto& entry : games) {
    for (const auto& a : deref(entry).achievements) {
      // The index is also the position in totals and counts. This holds because new ids are
      // numbered 0, 1, 2 and each one adds exactly one element to both lists.
      const auto [index, added] = at.find_or_add(a.game_param_id);
      if (added) {
        // The texts of the first entry seen for an id are the ones kept; later entries add only
        // their count.
        totals.push_back(a);
        counts.push_back(a.count);
        continue;
      }
      auto& count = counts[index];
      // Stops at the largest value instead of wrapping round. The test subtracts first so that it
      // cannot overflow itself: with count 2 below the maximum, adding 5 finds 5 > 2 and gives the
      // maximum.
      count = a.count > std::numeric_limits<std::uint64_t>::max() - count ? std::numeric_limits<std::uint64_t>::max()
                                                                          : count + a.count;
    }
  }
  // Has to come before the names and the sort: until now each total still holds the count of its
  // first entry, and both display_name and achievement_order receive the total.
  for (std::size_t i = 0; i < totals.size(); ++i) totals[i].count = counts[i];
  std::vector<std::string> names;
  names.reserve(totals.size());
  // Each name is asked for once per id, not once per comparison. It is used only for ordering and
  // is not written into the result.
  for (const auto& t : totals) names.push_back(display_name(t));
  std::vector<std::size_t> order(totals.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Positions are sorted rather than the totals themselves, so that totals and names stay lined up
  // while comparing. Ids with the same count and name keep the order in which they first came.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return achievement_order(totals[a], names[a], totals[b], names[b]);
  });
  std::vector<stats::SerializableAchievement> sorted;
  sorted.reserve(totals.size());
  // order holds each position once, so no total is moved from twice.
  for (const auto i : order) sorted.push_back(std::move(totals[i]));
  return sorted;
}

}  // namespace

std::vector<stats::SerializableAchievement> achievement_totals(
    std::span<const stats::PerGameStat> games,
    const std::function<std::string(const stats::SerializableAchievement&)>& display_name) {
  return totals_of(
      games, [](const stats::PerGameStat& game) -> const stats::PerGameStat& { return game; }, display_name);
}

// The pointers are followed without a test, so each must point to a game that lives through the
// call.
std::vector<stats::SerializableAchievement> achievement_totals(
    std::span<const stats::PerGameStat* const> games,
    const std::function<std::string(const stats::SerializableAchievement&)>& display_name) {
  return totals_of(
      games, [](const stats::PerGameStat* game) -> const stats::PerGameStat& { return *game; }, display_name);
}

}  // namespace quillhaven::db::stored_forms
