/*
 * Brings a board window up to date with its shared session, builds its title, lays out its panels
 * and closes it. The session holds a revision number for the annotations, the capture points and
 * the boards; the state remembers the last ones applied, and data is copied in when the session's
 * number is higher. Copying happens under the session's lock, and the annotation layer's lock is
 * taken inside it. The mode is worked out afterwards from the points, once the session's lock is
 * released.
 */
#include "quillhaven/replay/tactics/board_window.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>
#include "quillhaven/replay/tactics/board_choices.hpp"

#include <imgui.h>
#include "quillhaven/replay/window/opener.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <source_location>

namespace quillhaven::replay::tactics {

namespace cfg = quillhaven_config::settings;

namespace {

auto board_log() { return krev_core::logging::get("quillhaven::replay::minimap_view::tactics"); }

// Expects the session's lock to be held by the caller. An equal or lower revision changes nothing,
// so repeated calls do not disturb a selection or a drag.
void apply_annotations(TacticsBoard& board, TacticsBoardState& state, const session_steps::SharedBoard& entry) {
  if (entry.annotations_revision <= state.applied_annotations_revision) return;
  board.annotations->with([&](session_steps::AnnotationLayer& layer) {
    const session_steps::AnnotationSet& set = entry.annotations;
    layer.annotations.clear();
    layer.annotations.reserve(set.annotations.size());
    for (const auto& wire : set.annotations) layer.annotations.push_back(qh_collab_ui::annotation_from_wire(wire));
    layer.ids = set.ids;
    layer.owners = set.owners;
    // Indices into the old list mean nothing in the new one.
    layer.selection.clear();
    layer.dragging_endpoint.reset();
    layer.rotating = false;
  });
  state.applied_annotations_revision = entry.annotations_revision;
}

// Replaces the whole list when the revision has risen, which also ends a selection or drag in
// progress, since the point it refers to may be gone.
void apply_cap_points(TacticsBoardState& state, const session_steps::SharedBoard& entry) {
  if (entry.cap_points_revision <= state.applied_cap_points_revision) return;
  board_log()->debug("Applying cap sync: version {} -> {}, sync_data={}", state.applied_cap_points_revision,
                     entry.cap_points_revision, entry.cap_points.size());
  state.cap_points.clear();
  state.cap_points.reserve(entry.cap_points.size());
  std::uint64_t largest = 0;
  for (const auto& point : entry.cap_points) {
    state.cap_points.push_back(board_state::from_protocol(point));
    largest = std::max(largest, point.id);
  }
  // New local points must not reuse an id that was received: ids 3, 9 and 4 make the next one 10,
  // and an empty list makes it 1.
  state.next_cap_id = largest + 1;
  state.selected_cap.reset();
  state.cap_drag.reset();
  state.dragged_cap = 0;
  state.applied_cap_points_revision = entry.cap_points_revision;
}

void apply_map(TacticsBoard& board, TacticsBoardState& state, const session_steps::SharedBoard& entry,
               std::uint64_t boards_revision) {
  if (boards_revision <= state.applied_boards_revision) return;
  // The revision is the session's, not this board's, so a higher number does not prove that this
  // map changed. Comparing the ids avoids loading the same map again and losing the mode.
  const bool changed = !state.map_name || state.map_id != entry.map_id;
  board_log()->debug("Applying tactics map sync: version {} -> {}, map={}, changed={}", state.applied_boards_revision,
                     boards_revision, entry.map_name, changed);
  if (changed) {
    state.map_id = entry.map_id;
    state.map_name = entry.map_name;
    // The mode belonged to the old map; name_mode_from_layouts can find one for the new map.
    state.mode.reset();
    state.mode_label.reset();
    if (board.asset_cache && board.game_data) {
      load_map_image(state, entry.map_name, *board.asset_cache, *board.game_data);
    } else {
      // Without game files the map has no local picture: the old one must not stay under the new name.
      state.map_image.reset();
      state.map_info.reset();
      state.map_texture.reset();
      state.map_image_dirty = true;
    }
    board_log()->debug("After load_map_image: map_image={}, map_info={}", state.map_image != nullptr,
                       state.map_info.has_value());
    if (!state.map_info && entry.space_size) {
      // The size arrives unsigned and is stored signed. The limit turns 3,000,000,000 into
      // 2,147,483,647 instead of a negative size.
      const auto side = std::min<std::uint32_t>(*entry.space_size, std::numeric_limits<std::int32_t>::max());
      state.map_info = assets::MapInfo{static_cast<std::int32_t>(side)};
    }
    // The picture sent by the peer is decoded when no local one was loaded. If decoding fails, the
    // board stays without a picture.
    if (!state.map_image && !entry.map_image_png.empty()) {
      if (auto image = window::decode_peer_map_image(entry.map_image_png)) {
        state.map_image = std::move(image);
        state.map_image_dirty = true;
      }
    }
  }
  state.applied_boards_revision = boards_revision;
}

}  // namespace

// The mode is not sent: a copy of a shared board names it after the known layout its capture points are.
// A scan holding the layouts only delays this to a later frame.
void name_mode_from_layouts(TacticsBoard& board, TacticsBoardState& state) {
  if (!state.map_name || !board.cap_layouts) return;
  std::vector<krev_replay_insights::cap_layout::CapLayoutPoint> points;
  points.reserve(state.cap_points.size());
  for (const auto& point : state.cap_points) {
    // Index, position and radius identify a layout; team and frozen state are not passed to the
    // comparison.
    points.push_back({.index = static_cast<std::uint32_t>(point.index),
                      .x = point.world_x,
                      .z = point.world_z,
                      .radius = point.radius});
  }
  std::unique_lock layouts_lock(board.cap_layouts->mutex, std::try_to_lock);
  if (!layouts_lock.owns_lock()) return;
  const std::vector<const CapLayout*> modes = board.cap_layouts->db.layouts_for_map(state.map_id);
  // The current mode is tested first and kept while its layout still fits, so a second layout with
  // equal points cannot take over the name.
  if (state.mode) {
    const auto current = std::ranges::find_if(modes, [&](const CapLayout* layout) {
      return std::pair(layout->map_id, layout->scenario_config_id) == *state.mode;
    });
    if (current != modes.end() && krev_replay_insights::cap_layout::cap_points_equal((*current)->points, points)) {
      return;
    }
    // The points no longer fit the mode, so its name goes even if the search below finds nothing
    // to replace it.
    state.mode.reset();
    state.mode_label.reset();
  }
  if (points.empty()) return;
  const auto found = std::ranges::find_if(modes, [&](const CapLayout* layout) {
    return krev_replay_insights::cap_layout::cap_points_equal(layout->points, points);
  });
  if (found == modes.end()) return;
  const std::vector<std::string> labels = board_layout_labels(board, modes);
  // The labels are made from the same list of modes, so the position of the layout is used as the
  // position of its label.
  const auto at = static_cast<std::size_t>(found - modes.begin());
  if (at >= labels.size()) return;
  state.mode = std::pair((*found)->map_id, (*found)->scenario_config_id);
  state.mode_label = labels[at];
}

// Without a session, or when the session does not list this board, the state is left alone.
void apply_session_changes(TacticsBoard& board, TacticsBoardState& state) {
  if (!board.session) return;
  session_steps::SessionState& session = *board.session;
  bool follows_points = false;
  {
    std::lock_guard lock(session.lock);
    const auto entry = session.boards.find(board.board_id);
    if (entry == session.boards.end()) return;
    apply_annotations(board, state, entry->second);
    // The revisions are noted before the two calls and compared after them, which tells whether
    // either call took in something new.
    const std::uint64_t cap_revision = state.applied_cap_points_revision;
    const std::uint64_t map_revision = state.applied_boards_revision;
    apply_cap_points(state, entry->second);
    apply_map(board, state, entry->second, session.boards_revision);
    // The board's owner chose its mode; every other copy follows the points it is sent.
    follows_points = entry->second.owner_id != session.my_user_id &&
                     (cap_revision != state.applied_cap_points_revision ||
                      map_revision != state.applied_boards_revision || (!state.mode && !state.cap_points.empty()));
  }
  // Runs after the session's lock is released, so the layouts' lock is not taken while holding it.
  if (follows_points) name_mode_from_layouts(board, state);
}

// Returns a reference to text kept in the state, and the next call rewrites that text. The parts
// are the board title, then the map if there is one, then the mode if it is named.
const std::string& tactics_board_title(TacticsBoardState& state, const data::game_data::SharedBuildData& game_data) {
  std::string& title = state.window_title;
  title.assign(kBoardTitle);
  if (!state.map_name) return title;
  title += " \u2014 ";
  // The map's display name is kept while the map and the build stay.
  title += shown_map_label(state, game_data);
  if (state.mode_label) {
    title += " \u2014 ";
    title += *state.mode_label;
  }
  return title;
}

// Puts the title into the session's entry for this board; if the entry is gone, nothing is added.
void publish_board_title(const TacticsBoard& board, const std::string& title) {
  if (!board.session) return;
  std::lock_guard lock(board.session->lock);
  const auto entry = board.session->boards.find(board.board_id);
  if (entry != board.session->boards.end() && entry->second.title != title) entry->second.title = title;
}

// A board outside a session shows its controls; inside one, the user's role decides.
bool shows_board_controls(const TacticsBoard& board) {
  if (!board.session) return true;
  std::lock_guard lock(board.session->lock);
  return peer::is_authority(board.session->role);
}

void tactics_board_panels(TacticsBoard& board, TacticsBoardState& state, bool controls) {
  // The palette wraps onto more rows in a narrow window: the toolbar takes the height it needs.
  ImGui::PushID("tactics_annotation_toolbar");
  ImGui::BeginGroup();
  tactics_toolbar_content(board, state);
  ImGui::EndGroup();
  ImGui::Separator();
  ImGui::PopID();

  const ImGuiStyle& style = ImGui::GetStyle();
  // Two rows of controls with their spacing: 4 + row + 2 + row + 4 points.
  const float bottom_height =
      controls ? ImGui::GetFrameHeight() * 2.0F + 10.0F + style.ItemSpacing.y * 4.0F + style.WindowPadding.y : 0.0F;
  // ImGui reads a child height of zero or less as a share of the remaining space, so the height is
  // kept at 1 or more. With 60 points left and 80 needed below, the result is 1, not -20.
  const float central_height = std::max(ImGui::GetContentRegionAvail().y - bottom_height, 1.0F);
  ImGui::BeginChild("tactics_central_panel", ImVec2(0.0F, central_height), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  tactics_central_content(board, state);
  ImGui::EndChild();

  if (!controls) return;
  // A size of zero takes all the space left under the central panel.
  ImGui::BeginChild("tactics_bottom_panel", ImVec2(0.0F, 0.0F), false, ImGuiWindowFlags_NoScrollbar);
  tactics_bottom_panel_content(board, state);
  ImGui::EndChild();
}

// The window geometry is stored before the save is requested, so the saver finds the new values
// when it wakes.
void close_tactics_board(TacticsBoard& board, const cfg::WindowSettings& geometry) {
  if (board.window_sizes) {
    std::lock_guard lock(board.window_sizes->mutex);
    board.window_sizes->value[cfg::WindowKind::TacticsBoard] = geometry;
  }
  if (board.save_requested) board.save_requested->notify_one();
  board.open->store(false);
  if (board.session) {
    peer::RepaintCallback repaint;
    {
      std::lock_guard lock(board.session->lock);
      board.session->frame_sinks.erase(board.board_id);
      // The callback is copied under the lock and called after it is released, so it can take the
      // session's lock itself without a deadlock.
      repaint = board.session->repaint;
    }
    // The main window draws again, so the board leaves the list in the next frame rather than on the next event.
    if (repaint) repaint();
  }
}

}  // namespace quillhaven::replay::tactics
