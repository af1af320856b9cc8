/*
 * Writes an export's vehicles as comma-separated text, one row per vehicle. Each vehicle is first
 * flattened into a FlattenedVehicle; the column macro then calls put on each field, and the
 * field's type picks the text form. The target, FileCells or StringCells, decides whether text
 * gets quoted, so serialize_csv and flattened_cells share the formatting of numbers and flags.
 * File output collects in a BufferedOut, which must be flushed at the end.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <type_traits>
#include <utility>

#include "buffered_out.hpp"
#include "quillhaven_viewmodel/replay_export/flattened.hpp"

namespace quillhaven_viewmodel::replay_export {
namespace {

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
void append_field(detail::BufferedOut& out, std::string_view text) {
  // A plain loop: find_first_of calls memchr once per character.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) {
    out.append(text);
    return;
  }
  out.append('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    // The run includes the quote just found; the next append doubles it.
    out.append(text.substr(run, i + 1 - run));
    out.append('"');
    run = i + 1;
  }
  out.append(text.substr(run));
  out.append('"');
}

void append_record(detail::BufferedOut& out, const auto& fields) {
  bool first = true;
  for (const auto& field : fields) {
    if (!first) out.append(',');
    first = false;
    append_field(out, field);
  }
  out.append('\n');
}

// Where a cell's text goes: into the file, quoted where the text needs it, or into a string as it is.
struct FileCells {
  detail::BufferedOut& out;
  std::string scratch;
  void text(std::string_view v) { append_field(out, v); }
  void plain(std::string_view v) { out.append(v); }
};
struct StringCells {
  std::string cell;
  void text(std::string_view v) { cell.append(v); }
  void plain(std::string_view v) { cell.append(v); }
};

// Numbers, flags and class names never need quotes, so they skip the check for them.
void put(auto& to, const std::string& v) { to.text(v); }
void put(auto& to, bool v) { to.plain(v ? "true" : "false"); }
void put(auto& to, double v) { to.plain(csv_double_text(v)); }
void put(auto& to, Species v) { to.plain(dovuzeruro::game_params::species_identifier(v)); }
template <std::integral T>
  requires(!std::same_as<T, bool>)
void put(auto& to, T v) {
  // The longest 64-bit integer takes 20 characters with its sign, so to_chars cannot run out of
  // room.
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), v).ptr;
  to.plain(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}
void put(FileCells& to, const NameList& names) {
  // The scratch string still holds the previous list. Clearing it, rather than making a new
  // string, lets its memory serve again.
  to.scratch.clear();
  for (const auto& name : names) {
    if (!to.scratch.empty()) to.scratch += ',';
    to.scratch += name;
  }
  // The list is joined before the quote check, so the names A and B go out as one quoted cell,
  // "A,B".
  to.text(to.scratch);
}
void put(StringCells& to, const NameList& names) {
  for (const auto& name : names) {
    if (&name != &names.front()) to.cell += ',';
    to.cell += name;
  }
}
// An absent value writes nothing, which leaves the cell empty and distinct from 0.
template <class T>
void put(auto& to, const std::optional<T>& v) {
  if (v) put(to, *v);
}

// Items without a name are left out, so positions in the result need not match those in the input.
NameList named(const auto& items) {
  NameList names;
  for (const auto& item : items) {
    if (item.name) names.push_back(*item.name);
  }
  return names;
}

}  // namespace

// Takes the vehicle by value and moves its strings out, so each may be read only once here. Absent
// parts, such as a missing build or missing server results, leave their columns as
// FlattenedVehicle initializes them.
FlattenedVehicle FlattenedVehicle::from_export_vehicle(ExportVehicle v) {
  FlattenedVehicle row;
  row.player_name = std::move(v.player.name);
  row.player_clan = std::move(v.player.clan);
  row.player_id = v.player.db_id;
  row.player_realm = std::move(v.player.realm);
  row.index = std::move(v.index);
  row.ship_name = std::move(v.name);
  row.ship_nation = std::move(v.nation);
  row.ship_class = v.class_;
  row.ship_tier = v.tier;
  row.is_test_ship = v.is_test_ship;
  row.is_enemy = v.is_enemy;
  if (v.translated_build) {
    const auto& build = *v.translated_build;
    NameList modules;
    for (const auto& slot : build.modernization_slots) {
      // Empty slots and unnamed modules are skipped, so an entry's place in the list is not its
      // slot number.
      if (slot && slot->name) modules.push_back(*slot->name);
    }
    row.modules = std::move(modules);
    row.abilities = named(build.abilities);
    if (build.captain_skills) {
      NameList skills;
      for (const auto& group : *build.captain_skills) {
        for (const auto& skill : group.skills) {
          // All groups merge into one list of learned, named skills. If none qualifies, the row is
          // still assigned an empty list.
          if (skill.learned && skill.name) skills.push_back(*skill.name);
        }
      }
      row.captain_skills = std::move(skills);
    }
  }
  row.captain_id = std::move(v.captain_id);
  if (const auto& s = v.server_results) {
    row.xp = s->xp;
    row.raw_xp = s->raw_xp;
    row.damage = s->damage;
    const auto& d = s->damage_details;
    row.ap = d.ap, row.sap = d.sap, row.he = d.he, row.he_secondaries = d.he_secondaries;
    row.sap_secondaries = d.sap_secondaries, row.torps = d.torps, row.deep_water_torps = d.deep_water_torps;
    row.fire = d.fire, row.flooding = d.flooding;
    const auto& h = s->hits_details;
    row.hits_ap = h.ap, row.hits_sap = h.sap, row.hits_he = h.he, row.hits_he_secondaries = h.he_secondaries;
    row.hits_sap_secondaries = h.sap_secondaries, row.hits_ap_secondaries_manual = h.ap_secondaries_manual;
    row.hits_he_secondaries_manual = h.he_secondaries_manual;
    row.hits_sap_secondaries_manual = h.sap_secondaries_manual, row.hits_torps = h.torps;
    row.spotting_damage = s->spotting_damage;
    row.potential_damage = s->potential_damage;
    row.potential_damage_artillery = s->potential_damage_details.artillery;
    row.potential_damage_torpedoes = s->potential_damage_details.torpedoes;
    row.potential_damage_planes = s->potential_damage_details.planes;
    row.received_damage = s->received_damage;
    const auto& r = s->received_damage_details;
    row.received_damage_ap = r.ap, row.received_damage_sap = r.sap, row.received_damage_he = r.he;
    row.received_damage_he_secondaries = r.he_secondaries, row.received_damage_sap_secondaries = r.sap_secondaries;
    row.received_damage_torps = r.torps, row.received_damage_deep_water_torps = r.deep_water_torps;
    row.received_damage_fire = r.fire, row.received_damage_flooding = r.flooding;
    row.fires_dealt = s->fires_dealt, row.floods_dealt = s->floods_dealt;
    row.citadels_dealt = s->citadels_dealt, row.crits_dealt = s->crits_dealt;
    row.distance_traveled = s->distance_traveled;
    row.kills = s->kills;
  }
  if (v.observed_results) {
    row.observed_damage = v.observed_results->damage;
    row.observed_kills = v.observed_results->kills;
  }
  if (const auto& m = v.skill_meta_info) {
    row.skill_points_allocated = m->skill_points, row.num_skills = m->num_skills;
    row.highest_tier_skill = m->highest_tier, row.num_tier_1_skills = m->num_tier_1_skills;
  }
  row.time_lived_secs = v.time_lived_secs;
  row.relation = std::move(v.relation);
  row.division_label = std::move(v.division_label);
  row.personal_rating = v.personal_rating;
  row.personal_rating_category = std::move(v.personal_rating_category);
  // Counts entries, not the sum of their own counts: one ribbon entry with a count of 5 adds 1.
  row.achievement_count = v.achievements.size();
  row.ribbon_count = v.ribbons.size();
  return row;
}

// Gives one string per column without CSV quoting: the names A and B come back as A,B.
std::vector<std::string> flattened_cells(const FlattenedVehicle& row) {
  std::vector<std::string> cells;
  cells.reserve(kFlattenedColumns.size());
  StringCells to;
// The exchange hands the cell over and leaves an empty one, so the next column does not append to
// this text and an absent value gives an empty string.
#define QV_FLATTENED_CELL(name, type) \
  put(to, row.name);                  \
  cells.push_back(std::exchange(to.cell, {}));
  QV_FLATTENED_COLUMNS(QV_FLATTENED_CELL)
#undef QV_FLATTENED_CELL
  return cells;
}

WriteResult serialize_csv(ReplayExport record, ExportSink& out) {
  detail::BufferedOut buffered(out);
  FileCells to{buffered, {}};
  bool header_written = false;
  for (auto& vehicle : record.vehicles) {
    const auto row = FlattenedVehicle::from_export_vehicle(std::move(vehicle));
    // The header goes out with the first vehicle, so an export without vehicles writes nothing at
    // all.
    if (!header_written) {
      // These names and the cells from QV_FLATTENED_COLUMNS must run in the same order, or values
      // land under the wrong heading.
      append_record(buffered, kFlattenedColumns);
      header_written = true;
    }
    // Cells go straight into the buffer; the first column has no comma before it.
    bool first = true;
#define QV_FLATTENED_CELL(name, type) \
  if (!first) buffered.append(',');   \
  first = false;                      \
  put(to, row.name);
    QV_FLATTENED_COLUMNS(QV_FLATTENED_CELL)
#undef QV_FLATTENED_CELL
    buffered.append('\n');
    // After a failed write the buffer drops whatever it is given, so further rows would be wasted
    // work; flush returns the stored error.
    if (buffered.failed()) break;
  }
  // A failure of the last write is reported like any other: the file would be cut short.
  return buffered.flush();
}

}  // namespace quillhaven_viewmodel::replay_export
