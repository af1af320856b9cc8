/*
 * Draws the trajectory tab: the disclaimer, the range and isolation controls with the angle
 * legend, and a scrolling list with an entry for each shot of the active pane. An entry goes from
 * the arcs' impact values over a summary per shell to the plates in order of the shot. The pane is
 * only read; what the user changes is written as requests into AnalysisPanelOutput. plate_listing
 * decides which plates appear, and the heading's totals use it too, so that the counts match the
 * list.
 */
#include "trajectory_tab.hpp"

#include "analysis_widgets.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/app/ui_text/value_slider.hpp"
#include "quillhaven/armor_common/shell_outcomes/shell_outcomes.hpp"
#include "quillhaven/armor_common/shots/shots.hpp"
#include "quillhaven_i18n/plural.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quillhaven::armor_viewer::analysis_window {

namespace {

using armor_common::armor_viewer_state::ShotShellResult;
using armor_common::armor_viewer_state::ShotTrajectory;
namespace w = analysis_widgets;
namespace so = armor_common::shell_outcomes;
namespace i18n = quillhaven_i18n;

constexpr float kDegreesPerRadian = 57.29578F;

// The plate angle colours: below 30°, from 30° to below 45°, 45° or more.
constexpr state::armor_viewer::ThemeColor kFlatAngle{{17, 107, 52}, {100, 217, 138}};
constexpr state::armor_viewer::ThemeColor kMiddleAngle{{120, 88, 8}, {224, 190, 100}};
constexpr state::armor_viewer::ThemeColor kSteepAngle{{174, 34, 48}, {232, 115, 123}};
constexpr state::armor_viewer::ThemeColor kDisclaimer = state::armor_viewer::kAmber;

const state::armor_viewer::ThemeColor& angle_colour(float degrees) {
  if (degrees < 30.0F) return kFlatAngle;
  if (degrees < 45.0F) return kMiddleAngle;
  return kSteepAngle;
}

// The modulo lets colours repeat once there are more ships than palette entries, instead of
// reading past the end.
ImU32 ship_colour(std::size_t ship) {
  return w::readable(
      armor_common::armor_viewer_state::ship_palette[ship % armor_common::armor_viewer_state::ship_palette.size()]);
}

void dot(ImU32 colour) {
  w::coloured("\u25CF", colour);
  ImGui::SameLine();
}

std::string km_unit() { return std::string(i18n::text("ui.tactics.km_unit")); }

// A range slider from 0 to 30 km in steps of 0.5; true when the user moved it.
bool range_slider(const char* id, float& km) {
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x * 0.6F, 120.0F));
  // The unit is a translation: a "%" in it must not read as a format sign.
  std::string unit = km_unit();
  // Doubles each percent sign, so "%" becomes "%%". The step of 2 skips the pair just written; a
  // smaller one would find the same sign again and not end.
  for (std::size_t at = unit.find('%'); at != std::string::npos; at = unit.find('%', at + 2)) unit.insert(at, "%");
  const std::string format = "%.1f " + unit;
  if (!app::ui_text::value_slider(id, km, 0.0F, 30.0F, format.c_str(), ImGuiSliderFlags_AlwaysClamp)) return false;
  // Snaps to half kilometres only after a move: 12.3 gives 24.6, rounded 25, so 12.5. A stored
  // range between steps is therefore not altered by being shown.
  km = std::round(km * 2.0F) / 2.0F;
  return true;
}

// Refers to the item drawn last, so it must directly follow its button. The translation is passed
// as an argument, not as the format, so a percent sign in it does no harm.
void hover_text(std::string_view key) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::text(key)).c_str());
}

// The text of `key` in the language shown, under the fixed id `id`.
std::string labelled(std::string_view key, std::string_view id) { return fmt::format("{}###{}", i18n::text(key), id); }

// A button, drawn selected while `on`.
bool toggle_button(const std::string& label, bool on) {
  if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
  const bool pressed = ImGui::Button(label.c_str());
  if (on) ImGui::PopStyleColor();
  return pressed;
}

// Whether `rows` text rows from the cursor on would show in the scroll area; rows that would not are only
// stepped over, since wording them costs more than drawing the visible ones.
bool rows_visible(int rows) {
  // Two rows with a line height of 13 and a spacing of 4 need 2 * 13 + 4 = 30. On false the space
  // is already taken, so the caller must draw nothing for these rows, or the scroll height would
  // change.
  const float line = ImGui::GetTextLineHeight();
  const float height = static_cast<float>(rows) * line + static_cast<float>(rows - 1) * ImGui::GetStyle().ItemSpacing.y;
  if (ImGui::IsRectVisible({1.0F, height})) return true;
  ImGui::Dummy({0.0F, height});
  return false;
}

