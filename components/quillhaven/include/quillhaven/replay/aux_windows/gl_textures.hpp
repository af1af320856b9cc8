#pragma once
// The text viewers' pictures on OpenGL, decoded by the GUI's image loaders. Used on the GUI thread
// while the window's GL context is current.

#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"

#include <memory>

namespace quillhaven::replay::aux_windows {

std::shared_ptr<ImageTextures> gl_image_textures(app::gui_setup::ImageLoaders loaders);

}  // namespace quillhaven::replay::aux_windows
