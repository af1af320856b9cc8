#pragma once
// The update window in the program: its frame step and the File menu's update entry.

#include "quillhaven/integrations/self_update/self_update.hpp"

#include <string_view>

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::ui::update_window {

// The frame step that draws the window and keeps the update entry available while the group server's address
// (an allowed one) is set, in a build with a verifying key; without one the File menu says that this build
// offers no self-update.
void wire_update_window(app::shell::App& app,
                        std::string_view verifying_key = integrations::self_update::UPDATE_VERIFYING_KEY);

// What the restart uses of the app: its launcher, its save task (one save before the start, ended only once
// the new program runs) and the process's end.
integrations::self_update::RestartPorts restart_ports(app::shell::App& owner);

}  // namespace quillhaven::ui::update_window
