/*
 * One list macro defines the columns of the battle export's CSV row, and expanding it with
 * different helper macros yields both the struct's fields and the header names, so the two cannot
 * drift apart in name or order. Data enters as a nested vehicle entry, is flattened into a row by
 * the conversion function, and leaves as cell texts that have to line up with the header by
 * position. Adding, removing or moving an entry in the list therefore changes the struct layout
 * and the header together. Absent figures stay distinct from zero inside the row, because those
 * fields are optionals.
 */
#pragma once
// One CSV row of the battle export: a vehicle entry flattened into 70 scalar columns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillhaven_viewmodel/replay_export/record.hpp"

namespace quillhaven_viewmodel::replay_export {

using NameList = std::vector<std::string>;

// The columns in file order, each with its value type; one list for the struct, the header and the cells.
#define QV_FLATTENED_COLUMNS(X)                                     \
  X(player_name, std::string)                                       \
  X(player_clan, std::string)                                       \
  X(player_id, std::int64_t)                                        \
  X(player_realm, std::optional<std::string>)                       \
  X(index, std::string)                                             \
  X(ship_name, std::string)                                         \
  X(ship_nation, std::string)                                       \
  X(ship_class, Species)                                            \
  X(ship_tier, std::optional<std::uint32_t>)                        \
  X(is_test_ship, bool)                                             \
  X(is_enemy, bool)                                                 \
  X(modules, std::optional<NameList>)                               \
  X(abilities, std::optional<NameList>)                             \
  X(captain_id, std::optional<std::string>)                         \
  X(captain_skills, std::optional<NameList>)                        \
  X(xp, std::optional<std::int64_t>)                                \
  X(raw_xp, std::optional<std::int64_t>)                            \
  X(damage, std::optional<std::uint64_t>)                           \
  X(ap, std::optional<std::uint64_t>)                               \
  X(sap, std::optional<std::uint64_t>)                              \
  X(he, std::optional<std::uint64_t>)                               \
  X(he_secondaries, std::optional<std::uint64_t>)                   \
  X(sap_secondaries, std::optional<std::uint64_t>)                  \
  X(torps, std::optional<std::uint64_t>)                            \
  X(deep_water_torps, std::optional<std::uint64_t>)                 \
  X(fire, std::optional<std::uint64_t>)                             \
  X(flooding, std::optional<std::uint64_t>)                         \
  X(hits_ap, std::optional<std::uint64_t>)                          \
  X(hits_sap, std::optional<std::uint64_t>)                         \
  X(hits_he, std::optional<std::uint64_t>)                          \
  X(hits_he_secondaries, std::optional<std::uint64_t>)              \
  X(hits_sap_secondaries, std::optional<std::uint64_t>)             \
  X(hits_ap_secondaries_manual, std::optional<std::uint64_t>)       \
  X(hits_he_secondaries_manual, std::optional<std::uint64_t>)       \
  X(hits_sap_secondaries_manual, std::optional<std::uint64_t>)      \
  X(hits_torps, std::optional<std::uint64_t>)                       \
  X(spotting_damage, std::optional<std::uint64_t>)                  \
  X(potential_damage, std::optional<std::uint64_t>)                 \
  X(potential_damage_artillery, std::optional<std::uint64_t>)       \
  X(potential_damage_torpedoes, std::optional<std::uint64_t>)       \
  X(potential_damage_planes, std::optional<std::uint64_t>)          \
  X(received_damage, std::optional<std::uint64_t>)                  \
  X(received_damage_ap, std::optional<std::uint64_t>)               \
  X(received_damage_sap, std::optional<std::uint64_t>)              \
  X(received_damage_he, std::optional<std::uint64_t>)               \
  X(received_damage_he_secondaries, std::optional<std::uint64_t>)   \
  X(received_damage_sap_secondaries, std::optional<std::uint64_t>)  \
  X(received_damage_torps, std::optional<std::uint64_t>)            \
  X(received_damage_deep_water_torps, std::optional<std::uint64_t>) \
  X(received_damage_fire, std::optional<std::uint64_t>)             \
  X(received_damage_flooding, std::optional<std::uint64_t>)         \
  X(fires_dealt, std::optional<std::uint64_t>)                      \
  X(floods_dealt, std::optional<std::uint64_t>)                     \
  X(citadels_dealt, std::optional<std::uint64_t>)                   \
  X(crits_dealt, std::optional<std::uint64_t>)                      \
  X(distance_traveled, std::optional<double>)                       \
  X(kills, std::optional<std::int64_t>)                             \
  X(observed_damage, std::uint64_t)                                 \
  X(observed_kills, std::int64_t)                                   \
  X(skill_points_allocated, std::optional<std::uint64_t>)           \
  X(num_skills, std::optional<std::uint64_t>)                       \
  X(highest_tier_skill, std::optional<std::uint64_t>)               \
  X(num_tier_1_skills, std::optional<std::uint64_t>)                \
  X(time_lived_secs, std::optional<std::uint64_t>)                  \
  X(relation, std::string)                                          \
  X(division_label, std::optional<std::string>)                     \
  X(personal_rating, std::optional<double>)                         \
  X(personal_rating_category, std::optional<std::string>)           \
  X(achievement_count, std::uint64_t)                               \
  X(ribbon_count, std::uint64_t)

// A plain value type with public fields, declared in column order by expanding the list. A
// default-constructed row holds empty texts, zero numbers, false flags and empty optionals.
struct FlattenedVehicle {
// The empty braces value-initialize each field, so no number or flag starts out indeterminate. A
// type in the list must not contain a bare comma: the preprocessor does not treat angle brackets
// as grouping, so a map with two template arguments would be split into an extra macro argument.
// An alias such as NameList avoids that.
#define QV_FLATTENED_FIELD(name, type) type name{};
  // The entry X(player_id, std::int64_t), for example, becomes the member std::int64_t
  // player_id{}.
  QV_FLATTENED_COLUMNS(QV_FLATTENED_FIELD)
#undef QV_FLATTENED_FIELD

