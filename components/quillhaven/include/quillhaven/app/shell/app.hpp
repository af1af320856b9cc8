#pragma once
// The application object: it owns the working state, runs the per-frame logic and draws the main
// window's panels each frame, and makes the final save at exit.

#include "krev_core/logging.hpp"
#include "quillhaven/app/clipboard/image_clipboard.hpp"
#include "quillhaven/app/file_drop/file_drop.hpp"
#include "quillhaven/app/frame/config_checks.hpp"
#include "quillhaven/app/frame/exit_save.hpp"
#include "quillhaven/app/frame/main_panels.hpp"
#include "quillhaven/app/frame/ports.hpp"
#include "quillhaven/app/frame_windows/windows.hpp"
#include "quillhaven/app/main_dock/main_dock.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/status_area/status_area.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven_config::tables {
class Runtime;
}
namespace quillhaven::app::gui_setup {
struct GuiOptions;
struct AppliedFonts;
}
namespace quillhaven::app::textures {
class TextureUploader;
}
namespace quillhaven::app::file_picker {
class PickerHost;
}

namespace quillhaven::app::shell {

class App;
using FrameStep = std::function<void(App&)>;

// The frame steps that other features supply, in the order the frame runs them. A step that is not
// there is skipped.
struct FrameSteps {
  // Working-state calls, before the configuration checks.
  FrameStep apply_replay_folder_events;
  FrameStep apply_session_stats_request;
  FrameStep send_clan_history_at_start;
  FrameStep show_update_notice;
  FrameStep handle_update_checks;
  // After the configuration checks.
  FrameStep consent_windows;  // build consent, replay migration, refresh
  FrameStep pending_workspace_loads;
  FrameStep download_dialog;
  FrameStep language_dialog;
  FrameStep crash_error_about_windows;  // in this order
  FrameStep confirmation_window;
  FrameStep session_start;  // network warning and the start of a session
  FrameStep hosted_session_events;
  FrameStep joined_session_events;  // every frame, also without a session
  FrameStep renderer_windows;       // with the plain-text viewers
  FrameStep tactics_boards;
  FrameStep ship_assets;  // and the realtime armor views
  FrameStep dropped_files;
  FrameStep clipboard;     // what background threads asked to put on the clipboard
  FrameStep save_dialogs;  // the save dialogs that background threads wait for
  FrameStep game_fonts;    // a loaded build's fonts that wait for the asset cache
};

// What the main window's drawing hands to others: the menus, the status panel and the palette.
struct FrameUiParts {
  frame::MainMenuContents menus;
  FrameStep status_panel;
  // Before the dock: the effective theme is read into the working state and the tab header
  // rectangles of the last frame are emptied.
  FrameStep before_dock;
  FrameStep command_palette;  // drawn after the dock, so it lies above it
  // The Search tab's requests after the dock: bringing the tab forward, opening or rendering a found replay.
  FrameStep search_requests;
  // Applies the result of a background task that ended; failed tasks are handled before it.
  std::function<void(App&, state::task::BackgroundTaskOutcome)> task_outcome;
};

// Red, green, blue, alpha, each 0 to 1.
using ClearColour = std::array<float, 4>;
// The window's clear colour: the default grey 12 with alpha 180, premultiplied (8/255) whatever the
// theme. The call that moves `calls` from 1 to 2 (the first frame has been presented) runs
// `clear_marker`; the count stops at 2, so the marker goes exactly once and never on the first call.
ClearColour clear_colour_step(std::atomic<std::uint32_t>& calls, const std::function<void()>& clear_marker);

// A file or folder the user is asked for through the program's own picker.
struct PickRequest {
  enum class Kind : std::uint8_t { OpenFile, Folder, SaveFile };
  PickRequest() = default;
  // The short forms `{kind}` and `{kind, filter_name, extension}` leave the rest empty.
  PickRequest(Kind kind_, std::string filter_name_ = {}, std::string extension_ = {}, std::string title_ = {},
              std::string proposed_name_ = {}, std::filesystem::path start_folder_ = {}, bool export_target_ = false)
      : kind(kind_),
        filter_name(std::move(filter_name_)),
        extension(std::move(extension_)),
        title(std::move(title_)),
        proposed_name(std::move(proposed_name_)),
        start_folder(std::move(start_folder_)),
        export_target(export_target_) {}
  Kind kind = Kind::OpenFile;
  std::string filter_name;    // "Krev Replays"; empty for a folder
  std::string extension;      // without the dot; empty: every file
  std::string title;          // empty: the kind's own title
  std::string proposed_name;  // the file name a save starts with
  // Empty: for an export (every save) the last export's folder, else where the last question ended.
  std::filesystem::path start_folder;
  bool export_target = false;  // a folder chosen to receive exported files
};
// Called with the chosen path on the frame the picker is answered; a cancel calls nothing.
using PickAnswer = std::function<void(App&, const std::filesystem::path&)>;

// What the palette's actions reach beyond the working state. An empty one shows its feature as not
// available.
struct MenuActionPorts {
  std::function<void(PickRequest, PickAnswer)> pick;
  // Installs a constants file the user chose.
  std::function<void(App&, const std::filesystem::path&)> import_constants;
  std::function<bool(App&, state::task::WorkspaceId, const std::filesystem::path& folder)> start_directory_scan;
  // Start "reconcile-index" (without re-indexing) and "send-replays-to-hullforge"; the palette has checked
  // that game data, the database and the runtime are there.
  std::function<std::optional<state::task::BackgroundTask>(App&)> index_all_replays;
  std::function<std::optional<state::task::BackgroundTask>(App&, std::set<std::filesystem::path> paths,
                                                           bool ignore_cache)>
      send_all_replays;
  std::function<std::optional<std::filesystem::path>()> log_directory;
  std::function<void(const std::string&)> set_clipboard;
};

// What the window tells the frame logic.
struct FrameInput {
  bool minimised = false;
  // The files hovering over the window and dropped on it in this frame.
  file_drop::FileDropInput files{};
};

// What the construction reads besides the working state.
struct AppOptions {
  // The previous run's panic log; the crash window shows it when it exists.
  std::optional<std::filesystem::path> panic_log;
};

class App {
 public:
  // Builds the application around `state`; without one, a working state with no services.
  explicit App(std::unique_ptr<state::tab_state::TabState> state = nullptr, const AppOptions& options = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Once per frame, on the GUI thread, inside an ImGui frame. Does nothing while minimised.
  void frame_logic(const FrameInput& input);
  // Draws the top panel with the menu bar, the status panel, the dock of main tabs, then the palette
  // and the Search tab's requests.
  void frame_ui();
  // The window's clear colour, asked once per frame; its second call removes the start-up marker.
  ClearColour clear_colour();
  // Carries out an action chosen in the command palette (or a menu).
  void handle_menu_action(state::palette::PaletteAction action);
  // Starts the load of a replay the user chose; without loaded game data the path is dropped.
  void load_replay_file(const std::filesystem::path& path);
  // Takes the outcome of one finished background task: a failure becomes a log line and a toast (or
  // the download plan for a missing build), a result goes to its handler.
  void poll_background_results(state::task::BackgroundTaskOutcome outcome);
  // Takes the main dock from the persisted records (the default when they hold none); for a start-up that
  // loads the records after building the App.
  void restore_dock();
  // Brings a main tab to the front; a replay tab, Search or the mod manager is opened when the dock has none.
  void focus_or_open_tab(const state::tabs::AppTab& tab);
  // Shows a warning toast that a feature is not part of this build yet.
  void report_not_available(std::string_view feature);
  // The exit hook: the final save, waiting at most 5 seconds. A second call does nothing.
  void shutdown();
  // One frame of both hooks, for callers that run the frame themselves.
  void draw(const FrameInput& input = {}) {
    frame_logic(input);
    frame_ui();
  }

  // Declared first so that it goes last: dropping it writes out what everything else logged.
  std::unique_ptr<krev_core::logging::LogGuard> log_guard;
  std::unique_ptr<state::tab_state::TabState> state;
  // The networking thread's results; dropping it closes the channel.
  std::unique_ptr<state::tab_state::NetworkResultReceiver> networking;

  std::shared_ptr<quillhaven_config::tables::Runtime> app_runtime;
  std::vector<frame::ArmorViewerHandle> armor_viewer_windows;
  frame::ConfigEdges config_edges;  // twitch_token_was_invalid, game_dir_was_invalid
  // show_build_consent, show_replay_migration, show_refresh_persisted_data
  frame_windows::ConsentWindows consent;
  bool show_language_selection = false;
  // crash_report, show_crash_window, error_message, show_error_window, show_about
  frame_windows::InfoWindows info;
  // The outside pages of the menus and windows, and what reaches the browser, clipboard and window.
  menus::Links links;
  std::shared_ptr<menus::GuiCommands> gui_commands;
  // This build's update check from the File menu; none where the program has no updater.
  std::function<void()> start_update_check;
  // False when the build was configured without a verifying key: the File menu then says it has no self-update.
  bool self_update_in_build = true;
  // Starts "reconcile-index" with every replay re-parsed and its stored data rewritten; none when the
  // working state lacks what a refresh needs (game data, the database). The refresh window's Refresh
  // runs it; without it the refresh is reported as not available.
  std::function<std::optional<state::task::BackgroundTask>(App&)> start_full_reindex;
  // Removes the render-mode start-up marker; the clear colour's second call runs it.
  std::function<void()> clear_startup_marker;
  std::filesystem::path panic_log;  // deleted when the crash window is closed
  std::uint64_t last_seen_settings_counter = 0;
  // The number of background tasks the status area counted when it last drew them.
  std::uint64_t last_seen_task_count = 0;
  // replay_to_reopen, scan_followup and the extraction progress.
  status_area::TaskBookkeeping task_bookkeeping;
  // The pending workspace requests, the download plan window and the game folder check.
  status_area::StatusLinks status_links;
  state::task::SaveTask save;  // save_shutdown and save_task
  // Starts the game for "open in game".
  std::shared_ptr<frame_windows::ProcessLauncher> launcher = std::make_shared<frame_windows::SpawnProcessLauncher>();
  // Screenshots of a frame that the window asks for (a chart copied as an image).
  std::shared_ptr<clipboard::ScreenshotMailbox> screenshots = std::make_shared<clipboard::ScreenshotMailbox>();
  // Starts the load of a dropped or chosen replay; the services put the real load thread here.
  std::shared_ptr<file_drop::ReplayLoadStarter> replay_loader;
  // The palette's ship list from the current build's game data; none while no game data is loaded.
  std::function<std::optional<state::palette::ShipList>()> palette_ship_list;
  // This frame's hovering and dropped files, for the drop step.
  file_drop::FileDropInput files;
  // The height of the status panel at the bottom of the main window when it was last drawn.
  float status_panel_height = 0.0F;
  // Builds the 3D viewport's shared GPU objects; set only while a window with a GPU context runs.
  std::function<std::shared_ptr<viewport_3d::Viewport3dRenderer>()> build_viewport_3d_renderer;

  // The GUI's temporary memory.
  std::shared_ptr<state::ui_memory::UiMemory> gui_memory = std::make_shared<state::ui_memory::UiMemory>();
  frame::FramePorts ports;
  FrameSteps steps;
  FrameUiParts ui_parts;
  MenuActionPorts menu_ports;
  // The program's own file and folder picker: `menu_ports.pick` asks it, the frame draws it last.
  std::shared_ptr<file_picker::PickerHost> file_picker;
  // The main tabs as the user arranged them (restored from the records); stored for the save when changed.
  main_dock::MainDock dock;
  // The window's GUI options (zoom, theme preference, styles); none in a headless App.
  gui_setup::GuiOptions* gui_options = nullptr;
  // The window's atlas fonts by family (the game's font among them); none in a headless App.
  const gui_setup::AppliedFonts* gui_fonts = nullptr;
  // Changes the window's fonts before its next frame (the game's fonts of a loaded build); none headless.
  std::function<void(Window::FontChange)> change_fonts;
  // Uploads the renderer windows' and replay previews' textures on the GUI thread; none headless.
  std::shared_ptr<textures::TextureUploader> texture_uploader;
  // What the main tabs keep between frames: the bodies other features draw, the unpacker and mod manager.
  main_tabs::MainTabs main_tabs;
  std::unique_ptr<dock::TabViewer<state::tabs::AppTab>> tab_viewer;
};

struct AppHooks {
  // Checks the renderer the window got; an error fails the start.
  std::function<std::expected<void, std::string>(std::string_view renderer)> accept_renderer;
  // Called once the window and its renderer run, before the first frame (the application's construction).
  std::function<void()> app_created;
  // Removes the render-mode start-up marker; run by the application's clear colour on the second frame.
  std::function<void()> second_frame_begins;
  // Builds the application object; without it, an App with no services.
  std::function<std::unique_ptr<App>()> create_app;
};

// Draws frames only when something asks for one: input, a repaint request now, or a delayed one whose
// time has come. Between frames it sleeps in the window system's event wait. Returns when the window is
// asked to close or at `stop_at`; the count is the number of frames drawn.
struct FrameLoopOptions {
  std::optional<std::chrono::steady_clock::time_point> stop_at;
  // Called after each drawn frame.
  std::function<void()> after_frame;
  // Asked before each frame and after each wake-up.
  std::function<bool()> stop_requested;
  // A requested screenshot is taken of the next frame and handed to the frame after it.
  clipboard::ScreenshotMailbox* screenshots = nullptr;
};
std::uint64_t run_frame_loop(Window& window, const std::function<void(const FrameInput&)>& draw,
                             const FrameLoopOptions& options = {});

// Opens the window and runs the frame loop until it is closed (or the process is asked to
// terminate), then runs the exit hook. A window or renderer that cannot start is the failure text.
// An exception thrown by a frame runs the panic hook at once and leaves as krev_core::Panic, without
// the exit hook.
[[nodiscard]] std::expected<void, std::string> run_app(const WindowOptions& options, const AppHooks& hooks = {});

}  // namespace quillhaven::app::shell
