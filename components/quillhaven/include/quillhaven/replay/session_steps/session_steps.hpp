#pragma once
// The frame's collaboration steps and the secondary windows they follow: the network warning and the
// start of a session, the hosted session's events, the replay renderer windows, the tactics boards, the
// ship assets with the realtime armor views, and opening a replay in a renderer window. Each step takes
// the working state and this state explicitly, so it runs headless.

#include "quillhaven/replay/session_steps/ports.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/version/version.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::replay::session_steps {

namespace cfg = quillhaven_config::settings;

// The version every session start sends.
inline constexpr std::string_view kSessionVersion = quillhaven::util::version::PROGRAM_VERSION;

// The ship assets' load: not started, loading into a result queue, loaded, or failed for the rest of the run.
struct ShipAssetsNotStarted {};
struct ShipAssetsLoading {
  std::shared_ptr<util::ui_channel::UiQueue<ShipAssetsResult>> results;
};
struct ShipAssetsLoaded {
  std::shared_ptr<const ShipAssets> assets;
};
struct ShipAssetsFailed {
  std::string error;
};
using ShipAssetsState = std::variant<ShipAssetsNotStarted, ShipAssetsLoading, ShipAssetsLoaded, ShipAssetsFailed>;

// A recording of another player of the same battle, merged into a replay in its workspace.
struct AlternatePerspective {
  std::vector<std::uint8_t> metadata;
  std::vector<std::uint8_t> packets;
};
}  // namespace quillhaven::replay::session_steps

namespace quillhaven::collab::window_openers {

// A replay read for rendering; the renderer defines it.
struct PreparedReplay;
}  // namespace quillhaven::collab::window_openers

namespace quillhaven::replay::session_steps {

// What a new renderer window receives of the working state's shared handles.
struct RendererHandles {
  std::shared_ptr<std::atomic<bool>> gpu_encoder_warning_suppressed;
  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes;
  std::shared_ptr<util::threads::Wakeup> save_wakeup;
};

// The replay renderer's side of opening a window. A missing function means the renderer is not there.
struct RendererPorts {
  // Reads a replay for rendering with the loaded game data; none after logging why.
  std::function<std::shared_ptr<const collab::window_openers::PreparedReplay>(const std::string& path)> prepare_replay;
  // The alternate perspectives that workspace `workspace` holds for the replay at `path`, in its order;
  // empty for an unknown workspace or a replay that is not open there.
  std::function<std::vector<AlternatePerspective>(const std::string& path, state::task::WorkspaceId workspace)>
      alternate_perspectives;
  // Creates the window and starts its playback thread.
  std::function<std::shared_ptr<RendererWindow>(
      const std::shared_ptr<const collab::window_openers::PreparedReplay>& replay,
      std::vector<AlternatePerspective> perspectives, const state::render_options::SavedRenderOptions& options,
      const RendererHandles& handles, bool debug_mode)>
      open_playback;
};

// The collaboration and secondary-window state that these steps keep beside the working state.
struct SessionSteps {
  // Sessions. The program always has a starter; a build part without one cannot start sessions.
  std::shared_ptr<SessionStarter> starter;
  std::function<std::optional<AssetBundle>()> share_asset_bundle;
  // Fills in how a hosted session listens and reaches past a home router (its port, the port mapping and
  // STUN), from the settings; none: the session maps no port.
  std::function<void(peer::session_config::Host&)> configure_host;
  std::shared_ptr<SessionState> session_state = std::make_shared<SessionState>();
  std::shared_ptr<CollabSession> joined_session;
  std::shared_ptr<CollabSession> hosted_session;
  std::shared_ptr<AssetBundleSlot> shared_asset_bundle;  // none until a session is hosted