  // Consumes the entry: its texts move into the row.
  [[nodiscard]] static FlattenedVehicle from_export_vehicle(ExportVehicle vehicle);
  // Compares field by field, so an absent figure differs from a present 0. The floating-point
  // fields compare exactly, and a row holding a NaN is not equal even to itself.
  bool operator==(const FlattenedVehicle&) const = default;
};

// Turns the column's identifier into its header text, so renaming a field also renames the CSV
// column that readers of the export see. The type argument is ignored here, and the comma that
// ends each expansion separates the array's elements; the last one is a permitted trailing comma.
#define QV_FLATTENED_NAME(name, type) std::string_view(#name),
// Element type and length are deduced from the list. The views point at string literals, which
// live as long as the program.
inline constexpr std::array kFlattenedColumns = {QV_FLATTENED_COLUMNS(QV_FLATTENED_NAME)};
#undef QV_FLATTENED_NAME
// Stops the build when a column is added or dropped without changing this number: a new entry
// makes the size 71. A reordering or a renaming passes unnoticed, since only the count is checked.
static_assert(kFlattenedColumns.size() == 70);

// The row's fields as CSV cell texts (absent values empty), before quoting.
[[nodiscard]] std::vector<std::string> flattened_cells(const FlattenedVehicle& row);

// Free-function form of the member conversion. The entry is taken by value, so a caller that still
// needs its own passes a copy, and one that is done with it can move it in.
inline FlattenedVehicle flatten_vehicle(ExportVehicle vehicle) {
  // The parameter is a named object and would be copied without the move, duplicating its texts
  // and lists.
  return FlattenedVehicle::from_export_vehicle(std::move(vehicle));
}

}  // namespace quillhaven_viewmodel::replay_export
