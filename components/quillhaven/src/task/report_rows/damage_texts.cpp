/*
 * Prepares the damage texts of the report: grouped totals, aligned breakdown lines and whole
 * percentages. Weapons are gathered under short labels through a table that is turned once into an
 * array indexed by weapon kind. Two kinds of breakdown exist, one over the per-key amounts of an
 * interaction and one over damage entries filtered by category. A figure with nothing to show
 * becomes empty text or no value, not a written zero.
 */
#include "quillhaven/task/report_rows/damage_texts.hpp"

#include "krev_core/saturating_cast.hpp"
#include "krev_replay_insights/battle_report/result_row.hpp"
#include "quillhaven_viewmodel/breakdown/breakdown.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace quillhaven::task::report_rows {

namespace {

using dovuzeruro::rpc::DamageStatWeaponKind;
using dovuzeruro::rpc::EnumNames;

// A short label and the weapon names summed under it. The names must match the enum's names
// exactly, as a name without a match has no effect.
struct WeaponGroup {
  std::string_view label;
  std::initializer_list<std::string_view> weapons;
};

// Weapons not listed here fall under "OTHER".
const std::array<WeaponGroup, 12> kWeaponGroups = {{
    {"AP", {"MAIN_AP", "MAIN_AI_AP"}},
    {"HE", {"MAIN_HE", "MAIN_AI_HE"}},
    {"SAP", {"MAIN_CS"}},
    {"SEC", {"ATBA_AP", "ATBA_HE", "ATBA_CS"}},
    {"TORP",
     {"TORPEDO", "TORPEDO_ACC", "TORPEDO_MAG", "TORPEDO_ACC_OFF", "TORPEDO_DEEP", "TORPEDO_ALTER", "TORPEDO_PHOTON"}},
    {"BOMB",
     {"BOMBER_AP", "BOMBER_HE", "SKIP_HE", "SKIP_AP", "BOMBER_AP_ASUP", "BOMBER_HE_ASUP", "SKIP_HE_ASUP",
      "SKIP_AP_ASUP", "BOMBER_AP_ALTER", "BOMBER_HE_ALTER", "SKIP_HE_ALTER", "SKIP_AP_ALTER", "BOMBER_AP_TC",
      "BOMBER_HE_TC", "SKIP_HE_TC", "SKIP_AP_TC"}},
    {"ROCKET",
     {"ROCKET_HE", "ROCKET_AP", "ROCKET_HE_ASUP", "ROCKET_AP_ASUP", "ROCKET_HE_ALTER", "ROCKET_AP_ALTER",
      "ROCKET_HE_TC", "ROCKET_AP_TC"}},
    {"DC", {"DBOMB", "DBOMB_ASUP", "DBOMB_ALTER", "DBOMB_TC"}},
    {"FIRE", {"BURN"}},
    {"FLOOD", {"FLOOD"}},
    {"RAM", {"RAM"}},
    {"MISSILE", {"MISSILE"}},
}};

constexpr std::string_view kOtherLabel = "OTHER";

using WeaponLabels = std::array<std::string_view, EnumNames<DamageStatWeaponKind>::names.size()>;

// Built on the first call and shared afterwards; the language makes this initialization
// thread-safe.
const WeaponLabels& weapon_labels() {
  static const WeaponLabels labels = [] {
    WeaponLabels out;
    // The fallback is written first, so a weapon kind that no group mentions keeps "OTHER".
    out.fill(kOtherLabel);
    const auto& names = EnumNames<DamageStatWeaponKind>::names;
    for (const auto& group : kWeaponGroups) {
      for (const auto weapon : group.weapons) {
        const auto it = std::find(names.begin(), names.end(), weapon);
        // The position in the name list serves as the index, and weapon_category_label looks up by
        // enumerator value. The two must agree, or weapons would get each other's labels.
        if (it != names.end()) out[static_cast<std::size_t>(it - names.begin())] = group.label;
      }
    }
    return out;
  }();
  return labels;
}

// The rows of the table whose key has a non-zero amount, in table order.
std::string key_breakdown(const krev_replay_insights::battle_report::FigureMap& amounts,
                          std::optional<std::string_view> locale) {
  std::vector<quillhaven_viewmodel::breakdown::BreakdownRow> rows;
  // Walking the table and not the map fixes the row order, and leaves out amounts whose key the
  // table does not know.
  for (const auto& [key, label] : krev_replay_insights::battle_report::kDamageKeys) {
    const auto it = amounts.find(key);
    if (it == amounts.end() || it->second == 0) continue;
    rows.push_back({std::string(label), quillhaven_viewmodel::format_grouped_integer(it->second, locale)});
  }
  return quillhaven_viewmodel::breakdown::format_breakdown_lines(rows);
}

// The texts for one direction of damage, dealt or received. An empty string means that there is
// nothing to show.
struct SideTexts {
  std::string total, breakdown, percentage, inverse_percentage;
};

SideTexts side_texts(std::uint64_t total, const krev_replay_insights::battle_report::FigureMap& amounts,
                     double percentage, double inverse_percentage, std::optional<std::string_view> locale) {
  SideTexts out;
  // A zero total leaves the breakdown empty too, without looking at the amounts. The percentages
  // are handled separately below.
  if (total != 0) {
    out.total = quillhaven_viewmodel::format_grouped_integer(total, locale);
    out.breakdown = key_breakdown(amounts, locale);
  }
  out.percentage = percentage_text(percentage);
  out.inverse_percentage = percentage_text(inverse_percentage);
  return out;
}

}  // namespace

