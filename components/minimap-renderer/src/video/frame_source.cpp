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

bool CanvasFrameSource::draw_picture_into(encoder::yuv::Picture picture, std::span<std::uint8_t> out) {
  const std::uint32_t width = canvas_.frame_width();
  const std::uint32_t height = canvas_.frame().height();
  if (picture == encoder::yuv::Picture::Rgb || out.size() != encoder::yuv::picture_bytes(picture, width, height)) {
    return false;
  }
  canvas_.clear();
  for (const DrawCommand& command : commands) canvas_.draw_command(command);
  canvas_.flush_map_layer();
  if (const Pixmap* pixels = canvas_.pixels_as_drawn()) {
    const std::span<const std::uint8_t> bytes(pixels->data(), pixels->stride() * height);
    if (encoder::yuv::convert_premultiplied(picture, bytes, pixels->stride(), width, height, out)) return true;
  }
  // A map square the canvas has not filled reads as background in the RGB frame.
  canvas_.image_into(rgb_);
  return encoder::yuv::convert_picture(picture, rgb_, width, height, out).has_value();
}

}  // namespace krev_minimap_renderer::video
