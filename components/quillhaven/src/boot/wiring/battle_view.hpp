#pragma once
// The battle view that an opened replay's tab shows: the results table with its detail sections, wired to
// the program's clipboard, browser, viewers, icons and renderer windows.

#include <imgui.h>

#include <functional>
#include <optional>

namespace quillhaven::data::game_data {
struct IconFile;
}

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::boot::wiring {

struct AppServices;

// Fills the replay tabs' battle view hook when it is empty; needs the replay tab ports.
void wire_battle_view(app::shell::App& app, AppServices& services);

// Icon files as textures, each decoded and uploaded once; none without a GPU. GUI thread only.
std::function<std::optional<ImTextureID>(const data::game_data::IconFile&)> icon_textures(app::shell::App& app);

}  // namespace quillhaven::boot::wiring
