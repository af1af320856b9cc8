/*
 * Opens armor viewers for requests queued by the renderer windows, and loads the ship assets in
 * the background when the first request needs them. The load state in the steps moves from not
 * started to loading and then to loaded or failed. The worker thread does not touch that state but
 * returns its result through a queue. A finished load is collected at the start of the frame step,
 * so waiting requests can be served in the same frame, and those that cannot be served go back to
 * their window.
 */
#include "quillhaven/replay/session_steps/session_steps.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>
#include "quillhaven/util/threads/thread.hpp"

#include <utility>

namespace quillhaven::replay::session_steps {

namespace {

// After the first successful load: the flag icon of every nation of the current build's ship list.
void fill_icon_table(SessionSteps& steps) {
  // A set list marks the table as filled. If the nations cannot be read it stays unset, so a later
  // call is not blocked.
  if (steps.icon_list) return;
  std::optional<std::vector<std::string>> nations = steps.armor->ship_list_nations();
  if (!nations) return;
  for (const std::string& nation : *nations) {
    if (steps.icon_table.contains(nation)) continue;
    std::string path = "gui/nation_flags/tiny/flag_" + nation + ".png";
    // A nation "japan" leads to "gui/nation_flags/tiny/flag_japan.png". If that file cannot be
    // read, the nation gets no icon and the others go on.
    if (auto bytes = steps.armor->read_build_file(path)) {
      steps.icon_table.emplace(nation, std::make_shared<const FlagIcon>(FlagIcon{std::move(path), std::move(*bytes)}));
    }
  }
  steps.icon_list = std::move(nations);
}

void collect_load_result(state::tab_state::TabState& state, SessionSteps& steps) {
  auto* loading = std::get_if<ShipAssetsLoading>(&steps.ship_assets);
  if (loading == nullptr) return;
  auto messages = loading->results->drain(state.gui_context);
  std::optional<ShipAssetsResult> last;
  for (auto& message : messages) {
    // If several results were queued, the latest one counts.
    if (auto* result = std::get_if<ShipAssetsResult>(&message)) last = std::move(*result);
  }
  if (!last) return;
  // The outer value says whether a result arrived, the inner one whether the load succeeded.
  if (*last) {
    fill_icon_table(steps);
    // Must come before the next line, which moves the assets out of the result.
    steps.armor->share_ship_assets(**last);
    steps.ship_assets = ShipAssetsLoaded{std::move(**last)};
  } else {
    krev_core::logging::get("quillhaven::app")->error("Failed to load ship assets: {}", last->error());
    steps.ship_assets = ShipAssetsFailed{std::move(last->error())};
  }
}

void start_load(state::tab_state::TabState& state, SessionSteps& steps) {
  // Lets the caller ask for every waiting request: once a load is running, loaded or failed, the
  // call does nothing.
  if (!std::holds_alternative<ShipAssetsNotStarted>(steps.ship_assets)) return;
  // Assets that are already loaded are taken over without starting a thread.
  if (auto shared = steps.armor->loaded_ship_assets()) {
    fill_icon_table(steps);
    steps.ship_assets = ShipAssetsLoaded{std::move(shared)};
    return;
  }
  std::shared_ptr<const BuildFiles> files = steps.armor->current_build_files();
  // The state stays at not started, so a request still waiting in the next frame tries again.
  if (!files) return;
  auto results = std::make_shared<util::ui_channel::UiQueue<ShipAssetsResult>>(state.gui_context);
  // The thread gets copies of its own and no reference to the steps or the tab state.
  util::threads::spawn_named_thread("load-ship-assets", [armor = steps.armor, files, results] {
    static_cast<void>(results->push(armor->load_ship_assets(files)));
  });
  steps.ship_assets = ShipAssetsLoading{std::move(results)};
}

}  // namespace

void run_ship_assets(state::tab_state::TabState& state, SessionSteps& steps,
                     std::vector<app::frame::ArmorViewerHandle>& armor_viewer_windows) {
  if (!steps.armor) return;
  collect_load_result(state, steps);

  steps.renderer_windows->with([&](std::vector<std::shared_ptr<RendererWindow>>& windows) {
    for (const auto& window : windows) {
      // The requests are taken out under the lock and handled after its release, as creating a
      // viewer can take time and is given the window itself.
      std::vector<ArmorViewRequest> requests =
          window->shared->with([](RendererShared& shared) { return std::exchange(shared.armor_view_requests, {}); });
      std::vector<ArmorViewRequest> waiting;
      for (ArmorViewRequest& request : requests) {
        // Looked up anew for each request, because start_load may switch to loaded within this
        // loop. The first request then waits a frame while the next can be served at once.
        const auto* loaded = std::get_if<ShipAssetsLoaded>(&steps.ship_assets);
        if (loaded != nullptr && steps.viewport_renderer && steps.gpu_render_state) {
          // Without the playback's battle the ship is known by its entity id alone.
          std::optional<BattleShipEntry> ship =
              request.battle ? request.battle->find_ship(request.ship_id) : BattleShipEntry{request.ship_id, {}};
          app::frame::ArmorViewerHandle viewer =
              ship ? steps.armor->create_armor_viewer(*window, *ship, request, loaded->assets, steps.viewport_renderer,
                                                      steps.gpu_render_state)
                   : nullptr;
          if (viewer) {
            armor_viewer_windows.push_back(std::move(viewer));
          } else {
            // A ship that is not found or a viewer that is not created leaves the request queued,
            // to be tried again in the next frame.
            waiting.push_back(std::move(request));
          }
          continue;
        }
        start_load(state, steps);
        // Created on demand and then kept in the steps, so later requests and windows use the same
        // renderer.
        if (!steps.viewport_renderer && steps.gpu_render_state) {
          steps.viewport_renderer = steps.armor->create_viewport_renderer(*steps.gpu_render_state);
        }
        waiting.push_back(std::move(request));
      }
      if (waiting.empty()) continue;
      window->shared->with([&](RendererShared& shared) {
        // Requests made while this frame worked come after the ones that waited.
        waiting.insert(waiting.end(), std::make_move_iterator(shared.armor_view_requests.begin()),
                       std::make_move_iterator(shared.armor_view_requests.end()));
        // With A and B waiting and C newly made, the queue becomes A, B, C, so requests keep the
        // order in which they were made.
        shared.armor_view_requests = std::move(waiting);
      });
    }
  });
}

}  // namespace quillhaven::replay::session_steps
