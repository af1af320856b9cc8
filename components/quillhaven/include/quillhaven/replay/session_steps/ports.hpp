#pragma once
// What the frame's session, renderer-window, tactics-board and armor-view steps reach of the parts of
// the program that own them: the collaboration session, the replay renderer windows, the tactics boards
// and the realtime armor view. Each is a narrow interface or a plain record of the fields these steps
// read and write; the owners fill them in.

#include "krev_replay_insights/cap_layout/layout.hpp"
#include "quillhaven/app/frame/ports.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/board_state/board_state.hpp"
#include "quillhaven/replay/session_steps/session_types.hpp"
#include "quillhaven/replay/window/window.hpp"
#include "quillhaven/state/render_options/render_options.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/threads/wakeup.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/settings/store.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven_config::tables {
class Runtime;
}

namespace qh_collab_ui {
class FontResolver;
}

namespace quillhaven::replay::session_steps {

namespace cfg = quillhaven_config::settings;

// The encoded AssetBundle message that web peers receive; the slot is shared with the hosted session.
using AssetBundle = std::vector<std::uint8_t>;
using AssetBundleSlot = peer::AssetBundleSlot;

// Starts a hosted or joined session on threads of its own; never waits. Connection failures arrive later as
// events.
class SessionStarter {
 public:
  virtual ~SessionStarter() = default;
  virtual std::shared_ptr<CollabSession> start(peer::SessionConfig config, std::shared_ptr<SessionState> state) = 0;
};

// The renderer window's records; the renderer window module owns them.
using window::ArmorViewRequest;
using window::BattleShipEntry;
using window::BattleShips;
using RendererShared = window::RendererSharedState;
using RendererWindow = window::ReplayRendererWindow;
using window::RendererWindowList;

// A plain-text viewer window; `show` draws it and `open` turns false when it is closed.
struct PlaintextViewer {
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  std::function<void()> show;
};
using PlaintextViewerList = util::threads::Shared<std::vector<PlaintextViewer>>;

// One open tactics board: its window's handles and the state its panels share. The board, its view and
// its annotation layer each sit behind their own lock (lock order: state, then the session state, then the
// layer).
struct TacticsBoard {
  // The session's action and command senders; none outside a session.
  Sender<SessionAction> collab_local_tx;
  Sender<SessionCommand> session_command_tx;
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  util::threads::Shared<board_state::MapViewState> view =
      util::threads::make_shared_locked<board_state::MapViewState>();
  util::threads::Shared<AnnotationLayer> annotations = util::threads::make_shared_locked<AnnotationLayer>();
  util::threads::Shared<board_state::TacticsBoardState> state =
      util::threads::make_shared_locked<board_state::TacticsBoardState>();
  std::shared_ptr<krev_replay_insights::cap_layout::SharedCapLayoutDb> cap_layouts;
  assets::SharedAssetCache asset_cache;
  data::game_data::SharedBuildData game_data;  // the current build's, when the board was made
  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes;
  std::shared_ptr<util::threads::Wakeup> save_requested;
  std::uint64_t board_id = 0;
  std::uint64_t owner_id = 0;  // the session member who opened it; 0 without a session
  std::optional<quillhaven_config::db::DbPool> db;
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  std::shared_ptr<SessionState> session;                             // none outside a session
  std::shared_ptr<app::textures::TextureUploader> texture_uploader;  // the map and ship icons on the GPU
  util::ui_channel::GuiHandle gui;  // asks for frames while a scan moves on or a ping fades
  // Opened for a session's board (or by its host): closing it during a session tells the session.
  bool session_bound = false;
  bool announced = false;  // its map was told to the session
  // The GUI's fonts in this frame (the game's font may come later); ImGui's default font when empty.
  std::function<qh_collab_ui::FontResolver()> fonts;
  // Draws the board when `SessionSteps::show_board` is empty (tests).
  std::function<void()> show;
};
using TacticsBoardList = util::threads::Shared<std::vector<std::shared_ptr<TacticsBoard>>>;

// Makes a board for an entry of the session's board table, with an empty annotation layer.
using TacticsBoardFactory =
    std::function<std::shared_ptr<TacticsBoard>(std::uint64_t board_id, const SharedBoard& entry)>;

// The armor view's heavy shared pieces: the build's ship assets (read from its assets.bin, shared with the
// armor viewer tab), the files they are read from, and the run's one 3D renderer.
using ShipAssets = armor_common::armor_viewer_state::ShipAssets;
using BuildFiles = armor_common::ship_loading::ShipAssetsJob;  // the current build's file-system handles
using Viewport3dRenderer = viewport_3d::Viewport3dRenderer;
// How the armor views reach the GUI's GPU side: the renderer is made on the GUI thread once its context is
// current, and the working state keeps it.
struct GpuRenderState {
  std::function<std::shared_ptr<Viewport3dRenderer>()> renderer;
};

using ShipAssetsResult = std::expected<std::shared_ptr<const ShipAssets>, std::string>;

struct FlagIcon {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// What the ship-asset step needs of the game data and the armor view.
class ArmorViewPort {
 public:
  virtual ~ArmorViewPort() = default;
  // The current build's file-system handles; none without a current build.
  virtual std::shared_ptr<const BuildFiles> current_build_files() = 0;
  // The assets another part of the program (the armor viewer tab) already loaded for the current build.
  virtual std::shared_ptr<const ShipAssets> loaded_ship_assets() { return nullptr; }
  // Hands assets loaded here to those other parts, so that the build's assets are read once.
  virtual void share_ship_assets(const std::shared_ptr<const ShipAssets>& assets) { (void)assets; }
  // Runs on the "load-ship-assets" thread.
  virtual ShipAssetsResult load_ship_assets(const std::shared_ptr<const BuildFiles>& files) = 0;
  // The nations of the current build's ship list, in list order; none when the build has no ship list.
  virtual std::optional<std::vector<std::string>> ship_list_nations() = 0;
  // A file of the current build; none when it is not there.
  virtual std::optional<std::vector<std::uint8_t>> read_build_file(const std::string& path) = 0;
  virtual std::shared_ptr<Viewport3dRenderer> create_viewport_renderer(const GpuRenderState& gpu) = 0;
  // The viewer of the request's ship in `window`; none while the window's playback has not yet told the
  // ship's bridge who is in the battle (the request waits).
  virtual app::frame::ArmorViewerHandle create_armor_viewer(const RendererWindow& window, const BattleShipEntry& ship,
                                                            const ArmorViewRequest& request,
                                                            const std::shared_ptr<const ShipAssets>& assets,
                                                            const std::shared_ptr<Viewport3dRenderer>& renderer,
                                                            const std::shared_ptr<GpuRenderState>& gpu) = 0;
};

}  // namespace quillhaven::replay::session_steps
