#include "krev_minimap_renderer/video/frame_source.hpp"

#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

namespace krev_minimap_renderer::video {

RgbImage draw_on_canvas(FrameCanvas& canvas, const DrawCommandList& commands) {
  canvas.clear();
  for (const DrawCommand& command : commands) canvas.draw_command(command);
  // Map-space marks after the last overlay are still waiting in the map layer.
  canvas.flush_map_layer();
  return canvas.image();
}

}  // namespace krev_minimap_renderer::video