std::string_view weapon_category_label(const dovuzeruro::rpc::DamageStatWeapon& weapon) {
  // A weapon value without a known kind has no index into the array, so it is answered before the
  // lookup.
  const auto kind = weapon.known();
  if (!kind) return kOtherLabel;
  return weapon_labels()[static_cast<std::size_t>(*kind)];
}

std::optional<std::string_view> damage_key_label(std::string_view key) {
  for (const auto& [k, label] : krev_replay_insights::battle_report::kDamageKeys) {
    if (k == key) return label;
  }
  return std::nullopt;
}

// Sums the entries of one category per label and writes one line per label, largest first. No
// value is returned if nothing positive is found, so the caller can tell that there is no text to
// show.
std::optional<HoverText> damage_category_breakdown(std::span<const DamageStatEntry> entries,
                                                   dovuzeruro::rpc::DamageStatCategoryKind category,
                                                   std::optional<std::string_view> locale) {
  // A list and not a map, so labels stay in the order in which they first appear. The linear
  // search is cheap because there are at most thirteen labels, "OTHER" included.
  std::vector<std::pair<std::string_view, double>> totals;
  for (const auto& entry : entries) {
    // An entry whose category is not known compares unequal to the wanted one and is skipped as
    // well.
    if (entry.category.known() != category) continue;
    if (!(entry.amount > 0)) continue;  // NaN too
    const auto label = weapon_category_label(entry.weapon);
    const auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == label; });
    if (it != totals.end()) {
      it->second += entry.amount;
    } else {
      totals.emplace_back(label, entry.amount);
    }
  }
  if (totals.empty()) return std::nullopt;
  // The sort is stable, so equal totals keep their first-seen order: AP 500, HE 1200, FIRE 500
  // becomes HE, AP, FIRE.
  std::stable_sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::size_t width = 0;
  for (const auto& [label, total] : totals) width = std::max(width, label.size());
  // One column more than the longest label, so that it too has a space before the colon. With AP
  // and TORP the width is 5: AP gets three spaces and TORP one.
  ++width;
  HoverText out;
  for (const auto& [label, total] : totals) {
    if (!out.text.empty()) out.text += '\n';
    out.text += label;
    out.text.append(width - label.size(), ' ');
    out.text += ": ";
    // Amounts are added up as doubles and converted once at the end, so fractions are not lost
    // entry by entry.
    out.text += quillhaven_viewmodel::format_grouped_integer(krev_core::saturating_cast<std::uint64_t>(total), locale);
  }
  return out;
}

// 12.5 becomes "12%" and 13.5 becomes "14%". A small positive share such as 0.3 still gives "0%",
// unlike a true zero, which gives no text.
std::string percentage_text(double percent) {
  // Written as a negated comparison so that NaN also ends up here, along with zero and negative
  // values.
  if (!(percent > 0)) return {};
  // nearbyint follows the default rounding mode, which rounds exact halves to the even neighbour.
  return std::to_string(krev_core::saturating_cast<std::uint64_t>(std::nearbyint(percent))) + "%";
}

InteractionDamageTexts interaction_damage_texts(const InteractionRecord& record,
                                                std::optional<std::string_view> locale) {
  auto dealt = side_texts(record.damage_dealt, record.damage_dealt_by_type, record.damage_dealt_percentage,
                          record.damage_dealt_inverse_percentage, locale);
  auto received = side_texts(record.damage_received, record.damage_received_by_type, record.damage_received_percentage,
                             record.damage_received_inverse_percentage, locale);
  InteractionDamageTexts out;
  out.dealt_total = std::move(dealt.total);
  out.dealt_breakdown = std::move(dealt.breakdown);
  out.dealt_percentage = std::move(dealt.percentage);
  out.dealt_inverse_percentage = std::move(dealt.inverse_percentage);
  out.received_total = std::move(received.total);
  out.received_breakdown = std::move(received.breakdown);
  out.received_percentage = std::move(received.percentage);
  out.received_inverse_percentage = std::move(received.inverse_percentage);
  // The plain numbers travel beside the texts, so a zero can still be read as a value where its
  // text is empty.
  out.damage_dealt = record.damage_dealt;
  out.damage_dealt_percentage = record.damage_dealt_percentage;
  out.damage_dealt_inverse_percentage = record.damage_dealt_inverse_percentage;
  out.damage_received = record.damage_received;
  out.damage_received_percentage = record.damage_received_percentage;
  out.damage_received_inverse_percentage = record.damage_received_inverse_percentage;
  return out;
}

}  // namespace quillhaven::task::report_rows
