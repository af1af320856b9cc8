#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/armor_viewer/ship_tree.hpp"
#include "quillhaven/armor_viewer/tab/gpu_pane.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"
#include "quillhaven/util/i18n/translations.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <imgui.h>

#include <algorithm>
#include <exception>
#include <map>

namespace quillhaven::armor_viewer {

namespace av = armor_viewer_state;
namespace gp = dovuzeruro::game_params;
using command_palette::ShipClass;

namespace {

std::optional<ShipClass> ship_class_of(const gp::ParamSpecies& species) {
  const gp::Species* known = species.known();
  if (known == nullptr) return std::nullopt;
  switch (*known) {
    case gp::Species::Destroyer: return ShipClass::Destroyer;
    case gp::Species::Cruiser: return ShipClass::Cruiser;
    case gp::Species::Battleship: return ShipClass::Battleship;
    case gp::Species::AirCarrier: return ShipClass::AirCarrier;
    case gp::Species::Submarine: return ShipClass::Submarine;
    case gp::Species::Auxiliary: return ShipClass::Auxiliary;
    default: return std::nullopt;
  }
}

std::string_view species_text(ShipClass ship_class) {
  switch (ship_class) {
    case ShipClass::Destroyer: return "Destroyer";
    case ShipClass::Cruiser: return "Cruiser";
    case ShipClass::Battleship: return "Battleship";
    case ShipClass::AirCarrier: return "AirCarrier";
    case ShipClass::Submarine: return "Submarine";
    case ShipClass::Auxiliary: return "Auxiliary";
  }
  return "Auxiliary";
}

std::vector<ShipTreeNation> tree_nations(const ShipCatalog& catalog) {
  std::vector<ShipTreeNation> nations;
  for (const auto& nation : catalog.nations) {
    ShipTreeNation out{nation.nation, {}};
    for (const auto& group : nation.classes) {
      ShipTreeClass cls{std::string(species_text(group.ship_class)), {}};
      for (const auto& ship : group.ships)
        cls.ships.push_back({ship.identifier, ship.display_name, ship.search_key, ship.tier});
      out.classes.push_back(std::move(cls));
    }
    nations.push_back(std::move(out));
  }
  return nations;
}

void centred_text(std::string_view text) {
  const ImVec2 region = ImGui::GetContentRegionAvail();
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPos({at.x + std::max(0.0F, (region.x - size.x) / 2), at.y + std::max(0.0F, (region.y - size.y) / 2)});
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

// The newest assets result; none while nothing came. A thread that ended without a result is a failure.
std::optional<av::AssetsResult> take_assets_result(av::AssetsLoading& loading, const ui_channel::GuiHandle& gui) {
  auto messages = loading.results.drain(gui);
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (auto* result = std::get_if<av::AssetsResult>(&*it)) return std::move(*result);
  }
  if (!messages.empty())
    return av::AssetsResult(std::unexpected(std::string("the assets load ended without a result")));
  return std::nullopt;
}

class NoScene final : public av::PaneScene {
 public:
  void build_overlay_lines(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void rebuild_hull_meshes(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void draw_overlays(av::ArmorPane&) override {}
};

void start_load(av::ArmorPane& pane, const ShipChoice& choice, const av::SharedShipAssets& assets) {
  av::load_ship(pane, choice.ship_key, choice.display_name, assets, pane.hull_lod);
}

}  // namespace

std::optional<std::string> ShipCatalog::display_name(std::string_view ship_key) const {
  for (const auto& nation : nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        if (ship.identifier == ship_key) return ship.display_name;
      }
    }
  }
  return std::nullopt;
}

ShipCatalog build_ship_catalog(const gp::GameMetadataProvider& metadata) {
  std::vector<command_palette::ShipListSource> sources;
  for (const gp::SharedParam& param : metadata.params()) {
    if (!param) continue;
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    if (vehicle == nullptr || !param->species) continue;
    const auto ship_class = ship_class_of(*param->species);
    if (!ship_class || vehicle->group.empty() || vehicle->group == "clan") continue;
    std::string name = metadata.localized_param_name(*param).value_or(param->name);
    sources.push_back({param->index, std::move(name), param->nation, *ship_class, vehicle->level});
  }
  return ShipCatalog{command_palette::build_ship_list(std::move(sources))};
}

std::string pane_status_text(const av::ArmorPane& pane) {
  if (pane.loaded) return pane.loaded->name;
  if (pane.loading) return std::string(i18n::text("ui.armor.loading_armor"));
  return std::string(i18n::text("ui.armor.select_ship"));
}

av::UndoKeys undo_keys_this_frame() {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput) return {};
  // Key codes are the window system's, which for letters are their upper-case ASCII codes.
  const auto pressed = [&](int key) { return key < IM_ARRAYSIZE(io.KeysDown) && ImGui::IsKeyPressed(key, true); };
  return {io.KeyCtrl, io.KeyShift, pressed('Z'), pressed('R')};
}

