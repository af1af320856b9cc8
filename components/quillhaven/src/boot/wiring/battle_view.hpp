#pragma once
// The battle view that an opened replay's tab shows: the results table with its detail sections, wired to
// the program's clipboard, browser, viewers, icons and renderer windows.

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::boot::wiring {

struct AppServices;

// Fills the replay tabs' battle view hook when it is empty; needs the replay tab ports.
void wire_battle_view(app::shell::App& app, AppServices& services);

}  // namespace quillhaven::boot::wiring
