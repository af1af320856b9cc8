/*
 * Connects clan sharing to the program: the settings section, the upload of past clan battles and
 * the uploads that follow each parsed replay. Settings are copied under their lock by
 * read_settings, and later steps work on that copy. A history upload, asked for by the user or
 * tried once at opening, passes a chain of checks in start_clan_history_upload and then runs on
 * its own thread with ports for resolving and downloading game data. The after-parse hook instead
 * takes the replay's shared lock and offers the battle to two separate uploads.
 */
#include "quillhaven/boot/wiring/clan_sharing.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/download_repo/build.hpp"
#include "krev_data_mgr/download_repo/plan.hpp"
#include "krev_replay_insights/fire_chance/sections.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/data/game_data_jobs/game_data_jobs.hpp"
#include "quillhaven/integrations/clan_export/from_parsed_replay.hpp"
#include "quillhaven/integrations/clan_upload/clan_upload.hpp"
#include "quillhaven/integrations/sharing/sharing.hpp"
#include "quillhaven/replay/playback/game_data_handles.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/ui/settings/tab/settings_tab.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <shared_mutex>

namespace quillhaven::boot::wiring {
namespace {

namespace fs = std::filesystem;
namespace cu = integrations::clan_upload;
namespace sh = integrations::sharing;
namespace si = ui::settings::integrations;
using state::tab_state::TabState;

// Set once the automatic start after opening was decided, started or declined.
std::atomic<bool> history_at_open_done{false};

// A snapshot of the settings that sharing needs. It holds copies, so it can be used after the
// settings lock is released, and it does not follow later changes.
struct SharingSettings {
  cu::UploadSettings upload;
  std::string krev_dir;
  std::string cache_dir;
};

// The returned struct is built before the guard is destroyed, so the fields come from one locked
// read and cannot mix old and new values. The first three initialize UploadSettings in the order
// enabled, code, server.
SharingSettings read_settings(quillhaven_config::settings::SettingsHandle& settings) {
  auto lock = settings.read();
  const auto& s = settings.value().settings;
  return {{s.replay_settings.clan_upload_enabled, s.replay_settings.clan_upload_code, s.group_server_url},
          s.krev_dir,
          s.game_data_cache_dir};
}

// The replays folder the current game data watches.
std::optional<fs::path> watched_folder(const TabState& state) {
  // Takes the first loaded build as the current one. Without game data, with an empty list or with
  // a null first entry there is no watched folder. The path is copied out while the build's shared
  // lock is held.
  if (!state.krev_data) return std::nullopt;
  const auto builds = state.krev_data->loaded_builds();
  if (builds.empty() || !builds.front()) return std::nullopt;
  std::shared_lock lock(builds.front()->lock);
  return builds.front()->data.replays_dir;
}

// Picks the folder for the history upload from the configured game folder and the watched one. The
// inner block releases the settings lock before watched_folder takes a build's lock, so the two
// are never held together here.
std::optional<fs::path> history_folder(const TabState& state) {
  std::string krev_dir;
  {
    auto lock = state.settings->read();
    krev_dir = state.settings->value().settings.krev_dir;
  }
  return sh::clan_history_replay_files(krev_dir, watched_folder(state));
}

// Adds whole seconds and the nanosecond part, then cuts the sum to the clock's own tick. On a
// clock with microsecond ticks, 10 s and 1500 ns become 10.000001 s: the last 500 ns are dropped.
std::chrono::system_clock::time_point time_point_of(const krev_core::Instant& at) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(at.seconds) + std::chrono::nanoseconds(at.nanos)));
}

