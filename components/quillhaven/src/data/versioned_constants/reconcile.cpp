/*
 * Keeps the loaded builds, the files on disk and the user's messages in step with the constants
 * that arrive from the network or from a chosen file. handle_update_checks drains the network
 * events, apply_networking_result handles them one by one, and apply_versioned_constants then
 * judges the current build. A document that does not fit is deleted and fetched again; one that
 * fits after a mismatch or a failed rebuild leads to a rebuild of the loaded builds.
 * ConstantsState carries the mismatch, the pending retry and the error already shown from one pass
 * to the next. Build locks are held briefly and released before a rebuild, which takes the same
 * lock exclusively.
 */
#include "quillhaven/data/versioned_constants/reconcile.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/data/versioned_constants/constants_files.hpp"
#include "quillhaven/data/versioned_constants/expected_values_store.hpp"
#include "quillhaven/state/tab_state/services.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/game_constants/game_constants.hpp"
#include "quillhaven_viewmodel/player_tracker/expected_values.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <shared_mutex>

namespace quillhaven::data::versioned_constants {
namespace fs = std::filesystem;
using state::tab_state::Toast;

namespace {

constexpr std::string_view kTarget = "quillhaven::app";

void add_toast(state::tab_state::TabState& state, Toast::Level level, std::string text, bool persistent = false) {
  auto toast = Toast::make(level, std::move(text));
  if (persistent) {
    // Stays until dismissed, so it needs its close button whatever its level.
    toast.lifetime_seconds.reset();
    toast.closable = true;
  }
  state.toasts->with([&](std::vector<Toast>& toasts) { toasts.push_back(std::move(toast)); });
}

// An unset port counts as having no directory, so callers have one empty case to handle.
std::optional<fs::path> data_dir_of(const ConstantsPorts& ports) {
  return ports.app_data_dir ? ports.app_data_dir() : std::nullopt;
}

// An absolute path from the settings wins, even when there is no data directory. Any other value,
// such as the relative "cache", is ignored in favour of game_data under the data directory;
// without that directory there is no cache.
std::optional<fs::path> cache_dir_of(const state::tab_state::TabState& state, const ConstantsPorts& ports) {
  std::string configured;
  {
    // The setting is copied inside this block so that the settings lock is free again before the
    // path is worked out.
    auto lock = state.settings->read();
    configured = state.settings->value().settings.game_data_cache_dir;
  }
  const auto data_dir = data_dir_of(ports);
  if (quillhaven_config::is_absolute_path(configured)) return fs::path(configured);
  if (!data_dir) return std::nullopt;
  return *data_dir / "game_data";
}

// The caller must not hold this build's lock, not even shared, or the exclusive lock below would
// wait for its own thread. A false result means that the port is unset or the rebuild failed;
// callers then leave the open results alone.
bool rebuild_one(const game_data::SharedBuildData& build, const ConstantsPorts& ports) {
  if (!ports.rebuild_with_new_constants) return false;
  std::unique_lock lock(build->lock);
  return ports.rebuild_with_new_constants(build->data);
}

void invalidate(const ConstantsPorts& ports) {
  if (ports.invalidate_replay_tab_results) ports.invalidate_replay_tab_results();
}

// Whether the current build's constants do not fit its game version; none without a build or version.
std::optional<bool> current_mismatch(const state::tab_state::TabState& state) {
  // The document is judged afresh instead of trusting the stored constants_mismatch flag. The
  // shared lock lasts until the return because data is a reference into the build.
  auto build = current_build_data(state);
  if (!build) return std::nullopt;
  std::shared_lock lock((*build)->lock);
  const auto& data = (*build)->data;
  if (!data.version) return std::nullopt;
  // A missing document, or one that does not parse, fits no build.
  if (!data.versioned_constants) return true;
  auto document = parse_json_document(*data.versioned_constants);
  if (!document) return true;
  return quillhaven_viewmodel::game_constants::constants_version_mismatch(*document, data.build, data.version);
}

// Records the mismatch, tells the user, removes the unfit file and asks for both the build's own
// constants and the latest ones. The flag set here later tells rebuild_all that a fitting document
// ends a mismatch and is not just a retry. A pending retry is dropped, since rebuilding from the
// same unfit document would not help.
void constants_do_not_fit(ConstantsState& constants, state::tab_state::TabState& state, const ConstantsPorts& ports) {
  constants.constants_mismatch = true;
  constants.rebuild_pending = false;
  add_toast(state, Toast::Level::Warning, std::string(quillhaven_i18n::text("ui.messages.constants_version_mismatch")),
            true);
  if (auto build = current_build_data(state)) {
    // Version and build number are copied out because the request below is sent after the lock has
    // gone. Version 14.3.0 is sent as "14.3.0", with the build number beside it.
    std::optional<std::string> version_text;
    std::uint32_t number = 0;
    {
      std::shared_lock lock((*build)->lock);
      const auto& data = (*build)->data;
      if (data.version)
        version_text = fmt::format("{}.{}.{}", data.version->major, data.version->minor, data.version->patch);
      number = data.build;
    }
    if (auto data_dir = data_dir_of(ports)) {
      std::error_code ignored;
      // A rebuild prefers the stored file over the text in memory, so leaving the unfit one would
      // bring it back. The removal may fail, for instance when no file exists, and the fetch goes
      // ahead regardless.
      fs::remove(per_build_constants_path(*data_dir, number), ignored);
    }
    {
      std::unique_lock lock((*build)->lock);
      (*build)->data.constants_mismatch = true;
    }
    state::tab_state::forward_event(state, std::make_unique<FetchVersionedConstants>(std::move(version_text), number));
  }
  {
    // The remembered commit belongs to constants that turned out not to fit. It is cleared, and
    // the request below names no commit either.
    auto write = state.settings->write();
    state.settings->value().settings.constants_file_commit.reset();
  }
  state::tab_state::forward_event(state, std::make_unique<FetchLatestConstants>(std::nullopt));
}

// The constants fit (again): rebuild every loaded build and refresh the open replays.
void dismiss_all_toasts(state::tab_state::TabState& state) {
  // Clears the whole list, including messages that have nothing to do with constants. Anything
  // that should stay visible has to be added afterwards.
  state.toasts->with([](std::vector<Toast>& toasts) { toasts.clear(); });
}

// Expects constants that have just been found to fit the current build. It runs either because an
// earlier mismatch is over or because a failed rebuild is still pending, and constants_mismatch
// tells the two apart. That is why the flag is read into retry before it is cleared.
void rebuild_all(ConstantsState& constants, state::tab_state::TabState& state, const ConstantsPorts& ports) {
  // A retry leaves the error toast of the failed rebuild up until it succeeds.
  const bool retry = !constants.constants_mismatch;
  if (!retry) dismiss_all_toasts(state);
  constants.constants_mismatch = false;
  bool ok = true;
  if (state.krev_data) {
    // Without a rebuild port the step succeeds only if there is nothing loaded to rebuild.
    ok = ports.rebuild_with_new_constants
             ? state.krev_data->rebuild_all_with_new_constants(ports.rebuild_with_new_constants)
             : state.krev_data->loaded_builds().empty();
  }
  if (!ok) {
    // The toast promises a retry: keep one pending until a rebuild succeeds.
    constants.rebuild_pending = true;
    if (ports.now) constants.next_retry = ports.now() + kRebuildRetryInterval;
    // The flag keeps repeated failures from piling up identical toasts. A failed fetch sets it
    // too, and the success path below clears it.
    if (constants.constants_error_shown) return;
    constants.constants_error_shown = true;
    krev_core::logging::get(kTarget)->warn("Failed to fetch versioned constants during rebuild");
    add_toast(state, Toast::Level::Error,
              std::string(quillhaven_i18n::text("ui.messages.versioned_constants_rebuild_failed")), true);
    return;
  }
  constants.rebuild_pending = false;
  constants.constants_error_shown = false;
  // The first attempt cleared the toasts before rebuilding; a retry does so only now. The success
  // toast at the end comes after either clearing and therefore survives it.
  if (retry) dismiss_all_toasts(state);
  invalidate(ports);
  if (ports.reload_focused_replay) {
    if (auto task = ports.reload_focused_replay()) state.background_tasks.push_back(std::move(*task));
  }
  add_toast(state, Toast::Level::Success, std::string(quillhaven_i18n::text("ui.messages.constants_updated")));
}

// Works on whichever build the event names, which need not be the current one. The copy into the
// game-data cache is tried even when that build is not loaded, and its result is ignored because a
// missing copy does not affect the loaded data.
void versioned_constants_ready(state::tab_state::TabState& state, const ConstantsPorts& ports,
                               const NetworkEvent::VersionedConstantsReady& ready) {
  auto logger = krev_core::logging::get(kTarget);
  const auto data_dir = data_dir_of(ports);
  if (state.krev_data) {
    if (auto build = state.krev_data->cached_build(ready.build)) {
      bool marked = false;
      std::optional<krev_core::GameVersion> version;
      {
        // Both values are copied out so that the lock is free before rebuild_one takes it
        // exclusively.
        std::shared_lock lock((*build)->lock);
        marked = (*build)->data.constants_mismatch;
        version = (*build)->data.version;
      }
      const auto stored = load_versioned_constants_from_disk(data_dir, ready.build);
      const bool stored_fits =
          stored && !quillhaven_viewmodel::game_constants::constants_version_mismatch(*stored, ready.build, version);
      // A newly fetched document always causes a rebuild. One that was already on disk does so
      // only if the build is marked as mismatched and the document fits: on disk, fitting and
      // unmarked means that there is nothing to change.
      if (!ready.already_on_disk || (stored_fits && marked)) {
        logger->debug("Rebuilding build {} with newly fetched versioned constants", ready.build);
        if (rebuild_one(*build, ports)) invalidate(ports);
      }
    }
  }
  (void)copy_constants_into_dump(data_dir, cache_dir_of(state, ports), ready.build);
}

}  // namespace

// Connects the ports for paths, rebuilding and ratings to the real functions. The ports for
// invalidating results, reloading the replay and reading the clock are not set here; this code
// tests each of them before calling. Without a clock, no timed retry takes place.
ConstantsPorts default_constants_ports() {
  ConstantsPorts ports;
  ports.app_data_dir = [] { return quillhaven_config::app_data_dir(); };
  ports.rebuild_with_new_constants = [](game_data::BuildData& data) {
    return rebuild_with_new_constants(data, quillhaven_config::app_data_dir());
  };
  ports.save_expected_values = [](std::span<const std::uint8_t> bytes) {
    return save_expected_values(quillhaven_viewmodel::player_tracker::expected_values_path(), bytes);
  };
  ports.start_personal_rating_load = [](std::vector<std::uint8_t> bytes) -> std::optional<state::task::BackgroundTask> {
    return start_personal_rating_load(std::string(bytes.begin(), bytes.end()));
  };
  return ports;
}

// Build 0 stands for no current build, so it is never looked up.
std::optional<game_data::SharedBuildData> current_build_data(const state::tab_state::TabState& state) {
  if (!state.krev_data || state.current_build == 0) return std::nullopt;
  return state.krev_data->cached_build(state.current_build);
}

// No build or no version means that nothing can be judged, and the state stays as it is, including
// a pending retry. If the constants fit and neither a mismatch nor a failed rebuild came before,
// there is nothing to repair and the costly full rebuild is skipped.
void apply_versioned_constants(ConstantsState& constants, state::tab_state::TabState& state,
                               const ConstantsPorts& ports) {
  const auto mismatch = current_mismatch(state);
  if (!mismatch) return;
  if (*mismatch) {
    constants_do_not_fit(constants, state, ports);
    return;
  }
  if (!constants.constants_mismatch && !constants.rebuild_pending) return;
  rebuild_all(constants, state, ports);
}

// Returns true only for ConstantsFetched, the one event after which the caller has to judge the
// current build again. The visitor takes its value by mutable reference, which lets the branches
// move large payloads out of the event.
bool apply_networking_result(ConstantsState& constants, state::tab_state::TabState& state, const ConstantsPorts& ports,
                             NetworkEvent result) {
  auto logger = krev_core::logging::get(kTarget);
  using R = NetworkEvent;
  bool constants_arrived = false;
  std::visit(
      [&](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, R::UpdateAvailable>) {
          logger->debug("official update {} ignored by the clan build", value.release ? value.release->tag_name : "");
        } else if constexpr (std::is_same_v<T, R::UpToDate>) {
          add_toast(state, Toast::Level::Success, std::string(quillhaven_i18n::text("ui.messages.app_up_to_date")));
        } else if constexpr (std::is_same_v<T, R::UpdateCheckFailed>) {
          logger->warn("App update check failed: {}", value.error);
          add_toast(state, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.messages.update_check_failed")));
        } else if constexpr (std::is_same_v<T, R::ConstantsFetched>) {
          // With a current build the text goes to its per-build file first, because the default
          // rebuild reads it from there. Without one, the text waits in pending_constants, and a
          // later fetch replaces it.
          if (auto build = current_build_data(state)) {
            std::uint32_t number = 0;
            {
              std::shared_lock lock((*build)->lock);
              number = (*build)->data.build;
            }
            if (auto data_dir = data_dir_of(ports)) (void)write_per_build_constants(*data_dir, number, value.json);
            if (rebuild_one(*build, ports)) invalidate(ports);
          } else {
            constants.pending_constants = std::move(value.json);
          }
          {
            // The commit is remembered in both cases, whether the text was applied or only kept
            // for later.
            auto write = state.settings->write();
            state.settings->value().settings.constants_file_commit = std::move(value.commit);
          }
          constants_arrived = true;
        } else if constexpr (std::is_same_v<T, R::ConstantsUnchanged>) {
        } else if constexpr (std::is_same_v<T, R::ConstantsFetchFailed>) {
          logger->warn("Constants fetch failed: {}", value.error);
          if (!constants.constants_error_shown) {
            constants.constants_error_shown = true;
            // The fetch is tried again by itself and nothing waits for it: the note goes by itself, not lying
            // over the controls until someone closes it.
            add_toast(state, Toast::Level::Error,
                      std::string(quillhaven_i18n::text("ui.messages.constants_fetch_failed")));
          }
        } else if constexpr (std::is_same_v<T, R::RatingDataFetched>) {
          // The return leaves only the visitor. Data that could not be saved is not loaded either.
          // The save sees the bytes through a span, so moving them away must wait until it has
          // finished.
          if (!ports.save_expected_values || !ports.save_expected_values(value.bytes)) return;
          if (ports.start_personal_rating_load) {
            if (auto task = ports.start_personal_rating_load(std::move(value.bytes))) {
              state.background_tasks.push_back(std::move(*task));
            }
          }
        } else if constexpr (std::is_same_v<T, R::RatingDataFetchFailed>) {
          logger->warn("PR data fetch failed: {}", value.error);
          // The Stats overview says so where the rating would stand.
          if (state.personal_rating_data) {
            // The lock is needed because the rating data is shared; the error text is written
            // while no one else holds it.
            std::unique_lock lock(state.personal_rating_data->lock);
            state.personal_rating_data->fetch_error = value.error;
          }
        } else if constexpr (std::is_same_v<T, R::VersionedConstantsReady>) {
          versioned_constants_ready(state, ports, value);
        } else if constexpr (std::is_same_v<T, R::VersionedConstantsFetchFailed>) {
          logger->warn("Versioned constants fetch failed for build {}: {}", value.build, value.error);
        }
      },
      result.value);
  return constants_arrived;
}

// Drains everything that has arrived and judges the constants at most once afterwards, so several
// events in one pass cause one reconciliation. A due retry is tried only if no constants arrived,
// since their arrival already leads to the same call.
void handle_update_checks(ConstantsState& constants, state::tab_state::TabState& state, const ConstantsPorts& ports) {
  if (!constants.networking) return;
  bool constants_arrived = false;
  for (auto& message : constants.networking->drain(state.gui_context)) {
    auto* result = std::get_if<NetworkEvent>(&message);
    if (result == nullptr) continue;  // the networking thread has ended
    // The call stands left of the || on purpose: the other way round, events after the first
    // arrival would be taken from the queue but never applied.
    constants_arrived = apply_networking_result(constants, state, ports, std::move(*result)) || constants_arrived;
  }
  if (constants_arrived) {
    apply_versioned_constants(constants, state, ports);
  } else if (constants.rebuild_pending && ports.now && ports.now() >= constants.next_retry) {
    apply_versioned_constants(constants, state, ports);
  }
}

// Parses and stores the chosen file, rebuilds its build if that is loaded, reports the outcome and
// finally judges the current build. A failure before anything is stored ends the import with a
// toast and leaves the loaded builds untouched.
void import_constants_file(ConstantsState& constants, state::tab_state::TabState& state, const ConstantsPorts& ports,
                           const fs::path& chosen) {
  auto fail = [&](const ConstantsImportError& error) {
    const auto text = error.message();
    krev_core::logging::get(kTarget)->warn("constants import failed: {}", text);
    add_toast(state, Toast::Level::Error,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.constants_import_failed"),
                                                 {{"error", text}}));
  };
  auto parsed = parse_constants_file(chosen);
  if (!parsed) return fail(parsed.error());
  auto stored = store_imported_constants(*parsed, data_dir_of(ports), cache_dir_of(state, ports));
  if (!stored) return fail(stored.error());

