#pragma once
// What a renderer window's `textures` cell holds once its show has uploaded the window's pictures: the map,
// the recording player's silhouette and the build's icons.

#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/window/window.hpp"

namespace quillhaven::renderer_window {

struct RendererTextures : renderer_assets::RendererTextures {};

}  // namespace quillhaven::renderer_window
