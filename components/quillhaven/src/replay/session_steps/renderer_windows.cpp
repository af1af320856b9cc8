/*
 * Draws the replay renderer windows, drops the closed ones and opens new ones. While a session is
 * hosted, each open window is connected to its channels and its replay is announced once loaded.
 * Three kinds of lock are involved: the one of the window list, the one of each window's shared
 * data taken inside it, and the one of the settings, which also covers the saved render options.
 * Opening prepares the replay first, then collects other perspectives, and adds the window to the
 * list last.
 */
#include "quillhaven/replay/session_steps/session_steps.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/replay/window/opener.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <spdlog/spdlog.h>
#include "quillhaven_viewmodel/tactics/naming.hpp"

#include <filesystem>
#include <shared_mutex>
#include <utility>

namespace quillhaven::replay::session_steps {

namespace {

constexpr std::string_view kTitlePrefix = "Replay Renderer - ";

std::string map_name_for(const SessionSteps& steps, std::string_view map_id) {
  // A lookup set in the steps goes first, and the view model's own table serves when there is
  // none.
  return steps.map_display_name ? steps.map_display_name(map_id)
                                : quillhaven_viewmodel::tactics::map_display_name(map_id);
}

// The settings take the window's changed display options and its GPU-encoder warning choice.
void write_back_settings(state::tab_state::TabState& state, SessionSteps& steps, RendererWindow& window) {
  // The exchange leaves nothing pending, so each change is stored once. The window's lock is
  // released before the settings lock is taken.
  std::optional<state::render_options::SavedRenderOptions> options =
      window.pending_render_options->with([](auto& pending) { return std::exchange(pending, std::nullopt); });
  if (options) {
    // The render options lie in the steps but are guarded by the settings lock, which open_with
    // also holds while it reads them.
    auto write = state.settings->write();
    steps.render_options = std::move(*options);
  }
  const bool suppress = window.suppress_gpu_encoder_warning->load();
  bool stored = false;
  {
    // The braces end the read lock before the write lock below is asked for. In a frame without a
    // change no write lock is taken for this value.
    auto read = state.settings->read();
    stored = state.settings->value().settings.suppress_gpu_encoder_warning;
  }
  if (stored != suppress) {
    auto write = state.settings->write();
    state.settings->value().settings.suppress_gpu_encoder_warning = suppress;
  }
}

// Works in two stages under the window's lock, and can be called every frame. The first stage
// gives the window an id and the session's channels, and the presence of the id keeps it from
// running again. The second announces the replay, possibly many frames later when loading is done,
// and session_header_sent marks it as finished.
void wire_and_announce(state::tab_state::TabState& state, SessionSteps& steps, RendererWindow& window) {
  CollabSession& session = *steps.hosted_session;
  window.shared->with([&](RendererShared& shared) {
    if (!shared.session_replay_id) {
      // The counter lives in the tab state, so windows get different ids: if it stands at 7, this
      // window gets 7 and the next one 8.
      const std::uint64_t id = state.next_session_replay_id++;
      shared.session_replay_id = id;
      shared.session_frame_tx = session.frames;
      shared.session_action_tx = session.actions;
      shared.session_header_tx = session.commands;
      shared.session = steps.session_state;
      // A frame made before the channels were set was not sent through them, so it is sent here.
      if (shared.frame) {
        krev_core::logging::get("quillhaven::app")
            ->debug("Auto-wire: first frame already available, broadcasting (replay_id={})", id);
        static_cast<void>(shared.session_frame_tx.try_send(window::session_frame_of(*shared.frame, id)));
      }
    }
    if (shared.session_header_sent || !shared.load_status.ready() || !shared.session_replay_id) return;
    // The window's own map name wins over the announced map id. If both are missing the name is
    // empty, which makes the display name fall back to the title.
    const std::string map_name = shared.map_name.value_or(shared.announcement.map_id.value_or(""));
    // The shown name: the one announced, else the map's, else the window's title.
    std::string display_name;
    if (shared.announcement.display_name) {
      display_name = *shared.announcement.display_name;
    } else if (!map_name.empty()) {
      display_name = map_name_for(steps, map_name);
    } else {
      std::string_view title = window.title;
      // "Replay Renderer - Alpha" becomes "Alpha", and a title without the prefix is used whole.
      if (title.starts_with(kTitlePrefix)) title.remove_prefix(kTitlePrefix.size());
      display_name = std::string(title);
    }
    ReplayInfo info = window::session_replay_info(shared, *shared.session_replay_id, std::move(display_name));
    info.map_name = map_name;
    // The announced image is encoded only if the info has no picture yet, and the flag set below
    // keeps this work to one time per session.
    if (info.map_image_png.empty() && shared.announcement.map_image) {
      info.map_image_png = encode_map_png(*shared.announcement.map_image);
    }
    send_or_drop(shared.session_header_tx, command::OpenReplay{std::move(info)});
    shared.session_header_sent = true;
  });
}

}  // namespace

void run_renderer_windows(state::tab_state::TabState& state, SessionSteps& steps) {
  steps.plaintext_viewers->with([](std::vector<PlaintextViewer>& viewers) {
    for (const PlaintextViewer& viewer : viewers) {
      if (viewer.show) viewer.show();
    }
    // Removal waits until the drawing loop is over, as erasing inside it would invalidate the
    // iteration.
    std::erase_if(viewers, [](const PlaintextViewer& viewer) { return !viewer.open->load(); });
  });

  steps.renderer_windows->with([&](std::vector<std::shared_ptr<RendererWindow>>& windows) {
    // Filled in rising order, which the erasing at the end relies on.
    std::vector<std::size_t> closed;
    for (std::size_t index = 0; index < windows.size(); ++index) {
      RendererWindow& window = *windows[index];
      if (!window.open->load()) {
        const bool wired = window.shared->with([](const RendererShared& s) { return s.session_replay_id.has_value(); });
        // A window that shows another host's replay stays while the joined session lasts.
        if (!(wired && steps.joined_session)) closed.push_back(index);
        continue;
      }
      if (window.show) window.show();
      // Comes after the drawing, so a choice made in this frame's controls can be stored in the
      // same frame.
      write_back_settings(state, steps, window);
      // Tried every frame instead of at opening, because the session may start after the window
      // opened and the replay may still be loading.
      if (steps.hosted_session) wire_and_announce(state, steps, window);
    }
    for (std::size_t index : closed) {
      RendererWindow& window = *windows[index];
      window.shared->with([&](RendererShared& shared) {
        // Marking the header as sent and emptying its channel keeps a closing window from being
        // announced.
        shared.session_header_sent = true;
        shared.session_header_tx = {};
        // Only a window that was given an id is known to the session by one, so the others close
        // without a message.
        if (shared.session_replay_id && steps.hosted_session) {
          send_or_drop(steps.hosted_session->commands, command::CloseReplay{*shared.session_replay_id});
        }
      });
    }
    // Goes from the back so that the remaining indices stay right. With 1 and 3 closed, erasing 3
    // first leaves 1 in place, while erasing 1 first would move the other window to 2.
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
      windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(*it));
  });
}

