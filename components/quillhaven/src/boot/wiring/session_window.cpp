/*
 * Connects the session window to the replay tab's ports and gives it a clipboard that works
 * through ImGui. Each call of the port builds a new context from the shared steps and client.
 */
#include "quillhaven/boot/wiring/session_window.hpp"

#include <imgui.h>

#include <utility>

namespace quillhaven::boot::wiring {

namespace replay_tab = ui::inspector::replay_tab;

replay_tab::SessionClipboard gui_session_clipboard() {
  replay_tab::SessionClipboard clipboard;
  clipboard.read = []() -> std::optional<std::string> {
    // ImGui owns this text, so it is copied into a string at once.
    const char* text = ImGui::GetClipboardText();
    if (text == nullptr) return std::nullopt;
    return std::string(text);
  };
  clipboard.write = [](const std::string& text) { ImGui::SetClipboardText(text.c_str()); };
  return clipboard;
}

void wire_session_window(replay_tab::ReplayTabPorts& ports, std::shared_ptr<replay::session_steps::SessionSteps> steps,
                         std::shared_ptr<collab::joined_session::CollabClientSteps> client,
                         replay_tab::SessionClipboard clipboard) {
  // Without both parts the port is left as it was.
  if (!steps || !client) return;
  // Created once and shared with the callback, so what the window remembers lasts from one call to
  // the next.
  auto memory = std::make_shared<replay_tab::SessionWindowMemory>();
  ports.collab.session_window = [steps = std::move(steps), client = std::move(client), memory,
                                 clipboard = std::move(clipboard)](state::tab_state::TabState& state) {
    replay_tab::SessionWindowContext context{state, *steps, *client, state.gui_context, *memory, clipboard};
    {
      auto read = state.settings->read();
      const auto& url = state.settings->value().settings.collab_web_client_url;
      // An empty setting leaves the context's own default address in place.
      if (!url.empty()) context.web_client_base = url;
    }
    replay_tab::collab_session_window(context);
  };
}

}  // namespace quillhaven::boot::wiring