// Downloads the version's game data into the cache as the game-data download does, then lets the session
// load it again.
std::function<bool(const krev_core::GameVersion&, const data::game_data_download::ProgressSink&)> history_download(
    std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings,
    std::optional<quillhaven_viewmodel::proxy::ResolvedProxy> proxy, std::optional<std::string> repository_override,
    std::shared_ptr<data::game_data::GameDataRegistry> registry) {
  // The lambda owns what it needs, because it is called later from the history upload's thread.
  // The registry is the same object that the resolve port uses, so what is cleared here affects
  // the next resolve.
  return [settings = std::move(settings), proxy = std::move(proxy),
          repository_override = std::move(repository_override), registry = std::move(registry)](
             const krev_core::GameVersion& version, const data::game_data_download::ProgressSink& progress) {
    auto log = krev_core::logging::get("quillhaven::clan_trajectoires");
    const auto cache = quillhaven_config::resolve_game_data_dir(registry->game_data_cache_dir);
    if (!cache) {
      log->warn("trajectoires clan : dossier des donnees de jeu introuvable");
      return false;
    }
    const auto ports = data::game_data_jobs::program_ports(settings)(proxy);
    std::optional<krev_data_mgr::http::ClientHandle> client;
    // Two things can go wrong: the factory may be missing or fail, or it may give an empty handle.
    // Both end in the test below, which gives up before any request is made.
    if (ports.client) {
      if (auto made = ports.client()) client = std::move(*made);
    }
    if (!client || !*client) {
      log->warn("trajectoires clan : telechargement du build {} : {}", version.build, "failed to build HTTP client");
      return false;
    }
    const std::vector requests{krev_data_mgr::download_repo::BuildRequest::from_version(version)};
    const auto outcomes = krev_data_mgr::download_repo::download_builds(
        *client, data::game_data_jobs::raw_base(ports, repository_override), *cache, requests, false, progress);
    bool any = false;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      // Outcomes are matched to requests by index. A missing entry and an error are both logged as
      // failures, and the index is checked first so a short result list is never read past its
      // end.
      if (i >= outcomes.size() || !outcomes[i]) {
        krev_core::logging::get("quillhaven::task::game_data_download")
            ->warn("failed to download build {}: {}", requests[i].build,
                   i < outcomes.size() ? outcomes[i].error().to_string() : std::string("no outcome"));
        continue;
      }
      any = true;
      // The build that was obtained can differ from the one requested, so both numbers are
      // cleared. For example, a request for 100 that yields 101 clears 100 and 101. Without this
      // the registry would go on treating the build as unavailable, and resolve could not pick up
      // the new files.
      for (const std::uint32_t build : {requests[i].build, *outcomes[i]}) (void)registry->forget_unavailable(build);
      // The stored fire sections of both builds are dropped too, so they are worked out again from
      // the downloaded data.
      for (const std::uint32_t build : {requests[i].build, *outcomes[i]}) {
        krev_replay_insights::fire_chance::forget_fire_sections_of_build(build);
      }
    }
    return any;
  };
}

// Adapter between the settings section and the upload functions: it turns their statuses into the
// forms that the section shows. It keeps a reference to the tab state, which must therefore
// outlive the port.
class AppClanSharingPort final : public si::ClanSharingPort {
 public:
  AppClanSharingPort(TabState& state, std::function<std::function<void()>()> update_check,
                     std::function<bool()> in_build)
      : state_(state), update_check_(std::move(update_check)), in_build_(std::move(in_build)) {}

  void start_update_check() override {
    // update_check_ returns the start function instead of being it, so the current one is fetched
    // at each call. Either level may be empty, and then nothing happens.
    if (!update_check_) return;
    if (auto start = update_check_()) start();
  }
  bool update_check_available() override { return update_check_ && update_check_(); }
  // With no in_build_ callback the answer is true.
  bool self_update_in_build() override { return !in_build_ || in_build_(); }
  std::optional<si::SendStatus> clan_upload_status() override {
    const auto status = cu::clan_upload_status();
    if (!status) return std::nullopt;
    return si::shown_send_status(*status);
  }
  std::optional<si::SendStatus> clan_trajectoires_status() override {
    const auto status = sh::clan_trajectoires_status();
    if (!status) return std::nullopt;
    return si::shown_send_status(*status);
  }
  std::optional<si::ClanHistoryProgress> clan_history_progress() override {
    const auto status = sh::clan_history_status();
    if (!status) return std::nullopt;
    return si::shown_history_progress(*status);
  }
  std::optional<fs::path> clan_history_replay_files() override { return history_folder(state_); }
  // Qualified with wiring:: because the member of the same name would otherwise hide the free
  // function. The false marks a start made by hand and not at opening.
  bool start_clan_history_upload() override { return wiring::start_clan_history_upload(state_, false); }

