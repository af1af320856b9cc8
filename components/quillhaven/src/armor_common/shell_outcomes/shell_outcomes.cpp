/*
 * Turns penetration results into the short texts, colours and glyphs that describe a shell. A
 * simulated shell goes through shell_summary for its whole path, plate_outcome_text and
 * plate_row_label for a single plate, and detonation_line for the burst; a shell without a
 * simulation becomes a PenCheckCell through unsimulated_shell_cell or unsimulated_ap_cell. The
 * wording comes from translation keys filled with numbers already formatted here, so rounding is
 * decided in this code and not in the translations. No state is kept between calls.
 */
#include "quillhaven/armor_common/shell_outcomes/shell_outcomes.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "quillhaven_viewmodel/armor/penetration.hpp"

#include <fmt/format.h>

#include <vector>

namespace quillhaven::armor_common::shell_outcomes {

namespace {

using armor_viewer_state::outcome_kind;
using armor_viewer_state::PlateOutcomeKind;
using state::armor_viewer::kBlue;
using state::armor_viewer::kGreen;
using state::armor_viewer::kGrey;
using state::armor_viewer::kOutcomeAmber;
using state::armor_viewer::kOutcomeGrey;

// Factor applied to HE penetration when the ifhe flag is set: 20 mm becomes 25 mm.
constexpr float kIfheBonus = 1.25F;

// An empty label function leaves the raw material key as the text.
std::string material_text(const MaterialLabelFn& label, const std::string& key) { return label ? label(key) : key; }

std::string tr(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// The values are read before the call returns, so temporaries of the caller's expression may be passed.
std::string filled(std::string_view key,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), values);
}

}  // namespace

// fmt prints the float's exact value, so a tie rounds to even as Python's format(x, '.0f') does.
std::string no_decimals(float value) { return fmt::format("{:.0f}", value); }
std::string one_decimal(float value) { return fmt::format("{:.1f}", value); }

// For Other the view refers to text held by the type itself, not to a literal, so use it while the
// AmmoType is alive.
std::string_view ammo_label(const AmmoType& type) {
  switch (type.kind) {
    case AmmoType::Kind::AP: return "AP";
    case AmmoType::Kind::HE: return "HE";
    case AmmoType::Kind::CS: return "SAP";
    case AmmoType::Kind::Other: break;
  }
  return type.other;
}

std::string shell_label(std::string_view ship_name, const ShellParams& shell) {
  return fmt::format("{} {} {}mm", ship_name, ammo_label(shell.ammo_type), no_decimals(shell.caliber));
}

// Passes the zones of the hits, in order, to zone_at_crossing with the number of plates crossed.
// With three hits, k = 0 asks for crossing 1 and k = 7 is cut to 3. When no zone comes back, the
// translated text for a shell past the armor stands in.
std::string shell_stop_label(std::span<const PlateHit> hits, std::size_t k) {
  std::vector<std::string> zones;
  zones.reserve(hits.size());
  for (const PlateHit& hit : hits) zones.push_back(hit.zone);
  // k + 1 cannot wrap: a plate index is below the number of hits, and anything past them is cut anyway.
  const std::size_t crossed = k < hits.size() ? k + 1 : hits.size();
  return quillhaven_viewmodel::armor::zone_at_crossing(zones, crossed).value_or(tr("ui.armor.outcome.past_all_armor"));
}

// Tests the endings in a fixed order: detonation first, then a stop, and overpenetration as what
// remains. An outcome that has both detonated_after and stopped_at set is therefore reported as a
// detonation.
ShellSummary shell_summary(const PenetrationOutcome& outcome, std::span<const PlateHit> hits,
                           const MaterialLabelFn& material_label) {
  if (outcome.detonated_after) {
    return {filled("ui.armor.outcome.detonation_inside", {{"zone", shell_stop_label(hits, *outcome.detonated_after)}}),
            kGreen, kDetonationGlyph};
  }
  if (outcome.stopped_at) {
    const std::size_t s = *outcome.stopped_at;
    std::string plate;
    // An index beyond the hits leaves the plate text empty, and the message is still built. Index
    // 0 prints as #1.
    if (s < hits.size()) {
      plate = fmt::format("#{} {}mm {}", s + 1, no_decimals(hits[s].thickness),
                          material_text(material_label, hits[s].material));
    }
    // The last recorded plate is taken as the one that ended the flight. Without recorded plates
    // there is no ricochet or shatter to name, and Penetration leads to the general stopped text
    // below.
    const auto kind = outcome.plates.empty() ? PlateOutcomeKind::Penetration : outcome_kind(outcome.plates.back());
    if (kind == PlateOutcomeKind::Ricochet)
      return {filled("ui.armor.outcome.ricochet_at", {{"plate", plate}}), kBlue, kRicochetGlyph};
    if (kind == PlateOutcomeKind::Shatter)
      return {filled("ui.armor.outcome.shatter_at", {{"plate", plate}}), kOutcomeGrey, kStoppedGlyph};
    return {filled("ui.armor.outcome.stopped_at", {{"plate", plate}}), kOutcomeGrey, kStoppedGlyph};
  }
  // Tests whether a fuse plate is present, not its value, so a fuse armed at plate index 0 counts
  // as armed.
  return {tr(outcome.fuse_armed_at ? "ui.armor.outcome.overpen" : "ui.armor.outcome.overpen_fuse_unarmed"),
          kOutcomeAmber, kOverpenGlyph};
}

