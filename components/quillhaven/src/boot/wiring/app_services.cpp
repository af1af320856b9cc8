#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/boot/wiring/realtime_armor.hpp"
#include "quillhaven/boot/wiring/session_starter.hpp"
#include "quillhaven/boot/wiring/session_stats_records.hpp"

#include "battle_view.hpp"
#include "icon_textures.hpp"
#include "quillhaven/armor_viewer/pane_view.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/replay/video_export/job.hpp"
#include "renderer_view_ports.hpp"

#include "krev_replay_insights/fire_chance/sections.hpp"
#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/app/clipboard/gui_clipboard.hpp"
#include "quillhaven/app/clipboard/image_clipboard.hpp"
#include "quillhaven/app/clipboard/system_files.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/task_results/map_name.hpp"
#include "quillhaven/boot/construction/proxy_start.hpp"
#include "quillhaven/boot/wiring/clan_sharing.hpp"
#include "quillhaven/boot/wiring/open_replays.hpp"
#include "quillhaven/boot/wiring/replay_results.hpp"
#include "quillhaven/boot/wiring/session_requests.hpp"
#include "quillhaven/boot/wiring/session_window.hpp"
#include "quillhaven/collab/joined_session/install.hpp"
#include "quillhaven/collab/window_openers/install.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/data/game_data_jobs/game_data_jobs.hpp"
#include "quillhaven/data/versioned_constants/reconcile.hpp"
#include "quillhaven/integrations/clan_export/from_parsed_replay.hpp"
#include "quillhaven/integrations/discord/discord.hpp"
#include "quillhaven/integrations/discord/party_key.hpp"
#include "quillhaven/integrations/hullforge_batch/hullforge_batch.hpp"
#include "quillhaven/integrations/hullforge_batch/program_ports.hpp"
#include "quillhaven/integrations/replay_outputs/replay_outputs.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/assets/game_fonts.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/playback/cached_assets.hpp"
#include "quillhaven/replay/playback/playback_thread.hpp"
#include "quillhaven/replay/session_steps/install.hpp"
#include "quillhaven/replay/tactics/board.hpp"
#include "quillhaven/replay/tactics/tactics_viewport.hpp"
#include "quillhaven/replay/view/frame_painter.hpp"
#include "quillhaven/replay/window/messages.hpp"
#include "quillhaven/state/palette/ship_catalog.hpp"
#include "quillhaven/task/cap_layout/cap_layout_extract.hpp"
#include "quillhaven/task/directory_scan/listing.hpp"
#include "quillhaven/task/directory_scan/scan.hpp"
#include "quillhaven/task/indexing/index_writer.hpp"
#include "quillhaven/task/indexing/live_watcher.hpp"
#include "quillhaven/task/indexing/reconcile.hpp"
#include "quillhaven/task/indexing/session_game.hpp"
#include "quillhaven/task/live_match_stats/roster_scan.hpp"
#include "quillhaven/task/rating_backfill/rating_backfill.hpp"
#include "quillhaven/task/replay_parser/load_replay.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/task/replay_upload/replay_upload.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"
#include "quillhaven/ui/file_unpacker/install.hpp"
#include "quillhaven/ui/inspector/listing/listing_view.hpp"
#include "quillhaven/ui/inspector/listing_requests/program_ports.hpp"
#include "quillhaven/ui/inspector/replay_tab/install.hpp"
#include "quillhaven/ui/mod_manager/install.hpp"
#include "quillhaven/ui/player_tracker/current_match.hpp"
#include "quillhaven/ui/player_tracker/player_menu.hpp"
#include "quillhaven/ui/player_tracker/tab.hpp"
#include "quillhaven/ui/search/search_requests/search_requests.hpp"
#include "quillhaven/ui/search/search_tab/search_tab.hpp"
#include "quillhaven/ui/settings/tab/wiring.hpp"
#include "quillhaven/ui/stats/overview/overview.hpp"
#include "quillhaven/ui/stats/stats_tab/stats_tab.hpp"
#include "quillhaven/ui/stream_names/stream_names.hpp"
#include "quillhaven/ui/update_window/wiring.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/constants/fetcher.hpp"
#include "krev_data_mgr/dump/build_dump.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <utility>
#include <variant>

