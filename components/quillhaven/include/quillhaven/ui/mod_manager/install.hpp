#pragma once
// Puts the mod manager's three panes into the program's main tabs, with the links and preview images of
// the application object.

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::ui::mod_manager {

void install_mod_manager(app::shell::App& app);

}  // namespace quillhaven::ui::mod_manager
