/*
 * Runs the armour viewer tab for one frame at a time and wires it into the app.
 * show_armor_viewer_tab first brings the ship assets from not started through loading to loaded or
 * failed, drawing a plain screen and returning early until they are there. After that it polls the
 * panes' results, makes sure a pane exists, draws the sidebar, acts on what the sidebar asked for,
 * and draws the panes, legend, analysis and export windows. What has to last between frames lives
 * in the viewer state and in ArmorTabMemory. install_armor_viewer_tab fills the ports and
 * registers the tab's body and the save dialog step.
 */
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/armor_common/shots/shots.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/ship_tree.hpp"
#include "quillhaven/armor_viewer/tab/gpu_pane.hpp"
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"
#include "quillhaven/data/game_data/game_icons.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/aux_windows/gl_textures.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <exception>
#include <map>

namespace quillhaven::armor_viewer::tab {

namespace av = armor_common::armor_viewer_state;
namespace gp = dovuzeruro::game_params;
using state::palette::ShipClass;

namespace {

// The text is both the key of the class icon and the tail of the translation key: Destroyer is
// looked up as "IDS_Destroyer". The return after the switch covers a value outside the
// enumerators.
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

// Copies the catalogue into the tree's own types and keeps its order; sorted_tree_nations does the
// sorting.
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

// The newest assets result; none while nothing came. A thread that ended without a result is a failure.
std::optional<av::AssetsResult> take_assets_result(av::AssetsLoading& loading, const util::ui_channel::GuiHandle& gui) {
  auto messages = loading.results.drain(gui);
  // Walking from the back makes the last result win when several messages wait.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (auto* result = std::get_if<av::AssetsResult>(&*it)) return std::move(*result);
  }
  if (!messages.empty())
    return av::AssetsResult(std::unexpected(std::string("the assets load ended without a result")));
  return std::nullopt;
}

// Stands in when ports.scene is null, so the frame can pass a scene on without testing for one.
class NoScene final : public armor_common::ship_loading::PaneScene {
 public:
  void build_overlay_lines(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void rebuild_hull_meshes(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void draw_overlays(av::ArmorPane&) override {}
};

// The settings' display defaults, each access under the settings' lock for that copy alone.
StoredDefaults stored_defaults(state::tab_state::TabState& state) {
  const auto records = state.records;
  if (!records) {
    // Without settings records both functions share this one object, so a read sees what was
    // written before through the same StoredDefaults; it starts from the default values.
    auto local = std::make_shared<state::armor_viewer::ArmorViewerDefaults>();
    return {[local] { return *local; },
            [local](const state::armor_viewer::ArmorViewerDefaults& value) { *local = value; }};
  }
  // Both functions hold records themselves, which keeps the settings alive as long as either
  // function. The returned copy is finished before the lock is released.
  return {[records] {
            auto lock = records->read();
            return records->value().armor_viewer_defaults;
          },
          [records](const state::armor_viewer::ArmorViewerDefaults& value) {
            auto lock = records->write();
            records->value().armor_viewer_defaults = value;
          }};
}

// Counts tabs, not leaves, and only in the first surface: a split with two tabs on one side and
// one on the other gives 3.
std::size_t main_surface_panes(const av::ArmorViewerState& viewer) {
  if (viewer.dock.surfaces.empty()) return 0;
  std::size_t count = 0;
  for (const auto& node : viewer.dock.surfaces.front().tree.nodes) {
    if (node.kind == state::dock::Node<av::PaneId>::Kind::Leaf) count += node.leaf.tabs.size();
  }
  return count;
}

std::string flag_uri(std::string_view nation) {
  return "bytes://gui/nation_flags/tiny/flag_" + std::string(nation) + ".png";
}

// Every nation of the catalogue that has no flag yet and whose flag the build's files hold.
void add_nation_flags(av::ArmorViewerState& viewer, const ShipCatalog& catalog,
                      const data::game_data::SharedBuild& build) {
  // Only the handle is copied under the lock, so loading the flags does not keep the build locked.
  const auto vfs = [&] {
    std::shared_lock lock(build.lock);
    return build.data.vfs;
  }();
  for (const auto& nation : catalog.nations) {
    // Flags already held are not loaded again. A nation whose flag could not be loaded gets no
    // entry, so a later call tries it once more.
    if (viewer.flag_images.contains(nation.nation)) continue;
    if (auto flag = data::game_data::load_nation_flag(vfs, nation.nation)) {
      viewer.flag_images.emplace(nation.nation, std::make_shared<const std::vector<std::uint8_t>>((*flag)->bytes));
    }
  }
}

// The tree's icons as pictures on the GPU: the nation flags, and the build's class icons 16 points high.
void tree_icons(const av::ArmorViewerState& viewer, const data::game_data::SharedBuild& build,
                replay::aux_windows::ImageTextures& images, IconMap& flags, IconMap& class_icons) {
  for (const auto& [nation, bytes] : viewer.flag_images) {
    const NationFlag flag{flag_uri(nation), bytes};
    if (auto icon = nation_flag_icon(&flag, &images)) flags.emplace(nation, std::make_shared<const TreeIcon>(*icon));
  }
  data::game_data::ShipIconMap species_icons;
  {
    // The icon map is copied under the lock, and the pictures are made after its release.
    std::shared_lock lock(build.lock);
    species_icons = build.data.ship_icons;
  }
  for (const auto& [species, file] : species_icons) {
    if (!file) continue;
    const auto shown = images.image("bytes://" + file->path, file->bytes);
    // The height check also guards the division below.
    if (!shown || shown->texture == nullptr || shown->height <= 0) continue;
    const float height = 16.0F;
    // Keeps the proportions of the picture: one of 54 by 27 pixels becomes 32 by 16 points.
    const float width = height * static_cast<float>(shown->width) / static_cast<float>(shown->height);
    // The tree finds these icons by the text from species_text, so both spellings of a class must
    // agree or the icon is left out.
    class_icons.emplace(
        std::string(gp::species_identifier(species)),
        std::make_shared<const TreeIcon>(TreeIcon{reinterpret_cast<std::uintptr_t>(shown->texture), width, height}));
  }
}

void start_load(av::ArmorPane& pane, const ShipChoice& choice, const av::SharedShipAssets& assets) {
  armor_common::ship_loading::load_ship(pane, choice.ship_key, choice.display_name, assets, pane.hull_lod);
}

}  // namespace

// A loaded ship goes before a running load: when both are set, the loaded ship's name is shown.
std::string pane_status_text(const av::ArmorPane& pane) {
  if (pane.loaded) return pane.loaded->name;
  if (pane.loading) return std::string(quillhaven_i18n::text("ui.armor.loading_armor"));
  return std::string(quillhaven_i18n::text("ui.armor.select_ship"));
}

av::UndoKeys undo_keys_this_frame() {
  const ImGuiIO& io = ImGui::GetIO();
  // While a text field takes the keyboard no key counts, so typing a z into the ship search undoes
  // nothing.
  if (io.WantTextInput) return {};
  // Key codes are the window system's, which for letters are their upper-case ASCII codes.
  const auto pressed = [&](int key) { return key < IM_ARRAYSIZE(io.KeysDown) && ImGui::IsKeyPressed(key, true); };
  return {io.KeyCtrl, io.KeyShift, pressed('Z'), pressed('R')};
}

// Takes 30 percent of the tab up to 200 points: a tab of 500 gives 150, one of 1000 gives 200.
float sidebar_width(float tab_width) { return std::min(0.3F * tab_width, 200.0F); }

void ship_search_row(std::string& search) {
  ImGui::TextUnformatted("\uE30C");
  ImGui::SameLine();
  char buffer[256] = {};
  // One byte stays free for the terminating zero, so at most 255 bytes are shown. A longer search
  // keeps its full text until the field is edited, since only an edit writes back.
  const std::size_t n = std::min(search.size(), sizeof(buffer) - 1);
  std::copy_n(search.data(), n, buffer);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputTextWithHint("##armor_ship_search",
                               std::string(quillhaven_i18n::text("ui.armor.search_ships")).c_str(), buffer,
                               sizeof(buffer))) {
    search = buffer;
  }
}

void common_settings_body(bool& mirror_cameras, bool& sync_options) {
  ImGui::BeginGroup();
  ImGui::Checkbox(std::string(quillhaven_i18n::text("ui.armor.mirror_cameras")).c_str(), &mirror_cameras);
  ImGui::Checkbox(std::string(quillhaven_i18n::text("ui.armor.sync_options")).c_str(), &sync_options);
  // The hover test concerns the last item, so the tooltip belongs to the sync checkbox alone.
  if (ImGui::IsItemHovered()) {
    const auto tip = quillhaven_i18n::text("ui.armor.sync_tooltip");
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::EndTooltip();
  }
  ImGui::EndGroup();
  // The section is never narrower than 180 points, whatever its texts.
  const ImVec2 body = ImGui::GetItemRectSize();
  // An invisible filler makes up the missing width on the same line without spacing: a body of 140
  // points gets 40 more.
  if (body.x < kCommonSettingsWidth) {
    ImGui::SameLine(0, 0);
    ImGui::Dummy({kCommonSettingsWidth - body.x, body.y});
  }
}

std::vector<ShipTreeNation> sorted_tree_nations(const ShipCatalog& catalog,
                                                const gp::GameMetadataProvider* game_texts) {
  auto nations = tree_nations(catalog);
  // The names are translated once before sorting, so the comparison only looks them up. Every key
  // was entered here, which is why find() needs no check against end().
  std::map<std::string, std::string, std::less<>> names;
  for (const auto& nation : nations)
    names.emplace(nation.key, ui::inspector::report_texts::translate_ids_key(game_texts, nation.key));
  // Nations with equal names keep the catalogue's order.
  std::ranges::stable_sort(nations, [&](const ShipTreeNation& a, const ShipTreeNation& b) {
    return names.find(a.key)->second < names.find(b.key)->second;
  });
  return nations;
}

// Draws the sidebar and reports what the user asked for, without loading anything itself. It does
// write through its inputs, though: the search text, last_search and the two shared options are
// references, and memory.tree takes the open and selected nodes.
SidebarOutput draw_ship_sidebar(const SidebarInputs& inputs, ArmorTabMemory& memory) {
  SidebarOutput out;
  if (inputs.show_common_settings) {
    const std::string header =
        "\uE87C " + std::string(quillhaven_i18n::text("ui.armor.common_settings")) + "##common_settings";
    if (ImGui::CollapsingHeader(header.c_str())) common_settings_body(inputs.mirror_cameras, inputs.sync_options);
  }
  ship_search_row(inputs.search);
  // The search field is already drawn and works without a catalogue. last_search stays as it was,
  // so the tree is still expanded to the search once a catalogue is there.
  if (inputs.catalog == nullptr) return out;

  const std::string filter = state::palette::ship_search_key(inputs.search);
  const auto nations = sorted_tree_nations(*inputs.catalog, inputs.game_texts);
  // Expanding only when the filter changes leaves a node alone that the user closes while the same
  // search stands.
  if (filter != inputs.last_search) {
    std::vector<state::ui_memory::ArmorTreeNation> search;
    for (const auto& nation : nations) {
      state::ui_memory::ArmorTreeNation entry{nation.key, {}};
      for (const auto& group : nation.classes) {
        for (const auto& ship : group.ships) entry.ships.push_back({group.species, ship.search_text});
      }
      search.push_back(std::move(entry));
    }
    state::ui_memory::expand_armor_tree_to_search(memory.tree, search, filter);
    inputs.last_search = filter;
  }

  static const IconMap kNoIcons;
  // Filled while the tree is drawn, this map turns node ids back into ship keys and names. It is
  // new each frame, so a ship under a closed or filtered-out node is not in it.
  ShipNodeMap nodes;
  // Drawing changes the selection in place; this copy is what a click is recognised by.
  const auto before = memory.tree.selected;
  ImGui::BeginChild("armor_ship_tree");
  ImGuiTreeBuilder builder(memory.tree);
  std::optional<ShipRef> compare;
  std::optional<ShipExportRequest> export_request;
  const auto menu = [&](const std::string& key, const std::string& name) {
    armor_ship_context_menu({key, name}, compare, export_request);
  };
  // A non-empty filter opens by default the nodes that have no remembered state.
  draw_armor_ship_tree(
      builder, ShipTreeInputs{nations, filter, inputs.nation_flags ? *inputs.nation_flags : kNoIcons, inputs.game_texts,
                              !filter.empty(), inputs.class_icons ? *inputs.class_icons : kNoIcons, nodes, menu});
  ImGui::EndChild();
  const bool selection_changed = memory.tree.selected != before;
  // This copy must be taken before the active pane's ship is selected below, or the ship just
  // clicked would be lost.
  const auto selected = memory.tree.selected;

  // The tree follows the active pane, also when another pane became active.
  const auto* active = inputs.active_pane;
  // Runs after the comparison above, so the change it makes is never taken for a click. The next
  // frame copies the selection only after this one is set.
  if (active != nullptr && active->ship_param_index)
    memory.tree.select_single(state::ui_memory::armor_ship_node(*active->ship_param_index));

  if (selection_changed) {
    for (const auto id : selected) {
      // Nation and class ids are not in nodes, so a click on a directory chooses no ship.
      const auto found = nodes.find(id);
      if (found == nodes.end()) continue;
      // Selecting the ship the active pane already has asks for nothing.
      if (active != nullptr && active->ship_param_index != found->second.first)
        out.choice = ShipChoice{found->second.first, found->second.second, false};
      break;
    }
  }
  // A double click or Enter comes after the plain selection and replaces its choice. The activated
  // mark makes the caller load the ship even when the pane already has it.
  if (!builder.activated().empty()) {
    for (const auto id : builder.activated()) {
      if (const auto found = nodes.find(id); found != nodes.end()) {
        out.choice = ShipChoice{found->second.first, found->second.second, true};
        break;
      }
    }
  }
  // Without an active pane there is nowhere to load a ship; the compare and export requests still
  // go through.
  if (active == nullptr) out.choice.reset();
  out.compare = std::move(compare);
  out.export_request = std::move(export_request);
  return out;
}

// Draws one frame of the tab, and the order of the steps matters. The assets must be loaded before
// the panes are polled, a main pane must exist before the active one is settled, and the sidebar's
// wishes are carried out before the panes are drawn, so a load asked for in this frame has started
// by then.
void show_armor_viewer_tab(state::tab_state::TabState& state, ArmorTabPorts& ports, ArmorTabMemory& memory) {
  av::ArmorViewerState& viewer = av::armor_viewer_of(state);
  const StoredDefaults stored = stored_defaults(state);
  // One copy serves the whole frame; changes go back through stored.
  const state::armor_viewer::ArmorViewerDefaults defaults = stored.read();
  const auto builds =
      state.krev_data ? state.krev_data->loaded_builds() : std::vector<data::game_data::SharedBuildData>{};
  if (builds.empty()) {
    no_game_data_screen();
    return;
  }
  if (!state.viewport_3d_renderer) {
    no_gpu_screen();
    return;
  }
  const data::game_data::SharedBuildData& build = builds.front();

  if (std::holds_alternative<av::AssetsNotStarted>(viewer.assets)) {
    // The job takes its own handles under the lock, so the load can run after the lock is gone.
    armor_common::ship_loading::ShipAssetsJob job = [&] {
      std::shared_lock lock(build->lock);
      return armor_common::ship_loading::ShipAssetsJob{build->data.vfs, build->data.game_metadata};
    }();
    auto [sender, receiver] = util::ui_channel::ui_channel_with_context<av::AssetsResult>(state.gui_context);
    // Set before the load starts, so the next frame finds it running and does not start a second
    // one.
    viewer.assets = av::AssetsLoading{std::move(receiver)};
    if (ports.start_assets_load) {
      ports.start_assets_load(std::move(job), std::move(sender));
    } else {
      try {
        // The thread gets a copy of sender; the original stays here for the catch block.
        util::threads::spawn_named_thread("load-ship-assets", [job = std::move(job), sender]() mutable {
          armor_common::ship_loading::load_armor_ship_assets_thread(std::move(job), std::move(sender));
        });
      } catch (const std::exception& error) {
        (void)sender.send(av::AssetsResult(std::unexpected(std::string(error.what()))));
      }
    }
  }
  // This is a separate test rather than an else, so a load started just above can already be
  // collected in the same frame.
  if (auto* loading = std::get_if<av::AssetsLoading>(&viewer.assets)) {
    if (auto result = take_assets_result(*loading, state.gui_context)) {
      if (!*result) {
        viewer.assets = av::AssetsFailed{result->error()};
      } else {
        const av::SharedShipAssets assets = **result;
        // Without a provider no catalogue is built; if there was none before, the sidebar then
        // shows the search field but no tree.
        if (assets->provider) {
          auto catalog = std::make_shared<const ShipCatalog>(build_ship_catalog(*assets->provider));
          add_nation_flags(viewer, *catalog, *build);
          viewer.ship_catalog = std::move(catalog);
        }
        viewer.assets = av::AssetsLoaded{assets};
      }
    }
  }
  if (std::holds_alternative<av::AssetsLoading>(viewer.assets)) {
    loading_ship_data_screen();
    // Nothing else wakes the GUI while the load runs without input.
    if (state.gui_context) state.gui_context->request_repaint(std::source_location::current());
    return;
  }
  if (const auto* failed = std::get_if<av::AssetsFailed>(&viewer.assets)) {
    ship_data_failed_screen(failed->error);
    return;
  }
  // Not started, loading and failed are all dealt with above, so the loaded state is what remains
  // here.
  const av::SharedShipAssets assets = std::get<av::AssetsLoaded>(viewer.assets).assets;
  const auto catalog = viewer.ship_catalog;

  NoScene no_scene;
  armor_common::ship_loading::PaneScene& scene =
      ports.scene ? *ports.scene : static_cast<armor_common::ship_loading::PaneScene&>(no_scene);
  // Results are taken in before anything is drawn, so this frame already shows them.
  armor_common::ship_loading::poll_armor_pane_results(viewer, scene, state.gui_context);

  // When the main surface has no tab left, the layout starts again with one fresh pane. The whole
  // map is cleared, so panes on other surfaces go as well. Ids come from a running counter, so a
  // new pane does not take the id of an earlier one.
  if (main_surface_panes(viewer) == 0) {
    const av::PaneId id = viewer.next_pane_id++;
    viewer.panes.clear();
    viewer.panes.emplace(id, av::ArmorPane::create(id, defaults));
    viewer.dock = state::dock::new_layout<av::PaneId>({id});
    viewer.active_pane = id;
  }
  const bool several = main_surface_panes(viewer) >= 2;

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 region = ImGui::GetContentRegionAvail();
  const float edge = sidebar_width(region.x);
  ImGui::GetWindowDrawList()->AddLine({origin.x + edge + 3, origin.y}, {origin.x + edge + 3, origin.y + region.y},
                                      ImGui::GetColorU32(ImGuiCol_Separator), 1.0F);
  const auto ids = viewer.pane_ids();
  // The active pane may have been closed since the last frame; the first remaining one takes over,
  // and 0 stands for none.
  if (std::ranges::find(ids, viewer.active_pane) == ids.end()) viewer.active_pane = ids.empty() ? 0 : ids.front();

  if (viewer.pending_ship) {
    // The request is taken out before the load, so it runs once; with no active pane it is
    // dropped. A ship the catalogue cannot name goes by its key.
    const std::string key = std::move(*viewer.pending_ship);
    viewer.pending_ship.reset();
    std::string name = catalog ? catalog->display_name(key).value_or(key) : key;
    if (av::ArmorPane* pane = viewer.pane(viewer.active_pane)) start_load(*pane, {key, std::move(name), true}, assets);
  }

  // The sidebar gets pointers to both maps, so they have to live until it is drawn.
  IconMap flags;
  IconMap class_icons;
  if (ports.images) tree_icons(viewer, *build, *ports.images, flags, class_icons);

  // ImGui reads a child size of zero or less as the space left over, so the size is kept at 1 or
  // more.
  ImGui::BeginChild("armor_sidebar_global", {std::max(edge, 1.0F), std::max(region.y, 1.0F)});
  const SidebarOutput asked = draw_ship_sidebar(
      SidebarInputs{viewer.search, viewer.last_search, catalog.get(), several, viewer.mirror_cameras,
                    viewer.sync_options, assets->provider.get(), viewer.pane(viewer.active_pane), &flags, &class_icons},
      memory);
  ImGui::EndChild();
  if (asked.choice) {
    if (av::ArmorPane* pane = viewer.pane(viewer.active_pane)) {
      // A plain selection loads only a ship the pane does not have yet, an activated one loads in
      // any case.
      if (asked.choice->activated || pane->ship_param_index != asked.choice->ship_key)
        start_load(*pane, *asked.choice, assets);
    }
  }
  const auto export_request = [&](const ShipExportRequest& request) {
    export_window::handle_export_request(state, viewer, request, assets, ports.export_window);
  };
  if (asked.export_request) export_request(*asked.export_request);
  std::optional<CompareSplitRequest> compare;
  if (asked.compare) {
    // The split is worked out from the pane that is active now, before the dock is drawn;
    // coordinate_panes receives it afterwards.
    if (const av::ArmorPane* active = viewer.pane(viewer.active_pane))
      compare = compare_split_request(*active, asked.compare->first, asked.compare->second);
  }

  // This record lives for one frame: it carries the viewer's settings into the dock and is then
  // read again by the legend, the coordination and the analysis panel.
  ArmorPaneViewer record;
  record.compare_ships = viewer.compare_ships;
  record.compare_version = viewer.compare_version;
  record.gpu = &scene;
  record.renderer = state.viewport_3d_renderer.get();
  // The function holds the provider itself, so it stays valid even if viewer.assets is replaced.
  record.material_name = [provider = assets->provider](std::string_view material) {
    return ui::inspector::report_texts::translate_ids_key(provider.get(), material);
  };
  record.ifhe = viewer.ifhe;
  record.show_legend = defaults.show_legend;

  // The separator runs in the middle of a gap of 6 points: in a tab 1000 wide the sidebar ends at
  // 200, the line is at 203, and the panes start at 206 and are 794 wide.
  const ImVec2 content{origin.x + edge + 6, origin.y};
  const ImVec2 content_size{std::max(region.x - edge - 6, 1.0F), std::max(region.y, 1.0F)};
  ImGui::SetCursorScreenPos(content);
  ImGui::BeginChild("armor_content", content_size);
  draw_pane_dock(viewer, record, ports.pane_view);
  ImGui::EndChild();

  // One loaded pane is enough, whichever surface it is on.
  const bool ship_loaded =
      std::ranges::any_of(viewer.panes, [](const auto& entry) { return entry.second.loaded.has_value(); });
  // The legend stays over the panes, never over the ship list or another tab.
  const legend_window::LegendArea legend_area{{content.x, content.y},
                                              {content.x + content_size.x, content.y + content_size.y}};
  if (state.records)
    legend_window::show_legend_window(*state.records, record.legend_toggle, ship_loaded, ports.legend, legend_area);

  // Built only now, as it takes the compare request over; that variable must not be used after
  // this line.
  PaneCoordination with{scene, assets, defaults, stored, std::move(compare), export_request};
  coordinate_panes(viewer, record, with);

  analysis::show_analysis_panel({viewer, record.material_name, catalog.get()}, ports.analysis_panel, scene,
                                ports.shots);
  export_window::show_export_window(state, viewer, assets, ports.export_window);
}

}  // namespace quillhaven::armor_viewer::tab

