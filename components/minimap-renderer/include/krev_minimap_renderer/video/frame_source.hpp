#pragma once
// What the video job needs of the battle world, the minimap renderer and the frame canvas of one export:
// the world's clocks, and frames built and drawn at a given clock. The export implements it over its
// WorldView, MinimapRenderer and FrameCanvas; tests script it.

#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <optional>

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
};

}  // namespace krev_minimap_renderer::video
