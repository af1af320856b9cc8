#pragma once
// The renderer window on screen: a floating window inside the main window, one per viewport id, drawn in
// the dark theme whatever the user's theme. Each frame it takes in new frames, installs the game fonts
// once, mirrors what a collaboration session publishes, uploads its textures once, and lays out the
// annotation toolbar above the map view.

#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/window/window.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::replay::window {

// The ImGui window name: the title as shown, with the viewport id as the window's identity. "##" in the
// title (a replay name is outside text) is broken up so it cannot change that identity.
std::string window_label(std::string_view title, std::uint64_t viewport_id);

// The display toggles a collaboration session publishes.
struct SessionDisplayOptions {
  bool show_hp_bars = true, show_tracers = true, show_torpedoes = true, show_planes = true, show_smoke = true,
       show_score = true, show_timer = true, show_kill_feed = true, show_player_names = true, show_ship_names = true,
       show_capture_points = true, show_buildings = true, show_camera_direction = true, show_consumables = true,
       show_dead_ships = true, show_dead_ship_names = true, show_armament = true, show_trails = true,
       show_dead_trails = true, show_speed_trails = true, show_battle_result = true, show_buffs = true,
       show_ship_config = true, show_chat = true, show_advantage = true, show_score_timer = true;
};

// The session's publication counters (display options, annotations, range overrides, trail overrides)
// and copies of the items whose counter moved past what the window has seen. An item the session does
// not hold stays absent.
struct SessionPublications {
  std::array<std::uint64_t, 4> versions{};
  std::optional<SessionDisplayOptions> display_options;
  std::optional<std::vector<session_steps::Annotation>> annotations;  // as the protocol carries them
  std::vector<std::uint64_t> annotation_ids;                          // parallel to `annotations`
  std::vector<std::uint64_t> annotation_owners;                       // parallel to `annotations`
  std::optional<std::vector<std::pair<std::uint32_t, RangeFlags>>> range_overrides;
  std::optional<std::vector<std::string>> trail_overrides;
};

// What the show reaches of the collaboration session. Each member is called with the session's lock
// held where it takes the session state; an empty member reads nothing or sends nothing.
struct SessionPorts {
  std::function<SessionPublications(const session_steps::SessionState&, const std::array<std::uint64_t, 4>& seen)>
      published;
  std::function<bool(const session_steps::SessionState&)> annotations_locked;
  std::function<void(session_steps::SessionState&, std::uint64_t replay_id)> remove_open_replay;
  // Failed sends are dropped: the session may have ended.
  std::function<void(const session_steps::Sender<session_steps::SessionAction>&, const Silhouette&)>
      send_self_silhouette;
  std::function<void(const session_steps::Sender<session_steps::SessionAction>&)> send_clear_annotations;
  std::function<void(const session_steps::Sender<session_steps::SessionCommand>&, const Annotations&)>
      send_annotation_sync;
};

// The ports on the program's session state and queues: the revision counters and items it publishes, the
// lock as it binds this member (an authority is never locked), the removal of an open replay, and the sends.
SessionPorts session_ports();

// The annotation tool palette's answer for one frame: the layer was restored from its undo history, or
// "Clear All" emptied it.
struct ToolPaletteResult {
  bool layer_replaced = false;
  bool clear_all = false;
};
// Draws the tool palette for the window's layer; `ship_icons` is none before the textures exist.
using ToolPalette = std::function<ToolPaletteResult(Annotations& annotations,
                                                    const app::textures::TextureMap* ship_icons, bool locked)>;

// What the show needs of the program. Empty members do nothing: no fonts change, no textures are
// uploaded, the toolbar stays empty.
struct ShowPorts {
  util::ui_channel::GuiHandle gui;  // the repaint target
  // Makes the GUI's "GameFont" family the window's game fonts (none: keep or create the fallback) from the
  // next frame on.
  std::function<void(std::shared_ptr<const GameFonts>)> install_game_fonts;
  std::function<std::shared_ptr<app::textures::TextureUploader>()> texture_uploader;
  ToolPalette tool_palette;
  SessionPorts session;
};

// Replaces the layer's three lists with a session's (each annotation through `annotation_from_wire`) and
// empties the selection: its indices named this member's annotations, and a drag still running must not move
// (and publish) another member's. The history and the tool stay. Ids and owners are fitted to the
// annotations' length (0 where missing), so the three lists stay in step.
void replace_session_annotations(Annotations& layer, std::vector<session_steps::Annotation> annotations,
                                 std::vector<std::uint64_t> ids, std::vector<std::uint64_t> owners);

// Draws the window once; does nothing once it is closed.
void show_renderer_window(ReplayRendererWindow& window, const ShowPorts& ports);

// Closes the window: `open` turns false and the playback thread is told to stop.
void close_renderer_window(ReplayRendererWindow& window);

// The window's `show`, holding the window weakly so the list stays its owner.
std::function<void()> make_show(const std::shared_ptr<ReplayRendererWindow>& window, ShowPorts ports);

}  // namespace quillhaven::replay::window
