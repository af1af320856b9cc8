/*
 * Draws the floating analysis window with its docked ships, trajectory and splash tabs, and
 * carries out what the user asked for there. An AnalysisFrame lives for one call: the tabs read
 * the viewer state and inputs through it and leave their requests in it. Changes to the compared
 * ships wait until the window has ended, because the tabs loop over that list and hold pointers
 * into it while drawing. Requests from the trajectory tab are not applied here but returned to the
 * caller. The IFHE flag, the search text and the open flag are edited in the viewer state
 * directly.
 */
#include "quillhaven/armor_viewer/analysis_window/analysis_window.hpp"

#include "analysis_widgets.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/app/dock/widget_impl.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/armor_common/shell_outcomes/shell_outcomes.hpp"
#include "quillhaven/armor_common/splash/splash.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "trajectory_tab.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <set>
#include <utility>

namespace quillhaven::armor_viewer::analysis_window {

namespace {

using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::ArmorViewerState;
using armor_common::shell_outcomes::no_decimals;
using dovuzeruro::ballistics::AmmoType;
namespace i18n = quillhaven_i18n;

// The search list stops at this many ships, which also bounds the parameter lookups spent on ships
// that match.
constexpr std::size_t kCandidateLimit = 10;

// Gives null while the assets are in another state than loaded, or when the loaded entry holds no
// assets or no provider. The users of the pointer in this window check for null.
const dovuzeruro::game_params::GameMetadataProvider* provider_of(const ArmorViewerState& viewer) {
  const auto* loaded = std::get_if<armor_common::armor_viewer_state::AssetsLoaded>(&viewer.assets);
  return loaded != nullptr && loaded->assets ? loaded->assets->provider.get() : nullptr;
}

// Everything the tabs draw with and ask for in one frame.
struct AnalysisFrame {
  ArmorViewerState& viewer;
  const analysis::AnalysisPanelInputs& inputs;
  const dovuzeruro::game_params::GameMetadataProvider* provider = nullptr;
  // Null when there is no active pane to show; the tabs then draw a hint instead.
  ArmorPane* pane = nullptr;
  // Collected while drawing and applied by apply_ships_requests after the window has ended.
  ShipsTabRequests ships;
  analysis::AnalysisPanelOutput output;
  // Set when the trajectory tab's body runs. Without it the output is dropped and an empty one is
  // returned.
  bool trajectory_drawn = false;
};

void show_ships_tab(AnalysisFrame& frame) {
  ArmorViewerState& viewer = frame.viewer;
  // The part after "###" alone makes the widget's id, so the checkbox stays the same widget when
  // the language changes.
  ImGui::Checkbox(fmt::format("{}###ifhe", i18n::text("ui.armor.analysis.ifhe_checkbox")).c_str(), &viewer.ifhe);
  ImGui::Separator();
  app::ui_text::label("\uE30C");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ImGui::InputText("##pen_check_search", &viewer.compare_search);

  if (!viewer.compare_search.empty() && frame.inputs.catalog != nullptr) {
    // These are copies, so the loop below can go on after a click has emptied the search text.
    const auto candidates = comparison_candidates(frame.inputs.catalog->nations, viewer.compare_search,
                                                  viewer.compare_ships, frame.provider, kCandidateLimit);
    if (!candidates.empty()) {
      const float rows = static_cast<float>(candidates.size()) * ImGui::GetFrameHeightWithSpacing();
      ImGui::BeginChild("pen_check_search_results", {0, std::min(rows + ImGui::GetStyle().WindowPadding.y, 150.0F)});
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& ship = candidates[i];
        // The button takes its id from the id stack, so without the index two rows could clash.
        ImGui::PushID(static_cast<int>(i));
        const std::string text = std::string(state::palette::tier_numeral(ship.tier)) + " " + ship.display_name;
        if (analysis_widgets::text_button(text)) {
          // Only the identifier is noted; the ship itself is looked up when the requests are
          // applied.
          frame.ships.additions.push_back(ship.identifier);
          viewer.compare_search.clear();
        }
        ImGui::PopID();
      }
      ImGui::EndChild();
    }
  }
  ImGui::Separator();

