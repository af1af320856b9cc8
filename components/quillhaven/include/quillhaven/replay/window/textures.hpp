#pragma once
// What a renderer window's `textures` cell holds once its show has uploaded the window's pictures: the map,
// the recording player's silhouette and the build's icons.

#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/window/window.hpp"

namespace quillhaven::replay::window {

struct RendererTextures : app::textures::RendererTextures {};

}  // namespace quillhaven::replay::window
