/*
 * Draws what is known of one armour plate: its thickness, zone, material and layers, and below
 * them how the shells of the compared ships fare against it. show_pen_check_table does the layout
 * and colouring; the verdict and wording for a shell come from pen_check_line, which asks
 * plate_stops_shell and adds a mark and a reason. Nothing is kept between calls, and the drawing
 * goes into whichever ImGui window is current, so the caller must have begun one.
 */
#include "quillhaven/armor_viewer/analysis/pen_check_table.hpp"

#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "krev_core/saturating_cast.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/armor_common/shell_outcomes/shell_outcomes.hpp"
#include "quillhaven/armor_viewer/ship_tree.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillhaven::armor_viewer::analysis {

namespace {

using dovuzeruro::ballistics::AmmoType;
using quillhaven_viewmodel::armor::ShellParams;

// Used for the shown text only, since the check itself is told whether IFHE is on. It has to match
// the factor used there and the +25% in the table's heading.
constexpr float kIfheBonus = 1.25F;
// Calibre over thickness above which AP counts as overmatching. For 460 mm, a 32 mm plate gives a
// limit of 457.6 and is overmatched; 33 mm gives 471.9 and is not.
constexpr float kOvermatchRatio = 14.3F;

// Millimetres as a whole number: nearest, NaN 0, saturated.
std::string whole(float millimetres) {
  return fmt::format("{}", krev_core::saturating_cast<std::int64_t>(std::round(millimetres)));
}

// Turns 0..1 into 0..255, dropping the fraction: 0.5 gives 127. The saturating cast comes before
// the clamp because a plain cast of a float too large for int would be undefined.
std::uint8_t channel(float value) {
  return static_cast<std::uint8_t>(std::clamp(krev_core::saturating_cast<int>(value * 255.0F), 0, 255));
}

ImU32 opaque(const std::array<float, 4>& rgba) {
  return IM_COL32(channel(rgba[0]), channel(rgba[1]), channel(rgba[2]), 255);
}

void swatch(float size, ImU32 color) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + size, at.y + size}, color, 2.0F);
  ImGui::SameLine();
}

void coloured(std::string_view text, ImU32 color) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  app::ui_text::label(text);
  ImGui::PopStyleColor();
}

// A strong label at a given text size: drawn twice, one point apart, as the interface's strong labels are.
void strong_label_at(std::string_view text, float size) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, 3.4e38F, 0.0F, text.data(), text.data() + text.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddText(font, size, at, color, text.data(), text.data() + text.size());
  painter->AddText(font, size, {at.x + 1.0F, at.y}, color, text.data(), text.data() + text.size());
  // Text put straight into the draw list takes no room in the layout, so this reserves it, with
  // one point more for the second copy.
  ImGui::Dummy({extent.x + 1.0F, extent.y});
}

// The reason shown in brackets after the shell. AP is judged by calibre alone, so
// "angle-dependent" here means only that the plate is not overmatched. IFHE raises the HE figure
// and leaves CS as it is; a missing penetration reads "n/a pen".
std::string detail(const ShellParams& shell, float thickness_mm, bool ifhe) {
  switch (shell.ammo_type.kind) {
    case AmmoType::Kind::AP: return shell.caliber > kOvermatchRatio * thickness_mm ? "overmatch" : "angle-dependent";
    case AmmoType::Kind::HE:
      if (!shell.he_penetration) return "n/a pen";
      return whole(ifhe ? *shell.he_penetration * kIfheBonus : *shell.he_penetration) + "mm pen";
    case AmmoType::Kind::CS:
      if (!shell.cs_penetration) return "n/a pen";
      return whole(*shell.cs_penetration) + "mm pen";
    case AmmoType::Kind::Other: break;
  }
  return {};
}

// Unknown ends at the question mark, which sets it apart from AngleDependent although both are
// drawn grey.
std::string_view mark_of(PenCheck outcome) {
  switch (outcome) {
    case PenCheck::Penetrates: return armor_common::shell_outcomes::kPassedMark;
    case PenCheck::Shatters: return armor_common::shell_outcomes::kFailedMark;
    case PenCheck::AngleDependent: return armor_common::shell_outcomes::kNoDataMark;
    case PenCheck::Unknown: break;
  }
  return "\u2753";
}

}  // namespace