  if (viewer.compare_ships.empty()) {
    analysis_widgets::weak_text(i18n::text("ui.armor.analysis.ships_hint"));
    return;
  }
  // Adds up the height the list will need, so that the child window shrinks to fit a short list
  // and scrolls beyond 300. With a framed row of 23 and text lines of 17, a ship with three shells
  // takes 23 + 51 + 4 = 78; the 4 is the gap drawn after the ship.
  float height = 0;
  for (const auto& ship : viewer.compare_ships) {
    height += ImGui::GetFrameHeightWithSpacing() +
              static_cast<float>(ship.shells.size()) * ImGui::GetTextLineHeightWithSpacing() + 4.0F;
  }
  ImGui::BeginChild("pen_check_ships_list", {0, std::min(height + ImGui::GetStyle().WindowPadding.y, 300.0F)});
  for (std::size_t i = 0; i < viewer.compare_ships.size(); ++i) {
    const PenCheckShip& ship = viewer.compare_ships[i];
    ImGui::PushID(static_cast<int>(i));
    // The index stays right until it is used, since the list is not changed while it is drawn and
    // additions go to its end.
    if (ImGui::SmallButton("\uE4F6")) frame.ships.removal = i;
    ImGui::SameLine();
    app::ui_text::strong_label(std::string(state::palette::tier_numeral(ship.tier)) + " " + ship.display_name);
    for (const ShellParams& shell : ship.shells) app::ui_text::label(compared_shell_line(shell));
    ImGui::Dummy({0, 4});
    ImGui::PopID();
  }
  ImGui::EndChild();
  if (ImGui::Button(fmt::format("{}###clear_compared", i18n::text("ui.armor.pen.clear_all")).c_str())) frame.ships.clear = true;
}

void show_splash_tab(AnalysisFrame& frame) {
  const ArmorPane* pane = frame.pane;
  if (pane == nullptr || !pane->splash_result) {
    analysis_widgets::weak_text(i18n::text("ui.armor.analysis.splash_hint"));
    return;
  }
  const SplashView view = splash_view(*pane->splash_result);
  // The entries point at shells inside compare_ships, so that list must not change before this tab
  // is done.
  const auto shells = collect_he_sap_shells(frame.viewer.compare_ships);
  const bool dark = analysis_widgets::dark();
  const bool ifhe = frame.viewer.ifhe;
  app::ui_text::label(i18n::fill_placeholders(i18n::text("ui.armor.analysis.splash_half_extent"),
                                                          {{"size", fmt::format("{:.4f}", view.half_extent)}}));
  if (view.triangles_in_volume != 0) {
    app::ui_text::label(i18n::fill_placeholders(
        i18n::text("ui.armor.analysis.splash_triangles"),
        {{"total", std::to_string(view.triangles_in_volume)}, {"penetrated", std::to_string(view.triangles_penetrated)}}));
  }
  ImGui::Separator();
  if (view.boxes.empty()) {
    analysis_widgets::weak_text(i18n::text("ui.armor.analysis.splash_no_boxes"));
    return;
  }
  app::ui_text::strong_label(i18n::text("ui.armor.analysis.splash_zones"));
  float height = 0;
  const float line = ImGui::GetTextLineHeightWithSpacing();
  // Each box takes a heading and one line per shell, plus the gap of 2 drawn below it. With four
  // shells and a line of 17 that is 5 * 17 + 2 = 87.
  for (std::size_t i = 0; i < view.boxes.size(); ++i) height += line * static_cast<float>(1 + shells.size()) + 2.0F;
  ImGui::BeginChild("splash_zones", {0, std::min(height + ImGui::GetStyle().WindowPadding.y, 400.0F)});
  for (std::size_t i = 0; i < view.boxes.size(); ++i) {
    const SplashBoxRow& box = view.boxes[i];
    ImGui::PushID(static_cast<int>(i));
    // The box holding the splash point gets a mark; the others get two spaces in its place.
    app::ui_text::strong_label((box.contains_point ? "\u25C9 " : "  ") + box.label);
    if (box.thickness > 0) {
      ImGui::SameLine();
      app::ui_text::label(no_decimals(box.thickness) + "mm");
    }
    if (box.max_hp > 0) {
      ImGui::SameLine();
      app::ui_text::label(no_decimals(box.max_hp) + " HP");
    }
    ImGui::Indent(16);
    for (const SplashShell& shell : shells) {
      // The verdict is taken per box and shell, so the same shell can pass in one zone and fail in
      // the next.
      const SplashShellRow row = splash_shell_row(shell, box.thickness, ifhe);
      const ImU32 colour = analysis_widgets::theme(
          row.penetrates ? state::armor_viewer::kGreen : state::armor_viewer::kOutcomeGrey, dark);
      analysis_widgets::coloured(
          row.penetrates ? armor_common::shell_outcomes::kPassedMark : armor_common::shell_outcomes::kFailedMark,
          colour);
      ImGui::SameLine();
      analysis_widgets::coloured(row.text, colour);
    }
    ImGui::Unindent(16);
    ImGui::Dummy({0, 2});
    ImGui::PopID();
  }
  ImGui::EndChild();
}

// Connects the dock to the tab functions. It keeps a reference to the frame, so it must not
// outlive the call that made both.
class AnalysisTabs final : public app::dock::TabViewer<AnalysisTab> {
 public:
  explicit AnalysisTabs(AnalysisFrame& frame) : frame_(frame) {}
  std::string title(AnalysisTab& tab) override { return analysis_tab_title(tab); }
  // The enum value is the id, which keeps a tab's identity apart from its translated title.
  std::uint64_t id(const AnalysisTab& tab) override { return tab; }
  bool closeable(const AnalysisTab&) override { return false; }
  void ui(AnalysisTab& tab) override {
    ImGui::PushID("analysis_tab");
    ImGui::PushID(tab);
    switch (tab) {
      case kShipsTab: show_ships_tab(frame_); break;
      case kTrajectoryTab:
        // Noted before drawing, so that requests made in the tab reach the caller.
        frame_.trajectory_drawn = true;
        show_trajectory_tab(TrajectoryTabInputs{frame_.pane, frame_.viewer.compare_ships, frame_.viewer.ifhe,
                                                frame_.inputs.material_name},
                            frame_.output);
        break;
      case kSplashTab: show_splash_tab(frame_); break;
      default: break;
    }
    ImGui::PopID();
    ImGui::PopID();
  }

