/*
 * Applies the events of a joined session to the program: it opens, binds and closes renderer
 * windows for the host's replays and tells the user through toasts. handle_collab_events runs once
 * per frame, drains the event queue and dispatches by event type; an event that ends the session
 * also ends the batch. A window is tied to a replay by the id in its shared state, and
 * bind_session_window joins it to the session through a frame channel whose sending end sits in
 * the session state. The window list keeps opening order, which eviction relies on.
 */
#include "quillhaven/collab/joined_session/collab_client.hpp"

#include "krev_core/logging.hpp"
#include "qh_collab_client/peer/session.hpp"
#include "quillhaven/collab/repaint/repaint_notifier.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillhaven::collab::joined_session {

namespace {

using namespace replay::session_steps;
using state::tab_state::Toast;
using WindowList = std::vector<std::shared_ptr<RendererWindow>>;

void add_toast(state::tab_state::TabState& state, Toast::Level level, std::string text) {
  state.toasts->with([&](std::vector<Toast>& toasts) { toasts.push_back(Toast::make(level, std::move(text))); });
}

std::string message(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

std::string message(std::string_view key, std::string_view name, std::string_view value) {
  // One pass over the catalogue text: a value from the host is never scanned for placeholders.
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), {{name, value}});
}

// The host's refusal as the user reads it: one the program knows has a text of its own, in the user's language.
std::string rejection_text(const std::string& reason) {
  // Matched as a prefix, so a reason with more text after it still gets the translated message.
  // The count shown is this program's own constant, not a number taken from the host.
  if (reason.starts_with(qh_collab_client::SAME_SOURCE_REASON)) {
    return message("ui.messages.session_rejected_same_address", "count",
                   std::to_string(qh_collab_client::MEMBERS_PER_SOURCE));
  }
  return message("ui.messages.session_rejected", "reason", reason);
}

std::optional<std::uint64_t> bound_replay(const RendererWindow& window) {
  return window.shared->with([](const RendererShared& shared) { return shared.session_replay_id; });
}

struct WindowSetup {
  state::render_options::SavedRenderOptions options;
  bool debug_mode = false;
};

// Copies what a new window needs, so the settings guard is released before any window is opened.
WindowSetup copy_window_setup(state::tab_state::TabState& state, const SessionSteps& steps) {
  auto read = state.settings->read();
  return {steps.render_options, state.settings->value().settings.debug_mode};
}

// Opens, binds and lists the window of one replay of the host.
void open_replay_window(state::tab_state::TabState& state, SessionSteps& steps, CollabClientSteps& client,
                        const util::ui_channel::GuiHandle& gui, const WindowSetup& setup, ReplayInfo replay) {
  // Without an installed opener the replay gets no window, though the caller has already shown its
  // toast.
  if (!client.open_session_renderer) return;
  SessionRendererRequest request{
      std::move(replay.replay_name),
      std::move(replay.game_version),
      std::move(replay.map_image_png),
      setup.options,
      setup.debug_mode,
      RendererHandles{state.gpu_encoder_warning_suppressed, state.window_sizes, state.save_wakeup},
      std::move(replay.map_name)};
  std::shared_ptr<RendererWindow> window = client.open_session_renderer(std::move(request));
  if (!window) return;
  // The id is still valid here because the moves above took other fields of the replay. Binding
  // comes before listing, so a window of a live session enters the list with its id and frame
  // channel in place.
  if (steps.joined_session) bind_session_window(steps, gui, *window, replay.replay_id);
  steps.renderer_windows->with([&](WindowList& windows) { windows.push_back(std::move(window)); });
}

// The flag is cleared before the entry goes, so whoever else still holds the window sees it as
// closed. The iterator must point at an entry, not at the end.
void close_window_at(WindowList& windows, WindowList::iterator it) {
  (*it)->open->store(false);
  windows.erase(it);
}

void on_session_info(state::tab_state::TabState& state, SessionSteps& steps, CollabClientSteps& client,
                     const util::ui_channel::GuiHandle& gui, std::vector<ReplayInfo>& replays) {
  krev_core::logging::get("quillhaven::app")->debug("SessionInfoReceived: {} open replay(s)", replays.size());
  const WindowSetup setup = copy_window_setup(state, steps);
  // Replays past the limit get neither a window nor a toast; the first ones in the host's order
  // win.
  const std::size_t count = std::min(replays.size(), MAX_SESSION_REPLAY_WINDOWS);
  for (std::size_t i = 0; i < count; ++i) {
    // The toast reads the name first, because the next call moves the replay's strings away.
    add_toast(state, Toast::Level::Info, message("ui.messages.joined_session", "name", replays[i].replay_name));
    open_replay_window(state, steps, client, gui, setup, std::move(replays[i]));
  }
}

