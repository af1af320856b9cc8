#pragma once
// What is known of the one selected shell: its state at impact, the server's outcome, the simulation's
// verdict and exit check, and the plates along its path with what the simulation made of each. The lines
// are built as texts with their colours, then drawn.

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"
#include "quillhaven/state/armor_viewer/theme_colors.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillhaven::replay::realtime_armor_viewer {

using state::armor_viewer::ThemeColor;

struct DetailPiece {
  std::string text;
  std::optional<ThemeColor> color;  // none: the theme's text colour
  friend bool operator==(const DetailPiece&, const DetailPiece&) = default;
};

// The colour of an outcome label.
ThemeColor outcome_color(const HitOutcome& outcome);
// A plate's impact angle: green below 30 degrees, amber below 45, red from 45 on.
ThemeColor angle_color(float degrees);

// The lines above the plate list, one piece each; only "Shell data no longer available" without overlay.
std::vector<DetailPiece> shell_detail_lines(const SalvoGroup& group, const SalvoShell& shell,
                                            const armor_common::armor_viewer_state::ShotTrajectory* overlay);

// One crossed plate of the list.
struct PlateRow {
  std::vector<DetailPiece> head;  // number, thickness, angle and on the first plate the server's angle
  DetailPiece label;              // "  {zone} / {material}"
  std::optional<DetailPiece> marker;
  std::optional<DetailPiece> result;
  std::optional<DetailPiece> detonation;
};
// Empty for a path that crossed no plate.
std::vector<PlateRow> plate_rows(std::span<const armor_common::armor_viewer_state::PlateHit> plates,
                                 const std::optional<ShellAnalysis>& analysis, const SalvoShell& shell);

// Draws the block for the shell in the current window.
void shell_details(const RealtimeArmorViewer& viewer, const SalvoGroup& group, const SalvoShell& shell);

}  // namespace quillhaven::replay::realtime_armor_viewer
