/*
 * Turns icon bytes into GUI texture ids through a cache keyed by the icon's path, so two icons
 * with one path share the first one's texture.
 */
#include "icon_textures.hpp"

#include "quillhaven/app/shell/app.hpp"

namespace quillhaven::boot::wiring {

IconTextureCache::IconTextureCache(app::shell::App& app) : app_(app) {
  app::gui_setup::install_image_loaders(loaders_);
}

std::optional<ImTextureID> IconTextureCache::texture(const data::game_data::IconFile& icon) {
  // Nothing is cached on this exit, so an icon asked for before the uploader exists can still be
  // made later.
  if (!app_.texture_uploader) return std::nullopt;
  if (const auto found = textures_.find(icon.path); found != textures_.end()) {
    if (!found->second) return std::nullopt;
    return found->second->id();
  }
  app::textures::Texture texture;
  if (auto image = loaders_.load_bytes(icon.bytes, 64)) {
    texture = app::textures::upload_checked(*app_.texture_uploader, icon.path, *image);
  }
  // An empty texture is stored too, and the lookup above answers it with nullopt.
  textures_.emplace(icon.path, texture);
  if (!texture) return std::nullopt;
  return texture->id();
}

}  // namespace quillhaven::boot::wiring