PlateOutcomeText plate_outcome_text(const PlateOutcome& plate, const PlateHit& hit) {
  switch (outcome_kind(plate)) {
    case PlateOutcomeKind::Penetration:
      return {kPassedMark, kGreen,
              filled("ui.armor.outcome.plate_penetrated", {{"pen", no_decimals(plate.penetration)},
                                                           {"eff", no_decimals(plate.effective_thickness)},
                                                           {"speed", no_decimals(plate.speed_before)}})};
    case PlateOutcomeKind::Ricochet:
      return {kFailedMark, kBlue, filled("ui.armor.outcome.plate_ricochet", {{"angle", one_decimal(hit.angle_degrees)}})};
    case PlateOutcomeKind::Shatter:
      return {kFailedMark, kOutcomeGrey,
              filled("ui.armor.outcome.plate_shatter", {{"pen", no_decimals(plate.penetration)},
                                                        {"eff", no_decimals(plate.effective_thickness)}})};
    // Overmatch leaves the switch for the final return, which also gives the function a result on
    // its last path. Its text carries no effective thickness.
    case PlateOutcomeKind::Overmatch: break;
  }
  return {kPassedMark, kGreen,
          filled("ui.armor.outcome.plate_overmatch",
                 {{"pen", no_decimals(plate.penetration)}, {"speed", no_decimals(plate.speed_before)}})};
}

std::string plate_row_label(const ShotShellResult& result, const PlateOutcome& plate) {
  std::string label = shell_label(result.ship_name, result.params);
  if (plate.fuse_armed_here) label += fmt::format(" {}", kFuseMark);
  return label;
}

std::optional<DetonationLine> detonation_line(const ShotShellResult& result, std::span<const PlateHit> hits,
                                              std::size_t plate) {
  if (!result.outcome) return std::nullopt;
  const PenetrationOutcome& outcome = *result.outcome;
  // An empty detonated_after compares unequal to any index, so a shell that never detonated gives
  // no line either. The line appears for just the one plate after which the shell burst.
  if (!outcome.fuse_armed_at || outcome.detonated_after != plate) return std::nullopt;
  // Plate numbers are shown from 1, so fuse_armed_at 2 reads as plate 3. The dereference relies on
  // the test above.
  return DetonationLine{filled("ui.armor.outcome.detonation_line",
                               {{"ship", result.ship_name},
                                {"ammo", ammo_label(result.params.ammo_type)},
                                {"zone", shell_stop_label(hits, plate)},
                                {"distance", one_decimal(outcome.fuse_travel_m)},
                                {"plate", std::to_string(*outcome.fuse_armed_at + 1)}}),
                        kGreen, kDetonationGlyph};
}

// The given mark is used for a pass alone; missing data and a short shell have their own marks.
// Colours go through theme_rgb here, unlike in the summaries above, which return the plain
// constants.
PenCheckCell pen_check_cell(bool dark, std::optional<float> penetration, float thickness, std::string_view mark) {
  if (!penetration) {
    return {kNoDataMark, tr("ui.armor.outcome.no_penetration_data"), state::armor_viewer::theme_rgb(kGrey, dark)};
  }
  // Equal values pass: 32 mm against 32 mm counts as penetration. The raw floats are compared
  // while the text is rounded, so 31.6 against 32 is short although both numbers print as 32.
  if (*penetration >= thickness) {
    return {mark, filled("ui.armor.outcome.pen_detonates", {{"pen", no_decimals(*penetration)}}),
            state::armor_viewer::theme_rgb(kGreen, dark)};
  }
  return {kFailedMark,
          filled("ui.armor.outcome.pen_short", {{"pen", no_decimals(*penetration)}, {"thickness", no_decimals(thickness)}}),
          state::armor_viewer::theme_rgb(kOutcomeGrey, dark)};
}

PenCheckCell unsimulated_shell_cell(bool dark, const ShellParams& shell, float thickness, bool ifhe) {
  switch (shell.ammo_type.kind) {
    case AmmoType::Kind::HE: {
      // A local copy, so the bonus never reaches the shell's own parameters. A missing value stays
      // missing and ends as the no-data cell.
      std::optional<float> penetration = shell.he_penetration;
      if (penetration && ifhe) *penetration *= kIfheBonus;
      return pen_check_cell(dark, penetration, thickness, kHeMark);
    }
    case AmmoType::Kind::CS: return pen_check_cell(dark, shell.cs_penetration, thickness, kSapMark);
    // AP has no single penetration value to compare here and shares the unknown-shell cell with
    // Other; unsimulated_ap_cell is the one that explains an AP shell.
    case AmmoType::Kind::AP:
    case AmmoType::Kind::Other: break;
  }
  return {kNoDataMark, tr("ui.armor.outcome.unknown_shell"), state::armor_viewer::theme_rgb(kGrey, dark)};
}

ApMiss ap_miss(float range_km, bool has_ballistics) {
  // Written as a negated comparison so that NaN counts as no range, along with zero and negative
  // values. The range is tested before the ballistics, so a shell lacking both reports NoRange.
  if (!(range_km > 0)) return ApMiss::NoRange;
  return has_ballistics ? ApMiss::OutOfReach : ApMiss::NoBallistics;
}

PenCheckCell unsimulated_ap_cell(bool dark, ApMiss miss, float range_km) {
  std::string text;
  switch (miss) {
    case ApMiss::NoRange: text = quillhaven_i18n::text("ui.armor.outcome.not_fired_at_zero"); break;
    case ApMiss::NoBallistics: text = quillhaven_i18n::text("ui.armor.outcome.no_ballistics"); break;
    case ApMiss::OutOfReach: {
      const std::string km = one_decimal(range_km);
      text = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.outcome.out_of_range"), {{"km", km}});
      break;
    }
  }
  return {kNoDataMark, std::move(text), state::armor_viewer::theme_rgb(kGrey, dark)};
}

}  // namespace quillhaven::armor_common::shell_outcomes
