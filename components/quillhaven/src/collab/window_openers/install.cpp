/*
 * Supplies the two functions that open renderer windows, one for local replays and one for replays
 * of a joined session. Both build a replay description, open the window through the replay window
 * code and then run finish, which attaches the clipboard, the view ports and the show function.
 * The services are held in one const shared object that both functions keep alive. An opener that
 * is already set is left as it is.
 */
#include "quillhaven/collab/window_openers/install.hpp"

#include "quillhaven/replay/window/show.hpp"

#include <utility>

namespace quillhaven::collab::window_openers {

namespace {

replay::window::WindowHandles window_handles(const RendererWindowServices& services,
                                             const replay::session_steps::RendererHandles& handles, bool debug_mode) {
  return replay::window::WindowHandles{services.app_flag, handles.window_sizes, handles.save_wakeup,
                                       services.asset_cache, debug_mode};
}

// Both window arguments name the same object: the reference is for setting fields, the shared
// pointer goes into the show function.
void finish(replay::window::ReplayRendererWindow& window,
            const std::shared_ptr<replay::window::ReplayRendererWindow>& shared_window,
            const RendererWindowServices& services, const replay::session_steps::RendererHandles& handles) {
  // Without a shared flag the window keeps the one it was created with.
  if (handles.gpu_encoder_warning_suppressed)
    window.suppress_gpu_encoder_warning = handles.gpu_encoder_warning_suppressed;
  window.clipboard = services.clipboard;
  window.view_ports = services.view_ports;
  // The tool palette comes with the annotation tools; the session ports reach the program's session state.
  replay::window::ShowPorts ports;
  // The GUI is asked for when a window opens, not at installation, so it may become available
  // later.
  ports.gui = services.gui ? services.gui() : nullptr;
  ports.tool_palette = services.tool_palette;
  ports.session = replay::window::session_ports();
  ports.install_game_fonts = services.install_game_fonts;
  ports.texture_uploader = services.texture_uploader;
  // Made last, because it takes over the filled ports.
  window.show = replay::window::make_show(shared_window, std::move(ports));
}

}  // namespace

void install_renderer_windows(replay::session_steps::SessionSteps& steps, joined_session::CollabClientSteps& client,
                              RendererWindowServices services) {
  auto shared_services = std::make_shared<const RendererWindowServices>(std::move(services));
  if (!steps.renderer.open_playback) {
    steps.renderer.open_playback = [shared_services](
                                       const std::shared_ptr<const window_openers::PreparedReplay>& prepared,
                                       std::vector<replay::session_steps::AlternatePerspective> perspectives,
                                       const state::render_options::SavedRenderOptions& options,
                                       const replay::session_steps::RendererHandles& handles, bool debug_mode) {
      // A replay that was not prepared gives a null window. The type is spelled out because every
      // return of the lambda must have the same type.
      if (!prepared) return std::shared_ptr<replay::window::ReplayRendererWindow>();
      // The empty braces are merge_replays, filled below from the other perspectives.
      replay::window::LocalReplay replay{prepared->meta_json,     prepared->packet_data, {},
                                         prepared->map_name,      prepared->replay_name, prepared->timestamp,
                                         prepared->duration_hint, prepared->game_data};
      replay.merge_replays.reserve(perspectives.size());
      for (auto& perspective : perspectives) {
        replay.merge_replays.emplace_back(std::move(perspective.metadata), std::move(perspective.packets));
      }
      auto window = replay::window::open_replay_playback(std::move(replay), options,
                                                         window_handles(*shared_services, handles, debug_mode),
                                                         shared_services->start_playback);
      finish(*window, window, *shared_services, handles);
      return window;
    };
  }
  if (!client.open_session_renderer) {
    client.open_session_renderer = [shared_services](joined_session::SessionRendererRequest request) {
      // The game data is fetched at opening time, so the window gets the build that is current
      // then; without a source it gets null.
      replay::window::SessionReplay replay{
          std::move(request.replay_name), std::move(request.map_image_png), std::move(request.game_version),
          shared_services->current_game_data ? shared_services->current_game_data() : nullptr,
          std::move(request.map_name)};
      // This free function is found through its argument types; it is not the client member of the
      // same name that is being assigned.
      auto window = open_session_renderer(std::move(replay), request.options,
                                          window_handles(*shared_services, request.handles, request.debug_mode),
                                          shared_services->session_assets);
      finish(*window, window, *shared_services, request.handles);
      return window;
    };
  }
}

}  // namespace quillhaven::collab::window_openers
