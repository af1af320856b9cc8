/*
 * Maps the state of a replay preview to a message, a loading flag and an interval, and picks the
 * animation frame to show at a given time. The frame follows from the time since the clock
 * started, not from a count of calls, so uneven drawing does not change the speed.
 */
#include "quillhaven/state/listing/preview_status.hpp"

#include "quillhaven_viewmodel/formatting/translate.hpp"

#include <cmath>

namespace quillhaven::state::listing {

namespace {

using quillhaven_viewmodel::tr;
using quillhaven_viewmodel::tr_with;

// Just over a fifteenth of a second, so after one interval the next frame is due.
constexpr std::chrono::nanoseconds kAnimationFrame{66'666'670};
constexpr std::chrono::nanoseconds kBuildingPoll{100'000'000};
constexpr double kFramesPerSecond = 15.0;
constexpr double kClockGapSeconds = 0.25;

std::string with_value(std::string_view key, std::string_view value) { return tr_with(key, {{"value", value}}); }

}  // namespace

// Only a playable preview and the loading state carry an interval; the other states have a message
// and nothing to wait for.
PreviewStatus preview_status(const PreviewState& state) {
  using S = PreviewState;
  return std::visit(
      [](const auto& s) -> PreviewStatus {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, S::NoGameData>) {
          const std::string version = std::to_string(s.version.major) + "." + std::to_string(s.version.minor) + "." +
                                      std::to_string(s.version.patch);
          return {with_value("ui.replay.preview_no_game_data", version), false, std::nullopt};
        } else if constexpr (std::is_same_v<T, S::Unreadable>) {
          return {std::string(tr("ui.replay.preview_unreadable")), false, std::nullopt};
        } else if constexpr (std::is_same_v<T, S::UnknownVersion>) {
          return {with_value("ui.replay.preview_unknown_version", s.text), false, std::nullopt};
        } else if constexpr (std::is_same_v<T, S::NoMap>) {
          return {with_value("ui.replay.preview_no_map", s.map_name), false, std::nullopt};
        } else if constexpr (std::is_same_v<T, S::Cancelled>) {
          return {std::string(tr("ui.replay.preview_cancelled")), false, std::nullopt};
        } else if constexpr (std::is_same_v<T, S::Ready>) {
          // Zero frames would leave nothing to animate, so this case gets a message.
          if (s.frames == 0) return {std::string(tr("ui.replay.preview_empty")), false, std::nullopt};
          return {std::nullopt, false, kAnimationFrame};
        } else {
          // Any remaining alternative is shown as loading.
          return {std::string(tr("ui.replay.preview_loading")), true, kBuildingPoll};
        }
      },
      state.value);
}

// Two seconds after the start, a preview of 20 frames is at 30 modulo 20, frame 10.
std::uint64_t preview_frame_index(PreviewClock& clock, const PreviewKey& key, const void* preview, double now,
                                  std::uint64_t frame_count) {
  // Avoids a modulo by zero and leaves the clock untouched.
  if (frame_count == 0) return 0;
  // Another replay, preview object or frame count restarts at frame 0, as does a pause of more
  // than a quarter second between calls.
  const bool same = clock.key == key && clock.preview == preview && clock.frame_count == frame_count &&
                    now - clock.last_call <= kClockGapSeconds;
  if (same) {
    clock.last_call = now;
  } else {
    clock = PreviewClock{key, preview, now, now, frame_count};
  }
  // A time before the start counts as zero, since a negative value must not reach the unsigned
  // cast.
  const double elapsed = std::max(0.0, now - clock.start);
  return static_cast<std::uint64_t>(std::floor(elapsed * kFramesPerSecond)) % frame_count;
}

}  // namespace quillhaven::state::listing