float sidebar_width(float tab_width) { return std::min(0.3F * tab_width, 200.0F); }

void ship_search_row(std::string& search) {
  ImGui::TextUnformatted("\uE30C");
  ImGui::SameLine();
  char buffer[256] = {};
  const std::size_t n = std::min(search.size(), sizeof(buffer) - 1);
  std::copy_n(search.data(), n, buffer);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputTextWithHint("##armor_ship_search", std::string(i18n::text("ui.armor.search_ships")).c_str(), buffer,
                               sizeof(buffer))) {
    search = buffer;
  }
}

void common_settings_body(bool& mirror_cameras, bool& sync_options) {
  ImGui::Checkbox(std::string(i18n::text("ui.armor.mirror_cameras")).c_str(), &mirror_cameras);
  ImGui::Checkbox(std::string(i18n::text("ui.armor.sync_options")).c_str(), &sync_options);
  if (ImGui::IsItemHovered()) {
    const auto tip = i18n::text("ui.armor.sync_tooltip");
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::EndTooltip();
  }
}

std::optional<ShipChoice> draw_ship_sidebar(const SidebarInputs& inputs, ArmorTabMemory& memory) {
  std::optional<ShipChoice> choice;
  ship_search_row(inputs.search);
  if (inputs.show_common_settings) common_settings_body(inputs.mirror_cameras, inputs.sync_options);
  ImGui::Separator();
  if (inputs.catalog == nullptr) return choice;
  const std::string filter = command_palette::ship_search_key(inputs.search);
  static const std::map<std::string, SharedTreeIcon, std::less<>> kNoIcons;
  ShipNodeMap nodes;
  const auto before = memory.tree.selected;
  ImGui::BeginChild("armor_ship_tree");
  ImGuiTreeBuilder builder(memory.tree);
  const auto nations = tree_nations(*inputs.catalog);
  draw_armor_ship_tree(
      builder, ShipTreeInputs{nations, filter, kNoIcons, inputs.game_texts, !filter.empty(), kNoIcons, nodes, {}});
  ImGui::EndChild();
  for (const auto id : builder.activated()) {
    if (const auto found = nodes.find(id); found != nodes.end()) {
      choice = ShipChoice{found->second.first, found->second.second, true};
    }
  }
  if (!choice && memory.tree.selected != before && memory.tree.selected.size() == 1) {
    if (const auto found = nodes.find(memory.tree.selected.front()); found != nodes.end()) {
      choice = ShipChoice{found->second.first, found->second.second, false};
    }
  }
  return choice;
}

