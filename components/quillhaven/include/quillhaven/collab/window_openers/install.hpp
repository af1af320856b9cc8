#pragma once
// Plugs the renderer window openers into the places that open windows: the replay inspector's render
// action (through the session steps' renderer ports) and the joined session's replays.

#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/collab/joined_session/collab_client.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/window/opener.hpp"
#include "quillhaven/replay/window/show.hpp"

#include <functional>
#include <memory>

namespace quillhaven::collab::window_openers {

// A replay read for rendering, with what its window and a later video export need.
struct PreparedReplay {
  std::vector<std::uint8_t> meta_json;
  std::vector<std::uint8_t> packet_data;  // deciphered and inflated
  std::vector<std::uint8_t> map_name;
  std::string replay_name;  // "{player} - {translated map name}"
  std::string timestamp;    // "%Y-%m-%d_%H-%M-%S"
  float duration_hint = 0.0F;
  std::shared_ptr<data::game_data::SharedBuild> game_data;
};

}  // namespace quillhaven::collab::window_openers

namespace quillhaven::collab::window_openers {

// What the openers need of the rest of the program. A missing piece means that part is not in this build.
struct RendererWindowServices {
  replay::window::PlaybackStarter start_playback;     // none: a local window says playback is not available
  replay::window::SessionAssetSource session_assets;  // none: a session window starts without icons and fonts
  replay::window::AssetCacheHandle asset_cache;
  replay::window::Flag app_flag = replay::window::make_flag(false);
  // The GUI the windows are drawn in and woken through, asked when a window opens.
  std::function<util::ui_channel::GuiHandle()> gui;
  // The current build's data, for a session window's assets; none without game data.
  std::function<std::shared_ptr<data::game_data::SharedBuild>()> current_game_data;
  // A window's game fonts as the GUI's "GameFont" family from the next frame on; none: fonts stay.
  std::function<void(std::shared_ptr<const replay::window::GameFonts>)> install_game_fonts;
  // The program's texture uploads, asked on the GUI thread; none: windows draw without textures.
  std::function<std::shared_ptr<app::textures::TextureUploader>()> texture_uploader;
  // Where a window's clipboard export puts its video; none: the export keeps it in its folder.
  std::shared_ptr<app::clipboard::ClipboardPort> clipboard;
  // What every window's map view reaches outside the window; none: the map area stays empty.
  std::shared_ptr<const replay::view::MapViewPorts> view_ports;
  // The annotation toolbar above every window's map; none: the toolbar stays empty.
  replay::window::ToolPalette tool_palette;
};

// Fills `steps.renderer.open_playback` and `client.open_session_renderer` where they are empty.
void install_renderer_windows(replay::session_steps::SessionSteps& steps, joined_session::CollabClientSteps& client,
                              RendererWindowServices services);

}  // namespace quillhaven::collab::window_openers
