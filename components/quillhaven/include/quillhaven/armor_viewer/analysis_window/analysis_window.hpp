#pragma once
// The armor viewer's window "Analysis": a small dock of three tabs. Ships keeps the comparison list whose
// shells every analysis compares (with the IFHE option), Trajectory lists the active pane's shots with
// what every compared shell does plate by plate, Splash shows the active pane's splash test against the
// compared HE and SAP shells. The window changes the comparison list itself; what it asks of the pane is
// handed back as the frame's `AnalysisPanelOutput`, which the tab applies.

#include "quillhaven/armor_viewer/analysis/analysis_hookup.hpp"
#include "quillhaven/state/palette/ship_list.hpp"
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven::armor_viewer::analysis_window {

using armor_common::armor_viewer_state::AnalysisTab;
using quillhaven_viewmodel::armor::PenCheckShip;
using quillhaven_viewmodel::armor::ShellParams;

inline constexpr AnalysisTab kShipsTab = 0;
inline constexpr AnalysisTab kTrajectoryTab = 1;
inline constexpr AnalysisTab kSplashTab = 2;

// "Ships", "Trajectory", "Splash"; empty for any other value.
[[nodiscard]] std::string analysis_tab_title(AnalysisTab tab);

// What the Ships tab asked for this frame, applied after the window is drawn.
struct ShipsTabRequests {
  std::vector<std::string> additions;  // catalogue keys
  std::optional<std::size_t> removal;  // index into the comparison list
  bool clear = false;
};

// The catalogue's ships, in catalogue order, whose search text holds the folded `search` and that are not
// compared yet (`compared` holds the compared ships' parameter names, found through `provider`); at most
// `limit`. Empty for an empty search.
[[nodiscard]] std::vector<state::palette::ShipEntry> comparison_candidates(
    const state::palette::ShipList& catalog, std::string_view search, std::span<const PenCheckShip> compared,
    const dovuzeruro::game_params::GameMetadataProvider* provider, std::size_t limit = 10);

// Additions first (each key through the game data; a key no entry comes from is dropped, as are all of
// them without game data), then the removal, then the clearing; every change raises `generation`.
void apply_ships_requests(std::vector<PenCheckShip>& ships, std::uint64_t& generation, const ShipsTabRequests& requests,
                          const dovuzeruro::game_params::GameMetadataProvider* provider);

// A compared shell's line in the Ships tab: "  AP 406mm — 2574 krupp", "  HE 203mm — 34mm pen",
// "  SAP 76mm — n/a pen"; empty for any other kind.
[[nodiscard]] std::string compared_shell_line(const ShellParams& shell);

// One HE or SAP shell of a compared ship.
struct SplashShell {
  std::string_view ship_name;
  const ShellParams* shell = nullptr;
};
// Every HE and SAP shell of the list, ships in list order, shells in their order.
[[nodiscard]] std::vector<SplashShell> collect_he_sap_shells(std::span<const PenCheckShip> ships);

// A compared shell against a splash box of `thickness` mm: whether it beats it, and its row text
// ("Kongo 356mm HE — 85mm pen (IFHE)"). IFHE raises HE by 25% and marks every row.
struct SplashShellRow {
  bool penetrates = false;
  std::string text;
  friend bool operator==(const SplashShellRow&, const SplashShellRow&) = default;
};
[[nodiscard]] SplashShellRow splash_shell_row(const SplashShell& shell, float thickness, bool ifhe);

// One splash box a splash test reached, as the Splash tab shows it.
struct SplashBoxRow {
  std::string label;
  float thickness = 0;  // mm, 0 without a hit location
  float max_hp = 0;
  bool contains_point = false;
};
// A pane's splash test as the Splash tab shows it.
struct SplashView {
  float half_extent = 0;  // model units
  std::uint64_t triangles_in_volume = 0;
  std::uint64_t triangles_penetrated = 0;
  std::vector<SplashBoxRow> boxes;
};
[[nodiscard]] SplashView splash_view(const armor_common::armor_viewer_state::SplashResult& result);

// The window, while `analysis_open` is set: the comparison list changed in the viewer state, what was
// asked of the active pane returned. Closing the window clears `analysis_open`; a closed window, or one
// whose Trajectory tab was not drawn, returns an empty output.
analysis::AnalysisPanelOutput show_analysis_window(const analysis::AnalysisPanelInputs& inputs);

}  // namespace quillhaven::armor_viewer::analysis_window
