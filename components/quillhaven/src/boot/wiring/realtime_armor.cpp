/*
 * Connects the replay map's armor requests to the armor viewer and to the window that draws it.
 * One port object loads ship assets, shares them with the armor tab and builds a viewer for a
 * ship. Building may take several calls: one adds a missing bridge, later ones return null until
 * the playback has filled its roster, and then the window handle is made. The viewers and the
 * drawing step use the same view ports, and therefore the same pane scene, when the session uses
 * this port object.
 */
#include "quillhaven/boot/wiring/realtime_armor.hpp"

#include "dovuzeruro/export/ship.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/realtime_view/realtime_view.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <shared_mutex>
#include <source_location>
#include <utility>

namespace quillhaven::boot::wiring {

namespace {

namespace ss = replay::session_steps;
namespace av = armor_common::armor_viewer_state;
namespace rav = replay::realtime_armor_viewer;
namespace rw = replay::window;

auto log() { return krev_core::logging::get("quillhaven::replay::realtime_armor_viewer"); }

// The build whose ship assets the armor tab shows: the first loaded one.
data::game_data::SharedBuildData first_build(const state::tab_state::TabState& state) {
  // Null covers both a state without game data and one whose list of loaded builds is empty, so
  // callers have one case to test.
  if (!state.krev_data) return nullptr;
  auto builds = state.krev_data->loaded_builds();
  return builds.empty() ? nullptr : builds.front();
}

// The bridge the map's menu added for the ship; the newest one when it asked more than once.
rw::SharedArmorBridge bridge_of(const ss::RendererWindow& window, rav::EntityId ship) {
  // The loop does not stop at a match, so the last one wins: with bridges for ships 5, 8 and 5, a
  // search for 5 gives the third. Each bridge is read inside the access to the shared state, which
  // fixes the nesting order as window first, bridge second.
  return window.shared->with([&](const ss::RendererShared& s) {
    rw::SharedArmorBridge found;
    for (const auto& bridge : s.armor_bridges) {
      if (bridge && bridge->with([](const rw::ArmorBridge& b) { return b.ship; }) == ship) found = bridge;
    }
    return found;
  });
}

// Serves the session's armor requests from the app's state. It keeps a reference to the app, which
// must outlive it, and remembers the last assets it loaded itself.
class ProgramArmorView final : public ss::ArmorViewPort {
 public:
  explicit ProgramArmorView(app::shell::App& app) : app_(app) {}

  std::shared_ptr<const ss::BuildFiles> current_build_files() override {
    const auto build = first_build(*app_.state);
    if (!build) return nullptr;
    // The build is locked for reading while its file system and metadata are put into the result;
    // the caller works with that result after the lock is gone.
    std::shared_lock lock(build->lock);
    return std::make_shared<const ss::BuildFiles>(ss::BuildFiles{build->data.vfs, build->data.game_metadata});
  }

  ss::ShipAssetsResult load_ship_assets(const std::shared_ptr<const ss::BuildFiles>& files) override {
    // Missing files and missing metadata give the same error text, so the caller cannot tell them
    // apart by it.
    if (!files || !files->metadata) return std::unexpected(std::string("GameMetadataProvider not loaded"));
    auto assets = dovuzeruro::model_export::load_assets_bin(files->vfs, files->metadata);
    if (!assets) return std::unexpected(assets.error().to_string());
    // The mutex is taken after the load, so a thread asking for the nations does not wait for the
    // whole of it. A failed load has returned by now and leaves the earlier assets in place.
    std::lock_guard lock(mutex_);
    loaded_ = *assets;
    return *assets;
  }

  std::optional<std::vector<std::string>> ship_list_nations() override {
    std::shared_ptr<const ss::ShipAssets> assets;
    {
      std::lock_guard lock(mutex_);
      assets = loaded_;
    }
    // Assets loaded through this port come first; the armor tab's own are the fallback. The mutex
    // is already released, as the tab's state is not what it guards.
    if (!assets) assets = loaded_ship_assets();
    if (!assets || !assets->provider) return std::nullopt;
    const auto catalog = armor_viewer::tab::build_ship_catalog(*assets->provider);
    std::vector<std::string> nations;
    for (const auto& nation : catalog.nations) nations.push_back(nation.nation);
    return nations;
  }

