// Dispatch of drawing instructions onto the frame canvas.

#include <variant>

#include "draw_variants.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_minimap_renderer {

void FrameCanvas::draw_command(const DrawCommand& command) {
  if (is_map_space(command)) {
    // Set before drawing: a command that ends up drawing nothing still counts.
    map_layer_dirty_ = true;
    std::visit([this](const auto& c) { draw_variant(*this, c); }, command.value);
    return;
  }
  flush_map_layer();
  std::visit([this](const auto& c) { draw_variant(*this, c); }, command.value);
}

}  // namespace krev_minimap_renderer
