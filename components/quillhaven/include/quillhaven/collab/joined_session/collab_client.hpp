#pragma once
// The joined side of a collaboration session: its events become toasts and renderer windows that show
// the host's replays; the windows are linked to the session's frames and unlinked when it ends.

#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillhaven::collab::joined_session {

// Bound renderer windows at one time; opening one more closes the oldest bound one.
inline constexpr std::size_t MAX_SESSION_REPLAY_WINDOWS = 2;
// A host that opens more replays than this within the window below is left.
inline constexpr std::size_t kMaxReplayOpenings = 4;
inline constexpr std::chrono::seconds kReplayOpeningWindow{10};

using Clock = std::chrono::steady_clock;

// What a renderer window for a replay of the joined session is opened with.
struct SessionRendererRequest {
  std::string replay_name;
  std::string game_version;
  std::vector<std::uint8_t> map_image_png;
  state::render_options::SavedRenderOptions options;
  bool debug_mode = false;
  replay::session_steps::RendererHandles handles;
  std::string map_name;  // as the host announced it
};
// Opens a window with its own viewport, open, bound to nothing and not yet listed; the renderer owns it.
using OpenSessionRenderer =
    std::function<std::shared_ptr<replay::session_steps::RendererWindow>(SessionRendererRequest request)>;

// What the joined side keeps between frames besides the session steps.
struct CollabClientSteps {
  // When the host opened its recent replays, oldest first. Only the replay-spam guard clears it.
  std::deque<Clock::time_point> replay_open_times;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  // None: this build has no replay renderer, so the host's replays are announced but not shown.
  OpenSessionRenderer open_session_renderer;
};

// Handles, in arrival order, the events waiting from the joined session; does nothing without one.
void handle_collab_events(state::tab_state::TabState& state, replay::session_steps::SessionSteps& steps,
                          CollabClientSteps& client, const util::ui_channel::GuiHandle& gui);

// Links a new renderer window (not yet listed) to `replay_id` of the joined session: a frame channel of
// two, the session state and the message sender; a frame that arrived before is delivered at once.
void bind_session_window(replay::session_steps::SessionSteps& steps, const util::ui_channel::GuiHandle& gui,
                         replay::session_steps::RendererWindow& window, std::uint64_t replay_id);

// Cuts every renderer window and tactics board loose from the joined session, which is then dropped.
void end_client_session(replay::session_steps::SessionSteps& steps);

}  // namespace quillhaven::collab::joined_session
