#pragma once
// The first steps of every frame: publish the open secondary windows, give the collaboration session
// a way to wake the GUI, keep the realtime armor viewer windows alive and drawn, and answer the two
// application-wide shortcuts (Ctrl+Shift+D toggles the debug mode, Ctrl+K or Ctrl+P the palette).
// Everything here runs on the GUI thread inside an ImGui frame.

#include "quillhaven/app/frame/ports.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quillhaven::app::frame {

// Viewport ids: stable within a run, never 0.
std::uint64_t viewport_id(std::string_view id_text);
std::uint64_t tactics_board_viewport_id(std::uint64_t board_id);

// Replaces the working state's open-window list with the windows open now: renderer windows, then
// tactics boards, then armor viewer windows, each in list order.
void publish_open_windows(const FramePorts& ports, const std::vector<ArmorViewerHandle>& armor_viewers,
                          const util::threads::Shared<state::tab_state::OpenWindows>& open_windows);

// Installs, once, a session repaint hook that asks `gui` for a repaint from any thread.
void install_session_repaint_hook(const FramePorts& ports, const util::ui_channel::GuiHandle& gui);

// Drops the armor viewer windows whose open flag was cleared (order kept), then shows the others.
void keep_open_armor_viewers(std::vector<ArmorViewerHandle>& armor_viewers, const FramePorts& ports);

// Key presses are ImGui key indices (the GLFW key codes, 'A' to 'Z' for letters).
struct Shortcut {
  int key = 0;
  bool shift = false;  // Ctrl is always required; Alt, and Shift when not named, are ignored
};
// Consumes a press of the shortcut in the current frame: true when there was one, and no widget sees
// that press afterwards.
bool consume_shortcut(Shortcut shortcut);

// The program's `send_parser_debug_mode`: sends the mode on the working state's parser channel when the
// background replay parser runs; a parser that has gone is ignored. `state` must outlive it.
std::function<void(bool debug_mode)> parser_debug_mode_sender(state::tab_state::TabState& state);

// Ctrl+Shift+D: inverts the debug mode (counting a settings change) and tells the replay parser.
void handle_debug_shortcut(state::tab_state::TabState& state, const FramePorts& ports);
// Ctrl+K, or else Ctrl+P: closes an open palette, or opens it at the command list, building its ship
// list first when it has none and game data is loaded.
void handle_palette_shortcut(const FramePorts& ports);

// All of the above, in order.
void run_frame_start(state::tab_state::TabState& state, std::vector<ArmorViewerHandle>& armor_viewers,
                     const FramePorts& ports);

}  // namespace quillhaven::app::frame
