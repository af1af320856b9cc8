#pragma once
// Puts the mod manager's three panes into the program's main tabs, with the links and preview images of
// the application object.

namespace quillhaven::shell {
class App;
}

namespace quillhaven::mod_manager {

void install_mod_manager(shell::App& app);

}  // namespace quillhaven::mod_manager
