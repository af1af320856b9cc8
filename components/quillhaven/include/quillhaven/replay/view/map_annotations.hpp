#pragma once
// The renderer map's annotations and context menu: drawing the layer, the keys and pointer actions that edit
// it, pings, the right-click target, the ship context menu with its trail and range switches, and the
// messages these send to a collaboration session. The annotation geometry itself is reached through
// `AnnotationPorts`.

#include "quillhaven/replay/view/map_view.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillhaven::replay::view {

using SessionActionSender = session_steps::Sender<session_steps::SessionAction>;
using SessionCommandSender = session_steps::Sender<session_steps::SessionCommand>;

// ---- Steps of the map view

// In the map view's order:
// Draws the layer, the selection, the tool preview, remote cursors and pings, clipped to the map square;
// nothing before the window's first frame.
void draw_map_annotations(MapFrame& frame);

// The ship-placement hint; a drawing tool clears the selection; then `open_map_context_menu`.
void map_annotation_overlay(MapFrame& frame);

// A right click on the map: cancels a drawing tool, or opens the context menu on the ship under the pointer.
void open_map_context_menu(MapFrame& frame);

// Tool shortcuts, Escape, Delete, the select and drawing tools, stroke width, Ctrl+Z. Keys count only while
// the window has the keyboard and no text field takes it.
void apply_annotation_input(MapFrame& frame);

// The context menu while it is open.
void show_map_context_menu(MapFrame& frame);

// The edit popup beside the one selected annotation.
void show_annotation_edit_popup(MapFrame& frame);

// The ship under a right click: the nearest ship icon strictly closer than 30 screen points; on equal
// distances the earlier command.
std::optional<window::ContextTarget> find_context_target(const window::DrawCommands& commands,
                                                         const MapTransform& transform, Point pointer);

// The body of the context menu. The caller holds the view state's lock (`view`) and not `window.shared`.
void map_context_menu(window::ReplayRendererWindow& window, Annotations& view, bool& repaint_requested);

// A ping at a map position: into the session's pings (in the local user's colour) when a session exists,
// else into the window's own; then sent to the session when it is linked.
void add_map_ping(Point map_position, double now, util::threads::Locked<std::vector<window::MapPing>>& local_pings,
                  const std::shared_ptr<session_steps::SessionState>& session, const SessionActionSender& session_tx);
// The session half of it: the ping joins the session's pings in the local user's colour (white when the
// user is not listed). False without a session.
bool add_session_ping(Point map_position, const std::shared_ptr<session_steps::SessionState>& session);

// The session's pings (stamped on the steady clock) as pings on GUI time, into `out`.
void as_map_pings(const std::vector<session_steps::PingMark>& pings, double gui_now,
                  std::chrono::steady_clock::time_point steady_now, std::vector<window::MapPing>& out);

// ---- Helpers of the map views

// Tells the session about the annotation at `index`, which must lie inside the layer and its ids. An owner
// list shorter than that announces owner 0.
void send_annotation_update(const SessionActionSender& sender, const std::vector<Annotation>& layer,
                            const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& owners,
                            std::size_t index, std::optional<std::uint64_t> board_id);
void send_annotation_update(const SessionActionSender& sender, const Annotations& view, std::size_t index);

// A finished shape joins the layer with a fresh id and `owner`, and is announced; no board id stands for a
// renderer window's own layer.
void add_drawn_annotation(Annotations& view, Annotation annotation, std::uint64_t owner,
                          const SessionActionSender& sender, std::optional<std::uint64_t> board_id);
// Removes the annotation at `index` with its id and owner and announces the removal; an index past the
// layer removes nothing.
void remove_annotation(Annotations& view, std::size_t index, const SessionActionSender& sender,
                       std::optional<std::uint64_t> board_id);

// Sends the whole layer; no board id stands for a renderer window's own layer.
void send_annotation_sync(const SessionCommandSender& sender, const std::vector<Annotation>& layer,
                          const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& owners,
                          std::optional<std::uint64_t> board_id);
void send_annotation_sync(const SessionCommandSender& sender, const Annotations& view);

// Send the window's per-ship overrides, also when empty. Take `shared`'s lock: never call them holding it.
void send_range_overrides(const window::RangeOverrides& overrides, const window::SharedState& shared);
void send_trail_overrides(const std::set<std::string, std::less<>>& hidden_trails, const window::SharedState& shared);

// Ctrl+1..7 and Ctrl+M choose a drawing tool, dropping the previous tool's work and the selection. True when
// one was chosen this frame.
bool handle_tool_shortcuts(Annotations& view);

// While Ctrl is held: the shortcut overlay in the bottom-right corner of `map`, 8 points inwards. `id` names
// one ImGui window, so each map view passes its own.
void show_shortcut_overlay(const char* id, ScreenRect map);
// The overlay's content: the tool and action shortcut grids.
void annotation_shortcuts_overlay();

// A key and what it does, in the language shown; both live as long as the process.
struct ShortcutRow {
  const char* key;
  const char* label;
};
std::vector<ShortcutRow> annotation_tool_shortcut_rows();
std::vector<ShortcutRow> annotation_action_shortcut_rows();

}  // namespace quillhaven::replay::view
