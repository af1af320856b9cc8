#pragma once
// Plugs the renderer window openers into the places that open windows: the replay inspector's render
// action (through the session steps' renderer ports) and the joined session's replays.

#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/collab/joined_session/collab_client.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/window/opener.hpp"

#include <functional>
#include <memory>

namespace quillhaven::session_steps {

// A replay read for rendering, with what its window and a later video export need.
struct PreparedReplay {
  std::vector<std::uint8_t> meta_json;
  std::vector<std::uint8_t> packet_data;  // deciphered and inflated
  std::vector<std::uint8_t> map_name;
  std::string replay_name;  // "{player} - {translated map name}"
  std::string timestamp;    // "%Y-%m-%d_%H-%M-%S"
  float duration_hint = 0.0F;
  std::shared_ptr<game_data::SharedBuild> game_data;
};

}  // namespace quillhaven::session_steps

namespace quillhaven::renderer_window {

// What the openers need of the rest of the program. A missing piece means that part is not in this build.
struct RendererWindowServices {
  PlaybackStarter start_playback;     // none: a local window says playback is not available
  SessionAssetSource session_assets;  // none: a session window starts without icons and fonts
  AssetCacheHandle asset_cache;
  Flag app_flag = make_flag(false);
  // The GUI the windows are drawn in and woken through, asked when a window opens.
  std::function<ui_channel::GuiHandle()> gui;
  // The current build's data, for a session window's assets; none without game data.
  std::function<std::shared_ptr<game_data::SharedBuild>()> current_game_data;
  // A window's game fonts as the GUI's "GameFont" family from the next frame on; none: fonts stay.
  std::function<void(std::shared_ptr<const GameFonts>)> install_game_fonts;
  // The program's texture uploads, asked on the GUI thread; none: windows draw without textures.
  std::function<std::shared_ptr<renderer_assets::TextureUploader>()> texture_uploader;
  // Where a window's clipboard export puts its video; none: the export keeps it in its folder.
  std::shared_ptr<clipboard_handoff::ClipboardPort> clipboard;
  // What every window's map view reaches outside the window; none: the map area stays empty.
  std::shared_ptr<const renderer_view::MapViewPorts> view_ports;
};

// Fills `steps.renderer.open_playback` and `client.open_session_renderer` where they are empty.
void install_renderer_windows(session_steps::SessionSteps& steps, collab_client::CollabClientSteps& client,
                              RendererWindowServices services);

}  // namespace quillhaven::renderer_window