// True when the host opens replays too fast and the session was left.
bool spam_guard_trips(state::tab_state::TabState& state, SessionSteps& steps, CollabClientSteps& client) {
  const Clock::time_point now = client.now();
  auto& times = client.replay_open_times;
  // The new opening is counted before the check. If the limit were 5, the sixth opening inside the
  // time window would trip the guard and the fifth would not.
  times.push_back(now);
  while (!times.empty()) {
    const Clock::time_point front = times.front();
    // A time after now (a clock that stepped) has no known age and stays.
    if (front > now || std::chrono::duration_cast<std::chrono::seconds>(now - front) < kReplayOpeningWindow) break;
    times.pop_front();
  }
  if (times.size() <= kMaxReplayOpenings) return false;
  add_toast(state, Toast::Level::Error, message("ui.messages.replay_spam_protection"));
  // Leave has to be sent before the reset, which drops the command sender along with the session.
  if (steps.joined_session) send_or_drop(steps.joined_session->commands, command::Leave{});
  steps.joined_session.reset();
  // Cleared so that openings from this session do not count against the next one.
  times.clear();
  return true;
}

// Makes room for one more window. New windows are appended, so the first bound one in the list is
// the oldest; windows without a replay id are neither counted nor closed.
void evict_oldest_bound_window(SessionSteps& steps) {
  steps.renderer_windows->with([](WindowList& windows) {
    const auto is_bound = [](const auto& window) { return bound_replay(*window).has_value(); };
    // Closed windows that are still listed count too, as the test looks at the id and not at the
    // open flag.
    if (static_cast<std::size_t>(std::ranges::count_if(windows, is_bound)) < MAX_SESSION_REPLAY_WINDOWS) return;
    close_window_at(windows, std::ranges::find_if(windows, is_bound));
  });
}

// A window the user closed does not count, so a new announcement of its replay opens another one.
// An unbound window has an empty id, which equals no replay id.
bool has_open_window_for(SessionSteps& steps, std::uint64_t replay_id) {
  return steps.renderer_windows->with([&](const WindowList& windows) {
    return std::ranges::any_of(
        windows, [&](const auto& window) { return window->open->load() && bound_replay(*window) == replay_id; });
  });
}

void on_replay_opened(state::tab_state::TabState& state, SessionSteps& steps, CollabClientSteps& client,
                      const util::ui_channel::GuiHandle& gui, ReplayInfo& replay) {
  // The host announces every open replay again after a join; the replay listed at the join has its window.
  if (has_open_window_for(steps, replay.replay_id)) {
    krev_core::logging::get("quillhaven::app")->debug("ReplayOpened: replay {} already has a window", replay.replay_id);
    return;
  }
  // Runs after the duplicate check, otherwise a repeated announcement would close a window without
  // opening one.
  evict_oldest_bound_window(steps);
  add_toast(state, Toast::Level::Info, message("ui.messages.host_opened_replay", "name", replay.replay_name));
  open_replay_window(state, steps, client, gui, copy_window_setup(state, steps), std::move(replay));
}

void on_replay_closed(state::tab_state::TabState& state, SessionSteps& steps, std::uint64_t replay_id) {
  steps.renderer_windows->with([&](WindowList& windows) {
    for (auto it = windows.begin(); it != windows.end();) {
      if (bound_replay(**it) == replay_id) {
        (*it)->open->store(false);
        it = windows.erase(it);
      } else {
        ++it;
      }
    }
    // Declared outside the locked block: the sink is moved here and destroyed after the session
    // lock is released, so its channel end and repaint callback are not torn down under that lock.
    FrameSink dropped;
    {
      std::lock_guard lock(steps.session_state->lock);
      auto& sinks = steps.session_state->frame_sinks;
      if (auto sink = sinks.find(replay_id); sink != sinks.end()) {
        dropped = std::move(sink->second);
        sinks.erase(sink);
      }
    }
    add_toast(state, Toast::Level::Info, message("ui.messages.host_closed_replay"));
  });
}

}  // namespace

