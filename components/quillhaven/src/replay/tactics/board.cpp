#include "quillhaven/replay/tactics/board.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>
#include "qh_collab_ui/interaction/palette.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/tactics/board_controls.hpp"
#include "quillhaven/replay/tactics/board_window.hpp"
#include "quillhaven/replay/tactics/map_view.hpp"
#include "quillhaven/replay/view/map_annotations.hpp"
#include "quillhaven_viewmodel/tactics/storage.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>

namespace quillhaven::replay::tactics {

namespace {

auto board_log() { return krev_core::logging::get("quillhaven::replay::minimap_view::tactics"); }

// The lock binds the members; the host and its co-hosts keep drawing.
bool annotations_locked(const TacticsBoard& board) {
  if (!board.session) return false;
  std::lock_guard lock(board.session->lock);
  return board.session->annotations_locked && !session_steps::peer::is_authority(board.session->role);
}

// The palette draws ship classes with the board's icons; the painter's references follow the uploads.
const qh_collab_ui::ShipIconTextures* class_icons(const TacticsBoardState& state,
                                                  qh_collab_ui::ShipIconTextures& refs) {
  if (!state.ship_icon_textures) return nullptr;
  for (const auto& [name, texture] : *state.ship_icon_textures) {
    if (texture) refs.emplace(name, board_state::texture_ref(*texture));
  }
  return &refs;
}

std::optional<std::uint32_t> wire_space_size(const std::optional<assets::MapInfo>& info) {
  if (!info) return std::nullopt;
  return static_cast<std::uint32_t>(std::max(info->space_size, 0));
}

}  // namespace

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
  board->state->with(
      [](TacticsBoardState& state) { state.preset_names = quillhaven_viewmodel::tactics::list_tactics_presets(); });
  return board;
}

void load_map_image(TacticsBoardState& state, std::string_view space_name, assets::LockedAssetCache& cache,
                    const data::game_data::SharedBuild& game_data) {
  assets::MapData map;
  {
    std::shared_lock read(game_data.lock);
    std::lock_guard lock(cache.mutex);
    if (cache.cache) map = cache.cache->map_data(space_name, game_data.data.vfs, game_data.data.version);
  }
  state.map_image = std::move(map.image);
  state.map_info = map.info;
  state.map_texture.reset();
  state.map_image_dirty = true;
}

void send_cap_update(const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                     const BoardCapPoint& point, std::uint64_t board_id) {
  if (!collab_local_tx) {
    board_log()->debug("send_cap_update: collab_local_tx is None, not sending");
    return;
  }
  board_log()->debug("send_cap_update: id={} radius={} world=({}, {})", point.id, point.radius, point.world_x,
                     point.world_z);
  session_steps::send_or_drop(collab_local_tx, session_steps::action::CapPoint{
                                                   board_id, peer::cap_point_op::Set{board_state::to_protocol(point)}});
}

void send_cap_point_sync(const session_steps::Sender<session_steps::SessionCommand>& collab_sync_tx,
                         const std::vector<BoardCapPoint>& points, std::uint64_t board_id) {
  if (!collab_sync_tx) return;
  std::vector<peer::CapPoint> shared = board_state::to_protocol(points);
  // Members refuse a sync past what one message may carry, so only the part that fits is sent.
  if (shared.size() > peer::proto::MAX_CAP_POINTS) {
    board_log()->warn("cap point sync leaves out {} cap point(s) past {}", shared.size() - peer::proto::MAX_CAP_POINTS,
                      peer::proto::MAX_CAP_POINTS);
    shared.resize(peer::proto::MAX_CAP_POINTS);
  }
  session_steps::send_or_drop(collab_sync_tx, session_steps::command::SyncCapPoints{std::move(shared), board_id});
}

void send_tactics_map_opened(const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                             std::uint64_t board_id, std::uint32_t map_id, std::string_view space_name,
                             std::string_view display_name, const assets::RgbaImage* image,
                             std::optional<assets::MapInfo> info) {
  if (!collab_local_tx) return;
  session_steps::action::TacticsMapOpened opened;
  // A buffer shorter than its size says gives no PNG; the members then use their own game files.
  if (image != nullptr) opened.map_image_png = session_steps::encode_map_png(*image);
  opened.map_name = std::string(space_name);
  opened.display_name = std::string(display_name);
  opened.board_id = board_id;
  opened.owner_id = 0;  // the session fills in the local member
  opened.map_id = map_id;
  opened.space_size = wire_space_size(info);
  session_steps::send_or_drop(collab_local_tx, std::move(opened));
}

void tactics_bottom_panel_content(TacticsBoard& board, TacticsBoardState& state) {
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  ImGui::BeginGroup();
  map_selector(board, state);
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  ImGui::BeginGroup();
  app::repeated_widgets::WrapRow row("bottom_panel");
  row.item();
  ImGui::BeginGroup();
  preset_bar(board, state);
  ImGui::EndGroup();
  row.separator();
  row.item();
  populate_caps_button(board, state);
  row.end();
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
}

void tactics_toolbar_content(TacticsBoard& board, TacticsBoardState& state) {
  const bool locked = annotations_locked(board);
  qh_collab_ui::ShipIconTextures refs;
  const qh_collab_ui::ShipIconTextures* icons = class_icons(state, refs);
  board.annotations->with([&](session_steps::AnnotationLayer& layer) {
    const qh_collab_ui::PaletteResult result = qh_collab_ui::tool_palette(layer, icons, locked);
    if (result.clear) {
      session_steps::send_or_drop(board.collab_local_tx, session_steps::action::Annotation{
                                                             session_steps::annotation_op::Clear{board.board_id}});
    }
    if (result.undo) {
      view::send_annotation_sync(board.session_command_tx, layer.annotations, layer.ids, layer.owners, board.board_id);
    }
  });
}

void tactics_central_content(TacticsBoard& board, TacticsBoardState& state) { map_view(board, state); }

}  // namespace quillhaven::replay::tactics
