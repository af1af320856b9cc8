#pragma once
// What is known of the one selected shell: its state at impact, the server's outcome, the simulation's
// verdict and exit check, and the plates along its path with what the simulation made of each. The lines
// are built as texts with their colours, then drawn.

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"
#include "quillhaven/state/armor_viewer/theme_colors.hpp"

#include <cstdint>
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
std::vector<PlateRow> plate_list(std::span<const armor_common::armor_viewer_state::PlateHit> plates,
                                 const std::optional<ShellAnalysis>& analysis, const SalvoShell& shell);

// What the block showed last: the texts of one path, made again only for another path or language.
struct ShellDetailCache {
  std::optional<std::uint64_t> trajectory;
  bool had_overlay = false;
  const char* locale = nullptr;
  std::vector<DetailPiece> lines;
  std::vector<PlateRow> rows;
};

// Draws the block for the shell in the current window.
void shell_details(RealtimeArmorViewer& viewer, const SalvoGroup& group, const SalvoShell& shell);

}  // namespace quillhaven::replay::realtime_armor_viewer