namespace quillhaven::armor_viewer::tab {

// The tab is shared between the caller and the body function registered in the app, so its ports
// and memory last as long as either one holds it.
std::shared_ptr<ArmorViewerTab> install_armor_viewer_tab(app::shell::App& app) {
  auto tab = std::make_shared<ArmorViewerTab>();
  tab->ports.export_window.save_dialog = tab->save_dialogs->port();
  tab->ports.legend = legend_window::thickness_legend_body;
  tab->ports.export_window.load = armor_common::model_export::export_dialog_load_thread;
  app::gui_setup::ImageLoaders loaders;
  app::gui_setup::install_image_loaders(loaders);
  tab->ports.images = replay::aux_windows::gl_image_textures(std::move(loaders));
  // The shots' overlays and the splash cube and volume.
  tab->ports.shots.draw_trajectory = draw_shot_trajectory;
  // The box hits are not used here; the cube follows from the point and its half extent alone.
  tab->ports.shots.splash_volume_mesh = [](const std::vector<armor_common::armor_viewer_state::SplashBoxHit>&,
                                           viewport_3d::Vec3 point,
                                           float half_extent) { return splash_cube_mesh(point, half_extent); };
  tab->ports.shots.splash_volume_hits = splash_volume_overlay;
  tab->ports.shots.trajectory_arc_points = armor_common::shots::trajectory_arc_points;
  tab->ports.shots.compute_results = armor_common::shots::compute_shell_results;
  app.main_tabs.bodies.armor_viewer = [tab](app::main_tabs::AppTabViewer& viewer, state::tabs::AppTab&) {
    show_armor_viewer_tab(viewer.state, tab->ports, tab->memory);
  };
  // The export threads wait for their answers while the picker shows on the GUI thread; every frame, so an
  // export whose tab was left still gets its question.
  app.steps.save_dialogs = [handoff = tab->save_dialogs](app::shell::App& a) {
    handoff->set_wake(a.state->gui_context);
    handoff->drain([&a](const armor_common::model_export::SaveFileQuestion& question, auto answer) {
      if (!a.menu_ports.pick) return;
      // The answer moves into the picker's callback, because the path arrives only once the user
      // has chosen a file.
      a.menu_ports.pick(
          app::shell::PickRequest(app::shell::PickRequest::Kind::SaveFile, question.filter_name, question.extension, {},
                                  question.proposed_name),
          [answer = std::move(answer)](app::shell::App&, const std::filesystem::path& path) { answer(path); });
    });
  };
  return tab;
}

}  // namespace quillhaven::armor_viewer::tab
