/*
 * Sends clan battle records to a group server in two ways: one battle right after it was parsed,
 * or a whole replay folder in a history run. Both extract a record from the replay, build a
 * request body, post it and turn the HTTP status into a text for the settings. Each path works on
 * its own named thread and reports through its own slot, which the GUI reads as a copy. When a
 * state store is given, accepted battles are marked there, and the history run loads that state
 * first to skip work already done. The history slot must outlive its run, because thread, guard
 * and progress sink hold it by reference.
 */
#include "quillhaven/integrations/sharing/sharing.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

namespace quillhaven::integrations::sharing {
namespace {

namespace fs = std::filesystem;
namespace traj = clan_trajectories;

auto logger() { return krev_core::logging::get("quillhaven::clan_trajectoires"); }

Worded stopped_text(Worded reason) { return Worded::of("ui.clan.history_stopped", {{"reason", std::move(reason)}}); }

// The last answer to a single-battle upload. The upload thread writes it and the settings read it,
// so `value` is touched only under `mutex`; it stays empty until a first result is set.
struct TrajectoiresSlot {
  std::mutex mutex;
  std::optional<SendStatus> value;
};
// A function-local static gives one slot per process, created on first use even when two threads
// arrive together.
TrajectoiresSlot& trajectoires_slot() {
  static TrajectoiresSlot slot;
  return slot;
}

// Arena ids whose upload was already begun in this process. Ids are not taken out again, so this
// set lives as long as the program.
struct StartedParties {
  std::mutex mutex;
  std::set<std::int64_t> ids;
};
StartedParties& started_clan_parties() {
  static StartedParties started;
  return started;
}

// The size test comes first because std::equal reads as many characters from `b` as `a` has. The
// casts matter too: std::tolower is undefined for negative char values, which bytes above 127 can
// be. Only single bytes are compared, so this suits ASCII names.
bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Accepts any letter case: "Battle.KrevReplay" passes, while "battle.krevreplay.bak" fails because
// only the part after the last dot counts. The name "temp.krevreplay" is refused in any case as
// well.
bool is_replay_file_name(std::string_view name) {
  if (equals_nocase(name, "temp.krevreplay")) return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // ".krevreplay" has no extension
  return equals_nocase(name.substr(dot + 1), "krevreplay");
}

std::string file_name_text(const fs::path& path) { return krev_core::utf8_lossy(path.filename().native()); }

// Walks depth first and appends to `out` without clearing it. A folder that can't be opened adds
// nothing, and the walk goes on with its siblings.
void collect_into(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    std::error_code kind_ec;
    // symlink_status looks at the entry itself rather than its target, which is what lets the
    // branches below tell a real folder from a link to one.
    const auto own = it->symlink_status(kind_ec);
    if (!kind_ec && fs::is_directory(own)) {
      collect_into(path, out);
    } else if (!kind_ec && fs::is_symlink(own) && fs::is_directory(path, kind_ec)) {
      // A link to a folder is not entered: a link back up the tree would make the walk endless.
      continue;
    } else if (is_replay_file_name(path.filename().native())) {
      out.push_back(path);
    }
  }
}

// Clears `running` however the run ends; a run ended by a failure also says that it stopped.
class RunningGuard {
 public:
  // Remembers how many exceptions are in flight at the start. A higher count in the destructor
  // means the scope is being left by a new exception, even if the guard was made during another
  // unwinding.
  explicit RunningGuard(ClanHistorySlot& slot) : slot_(slot), exceptions_(std::uncaught_exceptions()) {}
  ~RunningGuard() {
    const bool failed = std::uncaught_exceptions() > exceptions_;
    slot_.with([failed](std::optional<ClanHistoryStatus>& status) {
      if (!status) return;
      status->running = false;
      // A run can end in the middle of a download, so the progress entry is dropped here too.
      status->download.reset();
      if (failed) status->last_error = stopped_text(Worded::of("ui.clan.history_unexpected_error"));
    });
    util::ui_channel::wake_gui();
  }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;