  // Windows.
  PlaintextViewerList plaintext_viewers = util::threads::make_shared_locked<std::vector<PlaintextViewer>>();
  RendererWindowList renderer_windows =
      util::threads::make_shared_locked<std::vector<std::shared_ptr<RendererWindow>>>();
  TacticsBoardList tactics_boards = util::threads::make_shared_locked<std::vector<std::shared_ptr<TacticsBoard>>>();
  TacticsBoardFactory make_board;  // none: boards of a session are not opened here
  // Draws one open board in its own window; none: the board draws itself.
  std::function<void(state::tab_state::TabState&, TacticsBoard&)> show_board;
  // Whether the current build's game data is loaded.
  std::function<bool()> has_current_build_data;
  // The display name of a map id; the localised name when game data has one.
  std::function<std::string(std::string_view map_id)> map_display_name;
  // The renderer's display options, written under the settings lock so that the save sees the change.
  state::render_options::SavedRenderOptions render_options;
  RendererPorts renderer;

  // Ship assets and realtime armor views.
  std::shared_ptr<ArmorViewPort> armor;  // none: armor views are not available
  ShipAssetsState ship_assets;
  std::map<std::string, std::shared_ptr<const FlagIcon>, std::less<>> icon_table;
  std::optional<std::vector<std::string>> icon_list;
  std::shared_ptr<GpuRenderState> gpu_render_state;
  std::shared_ptr<Viewport3dRenderer> viewport_renderer;
};

// The standard network warning body: the explanation, the "More info" link, the "don't show again" box
// bound to the setting, and the two buttons. `open_more_info` opens the project's page on networking;
// without it the link is shown greyed out.
void network_warning_body(cfg::SettingsHandle& settings, bool& continue_pressed, bool& cancel_pressed,
                          const std::function<void()>& open_more_info);
using NetworkWarningBody =
    std::function<void(cfg::SettingsHandle& settings, bool& continue_pressed, bool& cancel_pressed)>;

// Shows the network warning while it is raised, then starts a pending join and a pending host.
void run_session_start(state::tab_state::TabState& state, SessionSteps& steps, const NetworkWarningBody& body);

// Keeps the asset bundle ready, turns the hosted session's events into toasts, and forgets the session
// when it is over.
void run_hosted_session_events(state::tab_state::TabState& state, SessionSteps& steps);

// Cuts every renderer window and tactics board loose from the session (the window list keeps its windows).
void detach_session_windows(SessionSteps& steps);

// Draws the plain-text viewers and the renderer windows, writes the windows' choices into the settings,
// wires the windows to a hosted session and removes the closed ones.
void run_renderer_windows(state::tab_state::TabState& state, SessionSteps& steps);

// Wires the tactics boards to the session, announces their maps, opens the session's boards, draws the
// boards and removes the closed ones.
void run_tactics_boards(state::tab_state::TabState& state, SessionSteps& steps);
inline constexpr std::size_t kMaxTacticsBoards = 4;

// Loads the ship assets on demand and opens the renderer windows' armor-view requests.
void run_ship_assets(state::tab_state::TabState& state, SessionSteps& steps,
                     std::vector<app::frame::ArmorViewerHandle>& armor_viewer_windows);

// Opens a renderer window for the replay at `path`; `workspace` counts only when `from_workspace`.
// False when no game data is loaded, the replay cannot be prepared, or the renderer is not there.
bool open_replay_renderer(state::tab_state::TabState& state, SessionSteps& steps, const std::string& path,
                          bool from_workspace, state::task::WorkspaceId workspace);
// The same with the replay's alternate perspectives given, for a caller that holds the replay's lock and so
// must not have them looked up.
bool open_replay_renderer(state::tab_state::TabState& state, SessionSteps& steps, const std::string& path,
                          std::vector<AlternatePerspective> perspectives);

// The other recordings merged into the replay at `path` in workspace `workspace` (0 the default one), in the
// order they were added, taken from the first tab that shows that file. Empty for an unknown workspace, a
// replay not open there, or one that a parse holds at this moment (the GUI does not wait for it).
std::vector<AlternatePerspective> workspace_alternate_perspectives(const state::tab_state::TabState& state,
                                                                   const std::string& path,
                                                                   state::task::WorkspaceId workspace);

// An 8-bit RGBA image as PNG; empty when the buffer is too short or encoding fails.
std::vector<std::uint8_t> encode_map_png(const MapImage& image);
std::vector<std::uint8_t> encode_map_png(const assets::RgbaImage& image);

}  // namespace quillhaven::replay::session_steps