 private:
  TabState& state_;
  std::function<std::function<void()>()> update_check_;
  std::function<bool()> in_build_;
};

}  // namespace

// Returns false as soon as a requirement is missing: settings, sharing enabled, a valid code, a
// usable server address, a replay folder, loaded game data. Past these checks the result is that
// of spawn_clan_history_thread. The job and ports own their data, so the thread does not use state
// directly.
bool start_clan_history_upload(TabState& state, bool at_opening) {
  if (!state.settings) return false;
  const SharingSettings settings = read_settings(*state.settings);
  if (!settings.upload.enabled) return false;
  // Trimmed before validation, and the trimmed code is the one sent, so spaces around a pasted
  // code do not matter.
  std::string code = cu::trim_clan_code(settings.upload.code);
  if (!cu::is_valid_clan_code(code)) return false;
  auto url = cu::group_server_endpoint(settings.upload.server, "/api/trajectoires");
  if (!url) return false;
  auto folder = history_folder(state);
  if (!folder) return false;
  auto loaded = data::game_data::loaded_game_data(state);
  if (!loaded) return false;
  // Shared by the resolve and download ports, which lets a build that could not be resolved be
  // downloaded and then resolved again through the same registry.
  auto registry = std::make_shared<data::game_data::GameDataRegistry>(std::move(loaded->krev_data));

  sh::HistoryPorts ports = sh::default_history_ports();
  ports.url = std::move(*url);
  ports.resolve =
      [registry](const krev_core::GameVersion& version) -> std::optional<replay::playback::GameDataHandles> {
    // Both a failed lookup and a null build become nullopt, so the handles are captured from a
    // real build.
    const auto build = registry->resolve(version);
    if (!build || !*build) return std::nullopt;
    return replay::playback::capture_game_data_handles(**build);
  };
  // Without the program's runtime there is no download context: nothing is downloaded.
  if (state.runtime) {
    ports.download = history_download(state.settings, state.proxy, state.data_repository_override, registry);
  }
  sh::ClanHistoryJob job{std::move(*folder), std::move(code), at_opening};
  return sh::spawn_clan_history_thread(
      std::move(job),
      [ports = std::move(ports)](const sh::ClanHistoryJob& run, sh::ClanHistorySlot& slot) {
        sh::send_clan_trajectoires(run.replays_folder, run.clan_code, run.at_opening, ports, slot);
      },
      sh::clan_history_slot());
}

void send_clan_history_at_start(app::shell::App& app) {
  // After the decision has been made once, later calls return here.
  if (history_at_open_done.load() || !app.state || !app.state->settings) return;
  TabState& state = *app.state;
  const SharingSettings settings = read_settings(*state.settings);
  // A missing folder or missing game data returns before the flag is set, so a later call can try
  // again once they are there.
  if (!history_folder(state)) return;
  if (!data::game_data::loaded_game_data(state)) return;
  const std::string code = cu::trim_clan_code(settings.upload.code);
  // From here the decision is final for this run of the program. With sharing disabled or an
  // invalid code the flag is set all the same, so enabling sharing later does not trigger the
  // automatic start; the settings section can still start it.
  history_at_open_done.store(true);
  if (!settings.upload.enabled || !cu::is_valid_clan_code(code)) return;
  if (start_clan_history_upload(state, true)) {
    krev_core::logging::get("quillhaven::clan_trajectoires")
        ->info("trajectoires clan : envoi de l'historique CW lance a l'ouverture");
  }
}

std::unique_ptr<si::ClanSharingPort> clan_sharing_port(TabState& state,
                                                       std::function<std::function<void()>()> start_update_check,
                                                       std::function<bool()> self_update_in_build) {
  return std::make_unique<AppClanSharingPort>(state, std::move(start_update_check), std::move(self_update_in_build));
}

