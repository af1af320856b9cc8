/*
 * Turns the text of a legacy player tracker into the current view-model types, stopping at the
 * first error. Each record type has a table of field names; a name's index in that table tells
 * deserialize_legacy which member to fill. Calls nest from the tracker through the map of players
 * down to a player's division encounters, all moving one LegacyTextReader forward. Arena ids and
 * instants come out sorted and without duplicates.
 */
#include "krev_core/instant.hpp"
#include "krev_core/try.hpp"
#include "legacy_forms.hpp"
#include "quillhaven/db/migrate_ron/legacy_records.hpp"

#include <algorithm>

namespace quillhaven::db::migrate_ron {
namespace {

using forms::put;
using forms::read_enum;
using forms::RecordSpec;
namespace cfg = quillhaven_config::settings;
namespace vm = quillhaven_viewmodel::player_tracker;

// Order is a contract with the case numbers in deserialize_legacy: tracked_players is 0, and
// current_match_view_mode, at 7, is taken by the default branch. A name put in the middle shifts
// every later case.
constexpr std::string_view kTrackerFields[] = {"tracked_players", "filter_time_period",     "sort_order",
                                               "clan_sort_order", "player_filter",          "show_division_mates",
                                               "win_rate_mode",   "current_match_view_mode"};
constexpr RecordSpec kTrackerSpec{"PlayerTracker", kTrackerFields};
// The first seven names, last_name to arena_ids, are the ones the reader below insists on, so an
// optional field belongs after them.
constexpr std::string_view kPlayerFields[] = {
    "last_name", "db_id", "names", "clan_id", "clan", "timestamps", "arena_ids", "notes", "division_encounters"};
constexpr RecordSpec kPlayerSpec{"TrackedPlayer", kPlayerFields};
constexpr std::string_view kDivisionFields[] = {"arena_ids", "timestamps"};
constexpr RecordSpec kDivisionSpec{"DivisionEncounters", kDivisionFields};

// No enumerator is written beside these names, so position has to carry the mapping: this list and
// those below must keep the order of the enums they are read into.
constexpr std::string_view kTimePeriodNames[] = {"LastHour", "LastSixHours", "LastDay",
                                                 "LastWeek", "LastMonth",    "AllTime"};
constexpr std::string_view kSortedByNames[] = {"Name", "Clan", "LastEncountered", "TimesEncountered",
                                               "TimesEncounteredInTimeRange"};
constexpr std::string_view kClanSortedByNames[] = {"Clan",           "Members",   "Matches",
                                                   "MatchesInRange", "Sightings", "LastSeen"};
constexpr std::string_view kSortOrderNames[] = {"Asc", "Desc"};
constexpr std::string_view kWinRateModeNames[] = {"Overall", "Ship"};
constexpr std::string_view kViewModeNames[] = {"Compact", "Detailed"};

template <class T>
void sort_unique(std::vector<T>& v) {
  // std::unique drops equal neighbours only, so the sort has to come first: {7, 3, 7} becomes {3,
  // 7, 7}, then {3, 7}.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

[[nodiscard]] LegacyResult<std::vector<vm::ArenaId>> read_arena_ids(LegacyTextReader& r) {
  std::vector<vm::ArenaId> out;
  KREV_TRY(forms::read_list(r, [&]() -> LegacyResult<void> {
    auto id = KREV_TRY(r.read_i64());
    out.push_back(id);
    return {};
  }));
  sort_unique(out);
  return out;
}

[[nodiscard]] LegacyResult<std::vector<vm::Instant>> read_instants(LegacyTextReader& r) {
  std::vector<vm::Instant> out;
  KREV_TRY(forms::read_list(r, [&]() -> LegacyResult<void> {
    // Whitespace goes first so that the saved offset is where the string itself starts.
    // read_string moves the reader past the text, so an error about a malformed instant could not
    // find that place afterwards.
    KREV_TRY(r.skip_ws());
    const std::size_t at = r.offset();
    auto text = KREV_TRY(r.read_string());
    auto instant = krev_core::parse_rfc3339(text);
    if (!instant)
      return std::unexpected(r.error_at(at, LegacyErrorKind::MalformedInstant, {}, std::string(instant.error())));
    out.push_back(*instant);
    return {};
  }));
  sort_unique(out);
  return out;
}

// `Column(Direction)`, an optional comma before `)`.
template <class Sorted>
[[nodiscard]] LegacyResult<Sorted> read_sorted_by(LegacyTextReader& r, std::span<const std::string_view> columns) {
  Sorted out;
  // Column first, then direction, as they stand in the text. Against kSortedByNames, Clan(Desc)
  // matches index 1 for the field and index 1 of kSortOrderNames for the order.
  KREV_TRY(put(out.field, read_enum<typename Sorted::Field>(r, columns)));
  KREV_TRY(forms::read_variant_value(
      r, [&](RecordEntry) { return put(out.order, read_enum<cfg::SortOrder>(r, kSortOrderNames)); }));
  return out;
}

}  // namespace

const std::string_view LegacyRecord<vm::PlayerTracker>::name = kTrackerSpec.name;
std::size_t LegacyRecord<vm::PlayerTracker>::field_from_name(std::string_view f) {
  return kTrackerSpec.field_from_name(f);
}
const std::string_view LegacyRecord<vm::TrackedPlayer>::name = kPlayerSpec.name;
std::size_t LegacyRecord<vm::TrackedPlayer>::field_from_name(std::string_view f) {
  return kPlayerSpec.field_from_name(f);
}
const std::string_view LegacyRecord<vm::DivisionEncounters>::name = kDivisionSpec.name;
std::size_t LegacyRecord<vm::DivisionEncounters>::field_from_name(std::string_view f) {
  return kDivisionSpec.field_from_name(f);
}

LegacyResult<vm::DivisionEncounters> LegacyRecord<vm::DivisionEncounters>::deserialize_legacy(LegacyTextReader& r,
                                                                                              RecordEntry entry) {
  vm::DivisionEncounters out;
  // The set of fields seen is not checked here, so a member whose list is absent keeps its
  // default.
  KREV_TRY(forms::read_record(r, kDivisionSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    if (i == 0) return put(out.arena_ids, read_arena_ids(r));
    return put(out.timestamps, read_instants(r));
  }));
  return out;
}

LegacyResult<vm::TrackedPlayer> LegacyRecord<vm::TrackedPlayer>::deserialize_legacy(LegacyTextReader& r,
                                                                                    RecordEntry entry) {
  vm::TrackedPlayer out;
  auto seen = KREV_TRY(forms::read_record(r, kPlayerSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.last_name, r.read_string());
      case 1: return put(out.db_id, r.read_i64());
      case 2:
        return forms::read_list(r, [&]() -> LegacyResult<void> {
          auto name = KREV_TRY(r.read_string());
          out.names.insert(std::move(name));
          return {};
        });
      case 3: return put(out.clan_id, r.read_i64());
      case 4: return put(out.clan, r.read_string());
      case 5: return put(out.timestamps, read_instants(r));
      case 6: return put(out.arena_ids, read_arena_ids(r));
      case 7: return put(out.notes, r.read_string());
      // Index 8. A name added to kPlayerFields without its own case would land here and be parsed
      // as division encounters.
      default: return put(out.division_encounters, LegacyRecord<vm::DivisionEncounters>::deserialize_legacy(r));
    }
  }));
  // Checked after the whole record, since fields are dispatched by name and not by place. notes
  // and division_encounters lie past the first seven and may be missing, in which case they keep
  // their defaults.
  KREV_TRY(forms::require_fields(r, kPlayerSpec, seen, forms::first_fields(7)));
  return out;
}