namespace {

// `perspectives` is asked after the replay was prepared, as the window is about to open.
bool open_with(state::tab_state::TabState& state, SessionSteps& steps, const std::string& path,
               const std::function<std::vector<AlternatePerspective>()>& perspectives) {
  // Each early return leaves the window list unchanged, and true means that a window was added.
  if (!state.krev_data) return false;
  const RendererPorts& ports = steps.renderer;
  if (!ports.prepare_replay || !ports.open_playback) return false;
  std::shared_ptr<const collab::window_openers::PreparedReplay> prepared = ports.prepare_replay(path);
  if (!prepared) return false;
  std::vector<AlternatePerspective> merged = perspectives();
  bool debug_mode = false;
  {
    auto read = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
  }
  std::shared_ptr<RendererWindow> window;
  {
    // Held during the call because the render options are handed over from the steps, and
    // write_back_settings replaces them under the write lock of the same settings.
    auto read = state.settings->read();
    window = ports.open_playback(
        prepared, std::move(merged), steps.render_options,
        RendererHandles{state.gpu_encoder_warning_suppressed, state.window_sizes, state.save_wakeup}, debug_mode);
  }
  if (!window) return false;
  steps.renderer_windows->with([&](auto& windows) { windows.push_back(std::move(window)); });
  return true;
}

}  // namespace

bool open_replay_renderer(state::tab_state::TabState& state, SessionSteps& steps, const std::string& path,
                          bool from_workspace, state::task::WorkspaceId workspace) {
  // The lambda may capture by reference because open_with calls it before returning and does not
  // keep it.
  return open_with(state, steps, path, [&]() -> std::vector<AlternatePerspective> {
    if (!from_workspace || !steps.renderer.alternate_perspectives) return {};
    return steps.renderer.alternate_perspectives(path, workspace);
  });
}

bool open_replay_renderer(state::tab_state::TabState& state, SessionSteps& steps, const std::string& path,
                          std::vector<AlternatePerspective> perspectives) {
  // Moves the list out, which is fine because open_with asks for it at most once.
  return open_with(state, steps, path, [&] { return std::move(perspectives); });
}

std::vector<AlternatePerspective> workspace_alternate_perspectives(const state::tab_state::TabState& state,
                                                                   const std::string& path,
                                                                   state::task::WorkspaceId workspace) {
  const state::replay_workspace::ReplayWorkspace* found = nullptr;
  // Id 0 stands for the workspace held directly in the state, and other ids are looked up in the
  // map. An unknown id yields no perspectives.
  if (workspace.value() == 0) {
    found = &state.replay_workspace;
  } else if (const auto it = state.workspaces.find(workspace); it != state.workspaces.end()) {
    found = &it->second;
  }
  if (found == nullptr) return {};
  const std::filesystem::path wanted(path);
  // A replay a parse holds may be the one asked for; its path is known only under its lock.
  bool passed_busy = false;
  for (const auto& replay : found->open_replays()) {
    if (!replay) continue;
    // Does not wait for the lock, so a replay held by a parse cannot stall the caller.
    std::shared_lock lock(replay->lock, std::try_to_lock);
    if (!lock.owns_lock()) {
      passed_busy = true;
      continue;
    }
    // Paths are compared as written, without asking the file system, so "a/b" and "a/./b" count as
    // different.
    if (replay->path != wanted) continue;
    std::vector<AlternatePerspective> out;
    out.reserve(replay->alt_perspectives.size());
    // The bytes are copied while the lock is held, so the result no longer depends on the replay.
    for (const auto& perspective : replay->alt_perspectives) {
      out.push_back({{perspective.raw_meta.begin(), perspective.raw_meta.end()},
                     {perspective.packet_data.begin(), perspective.packet_data.end()}});
    }
    return out;
  }
  // Reached when no replay that could be locked had the path. The log line tells this doubtful
  // case from a plain miss, as both return an empty list.
  if (passed_busy) {
    krev_core::logging::get("quillhaven::app")
        ->info("a replay open in workspace {} is busy; the renderer window opens without other perspectives",
               workspace.value());
  }
  return {};
}

}  // namespace quillhaven::replay::session_steps
