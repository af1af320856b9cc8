#include "quillhaven/app/shell/app.hpp"

#include "app_parts.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/try.hpp"
#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven/app/frame/config_checks.hpp"
#include "quillhaven/app/frame/end_of_frame.hpp"
#include "quillhaven/app/frame/frame_start.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/main_tabs/dock_calls.hpp"
#include "quillhaven/app/shell/frame_activity.hpp"
#include "quillhaven/app/shell/input_script.hpp"
#include "quillhaven/app/textures/gl_textures.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <semaphore.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

namespace quillhaven::app::shell {
namespace {

std::unique_ptr<state::tab_state::TabState> working_state_without_services() {
  // The Hullforge site's client comes with the networking layer; until then the state holds an inert one.
  return state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
}

void run_step(const FrameStep& step, App& app) {
  if (step) step(app);
}

}  // namespace

App::App(std::unique_ptr<state::tab_state::TabState> working_state, const AppOptions& options)
    : state(working_state ? std::move(working_state) : working_state_without_services()),
      tab_viewer(std::make_unique<main_tabs::AppTabViewer>(*state, main_tabs)) {
  main_tabs::use_dock_widget(main_tabs.bodies);
  restore_dock();
  detail::wire_app_parts(*this, options);
}

void App::restore_dock() {
  // Workspaces live for one run, so a stored tab of one has nothing to show any more.
  dock = main_dock::restore_main_dock(*state->records, [this](std::uint64_t workspace) {
    return state->workspaces.contains(state::task::WorkspaceId{workspace});
  });
}

void App::frame_logic(const FrameInput& input) {
  // Minimised: nothing runs and nothing counts down; results wait in their channels.
  if (input.minimised) return;
  state::tab_state::TabState& working = *state;
  files = input.files;
  if (!working.viewport_3d_renderer && build_viewport_3d_renderer) {
    working.viewport_3d_renderer = build_viewport_3d_renderer();
  }

  frame::run_frame_start(working, armor_viewer_windows, ports);

  run_step(steps.apply_replay_folder_events, *this);
  frame::take_session_stats_request(*gui_memory, working);
  run_step(steps.apply_session_stats_request, *this);
  run_step(steps.send_clan_history_at_start, *this);
  run_step(steps.show_update_notice, *this);
  run_step(steps.handle_update_checks, *this);
  frame::check_configuration(working, config_edges, ports, frame::krev_dir_field_has_focus());

  run_step(steps.consent_windows, *this);
  run_step(steps.pending_workspace_loads, *this);
  run_step(steps.download_dialog, *this);
  run_step(steps.language_dialog, *this);
  run_step(steps.crash_error_about_windows, *this);
  run_step(steps.confirmation_window, *this);
  run_step(steps.session_start, *this);
  run_step(steps.hosted_session_events, *this);
  run_step(steps.joined_session_events, *this);
  run_step(steps.renderer_windows, *this);
  run_step(steps.tactics_boards, *this);
  run_step(steps.ship_assets, *this);
  run_step(steps.dropped_files, *this);
  run_step(steps.clipboard, *this);
  run_step(steps.save_dialogs, *this);
  run_step(steps.game_fonts, *this);

  frame::run_end_of_frame(working, ports, last_seen_settings_counter, last_seen_task_count, ImGui::GetIO().DeltaTime);
}

void App::frame_ui() {
  // The panels first, so they keep their heights and the dock fills what remains.
  const float top = frame::top_panel_content(ui_parts.menus);
  run_step(ui_parts.status_panel, *this);
  run_step(ui_parts.before_dock, *this);
  // The dock reports this frame's headers afresh; a request to bring up the Search tab is carried out first.
  state->tab_header_rects.clear();
  if (state->focus_search_tab) {
    main_tabs::apply_focus_search_request(*state, dock);
    main_dock::store_main_dock(*state->records, dock);
  }
  frame::central_dock_area(
      top, [this] { main_dock::show_main_dock(dock, *tab_viewer, state->records.get()); }, status_panel_height);
  run_step(ui_parts.command_palette, *this);
  run_step(ui_parts.search_requests, *this);
  // Last, so that the modal picker lies above everything and its answer acts on this frame's state.
  if (file_picker) file_picker->draw();
}

ClearColour clear_colour_step(std::atomic<std::uint32_t>& calls, const std::function<void()>& clear_marker) {
  std::uint32_t seen = calls.load();
  while (seen <= 1 && !calls.compare_exchange_weak(seen, seen + 1)) {
  }
  if (seen == 1 && clear_marker) clear_marker();
  constexpr float kGrey = 8.0F / 255.0F;  // round(12 * 180 / 255)
  return {kGrey, kGrey, kGrey, 180.0F / 255.0F};
}

ClearColour App::clear_colour() {
  static std::atomic<std::uint32_t> calls{0};
  return clear_colour_step(calls, clear_startup_marker);
}

void App::focus_or_open_tab(const state::tabs::AppTab& tab) {
  main_tabs::focus_or_open_tab(dock, tab);
  main_dock::store_main_dock(*state->records, dock);
}

void App::shutdown() {
  // The replays a background pass has parsed and not yet written are written before the program ends.
  (void)task::indexing::write_queued_index_rows();
  frame::run_exit_save(save);
}

std::uint64_t run_frame_loop(Window& window, const std::function<void(const FrameInput&)>& draw,
                             const FrameLoopOptions& options) {
  using Clock = std::chrono::steady_clock;
  // ImGui lays a new window out over two frames, and hover and focus follow input one frame late, so
  // input is followed by one frame more than it strictly asks for.
  constexpr int kFramesAfterInput = 2;
  // A frame that leaves work for the next is followed by another, but a state that keeps changing on
  // its own does not keep the loop busy.
  constexpr int kMostSettlingFrames = 10;
  const util::ui_channel::GuiHandle gui = window.gui_handle();
  std::uint64_t frames = 0;
  int owed = 0;
  // The state the last frame, drawn by an earlier loop or by hand, left behind.
  FrameActivity last_activity = read_frame_activity();
  bool unsettled = false;
  int settling_frames = 0;
  while (!window.should_close()) {
    if (options.stop_requested && options.stop_requested()) break;
    const auto now = Clock::now();
    if (options.stop_at && now >= *options.stop_at) break;
    if (window.take_input() || window.has_queued_input()) owed = kFramesAfterInput;
    const bool asked = window.take_repaint_request(now) || owed > 0 ||
                       (options.screenshots != nullptr && options.screenshots->wants_frame());
    if (!window.minimised() && (asked || unsettled)) {
      if (owed > 0) --owed;
      const bool capture = options.screenshots != nullptr && options.screenshots->take_request();
      Screenshot shot;
      window.frame(
          [&] {
            if (options.screenshots != nullptr) options.screenshots->begin_frame();
            draw(FrameInput{false});
            // A blinking text cursor needs its own frames while a text field is being edited.
            if (ImGui::GetIO().WantTextInput)
              gui->request_repaint_after(std::chrono::milliseconds(530), std::source_location::current());
          },
          capture ? &shot : nullptr, [&] { return options.screenshots->top_window(); });
      if (capture) options.screenshots->deliver({shot.width, shot.height, std::move(shot.rgba)});
      const FrameActivity activity = read_frame_activity();
      settling_frames = asked ? 0 : settling_frames + 1;
      unsettled = frame_unsettled(last_activity, activity) && settling_frames < kMostSettlingFrames;
      last_activity = activity;
      ++frames;
      if (options.after_frame) options.after_frame();
      continue;
    }
    // While minimised, requests wait for the window to come back (restoring it is input).
    std::optional<Clock::time_point> until = window.minimised() ? std::nullopt : window.repaint_deadline();
    if (options.stop_at && (!until || *options.stop_at < *until)) until = options.stop_at;
    window.wait_events(until);
  }
  return frames;
}

namespace {

std::atomic<bool> termination_requested{false};
sem_t termination_signal;

// sem_post is safe in a signal handler; the watcher thread then wakes the frame loop.
extern "C" void request_termination(int) {
  termination_requested.store(true);
  sem_post(&termination_signal);
}

// The thread that turns a terminating signal into a frame. It is woken and joined on every way out of
// run_app, a failure included: it sleeps in sem_wait, which a stop request alone does not end.
class TerminationWatcher {
 public:
  explicit TerminationWatcher(util::ui_channel::GuiHandle gui) {
    static const bool semaphore_ready = sem_init(&termination_signal, 0, 0) == 0;
    if (!semaphore_ready) return;
    std::signal(SIGTERM, request_termination);
    std::signal(SIGINT, request_termination);
    thread_ = std::jthread([gui = std::move(gui)](std::stop_token stop) {
      while (!stop.stop_requested()) {
        while (sem_wait(&termination_signal) != 0) {
        }
        if (!stop.stop_requested()) gui->request_repaint(std::source_location::current());
      }
    });
  }
  ~TerminationWatcher() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    sem_post(&termination_signal);
    thread_.join();
  }
  TerminationWatcher(const TerminationWatcher&) = delete;
  TerminationWatcher& operator=(const TerminationWatcher&) = delete;

