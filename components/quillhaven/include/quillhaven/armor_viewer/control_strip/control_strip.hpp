#pragma once
// The row of controls over a pane's 3D view: the armor tab's control strip (pop-ups, hidden panels, gaps,
// export, pen check, the trajectory and splash modes, roll) and the realtime armor view's shorter
// toolbar; in a narrow pane the row goes on in further rows. Neither keeps state: each frame reads the
// pane and hands its requests back; pop-up open states live in the GUI library's popup memory, and the
// pop-ups close on Escape and on a click elsewhere, which reaches what it lands on. Also the refresh of a
// pane's shots after the roll or the ricochet option changed.

#include "quillhaven/armor_common/shots/shots.hpp"
#include "quillhaven/armor_viewer/hull_menu.hpp"
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"
#include "quillhaven/armor_viewer/tab/pane_viewer.hpp"
#include "quillhaven/state/armor_viewer/theme_colors.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillhaven::armor_viewer::control_strip {

// What the strip asks of the pane's shots once the ship is back in the pane.
enum class ArcRefresh : std::uint8_t { None, Refire, Reaim };

// What the control strip over the view did this frame.
struct ControlStripOutput {
  std::optional<state::armor_viewer::HighlightTarget>
      highlight;                             // what the strip's pop-ups and Hull drop-down point at
  bool hull_changed = false;                 // hull part visibility or opacity: upload the hull again
  bool overlays_changed = false;             // the scene is to be rebuilt
  ArcRefresh arcs = ArcRefresh::None;
};

struct ControlStripInputs {
  armor_common::armor_viewer_state::ArmorPane& pane;
  armor_common::armor_viewer_state::LoadedArmorShip& ship;
  tab::ArmorPaneViewer& viewer;
  bool toggle_display_popup = false;  // Ctrl+S this frame
};

// The pop-up bodies the strip and the toolbar draw through.
struct ControlStripPorts {
  HullMenuRows hull_rows;
  tab::DisplayControlPorts display_controls;
};

// Whether splash mode can be switched on: the ship needs splash data and the comparison an HE or SAP shell.
enum class SplashModeState : std::uint8_t { NoData, NoShells, Ready };
[[nodiscard]] SplashModeState splash_mode_state(const LoadedArmorShip& ship, std::span<const tab::PenCheckShip> ships);

// The Gaps button's label and, while gaps are shown, its colour: orange with gap edges, green without.
struct GapsLabel {
  std::string text;
  std::optional<state::armor_viewer::ThemeColor> colour;
};
[[nodiscard]] GapsLabel gaps_label(bool show_gaps, std::uint64_t gap_edge_count);

// "Pen Check", with the number of compared ships when there are any.
[[nodiscard]] std::string pen_check_label(std::size_t compared);

// A click on either mode button flips it; switching one on switches the other off and asks for its
// Analysis tab (1 Trajectory, 2 Splash).
void click_trajectory_mode(ArmorPane& pane, std::optional<tab::AnalysisTab>& analysis_tab_request);
void click_splash_mode(ArmorPane& pane, std::optional<tab::AnalysisTab>& analysis_tab_request);

// The armor tab's strip; its pop-ups draw through the ports.
ControlStripOutput show_controls(ControlStripInputs inputs, const ControlStripPorts& ports);

struct ToolbarInputs {
  armor_common::armor_viewer_state::ArmorPane& pane;
  armor_common::armor_viewer_state::LoadedArmorShip& ship;
};
struct ToolbarOutput {
  std::optional<state::armor_viewer::HighlightTarget> highlight;
  bool hull_changed = false;
  bool overlays_changed = false;
  std::optional<tab::ModelUpdateRequest> model_update;
  std::optional<tab::PaneId> upgrade_change;
};

// The realtime armor view's toolbar: Armor, Hull, Splash and Display pop-ups, then the roll.
ToolbarOutput show_toolbar(ToolbarInputs inputs, const ControlStripPorts& ports);

// Every shot fired again in list order with the pane's options, where it is.
void refresh_arcs_after_option_change(ArmorPane& pane, std::span<const tab::PenCheckShip> ships,
                                      const armor_common::shots::ShotPorts& ports);

// Every shot turned with the model from the roll it was last aimed at to the current one, its plates
// found again from the hit nearest its turned impact point, then fired again.
void reaim_arcs_after_roll_change(ArmorPane& pane, std::span<const tab::PenCheckShip> ships,
                                  const armor_common::shots::ShotPorts& ports);

}  // namespace quillhaven::armor_viewer::control_strip