  std::optional<std::vector<std::uint8_t>> read_build_file(const std::string& path) override {
    const auto build = first_build(*app_.state);
    if (!build) return std::nullopt;
    // The file system handle is copied under the build's lock, and the join and the read below run
    // without it, so a slow read does not hold up a writer of the build.
    const auto vfs = [&] {
      std::shared_lock lock(build->lock);
      return build->data.vfs;
    }();
    auto file = vfs.join(path);
    if (!file) return std::nullopt;
    auto bytes = file->read_bytes();
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  }

  std::shared_ptr<ss::Viewport3dRenderer> create_viewport_renderer(const ss::GpuRenderState& gpu) override {
    return gpu.renderer ? gpu.renderer() : nullptr;
  }

  std::shared_ptr<const ss::ShipAssets> loaded_ship_assets() override {
    const auto& tab = av::armor_viewer_of(*app_.state);
    // Only the finished state holds assets. A load that has not started, is running or has failed
    // gives null.
    if (const auto* loaded = std::get_if<av::AssetsLoaded>(&tab.assets)) return loaded->assets;
    return nullptr;
  }

  // The tab takes them up through its own result channel, so it builds its ship list as after its own load.
  void share_ship_assets(const std::shared_ptr<const ss::ShipAssets>& assets) override {
    auto& tab = av::armor_viewer_of(*app_.state);
    // A tab that has begun or finished its own load keeps it; sharing fills in only where none was
    // started.
    if (!std::holds_alternative<av::AssetsNotStarted>(tab.assets) || !assets) return;
    auto [sender, receiver] = util::ui_channel::ui_channel_with_context<av::AssetsResult>(app_.state->gui_context);
    // The result is already in the channel when the tab enters its loading state, so the tab finds
    // it there the next time it looks.
    static_cast<void>(sender.send(av::AssetsResult(assets)));
    tab.assets = av::AssetsLoading{std::move(receiver)};
  }

  app::frame::ArmorViewerHandle create_armor_viewer(const ss::RendererWindow& window, const ss::BattleShipEntry& ship,
                                                    const ss::ArmorViewRequest&,
                                                    const std::shared_ptr<const ss::ShipAssets>& assets,
                                                    const std::shared_ptr<ss::Viewport3dRenderer>&,
                                                    const std::shared_ptr<ss::GpuRenderState>&) override {
    const rav::EntityId entity{ship.ship_id};
    rw::SharedArmorBridge bridge = bridge_of(window, entity);
    // The bridge is added and the sync flag raised in one access to the shared state, so whoever
    // sees the flag through that access also finds the new bridge. Null tells the caller that
    // there is no window yet.
    if (!bridge) {
      // A request that came without a bridge gets one, and the playback is told to feed it.
      rw::ArmorBridge fresh;
      fresh.ship = entity;
      window.shared->with([&](ss::RendererShared& s) {
        s.armor_bridges.push_back(util::threads::make_shared_locked(std::move(fresh)));
        s.armor_sync_flag->store(true);
      });
      return nullptr;
    }
    // The roster comes with the playback's next advance; until then the request waits.
    std::optional<rav::BridgePlayer> player;
    // Looks for the ship's player and reports separately whether the roster has any entries. An
    // empty roster means waiting; a filled one without this ship still opens the viewer, only
    // without player, team and vehicle details.
    const bool roster_known = bridge->with([&](const rw::ArmorBridge& b) {
      for (const auto& entry : b.roster) {
        if (entry.entity_id == entity) player = entry;
      }
      return !b.roster.empty();
    });
    if (!roster_known) return nullptr;

    replay::aux_windows::RealtimeArmorRequest request;
    request.entity_id = ship.ship_id;
    if (player) {
      request.ship_name = player->ship_name;
      request.player_name = player->player_name;
      if (player->vehicle) request.ship_param_id = player->vehicle->index;
    }
    // Without assets the answer is false for each index, so no ship counts as present.
    const auto has_ship = [&](std::string_view index) {
      return assets && armor_common::ship_loading::vehicle_by_index(*assets, index) != nullptr;
    };
    rav::RealtimeArmorViewer viewer =
        replay::aux_windows::create_realtime_armor_viewer(std::move(request), has_ship, window.window_sizes);
    viewer.persist_signal = window.save_notify;
    viewer.bridge = bridge;
    viewer.playback_commands = window.command_tx;
    // The window's own build is preferred, so the viewer follows the replay shown there; the first
    // loaded build serves windows that carry none.
    viewer.game_data = window.source && window.source->game_data ? window.source->game_data : first_build(*app_.state);
    viewer.assets = assets;
    viewer.scene = scene();
    viewer.gui = app_.state->gui_context;
    viewer.shot_ports.draw_trajectory = armor_viewer::draw_shot_trajectory;
    viewer.target.entity_id = entity;
    if (player) {
      viewer.target.team_id = player->team_id;
      viewer.target.vehicle = player->vehicle;
    }
    log()->debug("opening the realtime armor view of entity {}", ship.ship_id);
    // Raised again because the viewer has been built on this bridge by now, whichever call created
    // the bridge.
    window.shared->with([](ss::RendererShared& s) { s.armor_sync_flag->store(true); });
    return replay::aux_windows::armor_viewer_window(util::threads::make_shared_locked(std::move(viewer)));
  }