// Can be called again for a window that is already listed: each call makes a new channel and
// replaces the window's receiving end. It takes the window's shared state first and the session
// lock inside it; code that needs both must keep that order.
void bind_session_window(SessionSteps& steps, const util::ui_channel::GuiHandle& gui, RendererWindow& window,
                         std::uint64_t replay_id) {
  auto [sender, receiver] = peer::make_channel<FrameItem>(FRAME_CHANNEL_CAPACITY);
  peer::RepaintCallback repaint = repaint::repaint_notifier(gui, replay_id);
  // Without a joined session the window gets a default sender, which is connected to nothing.
  Sender<SessionAction> actions = steps.joined_session ? steps.joined_session->actions : Sender<SessionAction>{};
  window.shared->with([&](RendererShared& shared) {
    shared.session_replay_id = replay_id;
    shared.session = steps.session_state;
    shared.session_action_tx = std::move(actions);
    shared.frame_rx = std::make_shared<Receiver<FrameItem>>(std::move(receiver));
    // The receiver is already in the window when the sink is registered, so frames sent from then
    // on have a place to arrive.
    std::lock_guard lock(steps.session_state->lock);
    steps.session_state->register_frame_sink(replay_id, FrameSink{std::move(sender), std::move(repaint)});
  });
}

// A window left on the host's last frame would look live: it stops and says so until it is closed.
void mark_session_ended(RendererWindow& window) {
  window.shared->with([](RendererShared& shared) { shared.playing = false; });
  if (!window.toasts) return;
  window.toasts->with([](std::vector<Toast>& toasts) {
    toasts.push_back(Toast{Toast::Level::Warning, message("ui.messages.session_ended"), std::nullopt, false});
  });
}

void end_client_session(SessionSteps& steps) {
  steps.renderer_windows->with([](WindowList& windows) {
    // A window the user closed stays listed only while its session lasts.
    std::erase_if(windows, [](const auto& window) { return !window->open->load() && bound_replay(*window); });
    // The ended windows are found by their replay id, so this pass comes before the windows are
    // detached.
    for (const auto& window : windows) {
      if (bound_replay(*window)) mark_session_ended(*window);
    }
  });
  detach_session_windows(steps);
  steps.joined_session.reset();
  // The state is cleared last and in place, as windows may hold the same shared object.
  std::lock_guard lock(steps.session_state->lock);
  steps.session_state->reset();
}

void handle_collab_events(state::tab_state::TabState& state, SessionSteps& steps, CollabClientSteps& client,
                          const util::ui_channel::GuiHandle& gui) {
  if (!steps.joined_session) return;
  // What is queued now; later events wait for the next frame.
  std::vector<SessionEvent> events;
  while (auto next = steps.joined_session->events.try_recv()) events.push_back(std::move(*next));
  // The events were moved out of the queue first because a handler may reset joined_session, and
  // the queue with it. Handlers that do so return true, and the rest of the batch is dropped.
  for (SessionEvent& event : events) {
    const bool stop = std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, event::Started>) {
            add_toast(state, Toast::Level::Info, message("ui.messages.connected_to_session"));
          } else if constexpr (std::is_same_v<E, event::Ended>) {
            add_toast(state, Toast::Level::Info, message("ui.messages.session_ended"));
            end_client_session(steps);
            return true;
          } else if constexpr (std::is_same_v<E, event::Error>) {
            add_toast(state, Toast::Level::Error, message("ui.messages.session_error_generic", "msg", e.text));
            end_client_session(steps);
            return true;
          } else if constexpr (std::is_same_v<E, event::Rejected>) {
            add_toast(state, Toast::Level::Error, rejection_text(e.reason));
            // A refusal just drops the session; unlike Ended and Error it does not touch the
            // windows or the session state.
            steps.joined_session.reset();
            return true;
          } else if constexpr (std::is_same_v<E, event::SessionInfoReceived>) {
            on_session_info(state, steps, client, gui, e.open_replays);
          } else if constexpr (std::is_same_v<E, event::ReplayOpened>) {
            // The guard counts every announcement, including one for a replay that already has a
            // window.
            if (spam_guard_trips(state, steps, client)) return true;
            on_replay_opened(state, steps, client, gui, e.replay);
          } else if constexpr (std::is_same_v<E, event::ReplayClosed>) {
            on_replay_closed(state, steps, e.replay_id);
          }
          // Event types without a branch above are ignored and the batch goes on.
          return false;
        },
        event);
    if (stop) return;
  }
}

}  // namespace quillhaven::collab::joined_session
