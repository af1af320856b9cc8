/*
 * Connects the mod manager's tab bodies to the app's link opening and to an image cache for
 * previews.
 */
#include "quillhaven/ui/mod_manager/install.hpp"

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/ui/mod_manager/mod_manager.hpp"
#include "quillhaven/ui/mod_manager/preview_images.hpp"

#include <memory>
#include <string_view>

namespace quillhaven::ui::mod_manager {

void install_mod_manager(app::shell::App& app) {
  DetailPorts mod_ports;
  // Looks up gui_commands at each click; app must outlive the installed bodies.
  mod_ports.open_url = [&app](std::string_view url) {
    if (app.gui_commands) app.gui_commands->open_url(url);
  };
  auto previews = std::make_shared<PreviewImageCache>(web_image_fetch(), upload_gl_texture);
  // Sharing ownership keeps the cache alive with this callback.
  mod_ports.preview_image = [previews](std::string_view url, float max_width, float max_height) {
    previews->draw(url, max_width, max_height);
  };
  install_mod_manager_bodies(app.main_tabs.bodies, std::move(mod_ports));
}

}  // namespace quillhaven::ui::mod_manager