// A shell of the shot without an outcome; an AP shell says why it has none.
so::PenCheckCell unsimulated_cell(const ShotShellResult& result, float range_km, float thickness, bool ifhe,
                                  bool dark) {
  // Only AP needs the reason worked out; the other kinds are worded from the plate's thickness and
  // the IFHE flag.
  if (result.params.ammo_type.kind != dovuzeruro::ballistics::AmmoType::Kind::AP)
    return so::unsimulated_shell_cell(dark, result.params, thickness, ifhe);
  // From 0 m every shell with ballistic values has an impact: its muzzle.
  const bool has_ballistics = armor_common::shots::shell_impact_at_range(result.params, 0.0F).has_value();
  return so::unsimulated_ap_cell(dark, so::ap_miss(range_km, has_ballistics), range_km);
}

// The index i is the shot's place in the pane's list as drawn in this frame. Isolation and range
// requests carry it, whereas deletion carries the shot's own number.
void show_arc_entry(const TrajectoryTabInputs& inputs, const ShotTrajectory& shot, std::size_t i,
                    analysis::AnalysisPanelOutput& output) {
  const bool dark = w::dark();
  const ImU32 weak = w::theme(w::kWeak, dark);

  ImGui::PushStyleColor(ImGuiCol_Text,
                        w::readable(armor_common::armor_viewer_state::trajectory_color(shot.color_slot).rgba));
  app::ui_text::strong_label(arc_heading_text(i));
  ImGui::PopStyleColor();
  ImGui::SameLine();
  w::coloured(arc_summary_text(shot), weak);

  if (ImGui::SmallButton("\uE4A6")) output.delete_arc = shot.number;
  hover_text("ui.armor.analysis.delete_arc_tooltip");
  ImGui::SameLine();
  // The request holds the wanted new state, the opposite of the present one; the shot itself stays
  // untouched.
  if (toggle_button(labelled("ui.armor.arc_isolate_plates", "isolate_plates"), shot.isolate_plates))
    output.plate_isolation.emplace_back(i, !shot.isolate_plates);
  hover_text("ui.armor.analysis.isolate_plates_tooltip");
  ImGui::SameLine();
  if (toggle_button(labelled("ui.armor.arc_isolate_zones", "isolate_zones"), shot.isolate_zones))
    output.zone_isolation.emplace_back(i, !shot.isolate_zones);
  hover_text("ui.armor.analysis.isolate_zones_tooltip");

  float range = shot.range_km;
  if (range_slider("##arc_range", range)) output.range_changes.emplace_back(i, range);

  for (const auto& arc : shot.arcs) {
    // With a single arc there is nothing to tell apart, so the ship's dot is left out.
    if (shot.arcs.size() >= 2) dot(ship_colour(arc.ship));
    // The impact angle comes in radians: 0.2 is shown as 11.5 degrees.
    w::coloured("v=" + so::no_decimals(arc.impact.impact_speed) + " m/s  t=" + so::one_decimal(arc.impact.flight_time) +
                    "s  fall=" + so::one_decimal(arc.impact.impact_angle * kDegreesPerRadian) + "\u00B0",
                weak);
  }
  // A shot without results gives an empty span, so the shell loops below do nothing while the
  // plates are still listed.
  const std::span<const ShotShellResult> results = shot.shell_results
                                                       ? std::span<const ShotShellResult>(shot.shell_results->shells)
                                                       : std::span<const ShotShellResult>();
  const so::MaterialLabelFn material = inputs.material_name;
  for (const ShotShellResult& result : results) {
    // Shells without an outcome have no summary; they are listed under the first plate instead.
    if (!result.outcome) continue;
    const auto summary = so::shell_summary(*result.outcome, shot.plates, material);
    const std::string text =
        std::string(summary.glyph) + " " + so::shell_label(result.ship_name, result.params) + " \u2014 " + summary.text;
    // A narrow panel breaks the line rather than cutting the outcome off; the row's height counts every line.
    const float dot_width = ImGui::CalcTextSize("\u25CF").x + ImGui::GetStyle().ItemSpacing.x;
    // Kept at 1 or more, because a width of zero or less would switch wrapping off and give the
    // height of a single line.
    const float wrap = std::max(1.0F, ImGui::GetContentRegionAvail().x - dot_width);
    const float height = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap).y;
    if (!ImGui::IsRectVisible({1.0F, height})) {
      // Takes the same height as the skipped text, so the scroll bar does not jump as rows come
      // into view.
      ImGui::Dummy({0.0F, height});
      continue;
    }
    dot(ship_colour(result.ship));
    ImGui::PushTextWrapPos(0.0F);
    w::coloured(text, w::theme(summary.color, dark));
    ImGui::PopTextWrapPos();
  }
  ImGui::Separator();

  for (std::size_t k = 0; k < shot.plates.size(); ++k) {
    const PlateListing listing = plate_listing(shot, k);
    if (listing == PlateListing::Hidden) continue;
    const auto& plate = shot.plates[k];
    // A plate listed only for a detonation behind it is drawn weak, without its angle colour.
    const ImU32 row =
        listing == PlateListing::DetonationOnly ? weak : w::theme(angle_colour(plate.angle_degrees), dark);
    ImGui::PushID(static_cast<int>(k));
    // The two rows are the number with thickness and angle, and the zone with the material.
    if (rows_visible(2)) {
      w::coloured(fmt::format("#{}", k + 1), weak);
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, row);
      app::ui_text::strong_label(so::no_decimals(plate.thickness) + " mm");
      ImGui::SameLine();
      app::ui_text::label(so::one_decimal(plate.angle_degrees) + "\u00B0");
      ImGui::PopStyleColor();
      w::coloured("  " + plate.zone + " / " + (material ? material(plate.material) : plate.material), weak);
    }

    if (listing == PlateListing::Full) {
      for (const ShotShellResult& result : results) {
        if (!result.outcome) {
          // Listed once, under the first plate. The index is tested first because rows_visible
          // reserves space when it fails, which would leave gaps under the later plates.
          if (k != 0 || !rows_visible(2)) continue;
          const auto cell = unsimulated_cell(result, shot.range_km, plate.thickness, inputs.ifhe, dark);
          const ImU32 colour = w::opaque(cell.color);
          ImGui::Indent(12);
          dot(ship_colour(result.ship));
          w::coloured(std::string(cell.mark) + " " + so::shell_label(result.ship_name, result.params), colour);
          ImGui::Unindent(12);
          ImGui::Indent(28);
          w::coloured(cell.text, weak);
          ImGui::Unindent(28);
          continue;
        }
        // An outcome can cover fewer plates than the shot has. Here too the bounds test must come
        // before rows_visible.
        if (k >= result.outcome->plates.size() || !rows_visible(2)) continue;
        const auto& reached = result.outcome->plates[k];
        const auto text = so::plate_outcome_text(reached, plate);
        ImGui::Indent(12);
        dot(ship_colour(result.ship));
        app::ui_text::label(text.mark);
        ImGui::SameLine();
        w::coloured(so::plate_row_label(result, reached), w::theme(text.color, dark));
        ImGui::Unindent(12);
        ImGui::Indent(28);
        w::coloured(text.text, weak);
        ImGui::Unindent(28);
      }
    }
    for (const ShotShellResult& result : results) {
      // An outcome without a detonation compares unequal to k, so it is skipped as well. The loop
      // runs for full and detonation-only plates alike.
      if (!result.outcome || result.outcome->detonated_after != k) continue;
      const auto line = so::detonation_line(result, shot.plates, k);
      if (!line || !rows_visible(1)) continue;
      const ImU32 colour = w::theme(line->color, dark);
      ImGui::Indent(8);
      dot(ship_colour(result.ship));
      w::coloured(line->glyph, colour);
      ImGui::SameLine();
      w::coloured(line->text, colour);
      ImGui::Unindent(8);
    }
    ImGui::PopID();
    if (k + 1 < shot.plates.size()) ImGui::Separator();
  }
}

}  // namespace

