#pragma once
// The analysis window's Trajectory tab: the active pane's shots, each with its summary, flights, shell
// outcomes and plate-by-plate rows, and the controls that ask the tab to change them.

#include "quillhaven/armor_viewer/analysis/analysis_hookup.hpp"
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace quillhaven::armor_viewer::analysis_window {

struct TrajectoryTabInputs {
  const armor_common::armor_viewer_state::ArmorPane* pane = nullptr;  // the active pane; none: only a hint
  std::span<const quillhaven_viewmodel::armor::PenCheckShip> ships;
  bool ifhe = false;
  const MaterialNameFn& material_name;
};

// Draws the tab; every control adds its request to `output`.
void show_trajectory_tab(const TrajectoryTabInputs& inputs, analysis::AnalysisPanelOutput& output);

// How plate `k` of a shot is listed: in full up to the earliest end over its shells' outcomes; after it
// only when some shell detonates right behind it, and then with its detonation lines alone.
enum class PlateListing : std::uint8_t { Full, DetonationOnly, Hidden };
[[nodiscard]] PlateListing plate_listing(const armor_common::armor_viewer_state::ShotTrajectory& shot, std::size_t k);

// The arc's heading, "Arc 2", for the arc at list position `i`.
[[nodiscard]] std::string arc_heading_text(std::size_t i);
// The summary beside the heading: the plates the list shows, their armor added up, and the range
// ("2 hits, 152mm @ 0.5km").
[[nodiscard]] std::string arc_summary_text(const armor_common::armor_viewer_state::ShotTrajectory& shot);

}  // namespace quillhaven::armor_viewer::analysis_window