void show_armor_viewer_tab(tab_state::TabState& state, ArmorTabPorts& ports, ArmorTabMemory& memory) {
  av::ArmorViewerState& viewer = av::armor_viewer_of(state);
  armor_viewer::ArmorViewerDefaults defaults;
  if (state.records) {
    auto read = state.records->read();
    defaults = state.records->value().armor_viewer_defaults;
  }
  const auto builds = state.krev_data ? state.krev_data->loaded_builds() : std::vector<game_data::SharedBuildData>{};
  if (builds.empty()) {
    centred_text(i18n::text("ui.armor.load_settings"));
    return;
  }
  if (!state.viewport_3d_renderer) {
    centred_text(i18n::text("ui.armor.gpu_unavailable"));
    return;
  }

  if (std::holds_alternative<av::AssetsNotStarted>(viewer.assets)) {
    av::ShipAssetsJob job = [&] {
      std::shared_lock lock(builds.front()->lock);
      return av::ShipAssetsJob{builds.front()->data.vfs, builds.front()->data.game_metadata};
    }();
    auto [sender, receiver] = ui_channel::ui_channel_with_context<av::AssetsResult>(state.gui_context);
    viewer.assets = av::AssetsLoading{std::move(receiver)};
    if (ports.start_assets_load) {
      ports.start_assets_load(std::move(job), std::move(sender));
    } else {
      try {
        util::spawn_named_thread("load-ship-assets", [job = std::move(job), sender]() mutable {
          av::load_armor_ship_assets_thread(std::move(job), std::move(sender));
        });
      } catch (const std::exception& error) {
        (void)sender.send(av::AssetsResult(std::unexpected(std::string(error.what()))));
      }
    }
  }
  if (auto* loading = std::get_if<av::AssetsLoading>(&viewer.assets)) {
    if (auto result = take_assets_result(*loading, state.gui_context)) {
      if (!*result) {
        viewer.assets = av::AssetsFailed{result->error()};
      } else {
        const av::SharedShipAssets assets = **result;
        if (assets->provider)
          viewer.ship_catalog = std::make_shared<const ShipCatalog>(build_ship_catalog(*assets->provider));
        viewer.assets = av::AssetsLoaded{assets};
      }
    }
  }
  if (std::holds_alternative<av::AssetsLoading>(viewer.assets)) {
    centred_text(i18n::text("ui.armor.loading_ship"));
    // Nothing else wakes the GUI while the load runs without input.
    if (state.gui_context) state.gui_context->request_repaint(std::source_location::current());
    return;
  }
  if (const auto* failed = std::get_if<av::AssetsFailed>(&viewer.assets)) {
    centred_text(i18n::fill_placeholders(i18n::text("ui.armor.load_failed"), {{"error", failed->error}}));
    return;
  }
  const av::SharedShipAssets assets = std::get<av::AssetsLoaded>(viewer.assets).assets;
  const auto catalog = viewer.ship_catalog;

  NoScene no_scene;
  av::PaneScene& scene = ports.scene ? *ports.scene : static_cast<av::PaneScene&>(no_scene);
  av::poll_armor_pane_results(viewer, scene, state.gui_context);

  if (viewer.pane_ids().empty()) {
    const av::PaneId id = viewer.next_pane_id++;
    viewer.panes.clear();
    viewer.panes.emplace(id, av::ArmorPane::create(id, defaults));
    viewer.dock = dock::new_layout<av::PaneId>({id});
    viewer.active_pane = id;
  }
  const auto ids = viewer.pane_ids();
  const bool several = ids.size() >= 2;
  if (av::ArmorPane* active = viewer.pane(viewer.active_pane)) {
    if (av::handle_visibility_undo_keys(undo_keys_this_frame(), *active)) scene.draw_overlays(*active);
  }

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 region = ImGui::GetContentRegionAvail();
  const float edge = sidebar_width(region.x);
  ImGui::GetWindowDrawList()->AddLine({origin.x + edge + 3, origin.y}, {origin.x + edge + 3, origin.y + region.y},
                                      ImGui::GetColorU32(ImGuiCol_Separator), 1.0F);
  if (std::ranges::find(ids, viewer.active_pane) == ids.end()) viewer.active_pane = ids.empty() ? 0 : ids.front();

  if (viewer.pending_ship) {
    const std::string key = std::move(*viewer.pending_ship);
    viewer.pending_ship.reset();
    std::string name = catalog ? catalog->display_name(key).value_or(key) : key;
    if (av::ArmorPane* pane = viewer.pane(viewer.active_pane)) start_load(*pane, {key, std::move(name), true}, assets);
  }

  ImGui::BeginChild("armor_sidebar_global", {std::max(edge, 1.0F), std::max(region.y, 1.0F)});
  const auto choice = draw_ship_sidebar(SidebarInputs{viewer.search, catalog.get(), several, viewer.mirror_cameras,
                                                      viewer.sync_options, assets->provider.get()},
                                        memory);
  ImGui::EndChild();
  if (choice) {
    if (av::ArmorPane* pane = viewer.pane(viewer.active_pane)) {
      if (choice->activated || pane->ship_param_index != choice->ship_key) start_load(*pane, *choice, assets);
    }
  }

  ImGui::SetCursorScreenPos({origin.x + edge + 6, origin.y});
  ImGui::BeginChild("armor_content", {std::max(region.x - edge - 6, 1.0F), std::max(region.y, 1.0F)});
  ArmorPaneViewer pane_viewer;
  pane_viewer.compare_ships = viewer.compare_ships;
  pane_viewer.compare_version = viewer.compare_version;
  pane_viewer.gpu = &scene;
  pane_viewer.renderer = state.viewport_3d_renderer.get();
  pane_viewer.material_name = [provider = assets->provider](std::string_view material) {
    return report_texts::translate_ids_key(provider.get(), material);
  };
  pane_viewer.ifhe = viewer.ifhe;
  pane_viewer.show_legend = defaults.show_legend;
  // Until the dock of panes draws its splits, the panes share the region side by side.
  const float width = ImGui::GetContentRegionAvail().x / static_cast<float>(std::max<std::size_t>(ids.size(), 1));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    av::ArmorPane* pane = viewer.pane(ids[i]);
    if (pane == nullptr) continue;
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(pane->id));
    ImGui::BeginChild("armor_dock", {width, 0}, true);
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) viewer.active_pane = pane->id;
    if (ports.pane_view) {
      ports.pane_view(*pane, pane_viewer);
    } else {
      centred_text(pane_status_text(*pane));
    }
    ImGui::EndChild();
    ImGui::PopID();
  }
  ImGui::EndChild();
}

}  // namespace quillhaven::armor_viewer

namespace quillhaven::armor_viewer {

std::shared_ptr<ArmorViewerTab> install_armor_viewer_tab(shell::App& app) {
  auto tab = std::make_shared<ArmorViewerTab>();
  app.main_tabs.bodies.armor_viewer = [tab](main_tabs::AppTabViewer& viewer, main_tabs::AppTab&) {
    show_armor_viewer_tab(viewer.state, tab->ports, tab->memory);
  };
  return tab;
}

}  // namespace quillhaven::armor_viewer
