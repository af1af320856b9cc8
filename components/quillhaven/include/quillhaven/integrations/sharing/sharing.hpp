#pragma once
// The clan-history upload as a background job, with the process-wide record the user interface reads.

#include "quillhaven/data/game_data_download/progress_sinks.hpp"
#include "quillhaven/util/threads/shared.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillhaven::data::game_data {
struct GameDataRegistry;
}

namespace quillhaven::integrations::sharing {

// Counters and texts of the clan-history upload; `running` while its thread works.
struct ClanHistoryProgress {
  std::optional<std::string> status;
  std::optional<std::string> last_error;
  std::array<std::uint64_t, 7> counters{};
  bool running = false;
  // The game version whose data is being fetched, and that step's (done, total) objects; the status shows
  // the step's progress only while a label is set.
  std::optional<std::string> downloading_build;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
};
using ClanHistorySlot = util::threads::Locked<std::optional<ClanHistoryProgress>>;
ClanHistorySlot& clan_history_progress();
// The batch download's progress sink for the sharing job: stores each (done, total) pair as the current
// step's progress, only while the record is present and has a step label.
data::game_data_download::ProgressSink clan_status_sink(ClanHistorySlot& slot);

// What the history thread owns.
struct ClanHistoryJob {
  std::filesystem::path replays_folder;
  std::shared_ptr<data::game_data::GameDataRegistry> krev_data;
  std::optional<std::filesystem::path> download_cache;  // where missing builds are fetched into
  std::string clan_code;                                // a credential: never logged
  bool at_startup = false;
};
// Walks the folder and sends the clan battles not yet sent, keeping the progress record up to date.
using SendClanTrajectoires = std::function<void(const ClanHistoryJob&, ClanHistorySlot&)>;

// The job of "clan-trajectoires-historique".
void clan_trajectoires_history_thread(const ClanHistoryJob& job, const SendClanTrajectoires& send,
                                      ClanHistorySlot& progress);

// Starts the history upload unless the record is absent or running; the record is reset and marked running.
bool spawn_clan_history_thread(ClanHistoryJob job, SendClanTrajectoires send, ClanHistorySlot& progress);

}  // namespace quillhaven::integrations::sharing
