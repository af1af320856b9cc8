/*
 * Connects the application state to the chosen game folder. A background thread loads the game
 * data, its result is installed into the state, and the replay folder is then watched. The watcher
 * callback sorts file system events into two streams: a queue that the GUI drains and a channel to
 * the background replay parser. Installing has a fixed order: compare folders, reset, store the
 * new data, start the watcher, because each step reads what an earlier one left in the state or
 * the settings.
 */
#include "quillhaven/task/game_folder/game_folder.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/utf8.hpp"
#include "krev_replay_insights/fire_chance/sections.hpp"
#include "quillhaven/task/replay_parser/open_replay.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

namespace quillhaven::task::game_folder {
namespace {

namespace fs = std::filesystem;
using state::tab_state::TabState;
using state::tab_state::Toast;

constexpr std::string_view kTabStateTarget = "quillhaven::tab_state";

void error_toast(TabState& state, std::string_view key, const std::string& error) {
  std::string text = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), {{"error", error}});
  state.toasts->with(
      [&](std::vector<Toast>& toasts) { toasts.push_back(Toast::make(Toast::Level::Error, std::move(text))); });
}

// An entry exists when its metadata can be read, whatever its type.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  // status follows links, so a link whose target is gone counts as missing.
  const auto status = fs::status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

// Looks at the link itself, so a link to a replay is refused. A path that has vanished is refused
// as well. error is tested after the call, as && evaluates from left to right.
bool is_regular_file_not_link(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular && !error;
}

// The comparison is case-sensitive, and a file called just ".krevreplay" fails it, because a name
// with only a leading dot has no extension. The game's temp.krevreplay passes, so callers exclude
// it where needed.
bool is_replay_file_name(const fs::path& path) { return path.extension() == ".krevreplay"; }

}  // namespace

// Everything the load needs is gathered into the request on the calling thread, so the worker
// never touches the TabState. The returned task receives one outcome, even if the load throws.
state::task::BackgroundTask start_game_data_load(const TabState& state, const fs::path& game_dir,
                                                 const FolderServices& services) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  data::game_data::GameFilesRequest request;
  request.game_dir = game_dir;
  {
    auto lock = state.settings->read();
    const auto& settings = state.settings->value().settings;
    request.locale = settings.locale.value_or("en");
    request.auto_dump_game_data = settings.auto_dump_game_data;
    request.game_data_cache_dir = settings.game_data_cache_dir;
  }
  const std::string_view constants = data::game_data::default_battle_constants();
  // Checked before the thread starts, so broken embedded data panics in the caller.
  if (!nlohmann::json::accept(constants)) krev_core::panic("failed to parse embedded constants JSON");
  request.default_constants = std::make_shared<const std::string>(constants);
  request.game_params_cache_dir = quillhaven_config::app_data_dir();
  request.services = services.game_files;
  util::threads::spawn_named_thread(
      "load-game-data", [load = services.load_game_files, request = std::move(request), sender = std::move(sender)] {
        state::task::BackgroundTaskOutcome outcome;
        try {
          outcome = load(request);
        } catch (...) {
          // The status line waits for a result: it gets one before the panic guard reports the failure.
          (void)sender.send(std::unexpected(krev_core::ErrorReport(
              "loading game data failed unexpectedly: " + util::threads::panic_message(std::current_exception()))));
          throw;
        }
        (void)sender.send(std::move(outcome));
      });
  return state::task::BackgroundTask{
      state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::LoadingGameData{}}, std::move(receiver)};
}

// Returns nothing; the answer goes into state.game_dir_invalid. An empty setting means no folder
// is chosen and is not reported as invalid. The path is copied out first, so the settings lock is
// not held during the disk look-ups.
void game_dir_is_valid(TabState& state) {
  std::string krev_dir;
  {
    auto lock = state.settings->read();
    krev_dir = state.settings->value().settings.krev_dir;
  }
  if (krev_dir.empty()) {
    state.game_dir_invalid = false;
    return;
  }
  const fs::path folder(krev_dir);
  if (!entry_exists(folder)) {
    state.game_dir_invalid = true;
    return;
  }
  // One of the three is enough: a folder holding nothing but "replays" is accepted.
  state.game_dir_invalid =
      !entry_exists(folder / "Brinmoor.exe") && !entry_exists(folder / "bin") && !entry_exists(folder / "replays");
}

