#pragma once
// What the frame's session, renderer-window, tactics-board and armor-view steps reach of the parts of
// the program that own them: the collaboration session, the replay renderer windows, the tactics boards
// and the realtime armor view. Each is a narrow interface or a plain record of the fields these steps
// read and write; the owners fill them in.

#include "quillhaven/app/frame/ports.hpp"
#include "quillhaven/replay/session_steps/session_types.hpp"
#include "quillhaven/replay/window/window.hpp"
#include "quillhaven/state/render_options/render_options.hpp"
#include "quillhaven/util/threads/shared.hpp"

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

namespace quillhaven::replay::session_steps {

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

struct SelectedMap {
  std::string name;
  std::uint32_t map_id = 0;
  std::optional<MapImage> image;
};

// A tactics board's state shared with its window, under one lock.
struct BoardShared {
  std::optional<SelectedMap> map;
  std::optional<std::uint32_t> map_value;
  std::vector<CapPoint> capture_points;
  AnnotationLayer annotations;
  std::optional<std::uint64_t> session_board_id;
  // The session's board, capture points and annotations last applied, by revision.
  std::array<std::uint64_t, 3> session_versions{};
};

struct TacticsBoard {
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  Sender<SessionAction> session_action_sender;
  Sender<SessionCommand> session_command_sender;
  std::shared_ptr<SessionState> session_state;
  bool announced = false;
  std::uint64_t board_id = 0;
  util::threads::Shared<BoardShared> shared = util::threads::make_shared_locked<BoardShared>();
  std::function<void()> show;
};
using TacticsBoardList = util::threads::Shared<std::vector<std::shared_ptr<TacticsBoard>>>;

// Makes a board for an entry of the session's board table, with an empty annotation layer.
using TacticsBoardFactory =
    std::function<std::shared_ptr<TacticsBoard>(std::uint64_t board_id, const SharedBoard& entry)>;

// The armor view's heavy shared pieces; their owners define them.
struct ShipAssets;
struct GpuRenderState;
struct Viewport3dRenderer;
struct BuildFiles;  // the current build's file-system handles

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
  // Runs on the "load-ship-assets" thread.
  virtual ShipAssetsResult load_ship_assets(const std::shared_ptr<const BuildFiles>& files) = 0;
  // The nations of the current build's ship list, in list order; none when the build has no ship list.
  virtual std::optional<std::vector<std::string>> ship_list_nations() = 0;
  // A file of the current build; none when it is not there.
  virtual std::optional<std::vector<std::uint8_t>> read_build_file(const std::string& path) = 0;
  virtual std::shared_ptr<Viewport3dRenderer> create_viewport_renderer(const GpuRenderState& gpu) = 0;
  virtual app::frame::ArmorViewerHandle create_armor_viewer(const BattleShipEntry& ship,
                                                            const ArmorViewRequest& request,
                                                            const std::shared_ptr<const ShipAssets>& assets,
                                                            const std::shared_ptr<Viewport3dRenderer>& renderer,
                                                            const std::shared_ptr<GpuRenderState>& gpu) = 0;
};

}  // namespace quillhaven::replay::session_steps
