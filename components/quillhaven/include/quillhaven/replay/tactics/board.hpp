#pragma once
// A tactics board: making one, loading a map into it, and the sends that tell a session about its map and
// capture points. Outside a session every send does nothing.

#include "quillhaven/replay/board_state/board_state.hpp"
#include "quillhaven/replay/session_steps/ports.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::replay::tactics {

using board_state::BoardCapPoint;
using board_state::TacticsBoardState;
using session_steps::TacticsBoard;
namespace peer = session_steps::peer;

// What every new board shares with the program.
struct BoardServices {
  std::shared_ptr<krev_replay_insights::cap_layout::SharedCapLayoutDb> cap_layouts;
  assets::SharedAssetCache asset_cache;
  data::game_data::SharedBuildData game_data;
  std::optional<quillhaven_config::db::DbPool> db;
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  std::shared_ptr<session_steps::cfg::Guarded<session_steps::cfg::WindowSizes>> window_sizes;
  std::shared_ptr<util::threads::Wakeup> save_requested;
  std::shared_ptr<app::textures::TextureUploader> texture_uploader;
  util::ui_channel::GuiHandle gui;
};

// An empty board: no map, an empty layer, the view at zoom 1, the saved presets' names read once.
std::shared_ptr<TacticsBoard> create_tactics_board(std::uint64_t board_id, std::uint64_t owner_id,
                                                   const BoardServices& services);

// The map's picture and size from the asset cache; the old texture goes and the new picture waits for
// upload.
void load_map_image(TacticsBoardState& state, std::string_view space_name, assets::LockedAssetCache& cache,
                    const data::game_data::SharedBuild& game_data);

void send_cap_update(const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                     const BoardCapPoint& point, std::uint64_t board_id);
void send_cap_point_sync(const session_steps::Sender<session_steps::SessionCommand>& collab_sync_tx,
                         const std::vector<BoardCapPoint>& points, std::uint64_t board_id);
void send_tactics_map_opened(const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                             std::uint64_t board_id, std::uint32_t map_id, std::string_view space_name,
                             std::string_view display_name, const assets::RgbaImage* image,
                             std::optional<assets::MapInfo> info);

// The three panels of the board's window.
void tactics_bottom_panel_content(TacticsBoard& board, TacticsBoardState& state);
void tactics_toolbar_content(TacticsBoard& board, TacticsBoardState& state);
void tactics_central_content(TacticsBoard& board, TacticsBoardState& state);

}  // namespace quillhaven::replay::tactics