 private:
  AnalysisFrame& frame_;
};

}  // namespace

std::string analysis_tab_title(AnalysisTab tab) {
  switch (tab) {
    case kShipsTab: return std::string(i18n::text("ui.armor.ships"));
    case kTrajectoryTab: return std::string(i18n::text("ui.armor.trajectory"));
    case kSplashTab: return std::string(i18n::text("ui.armor.splash_mode"));
    default: return {};
  }
}

// Walks the catalogue in its own order and keeps ships whose search key contains the search text
// and which are not compared yet. An empty search finds nothing.
std::vector<state::palette::ShipEntry> comparison_candidates(
    const state::palette::ShipList& catalog, std::string_view search, std::span<const PenCheckShip> compared,
    const dovuzeruro::game_params::GameMetadataProvider* provider, std::size_t limit) {
  std::vector<state::palette::ShipEntry> found;
  if (search.empty()) return found;
  // The typed text goes through ship_search_key because it is compared with the entries'
  // search_key, not with the displayed name.
  const std::string needle = state::palette::ship_search_key(search);
  std::set<std::string_view> taken;
  for (const auto& ship : compared) taken.insert(ship.name);
  // A compared ship is known by its parameter name while the catalogue holds identifiers, so both
  // are tried: first the identifier as it stands, then the name the provider finds for it. Without
  // a provider only the first test counts.
  const auto is_compared = [&](const state::palette::ShipEntry& ship) {
    if (taken.empty()) return false;
    if (taken.contains(ship.identifier)) return true;
    if (provider == nullptr) return false;
    const auto param = provider->game_param_by_index(ship.identifier);
    return param && *param && taken.contains((*param)->name);
  };
  for (const auto& nation : catalog) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        // Tested before adding, so a limit of 0 gives an empty list.
        if (found.size() >= limit) return found;
        // The text match comes first, so the provider is asked only about ships that fit the
        // search.
        if (ship.search_key.find(needle) == std::string::npos || is_compared(ship)) continue;
        found.push_back(ship);
      }
    }
  }
  return found;
}

// Applies additions, then the removal, then the clearing. Additions go to the end, so a removal
// index taken while drawing still means the same ship: with three ships, one addition and removal
// 1, the second ship goes and three remain. The generation rises with each addition or removal
// made and with a clear, but not for a key that leads to no ship.
void apply_ships_requests(std::vector<PenCheckShip>& ships, std::uint64_t& generation, const ShipsTabRequests& requests,
                          const dovuzeruro::game_params::GameMetadataProvider* provider) {
  for (const std::string& key : requests.additions) {
    // Ends only the additions; removing and clearing need no provider and still run.
    if (provider == nullptr) break;
    const auto param = provider->game_param_by_index(key);
    // Two checks, because the lookup can give no value or a value holding a null pointer.
    if (!param || !*param) continue;
    if (auto entry = quillhaven_viewmodel::armor::pen_check_ship(*provider, (*param)->name)) {
      ships.push_back(std::move(*entry));
      ++generation;
    }
  }
  // An index past the end is ignored rather than handed to erase, where it would be undefined.
  if (requests.removal && *requests.removal < ships.size()) {
    ships.erase(ships.begin() + static_cast<std::ptrdiff_t>(*requests.removal));
    ++generation;
  }
  if (requests.clear) {
    ships.clear();
    ++generation;
  }
}