LegacyResult<TrackedPlayers> read_legacy_tracked_players(LegacyTextReader& r) {
  TrackedPlayers out;
  // Declared outside both callbacks because the key callback stores it and the value callback then
  // files the player under it.
  vm::AccountId key = 0;
  KREV_TRY(forms::read_map(
      r, [&] { return put(key, r.read_i64()); },
      [&]() -> LegacyResult<void> {
        auto player = KREV_TRY(LegacyRecord<vm::TrackedPlayer>::deserialize_legacy(r));
        // A repeated account id replaces the earlier player: with 5 given twice, the second record
        // is kept.
        out.insert_or_assign(key, std::move(player));
        return {};
      }));
  return out;
}

LegacyResult<vm::PlayerTracker> LegacyRecord<vm::PlayerTracker>::deserialize_legacy(LegacyTextReader& r,
                                                                                    RecordEntry entry) {
  vm::PlayerTracker out;  // a new tracker: member initialisers are the absent values
  // No require_fields call follows, so absent fields are accepted, while an error inside a present
  // field fails the whole tracker.
  KREV_TRY(forms::read_record(r, kTrackerSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.tracked_players, read_legacy_tracked_players(r));
      case 1: return put(out.filter_time_period, read_enum<cfg::TimePeriod>(r, kTimePeriodNames));
      case 2: return put(out.sort_order, read_sorted_by<cfg::SortedBy>(r, kSortedByNames));
      case 3: return put(out.clan_sort_order, read_sorted_by<cfg::ClanSortedBy>(r, kClanSortedByNames));
      case 4: return put(out.player_filter, r.read_string());
      case 5: return put(out.show_division_mates, r.read_bool());
      case 6: return put(out.win_rate_mode, read_enum<cfg::WinRateMode>(r, kWinRateModeNames));
      default: return put(out.current_match_view_mode, read_enum<cfg::CurrentMatchViewMode>(r, kViewModeNames));
    }
  }));
  return out;
}

}  // namespace quillhaven::db::migrate_ron
