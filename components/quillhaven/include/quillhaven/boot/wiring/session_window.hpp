#pragma once
// Puts the Session popover behind the replay tab's Session button: the program's session steps, the joined
// side's windows, the GUI's clipboard and the web client's address.

#include "quillhaven/collab/joined_session/collab_client.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"
#include "quillhaven/ui/inspector/replay_tab/session_window.hpp"

#include <memory>

namespace quillhaven::boot::wiring {

// The clipboard of the GUI context (GLFW's in the program): the text it holds, and the copy command.
ui::inspector::replay_tab::SessionClipboard gui_session_clipboard();

// Fills `ports.collab.session_window`; the popover keeps its flags in a memory of its own.
void wire_session_window(ui::inspector::replay_tab::ReplayTabPorts& ports,
                         std::shared_ptr<replay::session_steps::SessionSteps> steps,
                         std::shared_ptr<collab::joined_session::CollabClientSteps> client,
                         ui::inspector::replay_tab::SessionClipboard clipboard);

}  // namespace quillhaven::boot::wiring
