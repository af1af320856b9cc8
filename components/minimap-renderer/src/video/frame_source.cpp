/*
 * Draws a command list onto a canvas and hands the result out either as an RGB image or as a
 * planar picture converted straight into the caller's buffer. The picture path keeps a short ring
 * of touched tiles per frame and remembers which buffer got which frame, so that a kept buffer can
 * be patched instead of converted whole. RGB frames and conversions by way of RGB drop that
 * memory. The commands must be in place before a draw call, or before `draw_ahead` when it is
 * used.
 */
#include "krev_minimap_renderer/video/frame_source.hpp"

#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

#include <algorithm>
#include <utility>

namespace krev_minimap_renderer::video {

RgbImage draw_on_canvas(FrameCanvas& canvas, const DrawCommandList& commands) {
  RgbImage image;
  draw_on_canvas(canvas, commands, image);
  return image;
}

namespace {

void take_image(const FrameCanvas& canvas, RgbImage& image) {
  image.width = canvas.frame_width();
  image.height = canvas.frame().height();
  canvas.image_into(image.data);
}

}  // namespace

void draw_on_canvas(FrameCanvas& canvas, const DrawCommandList& commands, RgbImage& image) {
  canvas.draw_list(commands);
  take_image(canvas, image);
}

// Draws now and lets the next frame skip its own drawing; commands changed in between do not show
// in that frame.
void CanvasFrameSource::draw_ahead() {
  canvas_.draw_list(commands);
  drawn_ahead_ = true;
}

void CanvasFrameSource::draw_list() {
  if (!std::exchange(drawn_ahead_, false)) canvas_.draw_list(commands);
}

RgbImage CanvasFrameSource::draw_frame() {
  RgbImage image;
  draw_frame_into(image);
  return image;
}

void CanvasFrameSource::draw_frame_into(RgbImage& image) {
  forget();
  draw_list();
  take_image(canvas_, image);
}

void CanvasFrameSource::forget() {
  layout_.reset();
  converted_.clear();
}

bool CanvasFrameSource::draw_picture_into(encoder::yuv::Picture picture, std::span<std::uint8_t> out) {
  return draw_picture(picture, out, false);
}

// The caller vouches that `out` still holds the picture last converted into it, because buffers
// are recognised by address alone.
bool CanvasFrameSource::redraw_picture_into(encoder::yuv::Picture picture, std::span<std::uint8_t> out) {
  return draw_picture(picture, out, true);
}

bool CanvasFrameSource::draw_picture(encoder::yuv::Picture picture, std::span<std::uint8_t> out, bool kept) {
  const std::uint32_t width = canvas_.frame_width();
  const std::uint32_t height = canvas_.frame().height();
  // Tested before drawing, so a refused call leaves the canvas and `drawn_ahead_` as they were.
  if (picture == encoder::yuv::Picture::Rgb || out.size() != encoder::yuv::picture_bytes(picture, width, height)) {
    return false;
  }
  draw_list();
  // A map square the canvas has not filled reads as background in the RGB frame, not as its pixels.
  const auto convert_rgb = [&] {
    forget();
    canvas_.image_into(rgb_);
    return encoder::yuv::convert_picture(picture, rgb_, width, height, out).has_value();
  };
  const Pixmap* pixels = canvas_.pixels_as_drawn();
  if (!pixels) return convert_rgb();
  // Buffers filled in another layout cannot be patched; clearing here, before the search below,
  // makes them convert whole.
  if (layout_ != picture) {
    forget();
    layout_ = picture;
  }
  const std::uint64_t frame = ++frames_;
  if (touched_.size() < kRemembered) touched_.resize(kRemembered, TouchedTiles(width, height));
  touched_[frame % kRemembered] = canvas_.touched_tiles();

  const std::span<const std::uint8_t> bytes(pixels->data(), pixels->stride() * height);
  const auto entry = std::ranges::find(converted_, out.data(), &Converted::buffer);
  // Outside the tiles drawn into from the buffer's frame to this one, both frames hold the same pixels.
  bool converted = false;
  // At an age of `kRemembered` the buffer's slot in the ring has just been overwritten by this
  // frame. For a buffer from frame 5 at frame 7, the tiles of 5, 6 and 7 are joined.
  if (kept && entry != converted_.end() && frame - entry->frame < kRemembered) {
    TouchedTiles changed = touched_[entry->frame % kRemembered];
    for (std::uint64_t f = entry->frame + 1; f <= frame; ++f) changed.add(touched_[f % kRemembered]);
    converted = true;
    changed.for_each_run([&](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
      converted = converted && encoder::yuv::convert_premultiplied_area(picture, bytes, pixels->stride(), width,
                                                                         height, out, {x, y, w, h});
    });
  }
  // Also reached when an area failed, since the whole picture then overwrites the half-patched
  // buffer.
  if (!converted &&
      !encoder::yuv::convert_premultiplied(picture, bytes, pixels->stride(), width, height, out).has_value()) {
    return convert_rgb();
  }
  if (entry != converted_.end()) {
    entry->frame = frame;
  } else {
    // Buffers not seen for a while are gone or too far behind to catch up.
    std::erase_if(converted_, [&](const Converted& c) { return frame - c.frame >= kRemembered; });
    converted_.push_back({out.data(), frame});
  }
  return true;
}

}  // namespace krev_minimap_renderer::video