ImU32 theme_color(const state::armor_viewer::ThemeColor& color, bool dark) {
  const auto rgb = state::armor_viewer::theme_rgb(color, dark);
  return IM_COL32(rgb[0], rgb[1], rgb[2], 255);
}

const state::armor_viewer::ThemeColor& pen_check_color(PenCheck outcome) {
  switch (outcome) {
    case PenCheck::Penetrates: return state::armor_viewer::kGreen;
    case PenCheck::Shatters: return state::armor_viewer::kBlue;
    default: return state::armor_viewer::kGrey;
  }
}

PenCheckLine pen_check_line(const ShellParams& shell, float thickness_mm, bool ifhe) {
  // The shown penetration and the tested one agree: IFHE is applied by the check exactly when it is on.
  const PenCheck outcome = quillhaven_viewmodel::armor::plate_stops_shell(shell, thickness_mm, !ifhe);
  // A value outside the named outcomes becomes Unknown here, so the returned outcome, its mark and
  // its colour agree.
  const PenCheck known =
      outcome == PenCheck::Penetrates || outcome == PenCheck::Shatters || outcome == PenCheck::AngleDependent
          ? outcome
          : PenCheck::Unknown;
  // An HE shell of 152 mm with 25.3 mm penetration and IFHE on gives 31.625, so its text ends in
  // "152mm (32mm pen)".
  return {known, mark_of(known),
          fmt::format("{} {}mm ({})", armor_common::shell_outcomes::ammo_label(shell.ammo_type), whole(shell.caliber),
                      detail(shell, thickness_mm, ifhe))};
}

void show_pen_check_table(const dovuzeruro::model_export::PlateInfo& plate, std::span<const PenCheckShip> ships,
                          bool ifhe, const MaterialNameFn& material_name) {
  const bool dark = replay::timeline_view::dark_visuals();
  swatch(12.0F, opaque(plate.color));
  strong_label_at(whole(plate.thickness) + " mm", 14.0F);

  // An empty callback is allowed: the plate's raw material name is then shown.
  const std::string material = material_name ? material_name(plate.material_name) : std::string(plate.material_name);
  app::ui_text::label(fmt::format("{} / {}", plate.zone, material));

  const auto& layers = plate.layer_thicknesses;
  if (layers.size() > 1) {
    ImGui::Separator();
    coloured(fmt::format("{} layers for this part:", layers.size()), theme_color(state::armor_viewer::kGrey, dark));
    for (const float layer : layers) {
      swatch(10.0F, opaque(dovuzeruro::game_params::ttx::armor_thickness_color(layer)));
      const std::string text = whole(layer) + " mm";
      // The tolerance is there because both values are floats. With a 32 mm plate and layers of 19
      // and 32, the second is drawn strong.
      if (std::abs(layer - plate.thickness) < 0.1F) {
        app::ui_text::strong_label(text);
      } else {
        app::ui_text::label(text);
      }
    }
  }
  if (ships.empty()) return;

  ImGui::Separator();
  app::ui_text::strong_label(quillhaven_i18n::text("ui.armor.pen_check_label"));
  if (ifhe) coloured("IFHE active (+25% HE pen)", theme_color(state::armor_viewer::kAmber, dark));
  for (const PenCheckShip& ship : ships) {
    ImGui::Dummy({0.0F, 2.0F});
    app::ui_text::strong_label(fmt::format("{} {}", tier_numeral(ship.tier), ship.display_name));
    for (const auto& shell : ship.shells) {
      const PenCheckLine line = pen_check_line(shell, plate.thickness, ifhe);
      app::ui_text::label(line.mark);
      ImGui::SameLine();
      coloured(line.text, theme_color(pen_check_color(line.outcome), dark));
    }
  }
}

}  // namespace quillhaven::armor_viewer::analysis