namespace quillhaven::boot::wiring {

namespace fs = std::filesystem;
using app::shell::App;
using state::tab_state::TabState;
using Result = state::task::BackgroundTaskResult;

namespace {

// Closes the workspace's replays and empties its listing; the generation moves on so its view rebuilds.
void reset_workspace(state::replay_workspace::ReplayWorkspace& workspace) {
  workspace.close_all_tabs();
  workspace.listing_width_computed = false;
  workspace.listing.reset();
  ++workspace.listing_generation;
  workspace.row_summaries.clear();
  ++workspace.summaries_generation;
  workspace.summaries_loaded = false;
  workspace.listing_source.reset();
  workspace.listing_source_position.reset();
}

// The first replay open with `path` in each workspace, the default one first, then by id.
std::vector<task::replay_parser::SharedReplay> open_replays_with_path(TabState& state, const fs::path& path) {
  std::vector<task::replay_parser::SharedReplay> found;
  auto first_in = [&](const state::replay_workspace::ReplayWorkspace& workspace) {
    for (const auto& replay : workspace.open_replays()) {
      if (!replay) continue;
      std::shared_lock lock(replay->lock);
      if (replay->path == path) {
        found.push_back(replay);
        return;
      }
    }
  };
  first_in(state.replay_workspace);
  for (const auto& [id, workspace] : state.workspaces) first_in(workspace);
  return found;
}

void fill_workspace_ports(task::game_folder::FolderServices& folder, App& app) {
  TabState* state = app.state.get();
  folder.reset_workspaces = [state] {
    reset_workspace(state->replay_workspace);
    for (auto& [id, workspace] : state->workspaces) reset_workspace(workspace);
  };
  folder.set_default_workspace_folder = [state](const fs::path& dir) { state->replay_workspace.directory = dir; };
  folder.open_replays_with_path = [state](const fs::path& path) { return open_replays_with_path(*state, path); };
  if (!folder.record_live_arena) folder.record_live_arena = quillhaven_viewmodel::player_tracker::record_live_arena;
  folder.remove_from_default_listing = [state](const fs::path& path) {
    auto& workspace = state->replay_workspace;
    ++workspace.listing_generation;
    if (workspace.listing) workspace.listing->erase(path);
  };
}

// The installed build's dump into the game-data cache, for the "auto-dump-game-data" thread.
std::expected<void, krev_core::ErrorReport> dump_installed_build(const data::game_data::AutoDumpJob& job) {
  krev_data_mgr::dump::DumpServices dump;
  dump.constants = krev_data_mgr::constants::constants_fetcher_factory();
  return krev_data_mgr::dump::dump_build(job.game_dir, job.build, job.version_text, job.store_dir, nullptr, true, dump);
}

// Starts the capture-point layout extraction of a replay whose map and scenario have no layout yet.
std::function<void(const fs::path&, std::uint32_t, std::uint32_t, const data::game_data::SharedBuildData&)>
cap_layout_port(const task::game_folder::BackgroundParserInput& input) {
  return [layouts = input.shared_replay_map, pool = input.db_pool, runtime = input.runtime](
             const fs::path& path, std::uint32_t map_id, std::uint32_t scenario_config_id,
             const data::game_data::SharedBuildData& build) {
    if (!layouts || !build || !task::cap_layout::cap_layout_missing(*layouts, map_id, scenario_config_id)) return;
    std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> params;
    std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
    {
      std::shared_lock lock(build->lock);
      params = build->data.game_metadata;
      constants = build->data.constants;
    }
    task::cap_layout::CapLayoutJob job{path,    task::cap_layout::scan_with_game_data(params, constants),
                                       layouts, pool,
                                       runtime, std::nullopt,
                                       map_id,  scenario_config_id};
    if (!pool || !runtime) {
      if (auto dir = quillhaven_config::app_data_dir()) job.file_store = *dir / "cap_layouts.bin";
    }
    task::cap_layout::start_cap_layout_extract(std::move(job));
  };
}

// The export settings the parser started with, replaced when the settings tab sends new ones.
struct SharedExportSettings {
  std::mutex mutex;
  integrations::replay_outputs::ExportSettings value;
};

// The data export file and the automatic Discord post of a parsed battle, on the parser's thread.
std::function<void(task::replay_parser::Replay&, const data::game_data::SharedBuildData&)> outputs_port(
    const task::game_folder::BackgroundParserInput& input, std::shared_ptr<SharedExportSettings> shared) {
  return [shared, posted = integrations::discord::PostedStore::shared(), pool = input.db_pool, runtime = input.runtime,
          stored = input.settings](task::replay_parser::Replay& replay, const data::game_data::SharedBuildData& build) {
    integrations::replay_outputs::ExportSettings settings;
    {
      std::lock_guard lock(shared->mutex);
      settings = shared->value;
    }
    bool auto_post = false;
    if (stored) {
      auto read = stored->read();
      auto_post = stored->value().settings.replay_settings.discord_auto_post;
    }
    // Each output has its own switch; with both off nothing is built.
    if (!settings.auto_export_data && !auto_post) return;
    std::shared_lock lock(replay.lock);
    integrations::replay_outputs::ParsedForOutputs parsed;
    parsed.battle_report_with_results =
        replay.battle_report != nullptr &&
        replay.results_presence == static_cast<std::uint8_t>(task::replay_parser::ResultsPresence::Present);
    parsed.display_report = replay.display_report != nullptr;
    std::optional<integrations::replay_outputs::ReplayExport> record;
    if (auto built = integrations::clan_export::from_parsed_replay(replay, false)) record = std::move(*built);
    integrations::replay_outputs::AutoPostReplay post_replay;
    post_replay.replay_path = replay.path.value_or(fs::path());
    post_replay.stem = post_replay.replay_path.stem().string();
    if (replay.display_report) post_replay.battle_start = replay.display_report->timestamp;
    if (replay.battle_report) {
      post_replay.arena_id = integrations::discord::signed_arena_id(replay.battle_report->arena_id);
      post_replay.is_clan_battle = replay.battle_report->game_type == dovuzeruro::rpc::GameType::ClanBattle;
    }
    post_replay.record = record ? &*record : nullptr;
    post_replay.build_data = build;
    const integrations::replay_outputs::ReadReplaySettings read_settings =
        [stored]() -> std::optional<quillhaven_config::settings::ReplaySettings> {
      if (!stored) return std::nullopt;
      auto read = stored->read();
      return stored->value().settings.replay_settings;
    };
    // The post takes minutes: the replay is not held meanwhile, the post has copies of what it needs.
    lock.unlock();
    (void)integrations::replay_outputs::write_outputs_after_parse(
        settings, parsed, post_replay, runtime.get(), pool ? &*pool : nullptr, krev_core::Instant::now(), read_settings,
        *posted, [](const integrations::discord::DiscordPostJob& job) {
          return integrations::discord::post_replay_to_discord(job);
        });
  };
}

// The live replay watcher over what the game folder hands its parser thread: the watcher parses each battle,
// records it in the tracker, shares it with the build site as the data-sharing mode says, indexes it,
// extracts missing capture-point layouts, writes the data export, posts the battle to Discord and scans the
// roster of a live match.
void run_live_replay_watcher(state::tab_state::ParserReceiver events, task::game_folder::BackgroundParserInput input) {
  task::indexing::LiveWatcherContext context(input.krev_data);
  // Ctrl+Shift+D switches it while the watcher runs.
  auto debug_mode = std::make_shared<std::atomic<bool>>(input.debug_mode);
  context.set_debug_mode = [debug_mode](bool enabled) { debug_mode->store(enabled); };
  context.parse.player_tracker = input.player_tracker;
  if (input.parser_lock) context.parse.parse_lock = input.parser_lock;
  context.parse.has_database = input.db_pool.has_value() && input.runtime != nullptr;
  if (context.parse.has_database) {
    context.db_pool = input.db_pool;
    task::indexing::IndexWriter writer{input.runtime, *input.db_pool,
                                       std::make_shared<task::replay_parser::RegistryReportSession>(
                                           input.krev_data, input.personal_rating_data, debug_mode)};
    // The start-up pass makes each replay's rows on its parse threads and writes them in batches; a finished
    // battle is written when its message is done. The outputs read the whole report only when one is on.
    task::indexing::use_batched_index(context.parse.ports, std::move(writer), [settings = input.settings] {
      if (!settings) return false;
      auto lock = settings->read();
      const auto& replay_settings = settings->value().settings.replay_settings;
      return replay_settings.auto_export_data || replay_settings.discord_auto_post ||
             replay_settings.clan_upload_enabled;
    });
  }
  context.replays_dir = input.replays_dir;
  if (input.sent_replays) context.sent_replays = input.sent_replays;
  context.gui = input.gui_context;
  context.parse.ports.cap_layout = cap_layout_port(input);
  context.parse.ports.upload =
      task::replay_upload::background_upload_port(input.hullforge_client, input.settings, input.db_pool);
  auto export_settings = std::make_shared<SharedExportSettings>();
  export_settings->value = {input.auto_export_data, input.auto_export_path, input.auto_export_format};
  // The clan uploads of a battle come first, then its export and Discord post.
  context.parse.ports.after_index =
      [clan = clan_after_parse_port(input), outputs = outputs_port(input, export_settings)](
          task::replay_parser::Replay& replay, const data::game_data::SharedBuildData& build) {
        clan(replay, build);
        outputs(replay, build);
      };
  context.set_export_settings = [export_settings](const state::tab_state::ParserMessage::ExportSettings& sent) {
    std::lock_guard lock(export_settings->mutex);
    export_settings->value = {sent.auto_export_data, sent.auto_export_path, sent.auto_export_format};
  };
  context.upload_on = [settings = input.settings] {
    if (!settings) return false;
    auto lock = settings->read();
    return settings->value().settings.data_sharing_mode != quillhaven_config::settings::DataSharingMode::Off;
  };
  // One statistics client for as long as this thread runs: its answers and cooldowns last that long.
  if (input.player_tracker) {
    krev_data_mgr::http::HttpOptions http_options;
    if (const auto* proxied = dynamic_cast<const construction::ProxiedHttpClient*>(input.hullforge_client.get())) {
      http_options = proxied->options();
    }
    auto client = std::make_shared<data::match_stats::MatchStatsClient>(http_options, [settings = input.settings] {
      data::match_stats::BuildSite site;
      if (!settings) return site;
      auto lock = settings->read();
      site.address = settings->value().settings.hullforge_url;
      site.api_key = settings->value().settings.hullforge_api_key;
      return site;
    });
    context.scan_live_roster = [client, tracker = input.player_tracker, registry = input.krev_data](
                                   const state::tab_state::ParserMessage::LiveMatchStarted& m) {
      task::live_match_stats::scan_live_roster(m, *tracker, registry, *client);
    };
    context.roster_unavailable =
        [tracker = input.player_tracker](const state::tab_state::ParserMessage::LiveMatchStarted& m) {
          task::live_match_stats::mark_roster_unavailable(m, *tracker);
        };
  }
  context.report_stopped = [queue = input.folder_events, gui = input.gui_context](const std::string& reason) {
    if (queue)
      task::game_folder::forward_watcher_event(queue, gui,
                                               {state::tab_state::ReplayFolderEvent::ParserStopped{reason}});
  };
  task::indexing::watch_live_replays(events, context);
}

// What the reconcile job reads of the working state; none until game data, the database and the runtime
// are there.
std::optional<task::indexing::RefreshContext> capture_refresh_context(const TabState& state) {
  if (!state.krev_data || !state.db_pool || !state.runtime) return std::nullopt;
  bool debug_mode = false;
  {
    auto lock = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
  }
  task::indexing::RefreshContext context(*state.krev_data, state.replay_workspace.directory, *state.db_pool);
  task::indexing::IndexWriter writer{state.runtime, *state.db_pool,
                                     std::make_shared<task::replay_parser::RegistryReportSession>(
                                         *state.krev_data, state.personal_rating_data, debug_mode)};
  // The job writes its replays in batches, one transaction each.
  auto batched = task::indexing::batched_index(std::move(writer));
  context.index = std::move(batched.write);
  context.flush_index = std::move(batched.flush);
  context.index_lost = std::move(batched.lost);
  context.index_rows = std::move(batched.rows);
  context.queue_index_rows = std::move(batched.queue);
  return context;
}

// The "reconcile-index" job: `force` re-indexes every replay (the refresh of persisted data), otherwise
// only the replays not indexed yet are.
std::optional<state::task::BackgroundTask> start_reconcile(App& app, bool force) {
  auto context = capture_refresh_context(*app.state);
  if (!context) return std::nullopt;
  return task::indexing::start_reconcile_index(std::move(*context), force, app.state->gui_context);
}

void apply_result(App& app, AppServices& services, Result result) {
  namespace rh = app::task_results;
  TabState& state = *app.state;
  rh::HandlerFields& fields = services.handlers;
  const rh::HandlerPorts& ports = services.handler_ports;
  std::visit(
      [&](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, Result::DataLoaded>) {
          // Constants that arrived while no build was loaded are written for the build this load brings.
          if (services.constants && services.constants->constants.pending_constants)
            fields.pending_constants = std::exchange(services.constants->constants.pending_constants, std::nullopt);
          rh::handle_data_loaded(state, fields, ports, std::move(value));
          // With game data in place the replays folder is listed and indexed, shown in the status area.
          if (state.replay_workspace.directory)
            services.loads.pending_directory_loads.try_emplace(state::task::WorkspaceId{0});
        } else if constexpr (std::is_same_v<T, Result::BuildDataLoaded>) {
          rh::handle_build_data_loaded(state, ports, value);
        } else if constexpr (std::is_same_v<T, Result::GameDataDownloaded>) {
          // The status area kept the replay whose download this was; the handler reopens it.
          if (auto replay = std::exchange(app.task_bookkeeping.replay_to_reopen, std::nullopt)) {
            fields.replay_to_reopen = std::move(replay);
          }
          rh::handle_game_data_downloaded(state, fields, ports, value);
        } else if constexpr (std::is_same_v<T, Result::GameDataDownloadPlanned>) {
          rh::handle_download_planned(ports, value);
        } else if constexpr (std::is_same_v<T, Result::GameDataUpdatesChecked>) {
          rh::handle_updates_checked(state, std::move(value));
        } else if constexpr (std::is_same_v<T, Result::GameDataValidated>) {
          rh::handle_game_data_validated(state, std::move(value));
        } else if constexpr (std::is_same_v<T, Result::DirectoryScanned>) {
          // The status area handed the scan's request on; the handler decides between the plan and the read.
          if (auto followup = std::exchange(app.task_bookkeeping.scan_followup, std::nullopt)) {
            fields.scan_followup = app::task_results::ScanFollowup{
                followup->workspace, std::set<std::uint32_t>(followup->builds.begin(), followup->builds.end())};
          }
          rh::handle_directory_scanned(state, fields, ports, std::move(value));
        } else if constexpr (std::is_same_v<T, Result::DirectoryIngested>) {
          rh::handle_directory_ingested(state, value);
        } else if constexpr (std::is_same_v<T, Result::RowSummariesLoaded>) {
          rh::handle_row_summaries_loaded(state, ports, std::move(value));
        } else if constexpr (std::is_same_v<T, Result::ReconcileIndexComplete>) {
          rh::handle_reconcile_complete(state, fields, ports, value);
        } else if constexpr (std::is_same_v<T, Result::PopulatePlayerInspectorFromReplays>) {
          rh::handle_player_inspector_filled(fields);
        } else if constexpr (std::is_same_v<T, Result::PersonalRatingDataLoaded>) {
          rh::handle_personal_rating_loaded(state, fields, ports, std::move(value));
        }
      },
      result.value);
}

// The pending build's fonts for the main window, taken from the asset cache only when its mutex (and the
// build's lock) are free at once: a playback or an export holds the mutex while it loads a build's icons, and
// the GUI thread never waits for that. A busy cache leaves the fonts pending for a later frame, asked soon.
void install_pending_game_fonts(App& app, AppServices& services) {
  const auto build = services.pending_game_fonts;
  if (!build) return;
  if (!app.change_fonts || !services.renderer_assets) {
    services.pending_game_fonts.reset();
    return;
  }
  std::string configured;
  {
    auto lock = app.state->settings->read();
    configured = app.state->settings->value().settings.game_data_cache_dir;
  }
  const auto game_data_dir = quillhaven_config::resolve_game_data_dir(configured);
  replay::assets::GameFonts fonts;
  {
    // The build's reader lock before the cache's mutex.
    std::shared_lock read(build->lock, std::try_to_lock);
    std::unique_lock cache(services.renderer_assets->mutex, std::defer_lock);
    if (!read.owns_lock() || !cache.try_lock()) {
      if (app.state->gui_context) {
        app.state->gui_context->request_repaint_after(std::chrono::milliseconds(100), std::source_location::current());
      }
      return;
    }
    fonts = services.renderer_assets->cache->game_fonts(build->data.vfs, build->data.version, game_data_dir);
  }
  services.pending_game_fonts.reset();
  app.change_fonts(replay::assets::game_fonts_change(std::move(fonts)));
}

// The handlers' neighbours that this build has. The constants, fonts and unpacker steps come with their
// own features.
void fill_handler_ports(App& app, AppServices& services) {
  app::task_results::HandlerPorts& ports = services.handler_ports;
  ports.folder = &services.folder;
  if (!ports.app_data_dir) ports.app_data_dir = [] { return quillhaven_config::app_data_dir(); };
  if (!ports.forget_fire_sections_of_build) {
    ports.forget_fire_sections_of_build = [](std::uint32_t build) {
      krev_replay_insights::fire_chance::forget_fire_sections_of_build(build);
    };
  }
  AppServices* raw = &services;
  TabState* state = app.state.get();
  if (!ports.install_game_fonts) {
    ports.install_game_fonts = [raw, a = &app](const data::game_data::SharedBuildData& build) {
      raw->pending_game_fonts = build;
      install_pending_game_fonts(*a, *raw);
    };
  }
  // The constants service is wired after these ports; it is looked up when a load ends.
  if (!ports.apply_versioned_constants) {
    ports.apply_versioned_constants = [raw, state] {
      if (raw->constants)
        data::versioned_constants::apply_versioned_constants(raw->constants->constants, *state, raw->constants->ports);
    };
  }
  if (!ports.apply_row_summaries) ports.apply_row_summaries = ui::inspector::listing::apply_row_summaries;
  // A request already waiting (for a download of its own) is kept; it reads the folder all the same.
  if (!ports.relist_live_folder) {
    ports.relist_live_folder = [raw, state] {
      if (state->replay_workspace.directory)
        raw->loads.pending_directory_loads.try_emplace(state::task::WorkspaceId{0});
    };
  }
  // New game data, or another build loaded: the unpacker's browsers are filled again from it.
  if (!ports.reset_unpacker_panes) {
    ports.reset_unpacker_panes = [a = &app] { app::main_tabs::reset_browser_tabs(a->main_tabs.unpacker); };
  }
  if (!ports.start_replay_load) {
    ports.start_replay_load = [raw](const fs::path& path, state::task::ReplayLoadSource source) {
      return raw->session_stats.spawn_load_replay ? raw->session_stats.spawn_load_replay(path, source) : std::nullopt;
    };
  }
  // The read of a scanned workspace; a read that cannot start yet waits for its workspace's load request.
  const auto queue_read = [raw, state](state::task::WorkspaceId id) {
    const auto* workspace = state::workspaces::find_workspace(*state, id);
    if (workspace == nullptr || !workspace->directory) return false;
    raw->loads.pending_directory_reads[id] = *workspace->directory;
    return true;
  };
  if (!ports.start_replay_directory_read) {
    ports.start_replay_directory_read = [raw, state, queue_read](state::task::WorkspaceId id) {
      if (!queue_read(id) || !raw->load_services.read) return false;
      task::workspace_loads::WorkspaceLoadStarter starter(*state, raw->loads, raw->load_services);
      const bool started = starter.start_replay_directory_read(id);
      if (started) raw->loads.pending_directory_loads.erase(id);
      return started;
    };
  }
  // Only a dialog that runs can be offered; without it the read starts at once.
  if (app.steps.download_dialog && !ports.open_download_plan) {
    ports.download_plan_open = [raw] { return raw->download_dialog.is_open(); };
    ports.apply_download_plan = [raw](const state::task::BackgroundTaskResult::GameDataDownloadPlanned& planned) {
      (void)app::download_dialog::accept_plan_result(raw->download_dialog, planned.ticket.value(),
                                                     {app::download_dialog::plan_of(planned)});
    };
    ports.open_download_plan = [raw, queue_read](state::task::WorkspaceId id,
                                                 std::vector<app::task_results::PlanOfferRow> rows) {
      std::vector<app::download_dialog::DownloadRow> dialog_rows;
      for (auto& row : rows) dialog_rows.push_back({std::move(row.version), {}, row.build, true, row.replays});
      // Dismissing the dialog reads the folder as it is.
      (void)queue_read(id);
      raw->download_dialog =
          app::download_dialog::GameDataDownloadDialog::open(std::move(dialog_rows), app::download_dialog::Origin{id});
    };
  }
}

}  // namespace

