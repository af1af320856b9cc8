#pragma once
// A collaboration session for the session steps' tests: a real session handle on real channels whose far
// ends the test holds, so it reads what the steps sent and plays the session's events; a starter that
// records the configurations it was given; and the windows that the steps drive.

#include "quillhaven/replay/session_steps/session_steps.hpp"

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace session_fakes {

using namespace quillhaven::replay::session_steps;

// The session task's side of one handle.
struct FakeSession {
  std::shared_ptr<CollabSession> handle = std::make_shared<CollabSession>();
  Sender<SessionEvent> event_tx;
  Receiver<SessionCommand> command_rx;
  Receiver<FrameItem> frame_rx;
  Receiver<SessionAction> action_rx;
  std::vector<SessionCommand> commands;
  std::vector<FrameItem> frames;
  std::vector<SessionAction> actions;

  // Takes in what the steps have sent so far.
  void drain() {
    while (auto c = command_rx.try_recv()) commands.push_back(std::move(*c));
    while (auto f = frame_rx.try_recv()) frames.push_back(std::move(*f));
    while (auto a = action_rx.try_recv()) actions.push_back(std::move(*a));
  }
  // The task is gone: every later send fails.
  void close() {
    drain();
    command_rx.close();
    frame_rx.close();
    action_rx.close();
  }
  void send(SessionEvent event) { event_tx.try_send(std::move(event)); }
  std::size_t sent() {
    drain();
    return commands.size() + frames.size() + actions.size();
  }

  template <class T>
  std::vector<T> commands_of() {
    drain();
    std::vector<T> out;
    for (const auto& c : commands)
      if (auto* v = std::get_if<T>(&c)) out.push_back(*v);
    return out;
  }
  template <class T>
  std::vector<T> actions_of() {
    drain();
    std::vector<T> out;
    for (const auto& a : actions)
      if (auto* v = std::get_if<T>(&a)) out.push_back(*v);
    return out;
  }
  std::vector<FrameItem>& all_frames() {
    drain();
    return frames;
  }
};

// A handle like start_session's, with the state it was given. The frame queue has the real capacity.
inline std::shared_ptr<FakeSession> make_fake_session(std::shared_ptr<SessionState> state = nullptr) {
  auto fake = std::make_shared<FakeSession>();
  auto [event_tx, event_rx] = peer::make_channel<SessionEvent>();
  auto [command_tx, command_rx] = peer::make_channel<SessionCommand>();
  auto [frame_tx, frame_rx] = peer::make_channel<FrameItem>(FRAME_CHANNEL_CAPACITY);
  auto [action_tx, action_rx] = peer::make_channel<SessionAction>();
  fake->event_tx = event_tx;
  fake->handle->events = std::move(event_rx);
  fake->handle->event_sender = peer::EventSender(std::move(event_tx), nullptr);
  fake->handle->commands = std::move(command_tx);
  fake->handle->frames = std::move(frame_tx);
  fake->handle->actions = std::move(action_tx);
  fake->handle->state = std::move(state);
  fake->command_rx = std::move(command_rx);
  fake->frame_rx = std::move(frame_rx);
  fake->action_rx = std::move(action_rx);
  return fake;
}

class FakeStarter final : public SessionStarter {
 public:
  std::vector<peer::SessionConfig> configs;
  std::vector<std::shared_ptr<FakeSession>> sessions;

  std::shared_ptr<CollabSession> start(peer::SessionConfig config, std::shared_ptr<SessionState> state) override {
    configs.push_back(std::move(config));
    return sessions.emplace_back(make_fake_session(std::move(state)))->handle;
  }
  std::vector<peer::session_config::Join> joins() const { return of<peer::session_config::Join>(); }
  std::vector<peer::session_config::Host> hosts() const { return of<peer::session_config::Host>(); }

 private:
  template <class T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const auto& c : configs)
      if (auto* v = std::get_if<T>(&c)) out.push_back(*v);
    return out;
  }
};

// Fills the replay part of a session state, so that a test sees whether a reset emptied it.
inline void fill_replay_state(SessionState& state) {
  std::lock_guard lock(state.lock);
  ReplayInfo replay;
  replay.replay_id = 3;
  state.open_replays.push_back(replay);
  state.pending_frames[3].replay_id = 3;
  state.status.kind = peer::SessionStatus::Kind::Active;
}
inline bool replay_state_reset(SessionState& state) {
  std::lock_guard lock(state.lock);
  return state.open_replays.empty() && state.pending_frames.empty() && state.status.kind == peer::SessionStatus::Kind::Idle;
}

inline SessionUser user_named(std::string name) {
  SessionUser user;
  user.name = std::move(name);
  return user;
}
inline FrameItem frame_item(std::uint64_t replay_id, float clock, float game_duration) {
  FrameItem frame;
  frame.replay_id = replay_id;
  frame.clock = clock;
  frame.game_duration = game_duration;
  return frame;
}

// A window that counts its draws.
inline std::shared_ptr<RendererWindow> fake_renderer_window(std::string title, int* draws = nullptr) {
  auto window = std::make_shared<RendererWindow>();
  window->title = std::move(title);
  window->show = [draws] {
    if (draws != nullptr) ++*draws;
  };
  return window;
}

inline MapImage checker_image(std::uint32_t width, std::uint32_t height) {
  MapImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t i = 0; i < width * height; ++i) {
    std::uint8_t* pixel = image.rgba.data() + std::size_t{i} * 4;
    pixel[0] = (i % 2 == 0) ? 255 : 16;
    pixel[1] = static_cast<std::uint8_t>(i * 7);
    pixel[2] = 64;
    pixel[3] = 255;
  }
  return image;
}

}  // namespace session_fakes