void wire_clan_sharing(app::shell::App& app, ui::settings::tab::SectionBodies& bodies) {
  app::shell::App* raw = &app;
  // The callbacks read the app's members when they are called, so functions assigned to the app
  // after wiring are still found. The port is held as a shared_ptr because the body is stored in a
  // copyable function. app must outlive the bodies.
  std::shared_ptr<si::ClanSharingPort> port = clan_sharing_port(
      *app.state, [raw] { return raw->start_update_check; }, [raw] { return raw->self_update_in_build; });
  bodies.clan = [raw, port] {
    // Worked out on each draw, so the section follows game data that loads or goes away while it
    // is shown.
    const bool loaded = data::game_data::loaded_game_data(*raw->state).has_value();
    si::clan_sharing_section_ui(*raw->state->settings, port.get(), loaded, raw->state->gui_context);
  };
  app.steps.send_clan_history_at_start = [](app::shell::App& a) { send_clan_history_at_start(a); };
}

// Makes the hook that runs after a replay is parsed. It keeps the settings handle and reads it at
// each call, so a change made in the settings applies from the next parsed replay.
std::function<void(task::replay_parser::Replay&, const data::game_data::SharedBuildData&)> clan_after_parse_port(
    const task::game_folder::BackgroundParserInput& input) {
  return [settings = input.settings](task::replay_parser::Replay& replay,
                                     const data::game_data::SharedBuildData& build) {
    if (!settings) return;
    const SharingSettings copy = read_settings(*settings);
    if (!copy.upload.enabled) return;
    // Taken after the early exits and held to the end of the call, so both uploads see the same
    // state of the replay. The callbacks below read the replay without locking it themselves.
    std::shared_lock lock(replay.lock);
    // Both reports are needed for this to be true. With one missing, its value below falls back to
    // arena id 0 or the clock's epoch, and has_reports tells the uploads that the battle is
    // incomplete.
    const bool has_reports = replay.battle_report != nullptr && replay.display_report != nullptr;
    const std::int64_t arena_id = replay.battle_report ? static_cast<std::int64_t>(replay.battle_report->arena_id) : 0;
    const auto battle_time = replay.display_report ? time_point_of(replay.display_report->timestamp)
                                                   : std::chrono::system_clock::time_point{};

    // The JSON is produced on demand, so an upload that is declined early does not pay for the
    // export. Export errors and exceptions thrown during conversion both come back as an error
    // string. The lambda borrows replay and must not be called after this hook returns.
    cu::ParsedBattle battle{has_reports, arena_id, battle_time, [&replay]() -> std::expected<cu::Json, std::string> {
                              auto record = integrations::clan_export::from_parsed_replay(replay, false);
                              if (!record) return std::unexpected(record.error());
                              try {
                                return quillhaven_viewmodel::replay_export::to_json_value(*record);
                              } catch (const std::exception& error) {
                                return std::unexpected(std::string(error.what()));
                              }
                            }};
    (void)cu::start_clan_upload(battle, copy.upload);

    // The second upload gets the same identity and time, plus the path and two callbacks for the
    // costly parts: a copy of the replay file and the game data handles. They borrow replay and
    // build by reference, so they are bound to this call as well. A null build gives nullopt.
    sh::ParsedClanBattle clan_battle;
    clan_battle.has_reports = has_reports;
    clan_battle.arena_id = arena_id;
    clan_battle.battle_time = battle_time;
    clan_battle.path = replay.path;
    clan_battle.replay_copy = [&replay] { return std::optional(replay.file); };
    clan_battle.game_data = [&build]() -> std::optional<replay::playback::GameDataHandles> {
      if (!build) return std::nullopt;
      return replay::playback::capture_game_data_handles(*build);
    };
    (void)sh::start_clan_trajectoires_upload(clan_battle, copy.upload);
  };
}

}  // namespace quillhaven::boot::wiring
