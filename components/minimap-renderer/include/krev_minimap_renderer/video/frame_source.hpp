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
  // Draws the last list built now, so that the next call below that gives this frame only takes it from where
  // it was drawn; a source that cannot leaves the drawing to that call. Called after build_frame, before a draw.
  virtual void draw_ahead() {}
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
  // The same into a buffer the encoder handed back, which holds a picture this job drew into it before (or one
  // the encoder's thread converted): a source that knows which frame it holds may convert only what changed.
  virtual bool redraw_picture_into(encoder::yuv::Picture picture, std::span<std::uint8_t> out) {
    return draw_picture_into(picture, out);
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
  void draw_ahead() override;
  RgbImage draw_frame() override;
  void draw_frame_into(RgbImage& image) override;
  // Converts from the canvas's own pixels, which saves writing and reading the RGB frame between the steps.
  bool draw_picture_into(encoder::yuv::Picture picture, std::span<std::uint8_t> out) override;
  // A buffer this source converted a recent frame into gets the tiles drawn into since that frame alone.
  bool redraw_picture_into(encoder::yuv::Picture picture, std::span<std::uint8_t> out) override;

 protected:
  DrawCommandList commands;

 private:
  // The frames drawn into pictures, numbered, each with the tiles it drew into (the latest few), and which
  // frame each buffer got last. A frame drawn another way, or converted from RGB, ends what they tell.
  struct Converted {
    const std::uint8_t* buffer;
    std::uint64_t frame;
  };
  static constexpr std::size_t kRemembered = 16;
  bool draw_picture(encoder::yuv::Picture picture, std::span<std::uint8_t> out, bool kept);
  void draw_list();
  void forget();
  FrameCanvas& canvas_;
  bool drawn_ahead_ = false;  // the canvas holds the last list built, drawn
  std::vector<std::uint8_t> rgb_;  // for a frame whose map square the canvas has not filled
  std::uint64_t frames_ = 0;
  std::optional<encoder::yuv::Picture> layout_;
  std::vector<TouchedTiles> touched_;  // by frame number modulo kRemembered
  std::vector<Converted> converted_;
};

}  // namespace krev_minimap_renderer::video
