#pragma once
// The clan trajectory sharing: the single-battle upload after each parsed clan battle, the history upload of
// the older ones on its own thread, and the process-wide records the settings tab reads.

#include "krev_core/game_version.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/data/game_data_download/progress_sinks.hpp"
#include "quillhaven/integrations/clan_upload/clan_upload.hpp"
#include "quillhaven/replay/playback/game_data_handles.hpp"
#include "quillhaven/util/threads/shared.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::integrations::sharing {

using clan_upload::SendStatus;
using clan_upload::Worded;
using ClanTrajectoiresStatus = SendStatus;  // the single-battle upload's record of it

// ---------------------------------------------------------------- statuses

// The progress of the history upload; `running` while its thread works.
struct ClanHistoryStatus {
  struct Download {
    std::string label;  // "13.6.0"
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };
  std::optional<Download> download;
  std::optional<Worded> last_error;  // shown until the next run, so worded at each draw
  std::uint64_t candidates = 0;
  std::uint64_t sent = 0;
  std::uint64_t missing_game_data = 0;
  std::uint64_t already_sent = 0;
  std::uint64_t ignored = 0;
  std::uint64_t failed = 0;
  std::uint64_t builds_downloaded = 0;
  bool running = false;
};
using ClanHistorySlot = util::threads::Locked<std::optional<ClanHistoryStatus>>;
// The program's record: none until the first run starts.
ClanHistorySlot& clan_history_slot();
std::optional<ClanHistoryStatus> clan_history_status();
// "stopped: {reason}" as the last error, when a record exists.
void set_clan_history_stop_reason(ClanHistorySlot& slot, Worded reason);
// The download's progress sink: stores each (done, total) pair while a download is shown.
data::game_data_download::ProgressSink clan_status_sink(ClanHistorySlot& slot);

// The last single-battle trajectory result.
std::optional<SendStatus> clan_trajectoires_status();
void set_clan_trajectoires_status(bool ok, Worded message);

// (ok, text) of the server's answer to a trajectory document.
std::pair<bool, Worded> trajectoires_response_message(std::uint16_t status);

// ---------------------------------------------------------------- replay files

// The folder the history goes through: "<krev_dir>/replays" when that is a folder, else the watched replays
// folder, or its parent when it is a per-version folder (its name starts with a digit and holds a dot).
std::optional<std::filesystem::path> clan_history_replay_files(std::string_view krev_dir,
                                                               const std::optional<std::filesystem::path>& watched);
// Appends every ".krevreplay" file below the folder (any letter case; not "temp.krevreplay"), depth first.
// Links to folders below it are not entered.
void collect_replay_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

// ---------------------------------------------------------------- single-battle upload

struct SingleBattleJob {
  krev_replays::ReplayFile replay;
  std::string code;       // trimmed; a credential
  std::string file_name;  // the replay's, for the sent-trajectories store
  replay::playback::GameDataHandles game_data;
  std::int64_t arena_id = 0;
  std::string url;  // the server's "/api/trajectoires"
  std::optional<std::filesystem::path> store;
  std::chrono::milliseconds retry_wait = clan_upload::RETRY_WAIT;
};
void clan_trajectoires_thread(SingleBattleJob job);

struct ParsedClanBattle {
  bool has_reports = false;
  std::int64_t arena_id = 0;
  std::chrono::system_clock::time_point battle_time;
  std::optional<std::filesystem::path> path;
  // A copy of the parsed replay's file and the loaded build's handles; called only once the checks passed.
  std::function<std::optional<krev_replays::ReplayFile>()> replay_copy;
  std::function<std::optional<replay::playback::GameDataHandles>()> game_data;
};
// Starts a "clan-trajectoires" thread for the battle when the settings and the battle allow it; each battle is
// tried at most once per run. Returns whether a thread was started.
bool start_clan_trajectoires_upload(const ParsedClanBattle& battle, const clan_upload::UploadSettings& settings,
                                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// ---------------------------------------------------------------- history upload

// What one run uses of the program; tests replace the game data, the replay reading and the waits.
struct HistoryPorts {
  // The handles of the version's build, or none when its game data is not to be had.
  std::function<std::optional<replay::playback::GameDataHandles>(const krev_core::GameVersion&)> resolve;
  // Downloads the version's game data; true when a build was stored. Absent: nothing is downloaded.
  std::function<bool(const krev_core::GameVersion&, const data::game_data_download::ProgressSink&)> download;
  std::function<std::expected<krev_replays::ReplayFile, std::string>(const std::filesystem::path&)> read_replay;
  std::function<std::expected<nlohmann::ordered_json, std::string>(const replay::playback::GameDataHandles&,
                                                                   krev_replays::ReplayFile)>
      extract;
  std::string url;  // the server's "/api/trajectoires"
  std::optional<std::filesystem::path> store;
  std::chrono::milliseconds retry_wait = clan_upload::RETRY_WAIT;
  std::chrono::milliseconds spacing{200};
};
// The real replay reading and extraction.
HistoryPorts default_history_ports();

// Sends the clan battles under the folder that were neither sent nor set aside, in ascending build order.
void send_clan_trajectoires(const std::filesystem::path& folder, const std::string& code, bool at_opening,
                            const HistoryPorts& ports, ClanHistorySlot& slot);

struct ClanHistoryJob {
  std::filesystem::path replays_folder;
  std::string clan_code;  // a credential: never logged
  bool at_opening = false;
};
using SendClanTrajectoires = std::function<void(const ClanHistoryJob&, ClanHistorySlot&)>;

// The body of "clan-trajectoires-historique": runs `send`; whatever way it ends the record stops running, and
// a run that ended by a failure says so in the last error.
void clan_trajectoires_history_thread(const ClanHistoryJob& job, const SendClanTrajectoires& send,
                                      ClanHistorySlot& slot);
// Starts the run unless one is running; the record is reset and marked running first.
bool spawn_clan_history_thread(ClanHistoryJob job, SendClanTrajectoires send, ClanHistorySlot& slot);

}  // namespace quillhaven::integrations::sharing
