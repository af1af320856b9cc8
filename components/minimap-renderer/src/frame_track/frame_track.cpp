#include "krev_minimap_renderer/frame_track/frame_track.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"

namespace krev_minimap_renderer {
namespace {

// Frame indices come from packet clocks, which a replay sets: a clock far beyond any battle must not make
// the pass build frames or grow its list of times without end. 100000 indices are over 18 hours at 2/3 s.
constexpr std::int64_t kMaxFrameIndex = 100000;

auto frame_track_log() { return krev_core::logging::get("krev_minimap_renderer::frame_track"); }

template <typename T>
std::vector<T> keep_even_positions(std::vector<T>&& items) {
  std::vector<T> kept;
  kept.reserve(items.size() / 2 + 1);
  for (std::size_t i = 0; i < items.size(); i += 2) kept.push_back(std::move(items[i]));
  return kept;
}

}  // namespace

FrameTrack::FrameTrack() { frames_.reserve(2 * kMaxFrames); }

void FrameTrack::push_frame(float time, DrawCommandList commands) {
  const bool stored = stride_ == 0 ? offered_ == 0 : offered_ % stride_ == 0;
  ++offered_;
  if (!stored) return;
  frames_.push_back(std::move(commands));
  times_.push_back(time);
  if (frames_.size() <= max_frames_) return;
  frames_ = keep_even_positions(std::move(frames_));
  times_ = keep_even_positions(std::move(times_));
  stride_ *= 2;
}

void FrameTrack::frame(std::size_t, float time, DrawCommandList commands) { push_frame(time, std::move(commands)); }

std::vector<DrawCommandList> FrameTrack::into_frames() && { return std::move(frames_); }

std::vector<float> FrameTrack::render_pass(FramePassSource& source, float frame_interval,
                                           const std::atomic<bool>& cancel, FrameSink& sink) {
  float last = 0.0f;
  std::int64_t emitted = -1;
  std::vector<float> times;
  auto target = [&] {
    return std::min(krev_core::saturating_cast<std::int64_t>(last / frame_interval), kMaxFrameIndex);
  };
  if (!(frame_interval > 0) || !std::isfinite(frame_interval)) {
    frame_track_log()->error("frame pass needs a positive frame interval, got {}", frame_interval);
    return times;
  }

  while (true) {
    if (cancel.load()) return times;
    auto step = source.advance();
    if (!step) {
      frame_track_log()->error("merge step failed during frame pass: {}", step.error());
      break;
    }
    if (!*step) break;
    const float clock = **step;
    // Also false for a clock that is not a number: such a packet never moves the pass on.
    if (!(clock > last)) continue;
    source.refresh();
    const std::int64_t due = target();
    while (emitted < due) {
      if (cancel.load()) return times;
      DrawCommandList commands = source.draw_commands();
      times.push_back(last);
      sink.frame(times.size() - 1, last, std::move(commands));
      ++emitted;
    }
    last = clock;
  }

  if (last > 0) {
    source.refresh();
    const std::int64_t due = target();
    while (emitted < due) {
      if (cancel.load()) return times;
      times.push_back(last);
      ++emitted;
    }
  }
  return times;
}

}  // namespace krev_minimap_renderer
