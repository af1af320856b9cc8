/*
 * Draws nothing yet: the body is empty and both arguments are ignored.
 */
#include "quillhaven/renderer_view/map_view.hpp"

namespace quillhaven::renderer_view {

void map_view(renderer_window::ReplayRendererWindow&, const MapViewInputs&) {}

}  // namespace quillhaven::renderer_view