  // The pane scene all views upload with, made with the run's renderer.
  std::shared_ptr<armor_common::ship_loading::PaneScene> scene() {
    // Made at the first request and kept, so later viewers get the same scene instead of one each.
    if (!ports_) ports_ = std::make_shared<armor_viewer::realtime_view::RealtimeViewPorts>(view_ports(app_));
    return ports_->scene;
  }
  std::shared_ptr<const armor_viewer::realtime_view::RealtimeViewPorts> ports() {
    // Called for its side effect: it fills ports_, which would otherwise be null if no viewer had
    // been made before.
    scene();
    return ports_;
  }

  static armor_viewer::realtime_view::RealtimeViewPorts view_ports(app::shell::App& app) {
    // The renderer is fetched through the state on each call, so one that is created or replaced
    // later is picked up. The state is held by plain pointer and must outlive these ports.
    return armor_viewer::realtime_view::program_view_ports(
        [state = app.state.get()]() -> std::shared_ptr<const viewport_3d::Viewport3dRenderer> {
          return state->viewport_3d_renderer;
        });
  }

 private:
  app::shell::App& app_;
  // Guards loaded_, which asset loads write and the nation list reads.
  std::mutex mutex_;
  // Stays null until a load through this port has succeeded.
  std::shared_ptr<const ss::ShipAssets> loaded_;
  std::shared_ptr<armor_viewer::realtime_view::RealtimeViewPorts> ports_;
};

}  // namespace

std::shared_ptr<ss::ArmorViewPort> program_armor_view(app::shell::App& app) {
  return std::make_shared<ProgramArmorView>(app);
}

void wire_realtime_armor(app::shell::App& app, ss::SessionSteps& steps) {
  // Steps that the session already has are kept, so a caller can put in its own port or render
  // state before the wiring runs.
  if (!steps.armor) steps.armor = program_armor_view(app);
  if (!steps.gpu_render_state) {
    steps.gpu_render_state = std::make_shared<ss::GpuRenderState>();
    steps.gpu_render_state->renderer = [state = app.state.get()] { return state->viewport_3d_renderer; };
  }
  // The window step belongs to the app and is installed once, while the session steps above are
  // filled in for each session passed in.
  if (app.ports.show_armor_viewer_window) return;
  auto ports =
      std::make_shared<const armor_viewer::realtime_view::RealtimeViewPorts>(ProgramArmorView::view_ports(app));
  // A port of this program's type supplies its own view ports, so the panel draws with the scene
  // its viewers were given. Another implementation leaves the separate set made above in use.
  if (auto* program = dynamic_cast<ProgramArmorView*>(steps.armor.get())) ports = program->ports();
  app.ports.show_armor_viewer_window = replay::aux_windows::armor_window_step(
      [ports](rav::RealtimeArmorViewer& viewer) {
        armor_viewer::realtime_view::realtime_viewport_panel(viewer, *ports);
      },
      [state = app.state.get()] {
        // The GUI context may still be null, in which case the repaint request is dropped.
        if (state->gui_context) state->gui_context->request_repaint(std::source_location::current());
      });
}

}  // namespace quillhaven::boot::wiring
