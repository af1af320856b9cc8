#pragma once
// How the armor analysis words what a shell did along a shot line: the summary of one shell, its outcome
// at each plate, the detonation line, the check of a shell that was not simulated, and the labels these
// rows share. Texts are the analysis window's fixed English; colours come in light and dark pairs.

#include "quillhaven/armor_common/armor_viewer_state/shots.hpp"
#include "quillhaven/state/armor_viewer/theme_colors.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::armor_common::shell_outcomes {

using armor_viewer_state::PenetrationOutcome;
using armor_viewer_state::PlateHit;
using armor_viewer_state::PlateOutcome;
using armor_viewer_state::ShotShellResult;
using dovuzeruro::ballistics::AmmoType;
using dovuzeruro::ballistics::ShellParams;
using state::armor_viewer::ThemeColor;

// A material key as shown; an empty function shows the key itself.
using MaterialLabelFn = std::function<std::string(std::string_view)>;

// Icon-font glyphs (UTF-8) of the outcomes and of the unsimulated shells' marks.
inline constexpr std::string_view kDetonationGlyph = "\uEE0A";
inline constexpr std::string_view kRicochetGlyph = "\uE3DE";
inline constexpr std::string_view kStoppedGlyph = "\uE4F8";
inline constexpr std::string_view kOverpenGlyph = "\uE0A6";
inline constexpr std::string_view kHeMark = "\uE242";
inline constexpr std::string_view kSapMark = "\uEC34";
// Marks of a plate check.
inline constexpr std::string_view kPassedMark = "\u2705";
inline constexpr std::string_view kFailedMark = "\u274C";
inline constexpr std::string_view kNoDataMark = "\u2796";
inline constexpr std::string_view kFuseMark = "\u23F1";

// A number with no decimals or with one, the last digit rounded half to even.
[[nodiscard]] std::string no_decimals(float value);
[[nodiscard]] std::string one_decimal(float value);

// "AP", "HE", "SAP" for CS, or the type's own name.
[[nodiscard]] std::string_view ammo_label(const AmmoType& type);
// The ship's name, the ammo label and the caliber: "Yamato AP 460mm".
[[nodiscard]] std::string shell_label(std::string_view ship_name, const ShellParams& shell);

// The zone the line is inside after crossing plates 0 to `k`: walking back from the last of them, the
// first zone crossed an odd number of times; "past all armor" when there is none.
[[nodiscard]] std::string shell_stop_label(std::span<const PlateHit> hits, std::size_t k);

struct ShellSummary {
  std::string text;
  ThemeColor color;
  std::string_view glyph;
};
// One simulated shell in a line: where it detonated or stopped, or that it passed every plate.
[[nodiscard]] ShellSummary shell_summary(const PenetrationOutcome& outcome, std::span<const PlateHit> hits,
                                         const MaterialLabelFn& material_label);

struct PlateOutcomeText {
  std::string_view mark;
  ThemeColor color;
  std::string text;
};
// What a shell did at the plate `hit`.
[[nodiscard]] PlateOutcomeText plate_outcome_text(const PlateOutcome& plate, const PlateHit& hit);
// The shell's label on a plate's row, with the fuse mark where its fuse armed.
[[nodiscard]] std::string plate_row_label(const ShotShellResult& result, const PlateOutcome& plate);

struct DetonationLine {
  std::string text;
  ThemeColor color;
  std::string_view glyph;
};
// The line under plate `plate` for a shell whose armed fuse fired right after it; none otherwise.
[[nodiscard]] std::optional<DetonationLine> detonation_line(const ShotShellResult& result,
                                                            std::span<const PlateHit> hits, std::size_t plate);

struct PenCheckCell {
  std::string_view mark;
  std::string text;
  std::array<std::uint8_t, 3> color;  // for the theme asked for
};
// A stated penetration against a plate: `mark` when it is enough, else the failed mark; no data without one.
[[nodiscard]] PenCheckCell pen_check_cell(bool dark, std::optional<float> penetration, float thickness,
                                          std::string_view mark);
// A shell without a simulated outcome against the first plate: HE (raised by IFHE) and SAP by their stated
// penetration, any other shell as unknown.
[[nodiscard]] PenCheckCell unsimulated_shell_cell(bool dark, const ShellParams& shell, float thickness, bool ifhe);

// Why an AP shell of a shot has no outcome: nothing is fired from a range of 0 or less; beyond that the
// shell has no ballistic values, or its farthest flight falls short of the range.
enum class ApMiss : std::uint8_t { NoRange, NoBallistics, OutOfReach };
[[nodiscard]] ApMiss ap_miss(float range_km, bool has_ballistics);
// Such a shell against the first plate: the no-data mark and the reason, with the range where it matters.
[[nodiscard]] PenCheckCell unsimulated_ap_cell(bool dark, ApMiss miss, float range_km);

}  // namespace quillhaven::armor_common::shell_outcomes