// Without results, or without a first_end, the plates are listed in full. With five plates and a
// first_end of 2, plates 0 to 2 are full; if a shell detonates after plate 3, that one is listed
// for the detonation only, and plate 4 is hidden.
PlateListing plate_listing(const ShotTrajectory& shot, std::size_t k) {
  if (!shot.shell_results) return PlateListing::Full;
  const auto& end = shot.shell_results->first_end;
  if (!end || k <= *end) return PlateListing::Full;
  const bool detonates_behind = std::ranges::any_of(shot.shell_results->shells, [&](const ShotShellResult& result) {
    return result.outcome && result.outcome->detonated_after == k;
  });
  return detonates_behind ? PlateListing::DetonationOnly : PlateListing::Hidden;
}

// Counts from one for the reader: index 0 is shown as 1.
std::string arc_heading_text(std::size_t i) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.arc_heading"),
                                            {{"number", std::to_string(i + 1)}});
}

std::string arc_summary_text(const ShotTrajectory& shot) {
  // Only the plates listed below count: those past every shell's end are not shown, nor their armor.
  std::size_t plates = 0;
  // Plates listed only for a detonation count as well. Of five plates of 25 mm with one hidden,
  // the text gives 4 hits and 100 mm.
  float armor = 0;
  for (std::size_t k = 0; k < shot.plates.size(); ++k) {
    if (plate_listing(shot, k) == PlateListing::Hidden) continue;
    ++plates;
    armor += shot.plates[k].thickness;
  }
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::plural_text("ui.armor.arc_summary", plates),
                                            {{"hits", std::to_string(plates)},
                                             {"armor", so::no_decimals(armor) + std::string(i18n::text("ui.armor.pen.mm"))},
                                             {"range", so::one_decimal(shot.range_km) + km_unit()}});
}