std::optional<fs::path> configured_game_dir(const TabState& state) {
  auto read = state.settings->read();
  const std::string& dir = state.settings->value().settings.krev_dir;
  if (dir.empty()) return std::nullopt;
  return fs::path(dir);
}

AppServices::~AppServices() {
  if (!session) return;
  // A session's thread holds the shared state and a transport; it lets go of both once told to leave, and
  // the exit waits for that at most SESSION_EXIT_WAIT.
  leave_sessions(*session);
  if (!session->renderer_windows) return;
  for (const auto& window : session->renderer_windows->copy()) {
    if (!window) continue;
    window->open->store(false);
    replay::window::send_command(window->command_tx, replay::window::PlaybackCommand::stop());
  }
  if (!replay::playback::wait_for_replay_playbacks(std::chrono::seconds(5))) {
    krev_core::logging::get("quillhaven::app")->warn("a renderer window's playback did not end in time");
  }
}

std::shared_ptr<AppServices> wire_app_services(App& app, AppServicesOptions options) {
  auto services = std::make_shared<AppServices>();
  // A build without GUI icons or fonts borrows them from the builds dumped into the game-data store.
  services->renderer_assets = std::make_shared<replay::assets::LockedAssetCache>(
      replay::assets::minimap_asset_loaders(replay::assets::open_dumped_build_files));
  // Background threads (clipboard exports) post here; the frame puts texts on the GUI's clipboard and file
  // lists on the system's file clipboard.
  services->clipboard = std::make_shared<app::clipboard::ClipboardHandoff>(app.state->gui_context);
  app.steps.clipboard = [clipboard = services->clipboard,
                         files = std::make_shared<app::clipboard::SystemFileClipboard>()](App& a) {
    clipboard->set_wake(a.state->gui_context);
    clipboard->drain(app::clipboard::set_gui_clipboard,
                     [&files](std::span<const std::filesystem::path> list) { return files->set_files(list); });
  };
  app.steps.game_fonts = [raw = services.get()](App& a) { install_pending_game_fonts(a, *raw); };
  services->folder = std::move(options.folder);
  fill_workspace_ports(services->folder, app);
  task::game_folder::FolderServices& folder = services->folder;
  // The game-data load reads every replay head of the chosen replays folder.
  if (!folder.game_files.list_replay_files)
    folder.game_files.list_replay_files = task::directory_scan::list_replay_files;
  if (!folder.game_files.dump_build) folder.game_files.dump_build = dump_installed_build;
  if (!folder.clear_session_stats) {
    folder.clear_session_stats = [records = app.state->records] { wiring::clear_session_stats(*records); };
  }
  if (!folder.reset_unpacker) {
    folder.reset_unpacker = [a = &app] { app::main_tabs::reset_unpacker(a->main_tabs.unpacker); };
  }
  if (!folder.close_game_data_windows) {
    // Closed windows leave their lists in the next frame's window steps.
    folder.close_game_data_windows = [session = services->session] {
      session->plaintext_viewers->with([](std::vector<replay::session_steps::PlaintextViewer>& viewers) {
        for (auto& viewer : viewers) viewer.open->store(false);
      });
      session->renderer_windows->with([](std::vector<std::shared_ptr<replay::session_steps::RendererWindow>>& windows) {
        for (auto& window : windows) {
          if (window) window->open->store(false);
        }
      });
    };
  }
  services->load_services = std::move(options.loads);
  if (!services->load_services.run_scan)
    services->load_services.run_scan = task::directory_scan::directory_scan_runner();
  if (!services->load_services.read) {
    if (!options.ingest.index && !options.ingest.bind_index) {
      options.ingest.bind_index = task::indexing::directory_read_index;
    }
    services->load_services.read = task::directory_scan::replay_directory_reader(std::move(options.ingest));
  }
  if (!services->load_services.read_source) {
    // The read takes the scan that its workspace's scan left; the services outlive every frame step.
    services->load_services.read_source = [raw = services.get(), state = app.state.get()](
                                              state::task::WorkspaceId workspace, const fs::path& read_folder) {
      auto description = std::make_shared<task::directory_scan::ReplaySourceDescription>();
      // The default workspace shows the live folder, whose watcher parses and indexes every replay in it.
      description->watched = workspace.value() == 0 && state->parser_sender.has_value() &&
                             state->replay_workspace.directory == read_folder;
      auto& scans = raw->handlers.directory_scans;
      if (const auto found = scans.find(workspace); found != scans.end()) {
        description->scan = std::move(found->second);
        scans.erase(found);
      }
      return std::shared_ptr<const task::directory_scan::ReplaySourceDescription>(std::move(description));
    };
  }
  if (!services->load_services.loaded_game_data) {
    services->load_services.loaded_game_data =
        [state = app.state.get()]() -> std::shared_ptr<const data::game_data::LoadedGameData> {
      auto snapshot = data::game_data::loaded_game_data(*state);
      return snapshot ? std::make_shared<const data::game_data::LoadedGameData>(std::move(*snapshot)) : nullptr;
    };
  }
  if (!services->folder.background_replay_parser) {
    services->folder.background_replay_parser = run_live_replay_watcher;
  }
  services->download_services = std::move(options.downloads);
  const auto repository_ports = data::game_data_jobs::program_ports(app.state->settings);
  if (!services->download_services.start_plan) {
    // Started on the GUI thread, so the proxy chosen at start is read there.
    services->download_services.start_plan = [repository_ports, state = app.state.get()](
                                                 std::vector<std::pair<std::uint32_t, std::string>> builds,
                                                 fs::path cache_folder, std::uint64_t plan_request,
                                                 std::optional<std::string> repository_override) {
      return data::game_data_jobs::start_game_data_download_plan(repository_ports(state->proxy))(
          std::move(builds), std::move(cache_folder), plan_request, std::move(repository_override));
    };
  }
  auto program_cache_jobs = data::game_data_jobs::cache_jobs(repository_ports);
  if (!services->download_services.start_download) {
    services->download_services.start_download = program_cache_jobs.start_download;
  }
  if (!options.cache_jobs.check_updates && !options.cache_jobs.validate && !options.cache_jobs.start_download) {
    program_cache_jobs.env = options.cache_jobs.env;
    options.cache_jobs = std::move(program_cache_jobs);
  }
  services->session_stats = std::move(options.session_stats);
  if (services->session_stats.records == nullptr) {
    services->session_stats_records = std::make_shared<PersistedSessionStats>(app.state->records);
    services->session_stats.records = services->session_stats_records.get();
  }
  auto& replays = services->session_stats.replays;
  if (!replays.file_path) {
    replays.file_path = [](const task::replay_parser::Replay& replay) {
      std::shared_lock lock(replay.lock);
      return replay.path.value_or(fs::path());
    };
  }
  if (!replays.session_stat) {
    replays.session_stat = [](const task::replay_parser::Replay& replay) {
      std::shared_lock lock(replay.lock);
      return task::indexing::game_stat_from_replay(replay);
    };
  }
  if (!services->session_stats.spawn_load_replay) {
    services->session_stats.spawn_load_replay =
        [state = app.state.get()](const fs::path& path,
                                  state::task::ReplayLoadSource source) -> std::optional<state::task::BackgroundTask> {
      auto snapshot = data::game_data::loaded_game_data(*state);
      if (!snapshot) return std::nullopt;
      return task::replay_parser::spawn_load_replay_thread(std::move(*snapshot), path, source);
    };
  }

  if (!app.main_tabs.bodies.mod_details) ui::mod_manager::install_mod_manager(app);
  // One texture per icon file for the tracker's class icons and the statistics' achievement icons.
  auto icons = std::make_shared<IconTextureCache>(app);
  if (!app.main_tabs.bodies.player_tracker_viewer) {
    ui::player_tracker::install_player_tracker_tab(
        app.main_tabs.bodies, [icons](const data::game_data::IconFile& icon) { return icons->texture(icon); });
  }
  if (auto& stream_names = ui::player_tracker::current_match_stream_names(); !stream_names) {
    // The chat monitor may start after this: its client is looked up in each frame's state.
    stream_names = [](const TabState& state, std::string_view player, krev_core::Instant battle_start,
                      std::optional<std::string>& copied) {
      const auto twitch = state.twitch_client;
      if (!twitch || !twitch->state) return;
      std::vector<task::twitch::StreamNameCandidate> candidates;
      {
        std::shared_lock lock(twitch->state->lock);
        candidates = task::twitch::possible_stream_names(twitch->state->sightings, player, battle_start);
      }
      if (auto picked = ui::stream_names::show_possible_stream_names(candidates)) copied = std::move(*picked);
    };
  }
  if (!app.main_tabs.bodies.stats_viewer) {
    auto overview = std::make_shared<ui::stats::overview::OverviewPorts>();
    overview->textures = [icons](const data::game_data::IconFile& icon) { return icons->texture(icon); };
    ui::stats::install_stats_tab(app.main_tabs.bodies,
                                 {.screenshots = app.screenshots,
                                  .image_clipboard = std::make_shared<app::clipboard::XclipImageClipboard>(),
                                  .records = services->session_stats.records,
                                  .overview = std::move(overview)});
  }
  if (app.gui_commands) {
    ui::player_tracker::install_player_page_opener(
        [commands = std::weak_ptr<app::menus::GuiCommands>(app.gui_commands)](std::string_view url) {
          if (auto live = commands.lock()) live->open_url(url);
        });
  }
  if (!app.main_tabs.bodies.armor_viewer)
    armor_viewer::install_armor_pane_views(*armor_viewer::tab::install_armor_viewer_tab(app), app);
  if (!app.main_tabs.bodies.unpacker_dock)
    services->unpacker = ui::file_unpacker::install_file_unpacker(app, services->session);
  if (!services->session->make_board) {
    // Before the replay tab, whose Tactics Board button needs it. The current build and the uploader are read
    // when a board is made: they may change after wiring.
    services->session->make_board = [a = &app, cache = services->renderer_assets](
                                        std::uint64_t board_id, const replay::session_steps::SharedBoard& entry) {
      state::tab_state::TabState& state = *a->state;
      replay::tactics::BoardServices board{
          .cap_layouts = state.shared_replay_map,
          .asset_cache = cache,
          .game_data = data::versioned_constants::current_build_data(state).value_or(nullptr),
          .db = state.db_pool,
          .runtime = state.runtime,
          .window_sizes = state.window_sizes,
          .save_requested = state.save_wakeup,
          .texture_uploader = a->texture_uploader,
          .gui = state.gui_context,
      };
      auto made = replay::tactics::create_tactics_board(board_id, entry.owner_id, board);
      made->fonts = [a] { return replay::view::atlas_fonts(a->gui_fonts); };
      return made;
    };
  }
  if (!app.main_tabs.bodies.replay_workspace) {
    // The replay menus, and the open and render requests carried out after the rows.
    auto requests = std::make_shared<const ui::inspector::listing_requests::ListingRequestPorts>(
        ui::inspector::listing_requests::program_request_ports(app, services->session, services->clipboard,
                                                               services->renderer_assets));
    services->replay_tab = ui::inspector::replay_tab::install_replay_tab(
        app, services->session,
        ui::inspector::listing_requests::listing_view_ports(app, std::move(requests), services->renderer_assets));
    wire_battle_view(app, *services);
    wire_session_window(*services->replay_tab, services->session, services->collab_client, gui_session_clipboard());
  }

  app::shell::FrameSteps& steps = app.steps;
  steps.apply_replay_folder_events = [services](App& a) {
    task::game_folder::apply_replay_folder_events(*a.state, services->folder);
  };
  // Without the statistics records and the per-game record of a battle, a request is refused and said so,
  // rather than clearing the statistics and adding nothing.
  steps.apply_session_stats_request = [services](App& a) {
    const auto& session_stats = services->session_stats;
    if (session_stats.records != nullptr && session_stats.replays.session_stat) {
      state::workspaces::apply_session_stats_request(*a.state, session_stats);
    } else if (a.state->pending_session_stats_additions) {
      a.state->pending_session_stats_additions.reset();
      a.report_not_available("adding replays to the session statistics");
    }
  };
  steps.pending_workspace_loads = [services](App& a) {
    task::workspace_loads::release_ended_loads(*a.state, services->loads);
    // Without a scan and a read of their own, workspace loads cannot run in this build.
    if (!services->load_services.run_scan || !services->load_services.read) return;
    task::workspace_loads::WorkspaceLoadStarter starter(*a.state, services->loads, services->load_services);
    task::workspace_loads::run_pending_directory_loads(*a.state, services->loads, starter);
  };
  if (!services->download_services.start_replay_directory_read && services->load_services.read) {
    // The services hold this starter, so it refers to them without owning them.
    services->download_services.start_replay_directory_read = [raw = services.get(),
                                                               &app](state::task::WorkspaceId id) {
      task::workspace_loads::WorkspaceLoadStarter starter(*app.state, raw->loads, raw->load_services);
      return starter.start_replay_directory_read(id);
    };
  }
  // The dialog asks for plans and downloads; without their starters it is not part of this build.
  if (services->download_services.start_plan && services->download_services.start_download) {
    steps.download_dialog = [services](App& a) {
      app::download_dialog::run_download_dialog(services->download_dialog, *a.state, services->loads,
                                                services->download_services);
    };
    // A replay of a missing build offers its download here; the step keeps the services alive.
    app.status_links.download_plan = &services->download_dialog;
  }

  if (!app.palette_ship_list) {
    // Built at the palette's first opening with game data; none while the build's parameters are missing.
    app.palette_ship_list = [state = app.state.get()]() -> std::optional<state::palette::ShipList> {
      const auto build = data::versioned_constants::current_build_data(*state);
      if (!build || !*build) return std::nullopt;
      std::shared_lock lock((*build)->lock);
      const auto& metadata = (*build)->data.game_metadata;
      if (!metadata) return std::nullopt;
      return state::palette::build_ship_catalog(*metadata).nations;
    };
  }
  if (!services->session->has_current_build_data) {
    services->session->has_current_build_data = [state = app.state.get()] {
      return state->krev_data && state->krev_data->cached_build(state->current_build).has_value();
    };
  }
  if (!services->session->map_display_name) {
    services->session->map_display_name = [state = app.state.get()](std::string_view map_id) {
      return app::task_results::localized_map_name(map_id, data::versioned_constants::current_build_data(*state));
    };
  }
  if (!services->session->starter) services->session->starter = quic_session_starter();
  if (!services->session->configure_host) {
    services->session->configure_host = [state = app.state.get()](qh_collab_client::session_config::Host& config) {
      quillhaven_config::settings::AppSettings settings;
      {
        auto read = state->settings->read();
        settings = state->settings->value().settings;
      }
      configure_host_from_settings(settings, quillhaven_config::app_data_dir(), config);
    };
  }
  if (!services->session->share_asset_bundle) {
    // Pieces the options leave out are the program's: the current build and the renderer's asset cache.
    collab::asset_bundle::AssetBundlePorts ports = std::move(options.asset_bundle);
    collab::asset_bundle::AssetBundlePorts program = collab::asset_bundle::program_asset_bundle_ports(
        [state = app.state.get()]() -> std::shared_ptr<data::game_data::SharedBuild> {
          if (!state->krev_data) return nullptr;
          return state->krev_data->cached_build(state->current_build).value_or(nullptr);
        },
        services->renderer_assets);
    if (!ports.read_current_build) ports.read_current_build = std::move(program.read_current_build);
    if (!ports.renderer_assets) ports.renderer_assets = std::move(program.renderer_assets);
    services->session->share_asset_bundle = [ports = std::move(ports)] {
      return collab::asset_bundle::share_asset_bundle(ports);
    };
  }
  replay::session_steps::install_session_steps(app, services->session);
  install_session_requests(app, services->session, session_requests_from_environment());
  replay::tactics::install_tactics_viewport(*services->session);
  collab::joined_session::install_collab_client(app, services->session, services->collab_client);
  if (!services->session->renderer.prepare_replay) {
    // Reads the whole file and may load its build first.
    services->session->renderer.prepare_replay =
        [state = app.state.get()](
            const std::string& path) -> std::shared_ptr<const collab::window_openers::PreparedReplay> {
      if (!state->krev_data) return nullptr;
      auto job = replay::video_export::prepare_video_export_job(
          path, replay::video_export::registry_resolver(*state->krev_data));
      if (!job) return nullptr;
      auto prepared = std::make_shared<collab::window_openers::PreparedReplay>();
      prepared->meta_json = std::move(job->meta_json);
      prepared->packet_data = std::move(job->packet_data);
      prepared->map_name.assign(job->map_name.begin(), job->map_name.end());
      prepared->replay_name = std::move(job->label);
      prepared->timestamp = std::move(job->output_name);
      prepared->duration_hint = job->duration;
      prepared->game_data = std::move(job->game_data);
      return prepared;
    };
  }
  collab::window_openers::install_renderer_windows(
      *services->session, *services->collab_client,
      {.start_playback = replay::playback::start_replay_playback,
       .session_assets = replay::playback::session_asset_source(services->renderer_assets),
       .asset_cache = services->renderer_assets,
       .app_flag = replay::window::make_flag(false),
       .gui = [state = app.state.get()] { return state->gui_context; },
       .current_game_data = [state = app.state.get()]() -> std::shared_ptr<data::game_data::SharedBuild> {
         if (!state->krev_data) return nullptr;
         return state->krev_data->cached_build(state->current_build).value_or(nullptr);
       },
       // Both are set on the App after it is wired, so they are looked up when a window needs them.
       .install_game_fonts =
           [a = &app](std::shared_ptr<const replay::window::GameFonts> fonts) {
             if (!a->change_fonts) return;
             a->change_fonts(replay::assets::game_fonts_change(fonts ? std::optional(*fonts) : std::nullopt));
           },
       .texture_uploader = [a = &app] { return a->texture_uploader; },
       .clipboard = services->clipboard,
       .view_ports = program_map_view_ports(app, *services),
       .tool_palette = program_tool_palette()});
  app.ports.windows = replay::session_steps::secondary_windows(services->session);
  app.ports.session = replay::session_steps::session_repaint_target(services->session);

  fill_handler_ports(app, *services);
  app.status_links = {&services->loads, &services->download_dialog,
                      [state = app.state.get()] { task::game_folder::game_dir_is_valid(*state); }};
  // Successful results are applied here; failures are the status area's.
  app.start_full_reindex = [](App& a) { return start_reconcile(a, true); };
  app.menu_ports.send_all_replays = [](App& a, std::set<fs::path> paths,
                                       bool ignore_cache) -> std::optional<state::task::BackgroundTask> {
    TabState& state = *a.state;
    if (!state.krev_data) return std::nullopt;
    integrations::hullforge_batch::BatchRequest request;
    request.paths = std::move(paths);
    request.ignore_cache = ignore_cache;
    request.sent = state.sent_replays;
    request.ports = integrations::hullforge_batch::batch_upload_ports(*state.krev_data, state.hullforge_client,
                                                                      state.settings, state.runtime, state.db_pool);
    return integrations::hullforge_batch::start_send_replays_to_hullforge(std::move(request), state.gui_context);
  };
  app.menu_ports.index_all_replays = [](App& a) { return start_reconcile(a, false); };
  app.ui_parts.task_outcome = [services, show_failure = std::move(app.ui_parts.task_outcome)](
                                  App& a, state::task::BackgroundTaskOutcome outcome) {
    if (!outcome) {
      if (show_failure) show_failure(a, std::move(outcome));
      return;
    }
    apply_result(a, *services, std::move(*outcome));
  };
  // The outcome step holds the services, so the ports' reference to them stays valid.
  auto result_ports = program_replay_result_ports(*services);
  wire_replay_results(app, services, std::move(result_ports));
  services->constants = wiring::wire_versioned_constants(app, program_constants_ports(*app.state));
  if (!app.menu_ports.start_directory_scan && services->load_services.run_scan && services->load_services.read) {
    app.menu_ports.start_directory_scan = [raw = services.get()](App& a, state::task::WorkspaceId id,
                                                                 const fs::path& directory) {
      task::workspace_loads::WorkspaceLoadStarter starter(*a.state, raw->loads, raw->load_services);
      return starter.start_directory_scan(id, directory);
    };
  }
  // A found replay renders in a renderer window, with the other recordings of its workspace.
  ui::search::search_requests::SearchRequestPorts search;
  if (services->session->renderer.prepare_replay && services->session->renderer.open_playback) {
    search.start_replay_video_export = [state = app.state.get(), session = services->session](
                                           const fs::path& path, std::optional<state::task::WorkspaceId> workspace) {
      return replay::session_steps::open_replay_renderer(*state, *session, path.string(), workspace.has_value(),
                                                         workspace.value_or(state::task::WorkspaceId{0}));
    };
  }
  ui::search::search_requests::install_search_requests(app, std::move(search));
  if (!app.main_tabs.bodies.search_results) {
    // The rows' hover previews are the listing's, baked and drawn the same way.
    ui::search::search_tab::SearchTabPorts tab_ports;
    tab_ports.preview_source = ui::inspector::listing_requests::program_preview_popup(app, services->renderer_assets);
    ui::search::search_tab::install_search_tab(app, std::move(tab_ports));
  }
  wire_realtime_armor(app, *services->session);
  ui::update_window::wire_update_window(app);
  ui::settings::tab::SettingsTabWiring settings;
  settings.cache_jobs = std::move(options.cache_jobs);
  settings.start_game_data_load = [raw = services.get()](TabState& working, const fs::path& game_dir) {
    return task::game_folder::start_game_data_load(working, game_dir, raw->folder);
  };
  wire_clan_sharing(app, settings.bodies);
  services->settings_tab = ui::settings::tab::wire_settings_tab(app, std::move(settings));
  // Without a usable game folder the listing says so above its (empty) rows, with the Choose button.
  if (services->replay_tab) {
    auto& listing_view = services->replay_tab->listing_view;
    listing_view = [tab = services->settings_tab, earlier = std::move(listing_view)](TabState& working,
                                                                                  state::task::WorkspaceId id) {
      ui::settings::tab::show_game_folder_notice(working, *tab);
      if (earlier) earlier(working, id);
    };
  }
  // The reloaded catalogues reach the reports already open.
  auto& reload_translations = services->settings_tab->ports.reload_translations;
  reload_translations = [earlier = std::move(reload_translations)](TabState& working, std::string_view code) {
    if (earlier) earlier(working, code);
    relocalize_open_reports(working);
  };

  if (options.game_dir) {
    app.state->background_tasks.push_back(
        task::game_folder::start_game_data_load(*app.state, *options.game_dir, services->folder));
  }
  return services;
}

}  // namespace quillhaven::boot::wiring