 private:
  std::jthread thread_;
};

// The window is every channel's and background job's default wake target while it is open.
class DefaultGuiScope {
 public:
  explicit DefaultGuiScope(util::ui_channel::GuiHandle gui) { util::ui_channel::set_default_gui(std::move(gui)); }
  ~DefaultGuiScope() { util::ui_channel::set_default_gui(nullptr); }
  DefaultGuiScope(const DefaultGuiScope&) = delete;
  DefaultGuiScope& operator=(const DefaultGuiScope&) = delete;
};

}  // namespace

std::expected<void, std::string> run_app(const WindowOptions& options, const AppHooks& hooks) {
  auto window = KREV_TRY(Window::open(options));
  const DefaultGuiScope default_gui(window->gui_handle());
  if (hooks.accept_renderer) {
    KREV_TRY(hooks.accept_renderer(window->renderer_name()));
  }
  if (hooks.app_created) hooks.app_created();
  std::unique_ptr<App> app = hooks.create_app ? hooks.create_app() : std::make_unique<App>();
  app->gui_options = &window->gui_context().options;
  app->gui_fonts = &window->gui_context().fonts;
  app->change_fonts = [w = window.get()](Window::FontChange change) { w->change_fonts(std::move(change)); };
  auto uploader = std::make_shared<textures::GlTextureUploader>(window->texture_changes());
  app->texture_uploader = uploader;
  gui_setup::apply_persisted_gui_settings(window->gui_context(), *app->state, [](std::string locale) {
    quillhaven_i18n::set_current_locale(std::move(locale));
  });
  app->build_viewport_3d_renderer = [] { return viewport_3d::Viewport3dRenderer::create(); };
  app->state->gui_context = window->gui_handle();
  app->state->task_results.set_wake_context(window->gui_handle());
  app->state->save_status->set_wake_context(window->gui_handle());
  // Quit in the File menu closes the window the same way as its own close button.
  app->gui_commands =
      std::make_shared<menus::DesktopGuiCommands>(app->launcher, [w = window.get()] { w->request_close(); });
  if (!app->clear_startup_marker) app->clear_startup_marker = hooks.second_frame_begins;

  // A terminating signal closes the window the normal way, so the exit path runs as on a click.
  const TerminationWatcher signal_watcher(window->gui_handle());

  // A test's script of input steps, when one is named.
  std::optional<InputScript> script = InputScript::from_environment(InputScript::Host{
      .key = [w = window.get()](int key, int action, int mods) { w->send_key(key, action, mods); },
      .character = [w = window.get()](unsigned int codepoint) { w->send_character(codepoint); },
      .resize = [w = window.get()](int width, int height) { w->set_size(width, height); },
      .read_pixels = [w = window.get()] { return w->read_pixels(); },
      .keep_drawing =
          [gui = window->gui_handle()](std::chrono::milliseconds delay) {
            gui->request_repaint_after(delay, std::source_location::current());
          },
      .close = [w = window.get()] { w->request_close(); },
      .report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
  });
  if (script) window->set_frame_hooks([&] { script->before_new_frame(); }, [&] { script->after_render(); });

  FrameLoopOptions loop;
  loop.after_frame = [&] {
    // Textures whose last handle went on another thread are deleted here, where the GL context is current.
    uploader->release_unused();
    // The save task reads the geometry off the GUI thread, where the window system cannot be asked.
    app->state->main_window_geometry->with(
        [&](std::optional<state::tab_state::MainWindowGeometry>& geometry) { geometry = window->geometry(); });
  };
  loop.stop_requested = [&] { return termination_requested.load(); };
  loop.screenshots = app->screenshots.get();
  try {
    (void)run_frame_loop(
        *window,
        [&](const FrameInput& input) {
          FrameInput with_files = input;
          for (auto& path : window->take_dropped_files()) with_files.files.dropped.push_back({std::move(path)});
          app->draw(with_files);
          window->set_clear_colour(app->clear_colour());
        },
        loop);
  } catch (const krev_core::Panic&) {
    throw;  // its hook has written the report
  } catch (const std::exception& failure) {
    // The crash log is written before the application's threads are stopped, which may take a while.
    krev_core::run_panic_hook(
        krev_core::PanicInfo{std::source_location::current(), failure.what(), std::this_thread::get_id()});
    throw krev_core::Panic(failure.what());
  }
  window->set_frame_hooks(nullptr, nullptr);
  app->shutdown();
  return {};
}

}  // namespace quillhaven::app::shell
