#include "quillhaven/replay/tactics/board.hpp"

namespace quillhaven::replay::tactics {

std::shared_ptr<TacticsBoard> create_tactics_board(std::uint64_t board_id, std::uint64_t owner_id,
                                                   const BoardServices& services) {
  auto board = std::make_shared<TacticsBoard>();
  board->board_id = board_id;
  board->owner_id = owner_id;
  board->cap_layouts = services.cap_layouts;
  board->asset_cache = services.asset_cache;
  board->game_data = services.game_data;
  board->db = services.db;
  board->runtime = services.runtime;
  board->window_sizes = services.window_sizes;
  board->save_requested = services.save_requested;
  board->texture_uploader = services.texture_uploader;
  board->gui = services.gui;
  return board;
}

std::string show_tactics_board(TacticsBoard& board) {
  (void)board;
  return "Tactics Board";
}

void load_map_image(TacticsBoardState& state, std::string_view space_name, assets::LockedAssetCache& cache,
                    const data::game_data::SharedBuild& game_data) {
  (void)state, (void)space_name, (void)cache, (void)game_data;
}

void send_cap_update(const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                     const BoardCapPoint& point, std::uint64_t board_id) {
  (void)collab_local_tx, (void)point, (void)board_id;
}

void send_cap_point_sync(const session_steps::Sender<session_steps::SessionCommand>& collab_sync_tx,
                         const std::vector<BoardCapPoint>& points, std::uint64_t board_id) {
  (void)collab_sync_tx, (void)points, (void)board_id;
}

void send_tactics_map_opened(const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                             std::uint64_t board_id, std::uint32_t map_id, std::string_view space_name,
                             std::string_view display_name, const assets::RgbaImage* image,
                             std::optional<assets::MapInfo> info) {
  (void)collab_local_tx, (void)board_id, (void)map_id, (void)space_name, (void)display_name, (void)image, (void)info;
}

void tactics_bottom_panel_content(TacticsBoard& board, TacticsBoardState& state) { (void)board, (void)state; }
void tactics_toolbar_content(TacticsBoard& board, TacticsBoardState& state) { (void)board, (void)state; }
void tactics_central_content(TacticsBoard& board, TacticsBoardState& state) { (void)board, (void)state; }

}  // namespace quillhaven::replay::tactics
