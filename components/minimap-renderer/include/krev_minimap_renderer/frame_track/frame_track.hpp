#pragma once
// Frames of a whole battle built ahead of time: a pass drives the battle packet by packet and asks a frame
// builder for a frame at steady steps of game time; the track keeps a bounded, evenly thinned set of them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_minimap_renderer {

// Receives the frames of a pass in order: the frame's index in the pass, its game time in seconds and its list.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(std::size_t index, float time, DrawCommandList commands) = 0;
};

// What a pass drives: a battle applied packet by packet and the frame builder kept in step with it.
class FramePassSource {
 public:
  virtual ~FramePassSource() = default;
  // Applies one packet: the game clock reached, nothing once the battle is over, or the failure's text.
  virtual std::expected<std::optional<float>, std::string> advance() = 0;
  // Brings the builder's per-vehicle caches (vehicle info, plane icons, vehicle parameters) up to the
  // battle's current state.
  virtual void refresh() = 0;
  // The frame of the battle's current state.
  virtual DrawCommandList draw_commands() = 0;
};

class FrameTrack final : public FrameSink {
 public:
  static constexpr std::size_t kMaxFrames = 150;

  FrameTrack();

  // Stores every stride-th frame offered; when that makes one too many, every other stored frame goes
  // and the stride doubles, so the kept frames stay evenly spread over the whole pass.
  void push_frame(float time, DrawCommandList commands);
  void frame(std::size_t index, float time, DrawCommandList commands) override;

  std::vector<DrawCommandList> into_frames() &&;

  const std::vector<DrawCommandList>& frames() const { return frames_; }
  const std::vector<float>& times() const { return times_; }
  std::size_t max_frames() const { return max_frames_; }
  std::size_t stride() const { return stride_; }
  std::size_t offered() const { return offered_; }

  // Runs the source's battle to its end (or a failure, logged) and delivers a frame to the sink each time
  // the game clock passes a multiple of `frame_interval` seconds. Returns the game time of every frame
  // index, also of the indices past the last packet that got no frame. `cancel` ends the pass at once.
  static std::vector<float> render_pass(FramePassSource& source, float frame_interval, const std::atomic<bool>& cancel,
                                        FrameSink& sink);

 private:
  std::vector<DrawCommandList> frames_;
  std::vector<float> times_;
  std::size_t max_frames_ = kMaxFrames;
  std::size_t stride_ = 1;
  std::size_t offered_ = 0;
};

}  // namespace krev_minimap_renderer
