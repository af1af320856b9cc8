/*
 * Turns one shell of a salvo into coloured text about its flight, the server's outcome, the
 * simulation's verdict and the plates it met, then draws that text with ImGui. Each frame
 * shell_details looks up the overlay, has shell_detail_lines and plate_list rebuild the cached
 * text if the cache key changed, and draws from the cache. The builders return pieces of text with
 * an optional theme colour and make no ImGui calls, so dark or light is settled only while
 * drawing. Without an overlay a single notice is shown; without an analysis the plate rows carry
 * no results.
 */
#include "quillhaven/replay/realtime_armor_viewer/shell_details.hpp"

#include "quillhaven/armor_common/shell_outcomes/shell_outcomes.hpp"
#include "quillhaven/replay/realtime_armor_viewer/overlay_style.hpp"
#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>

namespace quillhaven::replay::realtime_armor_viewer {

namespace {

namespace sav = state::armor_viewer;
namespace va = quillhaven_viewmodel::armor;
using armor_common::armor_viewer_state::outcome_kind;
using armor_common::armor_viewer_state::PlateHit;
using armor_common::armor_viewer_state::PlateOutcomeKind;
using dovuzeruro::ballistics::AmmoType;

// Applied to angles held in radians, such as an arc's impact angle and the server angle. Plate and
// RNG zone angles are printed as they come, so they must not be multiplied by this.
constexpr float kDegreesPerRadian = 57.29578F;

constexpr ThemeColor kGreen = sav::kGreen;
constexpr ThemeColor kBlue = sav::kBlue;
constexpr ThemeColor kGrey = sav::kOutcomeGrey;
constexpr ThemeColor kAmber = sav::kOutcomeAmber;
// Mind the names: sav::kAmber is called kOrange here, while the local kAmber above is
// sav::kOutcomeAmber.
constexpr ThemeColor kOrange = sav::kAmber;
constexpr ThemeColor kRed = sav::kRed;
constexpr ThemeColor kMuted = sav::kGrey;
constexpr ThemeColor kAngleLow{{0x11, 0x6B, 0x34}, {0x64, 0xD9, 0x8A}};
constexpr ThemeColor kAngleHigh{{0xAE, 0x22, 0x30}, {0xE8, 0x73, 0x7B}};

std::string_view sim_call_label(va::SimOutcome call) {
  switch (call) {
    case va::SimOutcome::Citadel: return "Citadel";
    case va::SimOutcome::Penetration: return "Penetration";
    case va::SimOutcome::Overpenetration: return "Overpenetration";
    case va::SimOutcome::Ricochet: return "Ricochet";
    case va::SimOutcome::Shatter: return "Shatter";
    case va::SimOutcome::Stopped: return "Stopped";
    case va::SimOutcome::OvermatchNoRicochet: return "Overmatch (can't ricochet)";
    case va::SimOutcome::AlwaysRicochet: return "Ricochet (always-ricochet zone)";
    case va::SimOutcome::RicochetAngleTooLow: return "No ricochet possible (angle too low)";
  }
  // Reached only by a value outside the listed enumerators; it then reads like a stopped shell.
  return "Stopped";
}

// A disagreement is shown in red with both calls side by side, an RNG zone in orange with its
// bounds. Whatever else the verdict holds falls through to the green "agrees" text, so a new
// alternative needs its own branch above that return.
DetailPiece verdict_line(const ShellAnalysis& analysis) {
  if (const auto* differs = std::get_if<va::Disagrees>(&analysis.verdict)) {
    return {fmt::format("Sim: {} / Server: {}", sim_call_label(differs->simulation), outcome_label(analysis.outcome)),
            kRed};
  }
  if (const auto* rng = std::get_if<va::RngZone>(&analysis.verdict)) {
    return {fmt::format("RNG zone ({:.1f}\u00B0 in [{:.1f}\u00B0\u2013{:.1f}\u00B0])", rng->impact_angle,
                        rng->ricochet_start, rng->ricochet_always),
            kOrange};
  }
  return {std::string(quillhaven_i18n::text("ui.armor.realtime.sim_agrees")), kGreen};
}

// Gives a line for a measured divergence or for a simulation without an exit; any other state of
// the check gives none, and the caller then adds nothing.
std::optional<DetailPiece> exit_line(const ExitCheck& check) {
  if (const auto* divergence = std::get_if<ExitDivergence>(&check)) {
    const float d = divergence->distance;
    // The raw distance picks the colour, not the rounded text: 0.49 is green, 0.5 is already
    // orange and 2.0 is red. A distance of 1.996 prints as 2.00 yet stays orange. NaN fails both
    // comparisons and ends up red.
    const ThemeColor color = d < 0.5F ? kGreen : d < 2.0F ? kOrange : kRed;
    return DetailPiece{fmt::format("Exit divergence: {:.2f} units", d), color};
  }
  if (std::holds_alternative<SimHasNoExit>(check)) return DetailPiece{"Exit divergence: sim has no exit", kMuted};
  return std::nullopt;
}

// A shell the simulation did not follow, against the first plate by its stated penetration.
std::optional<DetailPiece> stated_penetration_line(const ShellParams& shell, float thickness) {
  // The comparison uses the plain plate thickness with no allowance for the angle. Equal values
  // count as going through. The numbers are rounded only for display, so 25.1 against 25.4 reads
  // "25mm pen < 25mm" and is still a shatter.
  if (shell.ammo_type.kind == AmmoType::Kind::CS && shell.cs_penetration) {
    const float p = *shell.cs_penetration;
    if (p >= thickness) return DetailPiece{fmt::format("SAP pen \u2014 {:.0f}mm vs {:.0f}mm", p, thickness), kGreen};
    return DetailPiece{fmt::format("SAP shatter \u2014 {:.0f}mm pen < {:.0f}mm", p, thickness), kGrey};
  }
  if (shell.ammo_type.kind == AmmoType::Kind::HE && shell.he_penetration) {
    const float p = *shell.he_penetration;
    if (p >= thickness) {
      return DetailPiece{fmt::format("HE detonates \u2014 {:.0f}mm pen vs {:.0f}mm", p, thickness), kGreen};
    }
    return DetailPiece{fmt::format("HE shatter \u2014 {:.0f}mm pen < {:.0f}mm", p, thickness), kGrey};
  }
  // Other ammo kinds, and shells whose parameters state no penetration, get no line.
  return std::nullopt;
}

// Fills the marker and the result of a row together, which shell_details relies on when it puts
// both on one line. The angle of a ricochet comes from the plate hit, all other numbers from the
// simulated outcome.
void result_pieces(PlateRow& row, const armor_common::armor_viewer_state::PlateOutcome& result, const PlateHit& plate) {
  std::string text;
  // Penetration and overmatch keep this green; the two cases that turn the shell away or break it
  // set their own colour.
  ThemeColor color = kGreen;
  switch (outcome_kind(result)) {
    case PlateOutcomeKind::Penetration:
      row.marker = DetailPiece{">>", kGreen};
      text = fmt::format("{:.0f}/{:.0f}mm eff \u2014 v={:.0f} m/s", result.penetration, result.effective_thickness,
                         result.speed_after);
      break;
    case PlateOutcomeKind::Overmatch:
      row.marker = DetailPiece{">>", kGreen};
      text = fmt::format("overmatch \u2014 {:.0f}mm pen, v={:.0f} m/s", result.penetration, result.speed_after);
      break;
    case PlateOutcomeKind::Ricochet:
      color = kBlue;
      row.marker = DetailPiece{"X", kBlue};
      text = fmt::format("ricochet @ {:.1f}\u00B0", plate.angle_degrees);
      break;
    case PlateOutcomeKind::Shatter:
      color = kGrey;
      row.marker = DetailPiece{"X", kGrey};
      text = fmt::format("shatter \u2014 {:.0f} < {:.0f}mm eff", result.penetration, result.effective_thickness);
      break;
  }
  // The suffix is added after the switch because it does not depend on which outcome the plate
  // had.
  if (result.fuse_armed_here) text += " [fuse armed]";
  row.result = DetailPiece{std::move(text), color};
}

// ImGui wants channels from 0 to 1, so a channel of 0x64 (100) becomes about 0.39. Alpha is fixed
// at opaque.
ImVec4 shown(const ThemeColor& color, bool dark) {
  const auto rgb = sav::theme_rgb(color, dark);
  return {rgb[0] / 255.0F, rgb[1] / 255.0F, rgb[2] / 255.0F, 1.0F};
}

// The push and the pop hang on the same condition, which keeps ImGui's style stack balanced.
// TextUnformatted prints the text as it is, so a percent sign in a translated or game-supplied
// name is not read as a format.
void draw_piece(const DetailPiece& piece, bool dark) {
  if (piece.color) ImGui::PushStyleColor(ImGuiCol_Text, shown(*piece.color, dark));
  ImGui::TextUnformatted(piece.text.c_str(), piece.text.c_str() + piece.text.size());
  if (piece.color) ImGui::PopStyleColor();
}

}  // namespace

ThemeColor outcome_color(const HitOutcome& outcome) {
  switch (outcome.kind) {
    case HitOutcome::Kind::Penetration:
    case HitOutcome::Kind::Citadel: return kGreen;
    case HitOutcome::Kind::Ricochet:
    case HitOutcome::Kind::Underwater: return kBlue;
    case HitOutcome::Kind::Shatter: return kGrey;
    case HitOutcome::Kind::Overpenetration: return kAmber;
    case HitOutcome::Kind::Other: break;
  }
  return kMuted;
}

// Lower bounds belong to the next band: 29.9 is low, 30.0 is amber and 45.0 is high.
ThemeColor angle_color(float degrees) {
  if (degrees < 30.0F) return kAngleLow;
  if (degrees < 45.0F) return kAmber;
  return kAngleHigh;  // also a NaN angle
}

// Builds the lines above the plate list, in order: shell label, flight data, then either the
// stated penetration check or the server outcome, verdict and exit check. A null overlay gives
// just the "no data" line, whatever the group or shell holds.
std::vector<DetailPiece> shell_detail_lines(const SalvoGroup& group, const SalvoShell& shell,
                                            const armor_common::armor_viewer_state::ShotTrajectory* overlay) {
  if (overlay == nullptr) return {{std::string(quillhaven_i18n::text("ui.armor.realtime.no_data")), std::nullopt}};
  std::vector<DetailPiece> lines;
  lines.push_back({group.shell_label, std::nullopt});
  if (!overlay->arcs.empty()) {
    // Only the first arc supplies the flight numbers. Its impact angle is in radians: 0.2 prints
    // as 11.5 degrees.
    const auto& impact = overlay->arcs.front().impact;
    lines.push_back({fmt::format("v={:.0f} m/s  t={:.1f}s  fall={:.1f}\u00B0", impact.impact_speed, impact.flight_time,
                                 impact.impact_angle * kDegreesPerRadian),
                     std::nullopt});
  }
  if (!shell.analysis) {
    // Without an analysis there is no simulated result to quote, so the first plate is compared
    // with the shell's stated penetration instead. front() needs the check for an empty list.
    if (!overlay->plates.empty()) {
      if (auto line = stated_penetration_line(group.shell, overlay->plates.front().thickness))
        lines.push_back(std::move(*line));
    }
    return lines;
  }
  const ShellAnalysis& analysis = *shell.analysis;
  lines.push_back({fmt::format("Server: {}", outcome_label(analysis.outcome)), outcome_color(analysis.outcome)});
  lines.push_back(verdict_line(analysis));
  if (auto line = exit_line(analysis.exit_check)) lines.push_back(std::move(*line));
  return lines;
}

// Makes one row per plate the shell reached, and one more for the plate after which it detonated
// if that lies past the stop. With five plates, a stop at index 1 and a detonation at index 3, the
// rows are #1, #2 and #4.
std::vector<PlateRow> plate_list(std::span<const PlateHit> plates, const std::optional<ShellAnalysis>& analysis,
                                 const SalvoShell& shell) {
  std::vector<PlateRow> rows;
  const armor_common::armor_viewer_state::PenetrationOutcome* sim = analysis ? &analysis->sim.outcome : nullptr;
  // Plain indexes, none as SIZE_MAX: no plate lies past every plate.
  constexpr std::size_t kNone = SIZE_MAX;
  const std::size_t stop = sim != nullptr && sim->stopped_at ? *sim->stopped_at : kNone;
  // A detonation counts only if the simulation also armed the fuse.
  const std::size_t detonation =
      sim != nullptr && sim->fuse_armed_at && sim->detonated_after ? *sim->detonated_after : kNone;
  for (std::size_t i = 0; i < plates.size(); ++i) {
    const PlateHit& plate = plates[i];
    const bool past_stop = stop < i;
    const bool detonates_here = detonation == i;
    if (past_stop && !detonates_here) continue;
    // A plate past the stop is listed only for its detonation line, so its numbers are muted
    // instead of coloured by angle.
    const ThemeColor angle = past_stop ? kMuted : angle_color(plate.angle_degrees);
    PlateRow row;
    row.head.push_back({fmt::format("#{}", i + 1), kMuted});
    row.head.push_back({fmt::format("{:.0f}mm", plate.thickness), angle});
    row.head.push_back({fmt::format("{:.1f}\u00B0", plate.angle_degrees), angle});
    // The server gives one impact angle per shell, so it is set beside the first plate only.
    if (i == 0 && shell.server_angle) {
      row.head.push_back({fmt::format("(Server: {:.1f}\u00B0)", *shell.server_angle * kDegreesPerRadian), kMuted});
    }
    row.label = {fmt::format("  {} / {}", plate.zone, plate.material), kMuted};
    // The simulation may hold fewer outcomes than there are plates; the bound leaves such rows
    // without a result.
    if (sim != nullptr && !past_stop && i < sim->plates.size()) result_pieces(row, sim->plates[i], plate);
    if (detonates_here) {
      row.detonation =
          DetailPiece{fmt::format("** detonates inside {} \u2014 {:.1f}m after plate #{}",
                                  armor_common::shell_outcomes::shell_stop_label(plates, i), sim->fuse_travel_m, i + 1),
                      past_stop ? kMuted : kGreen};
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void shell_details(RealtimeArmorViewer& viewer, const SalvoGroup& group, const SalvoShell& shell) {
  const bool dark = timeline_view::dark_visuals();
  // Looked up anew on each call: the cache keeps texts, never a pointer to the overlay.
  const ShotTrajectory* overlay = shell.trajectory ? find_overlay(viewer, *shell.trajectory) : nullptr;
  if (!viewer.details_cache) viewer.details_cache = std::make_shared<ShellDetailCache>();
  ShellDetailCache& cache = *viewer.details_cache;
  // Paths are numbered once per pane and never change, so their texts can be kept.
  const char* locale = quillhaven_i18n::current_locale_code().data();
  // had_overlay is part of the key because an overlay can appear or go while the trajectory number
  // stays the same. Shells without a trajectory compare equal to each other, which does no harm,
  // as their only line is the same "no data" text.
  if (cache.trajectory != shell.trajectory || cache.had_overlay != (overlay != nullptr) || cache.locale != locale) {
    cache.trajectory = shell.trajectory;
    cache.had_overlay = overlay != nullptr;
    cache.locale = locale;
    cache.lines = shell_detail_lines(group, shell, overlay);
    cache.rows = overlay != nullptr ? plate_list(overlay->plates, shell.analysis, shell) : std::vector<PlateRow>{};
  }
  for (const DetailPiece& line : cache.lines) draw_piece(line, dark);
  // Stops before BeginChild, so no child region is left open.
  if (overlay == nullptr) return;
  ImGui::Separator();
  // ImGui requires EndChild even when BeginChild returns false, hence the call after this block
  // and not inside it.
  if (ImGui::BeginChild("plate_detail_scroll", ImVec2(0, 0), false)) {
    if (cache.rows.empty())
      draw_piece({std::string(quillhaven_i18n::text("ui.armor.realtime.no_armor_hit")), {}}, dark);
    for (const PlateRow& row : cache.rows) {
      // SameLine comes before each piece but the first, so the label that follows starts a new
      // line.
      for (std::size_t i = 0; i < row.head.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        draw_piece(row.head[i], dark);
      }
      draw_piece(row.label, dark);
      if (row.marker) {
        draw_piece(*row.marker, dark);
        ImGui::SameLine();
      }
      if (row.result) draw_piece(*row.result, dark);
      if (row.detonation) draw_piece(*row.detonation, dark);
    }
  }
  ImGui::EndChild();
}

}  // namespace quillhaven::replay::realtime_armor_viewer