  const auto build = stored->build;
  if (state.krev_data) {
    // The build number comes from the file, so the build rebuilt here may differ from the current
    // one.
    if (auto loaded = state.krev_data->cached_build(build)) {
      if (rebuild_one(*loaded, ports)) invalidate(ports);
    }
  }
  const auto build_text = std::to_string(build);
  std::optional<std::uint32_t> current;
  if (auto data = current_build_data(state)) {
    std::shared_lock lock((*data)->lock);
    current = (*data)->data.build;
  }
  // A cache copy that was not replaced is reported first, whichever build is current. Otherwise
  // the file counts as a plain success if it matches the current build or none is loaded. A file
  // for build 200 while build 100 is current gives a warning that names both numbers.
  if (stored->dump_error) {
    const auto text = stored->dump_error->message();
    krev_core::logging::get(kTarget)->warn("constants import: the game-data cache copy was not replaced: {}", text);
    add_toast(state, Toast::Level::Warning,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.constants_imported_partly"),
                                                 {{"build", build_text}, {"error", text}}));
  } else if (!current || *current == build) {
    add_toast(state, Toast::Level::Success,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.constants_imported"),
                                                 {{"build", build_text}}));
  } else {
    const auto loaded_text = std::to_string(*current);
    add_toast(state, Toast::Level::Warning,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.constants_imported_other_build"),
                                                 {{"build", build_text}, {"loaded", loaded_text}}));
  }
  // The import can end a mismatch of the current build, in which case this call rebuilds the
  // loaded builds. It can also find that the current build still does not fit and request new
  // constants.
  apply_versioned_constants(constants, state, ports);
}

}  // namespace quillhaven::data::versioned_constants