 private:
  ClanHistorySlot& slot_;
  int exceptions_;
};

// One replay the history run still has to handle. It holds only metadata; the full replay is read
// later, one at a time, so a large folder doesn't have to fit in memory.
struct ClanHistoryCandidate {
  fs::path path;
  // The key under which the store remembers this replay as sent or ignored, without its folder.
  std::string file_name;
  std::optional<krev_core::GameVersion> version;  // none: the metadata's version is not readable
  std::string player_name;
};

// Leaves the build number out: major 14, minor 2, patch 0 gives "14.2.0".
std::string version_label(const krev_core::GameVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

// The settings show the record as it is, so every change wakes the window.
template <class F>
void with_status(ClanHistorySlot& slot, F&& change) {
  // An empty slot means no run was ever started; `change` is then not called, though the window is
  // still woken.
  slot.with([&](std::optional<ClanHistoryStatus>& status) {
    if (status) change(*status);
  });
  util::ui_channel::wake_gui();
}

}  // namespace

ClanHistorySlot& clan_history_slot() {
  static ClanHistorySlot slot{std::nullopt};
  return slot;
}

std::optional<ClanHistoryStatus> clan_history_status() { return clan_history_slot().copy(); }

// Wraps the reason in the "stopped" text and stores it as the last error. It doesn't end the run;
// the caller has to return itself.
void set_clan_history_stop_reason(ClanHistorySlot& slot, Worded reason) {
  Worded text = stopped_text(std::move(reason));
  with_status(slot, [&](ClanHistoryStatus& status) { status.last_error = std::move(text); });
}

// The sink keeps a reference to the slot, so the slot must outlive it. Reports are dropped unless
// a download entry exists, which means the caller has to set that entry before the download
// starts.
data::game_data_download::ProgressSink clan_status_sink(ClanHistorySlot& slot) {
  return [&slot](std::uint64_t done, std::uint64_t total) {
    slot.with([&](std::optional<ClanHistoryStatus>& status) {
      if (!status || !status->download) return;
      status->download->done = done;
      status->download->total = total;
    });
    // A download reports many times a second; one frame in a tenth of a second shows them all.
    util::ui_channel::wake_gui_after(std::chrono::milliseconds(100));
  };
}

std::optional<SendStatus> clan_trajectoires_status() {
  auto& slot = trajectoires_slot();
  std::lock_guard lock(slot.mutex);
  return slot.value;
}

// Callable from any thread. The status is built before the lock and the GUI is woken after it, so
// the mutex covers just the move.
void set_clan_trajectoires_status(bool ok, Worded message) {
  SendStatus status{std::move(message), std::chrono::system_clock::now(), ok};
  auto& slot = trajectoires_slot();
  {
    std::lock_guard lock(slot.mutex);
    slot.value = std::move(status);
  }
  // The settings show the answer as soon as it comes.
  util::ui_channel::wake_gui();
}

// The flag says whether the server took the record: 204 gives true, 413 gives false with its own
// text, and 500 gives false with the number inside the general server error. Callers decide
// whether a refusal ends their work.
std::pair<bool, Worded> trajectoires_response_message(std::uint16_t status) {
  if (status >= 200 && status <= 299) return {true, Worded::of("ui.clan.trajectories_saved")};
  switch (status) {
    case 400: return {false, Worded::of("ui.clan.trajectories_refused")};
    case 401: return {false, Worded::of("ui.clan.code_unknown")};
    case 403: return {false, Worded::of("ui.clan.code_of_another_player")};
    case 413: return {false, Worded::of("ui.clan.too_large_for_server")};
    case 429: return {false, Worded::of("ui.clan.trajectories_rate_limited")};
    default: return {false, Worded::of("ui.clan.server_error", {{"status", std::to_string(status)}})};
  }
}

// Picks the folder for a history run. The game's own "replays" folder wins if it exists; otherwise
// the watched folder is used, and with neither there is nothing to search.
std::optional<fs::path> clan_history_replay_files(std::string_view krev_dir, const std::optional<fs::path>& watched) {
  if (!krev_dir.empty()) {
    fs::path replays = fs::path(krev_dir) / "replays";
    std::error_code ec;
    if (fs::is_directory(replays, ec)) return replays;
  }
  if (!watched) return std::nullopt;
  const std::string last = watched->filename().string();
  // A name that starts with a digit and contains a dot is taken for a per-version folder. Watching
  // "replays/14.2.0" therefore yields "replays", so the other versions' replays are found too;
  // "replays" itself is kept.
  const bool per_version =
      !last.empty() && last.front() >= '0' && last.front() <= '9' && last.find('.') != std::string::npos;
  // The comparison with the parent guards against a root path, whose parent is the root itself.
  if (per_version && watched->has_parent_path() && watched->parent_path() != *watched) return watched->parent_path();
  return watched;
}

void collect_replay_files(const fs::path& folder, std::vector<fs::path>& out) { collect_into(folder, out); }

// Runs one upload from extraction to answer, blocking its thread during the post. It owns the job,
// so the replay can be moved into the extraction.
void clan_trajectoires_thread(SingleBattleJob job) {
  const std::int64_t id = job.arena_id;
  // Copied now because the replay is moved away on the next step, and the name is needed again for
  // the request body.
  const std::string player = job.replay.meta.playerName;
  auto record = traj::extract_clan_trajectoires(job.game_data, std::move(job.replay));
  if (!record) {
    logger()->warn("trajectoires clan : partie {} non extraite : {}", id, record.error().to_string());
    return;
  }
  auto body = traj::trajectoires_request_body(std::move(*record), player, false);
  if (!body) {
    // A declined battle is a normal outcome, so it is only logged at debug level and the status in
    // the settings stays as it was. Other body errors are shown there.
    if (const auto* declined = std::get_if<traj::TrajectoiresBodyError::Declined>(&body.error().value)) {
      logger()->debug("trajectoires clan : partie {} non envoyee : {}", id, declined->reason.debug_string());
    } else {
      set_clan_trajectoires_status(false, body.error().status_text());
    }
    return;
  }
  const auto posted = clan_upload::post_clan_json(job.url, job.code, *body, job.retry_wait);
  if (!posted) {
    logger()->warn("trajectoires clan : partie {} : {}", id, posted.error().shown());
    set_clan_trajectoires_status(false, posted.error());
    return;
  }
  auto [ok, text] = trajectoires_response_message(*posted);
  if (ok) {
    logger()->info("trajectoires clan : partie {} {}", id, text.shown());
    // Marked only after the server accepted it. default_history_ports uses the same state path as
    // this job, so a later history run can see the mark.
    if (job.store) traj::mark_clan_party_sent(*job.store, std::to_string(id), job.file_name);
  } else {
    logger()->warn("trajectoires clan : partie {} : {}", id, text.shown());
  }
  set_clan_trajectoires_status(ok, std::move(text));
}

// Returns true once the upload thread was started, which says nothing yet about the server's
// answer. The checks run from cheap to costly, with the replay copied last.
bool start_clan_trajectoires_upload(const ParsedClanBattle& battle, const clan_upload::UploadSettings& settings,
                                    std::chrono::system_clock::time_point now) {
  if (!settings.enabled) return false;
  std::string code = clan_upload::trim_clan_code(settings.code);
  if (!clan_upload::is_valid_clan_code(code) || !battle.has_reports) return false;
  // The limit is 48 hours in whole seconds: an age of exactly 172800 seconds still passes, 172801
  // doesn't. A battle time ahead of `now` gives a negative age and passes.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - battle.battle_time).count() > 172800) return false;
  {
    auto& started = started_clan_parties();
    std::lock_guard lock(started.mutex);
    // Test and insert are one step under the lock, so two calls for the same battle can't both go
    // on.
    if (!started.ids.insert(battle.arena_id).second) return false;
  }
  auto url = clan_upload::group_server_endpoint(settings.server, "/api/trajectoires");
  if (!url) return false;
  // Both providers are std::function-like members that may be unset; calling an empty one would
  // throw, hence the test before each call.
  auto game_data = battle.game_data ? battle.game_data() : std::nullopt;
  if (!game_data) return false;
  auto replay = battle.replay_copy ? battle.replay_copy() : std::nullopt;
  if (!replay) return false;
  SingleBattleJob job{std::move(*replay),
                      std::move(code),
                      battle.path ? file_name_text(*battle.path) : std::string(),
                      std::move(*game_data),
                      battle.arena_id,
                      std::move(*url),
                      traj::clan_trajectoires_state_path()};
  (void)util::threads::spawn_named_thread(
      "clan-trajectoires", [job = std::move(job)]() mutable { clan_trajectoires_thread(std::move(job)); });
  return true;
}

// Fills in reading, extraction and the store, turning library errors into plain strings. The
// caller still has to supply the rest, such as `url`, `resolve` and `download`; without `resolve`
// no replay gets game data.
HistoryPorts default_history_ports() {
  HistoryPorts ports;
  ports.read_replay = [](const fs::path& path) -> std::expected<krev_replays::ReplayFile, std::string> {
    auto file = krev_replays::ReplayFile::from_file(path);
    if (!file) return std::unexpected(file.error().to_string());
    return std::move(*file);
  };
  ports.extract = [](const replay::playback::GameDataHandles& game_data,
                     krev_replays::ReplayFile file) -> std::expected<nlohmann::ordered_json, std::string> {
    auto record = traj::extract_clan_trajectoires(game_data, std::move(file));
    if (!record) return std::unexpected(record.error().to_string());
    return std::move(*record);
  };
  ports.store = traj::clan_trajectoires_state_path();
  return ports;
}

// Handles one folder from search to upload. Problems with a single replay are counted and the loop
// goes on; a failed post or a refusal that would hit the following replays as well ends the run.
// `at_opening` only affects which missing builds are tried again.
void send_clan_trajectoires(const fs::path& folder, const std::string& code, bool at_opening, const HistoryPorts& ports,
                            ClanHistorySlot& slot) {
  std::vector<fs::path> files;
  collect_replay_files(folder, files);
  // Read once, so the loop compares against the state as it was when the run began. Without a
  // store it is empty and nothing is skipped.
  const traj::ClanTrajectoiresState snapshot =
      ports.store ? traj::ClanTrajectoiresState::load(*ports.store) : traj::ClanTrajectoiresState{};
  const std::set<std::string> sent_names = snapshot.sent_file_names();

  std::vector<ClanHistoryCandidate> candidates;
  std::uint64_t skipped_sent = 0;
  std::uint64_t skipped_ignored = 0;
  for (const auto& path : files) {
    auto meta = krev_replays::ReplayMeta::from_file(path);
    // Replays with unreadable metadata and those of other match groups are left out without being
    // counted.
    if (!meta || meta->matchGroup != std::optional<std::string>("clan")) continue;
    std::string name = file_name_text(path);
    if (sent_names.contains(name)) {
      ++skipped_sent;
      continue;
    }
    if (snapshot.ignores.contains(name)) {
      ++skipped_ignored;
      continue;
    }
    auto version = krev_core::GameVersion::from_client_exe(meta->clientVersionFromExe);
    // A replay without a readable version is kept on purpose, so that the loop below can count it
    // as failed.
    candidates.push_back({path, std::move(name), version ? std::optional(*version) : std::nullopt, meta->playerName});
  }
  // Groups replays by build, those without a version first. Builds 300, none, 200, 300 become
  // none, 200, 300, 300, and equal builds keep the order in which they were found.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ClanHistoryCandidate& a, const ClanHistoryCandidate& b) {
                     return (a.version ? a.version->build : 0U) < (b.version ? b.version->build : 0U);
                   });
  with_status(slot, [&](ClanHistoryStatus& status) {
    status.candidates = candidates.size();
    status.already_sent = skipped_sent;
    status.ignored = skipped_ignored;
  });

  // Builds for which a download was tried in this run. At opening it begins with the builds stored
  // as not found, so these aren't requested again on each start; otherwise they get another try.
  std::set<std::uint32_t> history_attempted_builds;
  if (at_opening)
    history_attempted_builds.insert(snapshot.builds_introuvables.begin(), snapshot.builds_introuvables.end());
  std::optional<std::chrono::steady_clock::time_point> last_request;

  for (const ClanHistoryCandidate& candidate : candidates) {
    if (!candidate.version) {
      // Without a version no game data can be chosen: counted like an unreadable replay.
      logger()->warn("trajectoires clan : {} illisible : {}", candidate.path.string(),
                     "version du jeu illisible dans les metadonnees");
      with_status(slot, [](ClanHistoryStatus& s) { ++s.failed; });
      continue;
    }
    const krev_core::GameVersion& version = *candidate.version;
    auto game_data = ports.resolve ? ports.resolve(version) : std::nullopt;
    if (!game_data && ports.download) {
      const std::uint32_t build = version.build;
      // insert() reports true only the first time, so three replays of one missing build cause one
      // download attempt. If that fails, the other two are counted as missing game data.
      if (build == 0 || history_attempted_builds.insert(build).second) {
        // The entry must exist before the download begins, because the progress sink ignores
        // reports without it.
        with_status(slot,
                    [&](ClanHistoryStatus& s) { s.download = ClanHistoryStatus::Download{version_label(version)}; });
        const bool downloaded = build != 0 && ports.download(version, clan_status_sink(slot));
        with_status(slot, [&](ClanHistoryStatus& s) {
          s.download.reset();
          if (downloaded) ++s.builds_downloaded;
        });
        // The download only says whether it worked; the usable handles come from asking `resolve`
        // again.
        if (downloaded && ports.resolve) game_data = ports.resolve(version);
        if (ports.store) {
          // Recorded both ways: a build that now resolves is stored as found, not just the
          // failures.
          const bool missing = !game_data;
          traj::set_clan_build_not_found(*ports.store, build, missing);
        }
      }
    }
    if (!game_data) {
      with_status(slot, [](ClanHistoryStatus& s) { ++s.missing_game_data; });
      continue;
    }
    auto file = ports.read_replay(candidate.path);
    if (!file) {
      logger()->warn("trajectoires clan : {} illisible : {}", candidate.path.string(), file.error());
      with_status(slot, [](ClanHistoryStatus& s) { ++s.failed; });
      continue;
    }
    auto record = ports.extract(*game_data, std::move(*file));
    if (!record) {
      logger()->warn("trajectoires clan : {} non extrait : {}", candidate.path.string(), record.error());
      with_status(slot, [](ClanHistoryStatus& s) { ++s.failed; });
      continue;
    }
    std::string arena_key;
    if (const auto id = record->find("arena_id"); id != record->end() && id->is_string()) {
      arena_key = id->get<std::string>();
    }
    // The same battle can lie in the folder under another file name. Marking this name too lets
    // the next run skip it by name, before any extraction.
    if (snapshot.parties.contains(arena_key)) {
      if (ports.store) traj::mark_clan_party_sent(*ports.store, arena_key, candidate.file_name);
      with_status(slot, [](ClanHistoryStatus& s) { ++s.already_sent; });
      continue;
    }
    auto payload = traj::prepare_trajectoires_payload(std::move(*record), candidate.player_name);
    if (!payload) {
      // Remembered by file name, so the next run drops this replay after reading its metadata
      // alone.
      if (ports.store) traj::mark_clan_replay_ignored(*ports.store, candidate.file_name);
      with_status(slot, [](ClanHistoryStatus& s) { ++s.ignored; });
      continue;
    }
    auto body = traj::encode_trajectoires_request(traj::build_trajectoires_request(std::move(*payload), true));
    if (!body) {
      with_status(slot, [](ClanHistoryStatus& s) { ++s.failed; });
      continue;
    }
    // Spacing counts from the start of the previous post, and the first post goes out at once.
    // With a spacing of 2 s and 1.5 s of work in between, this waits 0.5 s; after 3 s of work it
    // doesn't wait.
    if (last_request) std::this_thread::sleep_until(*last_request + ports.spacing);
    last_request = std::chrono::steady_clock::now();
    const auto posted = clan_upload::post_clan_json(ports.url, code, *body, ports.retry_wait);
    if (!posted) {
      set_clan_history_stop_reason(slot, posted.error());
      return;
    }
    auto [ok, text] = trajectoires_response_message(*posted);
    if (ok) {
      if (ports.store) traj::mark_clan_party_sent(*ports.store, arena_key, candidate.file_name);
      with_status(slot, [](ClanHistoryStatus& s) { ++s.sent; });
    } else if (*posted == 401 || *posted == 403 || *posted == 429) {
      set_clan_history_stop_reason(slot, text);
      return;
    } else {
      with_status(slot, [&](ClanHistoryStatus& s) {
        ++s.failed;
        s.last_error = text;
      });
    }
  }
}

void clan_trajectoires_history_thread(const ClanHistoryJob& job, const SendClanTrajectoires& send,
                                      ClanHistorySlot& slot) {
  // Declared before `send` runs, so its destructor clears `running` on a normal return, an early
  // stop and an exception alike.
  RunningGuard guard(slot);
  send(job, slot);
}

// Starts a run unless one is going, and returns whether it did. The thread captures the slot by
// reference; clan_history_slot() satisfies that with its static lifetime.
bool spawn_clan_history_thread(ClanHistoryJob job, SendClanTrajectoires send, ClanHistorySlot& slot) {
  const bool start = slot.with([](std::optional<ClanHistoryStatus>& status) {
    // Test and set happen inside one slot access, so a second request can't slip in between. A new
    // run also starts from fresh counts, which clears the last run's error.
    if (status && status->running) return false;
    status = ClanHistoryStatus{};
    status->running = true;
    return true;
  });
  if (!start) return false;
  (void)util::threads::spawn_named_thread(
      "clan-trajectoires-historique",
      [job = std::move(job), send = std::move(send), &slot] { clan_trajectoires_history_thread(job, send, slot); });
  return true;
}

}  // namespace quillhaven::integrations::sharing
