#pragma once
// The update window in the program: its frame step and the File menu's update entry.

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::ui::update_window {

// The frame step that draws the window and keeps the update entry available while the group server's address
// (an allowed one) and the verifying key are set; the restart saves through the app's exit hook.
void wire_update_window(app::shell::App& app);

}  // namespace quillhaven::ui::update_window