// Shows the shell's own figures without the IFHE bonus, whatever the checkbox says. A missing
// penetration reads "n/a", CS is worded as SAP, and Other gives an empty line.
std::string compared_shell_line(const ShellParams& shell) {
  const auto penetration = [](const std::optional<float>& mm) {
    return mm ? no_decimals(*mm) + "mm" : std::string("n/a");
  };
  switch (shell.ammo_type.kind) {
    case AmmoType::Kind::AP:
      return fmt::format("  AP {}mm \u2014 {} krupp", no_decimals(shell.caliber), no_decimals(shell.krupp));
    case AmmoType::Kind::HE:
      return fmt::format("  HE {}mm \u2014 {} pen", no_decimals(shell.caliber), penetration(shell.he_penetration));
    case AmmoType::Kind::CS:
      return fmt::format("  SAP {}mm \u2014 {} pen", no_decimals(shell.caliber), penetration(shell.cs_penetration));
    case AmmoType::Kind::Other: break;
  }
  return {};
}

// Keeps pointers, not copies: the ships behind the span must outlive the result and stay unmoved.
// AP and Other shells are left out.
std::vector<SplashShell> collect_he_sap_shells(std::span<const PenCheckShip> ships) {
  std::vector<SplashShell> shells;
  for (const auto& ship : ships) {
    for (const auto& shell : ship.shells) {
      if (shell.ammo_type.kind == AmmoType::Kind::HE || shell.ammo_type.kind == AmmoType::Kind::CS)
        shells.push_back({ship.display_name, &shell});
    }
  }
  return shells;
}

// Equal counts as penetrating: 32 mm against a 32 mm box passes, 31 mm fails. Expects a shell from
// collect_he_sap_shells, since whatever is not HE is worded as SAP.
SplashShellRow splash_shell_row(const SplashShell& shell, float thickness, bool ifhe) {
  const bool he = shell.shell->ammo_type.kind == AmmoType::Kind::HE;
  const float penetration = armor_common::splash::splash_penetration(*shell.shell, ifhe);
  SplashShellRow row;
  row.penetrates = penetration >= thickness;
  row.text = fmt::format("{} {}mm {} \u2014 {}mm pen{}", shell.ship_name, no_decimals(shell.shell->caliber),
                         he ? "HE" : "SAP", no_decimals(penetration), ifhe ? " (IFHE)" : "");
  return row;
}

SplashView splash_view(const armor_common::armor_viewer_state::SplashResult& result) {
  SplashView view;
  view.half_extent = result.size;
  // Without hit counts the view keeps its default numbers.
  if (result.hits) {
    view.triangles_in_volume = result.hits->triangles_in_volume;
    view.triangles_penetrated = result.hits->triangles_penetrated;
  }
  for (const auto& box : result.reached)
    view.boxes.push_back({box.label, box.thickness, box.max_hp, box.contains_point});
  return view;
}

// Has to run inside an ImGui frame. It changes the viewer state it is given and returns an empty
// output while the window is closed.
analysis::AnalysisPanelOutput show_analysis_window(const analysis::AnalysisPanelInputs& inputs) {
  ArmorViewerState& viewer = inputs.viewer;
  if (!viewer.analysis_open) return {};
  AnalysisFrame frame{viewer, inputs, provider_of(viewer), viewer.pane(viewer.active_pane), {}, {}, false};

  bool open = true;
  // At first in the lower right corner, over the 3D view: the ship list and the control strip stay free. A
  // place the caller has set for this frame wins.
  if ((ImGui::GetCurrentContext()->NextWindowData.Flags & ImGuiNextWindowDataFlags_HasPos) == 0) {
    const ImGuiViewport* screen = ImGui::GetMainViewport();
    // The pivot of 1, 1 puts the window's own lower right corner at this point. On a work area of
    // 1920 by 1080 starting at 0, 0 that is 1904, 1064, so a 400 by 420 window begins at 1504,
    // 644.
    ImGui::SetNextWindowPos(
        {screen->WorkPos.x + screen->WorkSize.x - 16.0F, screen->WorkPos.y + screen->WorkSize.y - 16.0F},
        ImGuiCond_FirstUseEver, {1.0F, 1.0F});
  }
  ImGui::SetNextWindowSize({400, 420}, ImGuiCond_FirstUseEver);
  const std::string title = std::string(i18n::text("ui.armor.analysis.window_title")) + "###analysis_panel";
  if (ImGui::Begin(title.c_str(), &open)) {
    AnalysisTabs tabs(frame);
    app::dock::DockOptions options;
    options.id = "analysis_dock";
    options.show_close_buttons = false;
    app::dock::show_dock(viewer.analysis_dock, tabs, options);
  }
  // ImGui needs End even when Begin returned false, so it stands outside the branch.
  ImGui::End();
  if (!open) viewer.analysis_open = false;

  // Runs after the last use of the list in this frame, and also in the frame in which the window
  // is closed.
  apply_ships_requests(viewer.compare_ships, viewer.compare_version, frame.ships, frame.provider);
  if (!open || !frame.trajectory_drawn) return {};
  return std::move(frame.output);
}

}  // namespace quillhaven::armor_viewer::analysis_window
