#include "quillhaven/app/frame/frame_start.hpp"

#include "quillhaven/app/frame/screen_bounds.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <imgui.h>

#include <cfloat>
#include <functional>
#include <source_location>

namespace quillhaven::app::frame {

namespace {

std::uint64_t never_zero(std::uint64_t id) { return id == 0 ? 1 : id; }

// What the session calls when the GUI should look at its state again; safe from any thread.
std::function<void()> session_repaint_callback(const util::ui_channel::GuiHandle& gui) {
  return [gui] { gui->request_repaint(std::source_location::current()); };
}

}  // namespace

std::uint64_t viewport_id(std::string_view id_text) { return never_zero(state::ui_memory::gui_id(id_text)); }

std::uint64_t tactics_board_viewport_id(std::uint64_t board_id) {
  return never_zero(state::ui_memory::gui_id(board_id, "tactics_board"));
}

void publish_open_windows(const FramePorts& ports, const std::vector<ArmorViewerHandle>& armor_viewers,
                          const util::threads::Shared<state::tab_state::OpenWindows>& open_windows) {
  state::tab_state::OpenWindows now;
  if (ports.windows) {
    for (const auto& text : ports.windows->renderer_window_ids())
      now.emplace_back(static_cast<std::uint8_t>(WindowKind::ReplayRenderer), viewport_id(text));
    for (const std::uint64_t board : ports.windows->tactics_board_ids())
      now.emplace_back(static_cast<std::uint8_t>(WindowKind::TacticsBoard), tactics_board_viewport_id(board));
  }
  for (const auto& window : armor_viewers) {
    const std::uint64_t id = window->with([](const ArmorViewerWindow& w) {
      return viewport_id(w.id_text ? std::string_view(*w.id_text) : std::string_view());
    });
    now.emplace_back(static_cast<std::uint8_t>(WindowKind::ArmorViewer), id);
  }
  open_windows->with([&](state::tab_state::OpenWindows& list) { list = std::move(now); });
}

void install_session_repaint_hook(const FramePorts& ports, const util::ui_channel::GuiHandle& gui) {
  if (!ports.session) return;
  ports.session->install_repaint_hook_once(session_repaint_callback(gui));
}

void keep_open_armor_viewers(std::vector<ArmorViewerHandle>& armor_viewers, const FramePorts& ports) {
  std::erase_if(armor_viewers, [](const ArmorViewerHandle& window) {
    return !window->with([](const ArmorViewerWindow& w) { return w.open->load(); });
  });
  if (!ports.show_armor_viewer_window) return;
  for (const auto& window : armor_viewers) ports.show_armor_viewer_window(window);
}

bool consume_shortcut(Shortcut shortcut) {
  ImGuiIO& io = ImGui::GetIO();
  if (shortcut.key < 0 || shortcut.key >= IM_ARRAYSIZE(io.KeysDownDuration)) return false;
  if (!io.KeyCtrl || (shortcut.shift && !io.KeyShift)) return false;
  if (!ImGui::IsKeyPressed(shortcut.key, false)) return false;
  // A duration just above zero reads as "held, not pressed" for every later check of this frame, and
  // the next frame goes on counting from it, so the press is not seen again.
  io.KeysDownDuration[shortcut.key] = FLT_MIN;
  return true;
}

std::function<void(bool)> parser_debug_mode_sender(state::tab_state::TabState& state) {
  // The channel is read at each send: the parser starts with the game data, after the frame ports are made.
  return [state = &state](bool debug_mode) {
    if (state->parser_sender)
      (void)state->parser_sender->send({state::tab_state::ParserMessage::DebugMode{debug_mode}});
  };
}

void handle_debug_shortcut(state::tab_state::TabState& state, const FramePorts& ports) {
  if (!consume_shortcut({'D', true})) return;
  {
    auto lock = state.settings->write();  // counts the change before taking the lock
    auto& debug_mode = state.settings->value().settings.debug_mode;
    debug_mode = !debug_mode;
  }
  bool debug_mode = false;
  {
    auto lock = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
  }
  if (ports.send_parser_debug_mode) ports.send_parser_debug_mode(debug_mode);
}

void handle_palette_shortcut(const FramePorts& ports) {
  // K first; P is asked for only when no K press was taken, so a P press stays for the widgets.
  if (!consume_shortcut({'K', false}) && !consume_shortcut({'P', false})) return;
  if (!ports.palette) return;
  PaletteControl& palette = *ports.palette;
  if (palette.is_open()) {
    palette.close();
  } else {
    if (!palette.has_ship_list()) palette.build_ship_list_from_current_build();
    palette.open_at_command_list();
  }
  palette.clear_widget_memory();
}

void run_frame_start(state::tab_state::TabState& state, std::vector<ArmorViewerHandle>& armor_viewers,
                     const FramePorts& ports) {
  keep_windows_on_screen();
  close_topmost_popup_on_escape();
  publish_open_windows(ports, armor_viewers, state.open_windows);
  install_session_repaint_hook(ports, state.gui_context);
  keep_open_armor_viewers(armor_viewers, ports);
  handle_debug_shortcut(state, ports);
  handle_palette_shortcut(ports);
}

}  // namespace quillhaven::app::frame
