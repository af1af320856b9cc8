#pragma once
// The pre-pass's hook that shows a battle at once: of the frames the pre-pass draws, frame 0 goes into the
// window's frame slot and, for a window wired to a collaboration session, to the session; the rest are
// dropped.

#include <cstddef>
#include <cstdint>

#include "krev_minimap_renderer/frame_track/frame_track.hpp"
#include "quillhaven/replay/window/window.hpp"

namespace quillhaven::replay::playback {

struct FirstFrameHook {
  window::SharedState shared;
  std::uint64_t total_frames = 0;  // the estimate shown while the pre-pass runs
  float game_duration = 0;         // the duration hint, seconds
};

void publish_first_frame(const FirstFrameHook& hook, std::uint64_t frame_index, float clock,
                         window::DrawCommands commands);

// The hook as the frame sink of a pre-pass.
class FirstFrameSink final : public krev_minimap_renderer::FrameSink {
 public:
  explicit FirstFrameSink(FirstFrameHook hook) : hook_(std::move(hook)) {}
  void frame(std::size_t index, float time, krev_minimap_renderer::DrawCommandList commands) override {
    publish_first_frame(hook_, index, time, std::move(commands));
  }

 private:
  FirstFrameHook hook_;
};

}  // namespace quillhaven::replay::playback
