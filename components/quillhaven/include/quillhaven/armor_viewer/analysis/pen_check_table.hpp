#pragma once
// The body of a hovered plate's tooltip: the plate, its zone and material, the layers of its armor part,
// and what every main-battery shell of every compared ship does to it.

#include "quillhaven/armor_viewer/viewport_input.hpp"
#include "quillhaven/state/armor_viewer/theme_colors.hpp"
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include <imgui.h>

#include <span>
#include <string>
#include <string_view>

namespace quillhaven::armor_viewer::analysis {

using quillhaven_viewmodel::armor::PenCheck;
using quillhaven_viewmodel::armor::PenCheckShip;

// One shell's line of the table: its outcome against the plate, the mark and the text.
struct PenCheckLine {
  PenCheck outcome = PenCheck::Unknown;
  std::string_view mark;
  std::string text;  // "AP 406mm (overmatch)"
  friend bool operator==(const PenCheckLine&, const PenCheckLine&) = default;
};
[[nodiscard]] PenCheckLine pen_check_line(const quillhaven_viewmodel::armor::ShellParams& shell, float thickness_mm,
                                          bool ifhe);

[[nodiscard]] ImU32 theme_color(const state::armor_viewer::ThemeColor& color, bool dark);
// The colour of an outcome's line: green, blue, or grey for angle-dependent and unknown.
[[nodiscard]] const state::armor_viewer::ThemeColor& pen_check_color(PenCheck outcome);

// Draws the tooltip body into the current window; it keeps no state.
void show_pen_check_table(const dovuzeruro::model_export::PlateInfo& plate, std::span<const PenCheckShip> ships,
                          bool ifhe, const MaterialNameFn& material_name);

}  // namespace quillhaven::armor_viewer::analysis