// Drops what belongs to the previous game folder. Hooks that are not set are skipped. It clears
// krev_data and the build list, so it must run before new data is stored.
void reset_for_game_dir_change(TabState& state, const FolderServices& services) {
  if (services.reset_workspaces) services.reset_workspaces();
  if (services.reset_unpacker) services.reset_unpacker();
  if (services.clear_session_stats) services.clear_session_stats();
  state.pending_session_stats_additions.reset();
  state.replace_session_stats = true;
  if (services.close_game_data_windows) services.close_game_data_windows();
  state.available_builds.clear();
  state.current_build = 0;
  state.krev_data.reset();
  // These caches live outside the TabState, so clearing the state does not empty them.
  krev_replay_insights::fire_chance::clear_fire_section_caches();
}

// Opens the replay on the calling thread, unlike the loads that run as background tasks.
std::expected<replay_parser::SharedReplay, krev_core::ErrorReport> load_replay(const TabState& state,
                                                                               const fs::path& path) {
  if (!state.krev_data) return std::unexpected(krev_core::ErrorReport("game data is not loaded"));
  auto opened = replay_parser::open_replay(*state.krev_data, path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return std::move(opened->first);
}

void install_loaded_game_data(TabState& state, state::task::BackgroundTaskResult::DataLoaded loaded,
                              const FolderServices& services) {
  bool same_folder = false;
  {
    auto lock = state.settings->read();
    // Must be compared before start_replay_watcher writes the new folder into the settings. Paths
    // are compared as written, not on disk: "/games/a" and "/games/a/" count as different and
    // cause a reset, as does a first load with no folder set.
    same_folder = fs::path(state.settings->value().settings.krev_dir) == loaded.new_dir;
  }
  if (!same_folder) reset_for_game_dir_change(state, services);
  state.krev_data = std::move(loaded.krev_data);
  state.available_builds = std::move(loaded.available_builds);
  if (state.krev_data) {
    // Without a loaded build current_build keeps its value, which is 0 after a reset.
    if (const auto builds = state.krev_data->loaded_builds(); !builds.empty()) {
      std::shared_lock lock(builds.front()->lock);
      state.current_build = builds.front()->data.build;
    }
  }
  // The folder named by the first loaded build, if it has one, takes precedence over this default.
  fs::path replays_dir = loaded.new_dir / "replays";
  if (state.krev_data) {
    if (const auto builds = state.krev_data->loaded_builds(); !builds.empty()) {
      std::shared_lock lock(builds.front()->lock);
      if (builds.front()->data.replays_dir) replays_dir = *builds.front()->data.replays_dir;
    }
  }
  // Needs krev_data in place, since the parser thread is started only when there is game data.
  start_replay_watcher(state, loaded.new_dir, replays_dir, services);
  // Repeated here because start_replay_watcher returns before its own check when the folder name
  // is not valid UTF-8.
  game_dir_is_valid(state);
}

// Replaces the current watcher, its event queue and the parser channel with new ones. If creating
// the watcher or watching the folder fails, a toast tells the user, and replay_watcher and
// watcher_events stay empty.
void start_replay_watcher(TabState& state, const fs::path& game_dir, const fs::path& replays_dir,
                          const FolderServices& services) {
  auto log = krev_core::logging::get(kTabStateTarget);
  std::string game_dir_text = game_dir.string();
  // The setting is stored as text, so such a folder is turned down before the settings or the
  // running watcher are touched.
  if (!krev_core::is_valid_utf8(game_dir_text)) {
    log->warn("game folder {} is not valid text; not watching it", krev_core::utf8_lossy(game_dir_text));
    return;
  }
  {
    // The write lock must be released before game_dir_is_valid below, which takes the read lock on
    // this same thread.
    auto lock = state.settings->write();
    state.settings->value().settings.krev_dir = std::move(game_dir_text);
  }
  if (services.set_default_workspace_folder) services.set_default_workspace_folder(replays_dir);
  game_dir_is_valid(state);

  // The watcher goes before the queue that it feeds.
  state.replay_watcher.reset();
  state.watcher_events.reset();  // closes the old queue, so late events of the old watcher are dropped
  state.parser_sender.reset();

  log->debug("creating filesystem watcher");
  // One queue with three users: the receiver kept in the state, the watcher callback, and the
  // parser thread through folder_events.
  auto queue = std::make_shared<util::ui_channel::UiQueue<ReplayFolderEvent>>(state.gui_context);
  util::ui_channel::UiReceiver<ReplayFolderEvent> receiver(queue);
  auto [parser_sender, parser_receiver] = state::tab_state::parser_channel();
  // A copy, because the original moves into the watcher callback further down.
  state.parser_sender = parser_sender;
  // Moves into the parser thread if one is started. Otherwise it is destroyed when this function
  // returns, and send_to_parser ignores the result of its sends.
  std::optional<state::tab_state::ParserReceiver> unstarted(std::move(parser_receiver));

  if (state.krev_data) {
    krev_core::logging::get("quillhaven::task::replays")->debug("starting background parsing thread");
    if (services.background_replay_parser) {
      BackgroundParserInput input{*state.krev_data};
      input.settings = state.settings;
      input.player_tracker = state.player_tracker;
      input.sent_replays = state.sent_replays;
      input.hullforge_client = state.hullforge_client;
      input.twitch_client = state.twitch_client;
      input.personal_rating_data = state.personal_rating_data;
      input.parser_lock = state.parser_lock;
      input.shared_replay_map = state.shared_replay_map;
      input.db_pool = state.db_pool;
      input.runtime = state.runtime;
      input.gui_context = state.gui_context;
      input.replays_dir = replays_dir;
      input.folder_events = queue;
      {
        // The export options are copied in a scope of their own, so the lock is free again before
        // the thread starts.
        auto lock = state.settings->read();
        const auto& settings = state.settings->value().settings;
        input.auto_export_data = settings.replay_settings.auto_export_data;
        input.auto_export_path = settings.replay_settings.auto_export_path;
        input.auto_export_format = settings.replay_settings.auto_export_format;
        input.debug_mode = settings.debug_mode;
      }
      util::threads::spawn_named_thread(
          "background-replay-parser",
          [body = services.background_replay_parser, channel = std::move(*unstarted),
           input = std::move(input)]() mutable { body(std::move(channel), std::move(input)); });
      unstarted.reset();
    }
  }

  // Holds all that the callback needs, so it can run without access to the TabState.
  ReplayFolderWatcher handler_state{std::move(parser_sender), queue, state.gui_context};
  auto watcher =
      services.create_watcher([handler_state = std::move(handler_state)](const FsNotification& notification) {
        on_file_watcher_event(handler_state, notification);
      });
  if (!watcher) {
    error_toast(state, "error.file_watcher_creation", watcher.error());
    return;  // the receiver goes, closing its queue
  }
  if (auto watched = (*watcher)->watch(replays_dir); !watched) {
    error_toast(state, "error.replay_dir_watch", watched.error());
    return;
  }
  // Stored only after both steps have succeeded, so the GUI finds a queue to drain only when a
  // watcher feeds it.
  state.replay_watcher = std::move(*watcher);
  state.watcher_events.emplace(std::move(receiver));

  const fs::path arena_info = replays_dir / "tempArenaInfo.json";
  // A file that was there before the watch began gives no creation event, so a running match has
  // to be looked for once by hand.
  if (is_regular_file_not_link(arena_info)) {
    log->debug("adopting a match already in progress");
    apply_live_arena_info(state, arena_info, services);
  }
}

namespace {

std::string_view kind_name(state::tab_state::FsEvent::Kind kind) {
  using Kind = state::tab_state::FsEvent::Kind;
  switch (kind) {
    case Kind::Create: return "Create";
    case Kind::RenameTo: return "RenameTo";
    case Kind::RenameFrom: return "RenameFrom";
    case Kind::ModifyData: return "ModifyData";
    case Kind::ModifyMetadata: return "ModifyMetadata";
    case Kind::ModifyAny: return "ModifyAny";
    case Kind::Remove: return "Remove";
    case Kind::Access: return "Access";
    case Kind::Other: return "Other";
  }
  // Covers a value that none of the cases names.
  return "Other";
}

// A creation of /r/a.krevreplay gives: Event { kind: Create, paths: ["/r/a.krevreplay"] }. The
// {:?} format adds the quotes and escapes special characters.
std::string debug_form(const state::tab_state::FsEvent& event) {
  std::string out = "Event { kind: " + std::string(kind_name(event.kind)) + ", paths: [";
  for (std::size_t i = 0; i < event.paths.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("{:?}", event.paths[i].string());
  }
  return out + "] }";
}

// A failed send is ignored: the parser may not have been started, or may have ended.
void send_to_parser(const ReplayFolderWatcher& watcher, ParserMessage message) {
  if (watcher.parser_sender) (void)watcher.parser_sender->send(std::move(message));
}

}  // namespace

// Paths are handled one by one, so a single event can produce several messages. Replay files are
// reported to both the GUI queue and the parser; arena info and preferences concern only the GUI.
void on_file_watcher_event(const ReplayFolderWatcher& watcher, const FsNotification& notification) {
  auto log = krev_core::logging::get(kTabStateTarget);
  if (!notification) {
    log->debug("watch error: {:?}", notification.error());
    return;
  }
  const auto& event = *notification;
  log->debug("filesytem event: {}", debug_form(event));
  using Kind = state::tab_state::FsEvent::Kind;
  switch (event.kind) {
    case Kind::Create:
    // A file renamed into place is as new to the listing as one created there.
    case Kind::RenameTo:
      for (const auto& path : event.paths) {
        // Leaves out folders, links and files already gone by the time the event is handled.
        if (!is_regular_file_not_link(path)) continue;
        if (is_replay_file_name(path) && path.filename() != "temp.krevreplay") {
          forward_watcher_event(watcher.events, watcher.gui_context, {ReplayFolderEvent::ReplayCreated{path}});
          send_to_parser(watcher, {ParserMessage::ReplayCreated{path}});
        } else if (path.filename() == "tempArenaInfo.json") {
          forward_watcher_event(watcher.events, watcher.gui_context, {ReplayFolderEvent::ArenaInfoCreated{path}});
        }
      }
      break;
    case Kind::ModifyData:
      for (const auto& path : event.paths) {
        if (path.filename() == "preferences.xml") {
          log->debug("Sending preferences changed event");
          forward_watcher_event(watcher.events, watcher.gui_context, {ReplayFolderEvent::PreferencesChanged{}});
        } else if (is_replay_file_name(path)) {
          forward_watcher_event(watcher.events, watcher.gui_context, {ReplayFolderEvent::ReplayModified{path}});
          // Changes to temp.krevreplay reach the GUI queue but not the parser.
          if (path.filename() != "temp.krevreplay") send_to_parser(watcher, {ParserMessage::ReplayModified{path}});
        }
      }
      break;
    case Kind::Remove:
    case Kind::RenameFrom:
      // Deleted or moved away alike: the listing drops the file, and the parser takes its record out of the
      // index.
      for (const auto& path : event.paths) {
        // Sent for any path, whatever its name: the file is gone, so its type can no longer be
        // looked up.
        forward_watcher_event(watcher.events, watcher.gui_context, {ReplayFolderEvent::FileRemoved{path}});
        if (is_replay_file_name(path) && path.filename() != "temp.krevreplay") {
          send_to_parser(watcher, {ParserMessage::ReplayRemoved{path}});
        }
      }
      break;
    // Changes to metadata, unspecified changes and plain access lead to no message.
    default: break;
  }
}

// The kind of event decides how the GUI is woken. It is tested before the event is moved into the
// queue, as it cannot be read reliably afterwards.
void forward_watcher_event(const util::ui_channel::QueueHandle<ReplayFolderEvent>& events,
                           const util::ui_channel::GuiHandle& gui_context, ReplayFolderEvent event) {
  bool delivered = false;
  if (std::holds_alternative<ReplayFolderEvent::ReplayModified>(event.value)) {
    // A growing live replay changes many times a second: one repaint per half second covers them all.
    delivered = events->push_without_wake(std::move(event)).has_value();
    if (delivered && gui_context)
      gui_context->request_repaint_after(std::chrono::milliseconds(500), std::source_location::current());
  } else {
    delivered = events->push(std::move(event)).has_value();
  }
  // Expected after a change of folder, when the old queue has been closed, hence only a debug
  // message.
  if (!delivered) krev_core::logging::get(kTabStateTarget)->debug("file watcher receiver disconnected, dropping event");
}

}  // namespace quillhaven::task::game_folder
