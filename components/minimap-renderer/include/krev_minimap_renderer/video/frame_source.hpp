#pragma once
// What the video job needs of the battle world, the minimap renderer and the frame canvas of one export:
// the world's clocks, and frames built and drawn at a given clock. The export implements it over its
// WorldView, MinimapRenderer and FrameCanvas; tests script it.

#include "krev_minimap_renderer/canvas/pixmap.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"
#include "krev_minimap_renderer/encoder/yuv.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace krev_minimap_renderer {
class FrameCanvas;
}

namespace krev_minimap_renderer::video {

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The world's current game clock, seconds.
  virtual float clock() const = 0;
  // The clock at which the battle ended, once the world has seen it.
  virtual std::optional<float> battle_end_clock() const = 0;

  // Sets the renderer's clock override, refreshes its vehicle info and plane icons, and builds the
  // frame's instruction list.
  virtual void build_frame(float clock) = 0;
  // Builds the list once more at the renderer's current clock, without refreshing.
  virtual void build_final_frame() = 0;
  // Draws the last list built on a cleared canvas (map layer flushed) and gives the frame, RGB.
  virtual RgbImage draw_frame() = 0;
  // The same into `image`, whose buffer may be reused.
  virtual void draw_frame_into(RgbImage& image) { image = draw_frame(); }
  // Draws the frame straight into a converted layout (`out` is picture_bytes long), the same bytes as the RGB
  // frame converted; false when the source cannot (the frame is then drawn as RGB instead).
  virtual bool draw_picture_into(encoder::yuv::Picture picture, std::span<std::uint8_t> out) {
    (void)picture;
    (void)out;
    return false;
  }
};

// One frame on the canvas: cleared, every instruction in order, the map layer composited, the picture.
[[nodiscard]] RgbImage draw_on_canvas(FrameCanvas& canvas, const DrawCommandList& commands);
// The same into `image`; a buffer of the frame's size is overwritten without being cleared first.
void draw_on_canvas(FrameCanvas& canvas, const DrawCommandList& commands, RgbImage& image);

// The drawing half of a frame source over the export's frame canvas; the host fills `commands` when it
// builds a frame.
class CanvasFrameSource : public FrameSource {
 public:
  explicit CanvasFrameSource(FrameCanvas& canvas) : canvas_(canvas) {}
  RgbImage draw_frame() override { return draw_on_canvas(canvas_, commands); }
  void draw_frame_into(RgbImage& image) override { draw_on_canvas(canvas_, commands, image); }
  // Converts from the canvas's own pixels, which saves writing and reading the RGB frame between the steps.
  bool draw_picture_into(encoder::yuv::Picture picture, std::span<std::uint8_t> out) override;

 protected:
  DrawCommandList commands;

 private:
  FrameCanvas& canvas_;
  std::vector<std::uint8_t> rgb_;  // for a frame whose map square the canvas has not filled
};

}  // namespace krev_minimap_renderer::video