void show_trajectory_tab(const TrajectoryTabInputs& inputs, analysis::AnalysisPanelOutput& output) {
  const auto* pane = inputs.pane;
  if (pane == nullptr) {
    w::weak_text(i18n::text("ui.armor.analysis.no_active_pane"));
    return;
  }
  if (pane->trajectories.empty()) {
    w::weak_text(i18n::text("ui.armor.analysis.trajectory_hint"));
    return;
  }
  const bool dark = w::dark();
  ImGui::PushTextWrapPos(0.0F);
  w::coloured(std::string(i18n::text("ui.armor.analysis.simulation_disclaimer")), w::theme(kDisclaimer, dark));
  ImGui::PopTextWrapPos();
  ImGui::Separator();

  w::weak_text(i18n::text("ui.armor.analysis.range_label"));
  ImGui::SameLine();
  // A copy for the slider to change; the pane keeps its value until the caller acts on the
  // request.
  float range = pane->trajectory_range_km;
  range_slider("##default_range", range);
  // Compares values instead of using the slider's result, so a move that snaps back asks for
  // nothing: from 10.0 to 10.2 rounds to 10.0 again.
  if (std::abs(range - pane->trajectory_range_km) > 0.01F) output.default_range = range;

  if (ImGui::Button(labelled("ui.armor.analysis.clear_all_arcs", "clear_arcs").c_str())) output.clear_all = true;
  ImGui::SameLine();
  if (ImGui::Button(labelled("ui.armor.analysis.show_hit_plates", "hit_plates").c_str())) output.isolate_all_plates = true;
  hover_text("ui.armor.analysis.show_hit_plates_tooltip");
  ImGui::SameLine();
  if (ImGui::Button(labelled("ui.armor.analysis.show_hit_zones", "hit_zones").c_str())) output.isolate_all_zones = true;
  hover_text("ui.armor.analysis.show_hit_zones_tooltip");
  // The legend stays on the buttons' row while it fits there.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float dot_width = ImGui::CalcTextSize("\u25CF").x;
  // Adds up the legend before it is drawn, since the choice of row has to be made first. With a
  // spacing of 8, dots of 10 and texts of 30, 50 and 30 it needs 8 + 30 + 110 + 72 = 220.
  float legend_width = 8.0F;
  for (const char* text : {"<30\u00B0", "30-45\u00B0", ">45\u00B0"})
    legend_width += dot_width + ImGui::CalcTextSize(text).x + 3 * spacing;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Measured from the last button, so no other item may be drawn between that button and this
  // test. If the space is too narrow, the legend starts on the next row.
  if (right - ImGui::GetItemRectMax().x > legend_width) ImGui::SameLine(0, 8.0F + spacing);
  const auto legend = [&](const state::armor_viewer::ThemeColor& colour, const char* text, bool last) {
    w::coloured("\u25CF", w::theme(colour, dark));
    ImGui::SameLine();
    w::coloured(text, w::theme(w::kWeak, dark));
    if (!last) ImGui::SameLine();
  };
  legend(kFlatAngle, "<30\u00B0", false);
  legend(kMiddleAngle, "30-45\u00B0", false);
  legend(kSteepAngle, ">45\u00B0", true);
  ImGui::Separator();

  ImGui::PushID("traj_scroll");
  // The pane's id is part of the child's id, so panes keep separate scroll positions. The mask
  // keeps the value within a non-negative int.
  ImGui::PushID(static_cast<int>(pane->id & 0x7FFFFFFF));
  ImGui::BeginChild("scroll");
  const std::size_t count = pane->trajectories.size();
  for (std::size_t i = 0; i < count; ++i) {
    const ShotTrajectory& shot = pane->trajectories[i];
    if (i > 0) ImGui::Separator();
    ImGui::PushID("traj_col");
    // Uses the shot's number rather than its index, so the widgets of later shots keep their ids
    // when an earlier one is deleted.
    ImGui::PushID(static_cast<int>(shot.number & 0x7FFFFFFF));
    show_arc_entry(inputs, shot, i, output);
    ImGui::PopID();
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace quillhaven::armor_viewer::analysis_window
