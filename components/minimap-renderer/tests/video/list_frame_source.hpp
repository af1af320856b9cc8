#pragma once
// A frame source over a canvas that draws whichever list it was last given.

#include "krev_minimap_renderer/draw_command/draw_command.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"

#include <optional>

namespace mm_video_test {

struct ListFrameSource final : krev_minimap_renderer::video::CanvasFrameSource {
  using CanvasFrameSource::CanvasFrameSource;
  float clock() const override { return 0; }
  std::optional<float> battle_end_clock() const override { return std::nullopt; }
  void build_frame(float) override {}
  void build_final_frame() override {}
  void set(const krev_minimap_renderer::DrawCommandList& list) { commands = list; }
};

}  // namespace mm_video_test
