#include "krev_minimap_renderer/video/frame_source.hpp"

#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

namespace krev_minimap_renderer::video {

RgbImage draw_on_canvas(FrameCanvas& canvas, const DrawCommandList& commands) {
  RgbImage image;
  draw_on_canvas(canvas, commands, image);
  return image;
}

void draw_on_canvas(FrameCanvas& canvas, const DrawCommandList& commands, RgbImage& image) {
  canvas.clear();
  for (const DrawCommand& command : commands) canvas.draw_command(command);
  // Map-space marks after the last overlay are still waiting in the map layer.
  canvas.flush_map_layer();
  image.width = canvas.frame_width();
  image.height = canvas.frame().height();
  canvas.image_into(image.data);
}

}  // namespace krev_minimap_renderer::video
