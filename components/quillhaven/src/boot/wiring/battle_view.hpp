#pragma once
// The battle view that an opened replay's tab shows: the results table with its detail sections, wired to
// the program's clipboard, browser, viewers, icons and renderer windows.

namespace quillhaven::shell {
class App;
}

namespace quillhaven::app_services {

struct AppServices;

// Fills the replay tabs' battle view hook when it is empty; needs the replay tab ports.
void wire_battle_view(shell::App& app, AppServices& services);

}  // namespace quillhaven::app_services
