/*
 * Hands the first frame of a playback to the session channel, if there is one, and to the window's
 * shared state.
 */
#include "quillhaven/replay/playback/first_frame.hpp"

#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <utility>

#include "krev_core/logging.hpp"

namespace quillhaven::replay::playback {

// Frames other than number 0 are ignored, so callers may pass each frame without checking.
void publish_first_frame(const FirstFrameHook& hook, std::uint64_t frame_index, float clock,
                         window::DrawCommands commands) {
  if (frame_index != 0) return;
  const auto log = krev_core::logging::get("quillhaven::replay::renderer::playback");
  std::optional<window::RendererFrame> previous;  // released after the lock
  hook.shared->with([&](window::RendererSharedState& s) {
    // Tested under the same lock that guards the frame, so the sender cannot change between the
    // test and the send.
    if (!s.session_frame_tx) {
      log->debug("First frame: session_frame_tx not wired yet, stored locally only");
    } else {
      const std::uint64_t replay_id = s.session_replay_id.value_or(0);
      log->debug("First frame: broadcasting via session_frame_tx (replay_id={})", replay_id);
      // A session whose receiving end is gone drops the frame; the window still gets it.
      static_cast<void>(s.session_frame_tx.try_send(
          window::SessionFrame{.replay_id = replay_id,
                               .commands = commands,
                               .clock = clock,
                               .frame_index = 0,
                               .total_frames = static_cast<std::uint32_t>(hook.total_frames),
                               .game_duration = hook.game_duration}));
    }
    // This comes last because it moves the commands, which the send above still had to copy. The
    // replaced frame is swapped out, so its draw commands are not freed while others wait for the
    // lock.
    previous = std::exchange(
        s.frame, window::RendererFrame{std::move(commands), 0, 0, hook.total_frames, clock, hook.game_duration});
  });
}

}  // namespace quillhaven::replay::playback
