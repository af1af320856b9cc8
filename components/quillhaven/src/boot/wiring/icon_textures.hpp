#pragma once
// Game icon files as textures for the GUI: each file decoded and uploaded once.

#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/data/game_data/game_icons.hpp"

#include <imgui.h>

#include <map>
#include <optional>
#include <string>

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::boot::wiring {

// None without a GPU (headless runs) or for a file that does not decode; a failed file is remembered too,
// so it is not decoded again every frame. Used on the GUI thread only.
class IconTextureCache {
 public:
  explicit IconTextureCache(app::shell::App& app);
  std::optional<ImTextureID> texture(const data::game_data::IconFile& icon);

 private:
  app::shell::App& app_;
  app::gui_setup::ImageLoaders loaders_;
  std::map<std::string, app::textures::Texture> textures_;
};

}  // namespace quillhaven::boot::wiring
