#pragma once
// The tracker rebuilt from the replay index and the division-mate pass. Both read the index on the runtime,
// never on the GUI thread: the read hands back a result that the caller applies under the tracker's write
// lock on a later frame, so the GUI never waits on the index while it holds that lock.

#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/index/lookups.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::state::tab_state {
class TabState;
}

namespace quillhaven::ui::player_tracker {

using quillhaven_viewmodel::player_tracker::PlayerTracker;

// The index's division-mate rows, or the failed query's text.
struct DivisionMateRows {
  std::vector<quillhaven_config::index::DivisionMateEncounter> rows;
  std::optional<std::string> error;
};

// One indexed player other than the user's own accounts, with the arena id and time of each of its matches.
struct IndexedPlayerMatches {
  quillhaven_config::index::IndexedPlayer player;
  std::vector<std::pair<quillhaven_config::tracker::ArenaId, quillhaven_config::tracker::Instant>> matches;
};

// The accounts that recorded the indexed replays (the user's own), or the failed query's text.
struct OwnAccountRows {
  std::unordered_set<std::int64_t> accounts;
  std::optional<std::string> error;
};

// What a refresh read from the index, in the player query's order (most matches first).
struct IndexRefresh {
  std::vector<IndexedPlayerMatches> players;
  std::unordered_set<std::int64_t> own_accounts;  // left out of `players`
  bool found_players = false;        // the player query succeeded with at least one row
  std::optional<std::string> error;  // the player query's failure
  DivisionMateRows division_mates;
};

// A read running on the runtime. `take` hands its result once, after the read finished; `wait` blocks until
// then (for the program's end and for tests, never for a frame).
template <class Result>
class IndexRead {
 public:
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
  };
  IndexRead() = default;
  explicit IndexRead(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  bool started() const { return slot_ != nullptr; }
  bool finished() const {
    if (!slot_) return false;
    std::lock_guard lock(slot_->mutex);
    return slot_->result.has_value();
  }
  std::optional<Result> take() {
    if (!slot_) return std::nullopt;
    std::optional<Result> out;
    {
      std::lock_guard lock(slot_->mutex);
      if (!slot_->result) return std::nullopt;
      out = std::move(slot_->result);
    }
    slot_.reset();
    return out;
  }
  void wait() const {
    if (!slot_) return;
    std::unique_lock lock(slot_->mutex);
    slot_->done.wait(lock, [&] { return slot_->result.has_value(); });
  }

 private:
  std::shared_ptr<Slot> slot_;
};

// Starts the reads of a refresh on the runtime: every indexed player but the user's own accounts with its
// matches, then the division-mate rows. `on_done` (may be empty) runs on the worker after the result is
// ready, to wake the GUI.
IndexRead<IndexRefresh> refresh_tracker_from_index(quillhaven_config::tables::Runtime& runtime,
                                                   const quillhaven_config::db::DbPool& pool,
                                                   std::function<void()> on_done = {});
// Starts the division-mate read on its own.
IndexRead<DivisionMateRows> record_division_mates(quillhaven_config::tables::Runtime& runtime,
                                                  const quillhaven_config::db::DbPool& pool,
                                                  std::function<void()> on_done = {});

// Starts the read of the user's own accounts.
IndexRead<OwnAccountRows> read_own_accounts(quillhaven_config::tables::Runtime& runtime,
                                            const quillhaven_config::db::DbPool& pool,
                                            std::function<void()> on_done = {});

// The blocking reads the jobs run, on the calling thread.
IndexRefresh read_index_refresh(const quillhaven_config::db::DbPool& pool);
DivisionMateRows read_division_mates(const quillhaven_config::db::DbPool& pool);
OwnAccountRows read_own_accounts(const quillhaven_config::db::DbPool& pool);

// Applies a finished refresh under the tracker's write lock: true when the tracker was rebuilt; false when
// the player query failed or found nobody, and then the tracker is unchanged.
bool apply_index_refresh(PlayerTracker& tracker, const IndexRefresh& refresh);
// Applies division-mate rows under the tracker's write lock: true when any encounter was added.
bool apply_division_mates(PlayerTracker& tracker, const DivisionMateRows& rows);
// Adds the own accounts read from the index to the tracker's (under its write lock); a failed read adds none.
void apply_own_accounts(PlayerTracker& tracker, const OwnAccountRows& rows);

// The tracker's index reads in flight between frames, kept with the working state.
struct TrackerIndexJobs {
  IndexRead<IndexRefresh> refresh;
  IndexRead<DivisionMateRows> division_pass;
  IndexRead<OwnAccountRows> own_accounts;
  // The refresh was asked for by "Populate Data From Replays": when it rebuilds nothing, the replay files
  // are read instead.
  bool populate_falls_back = false;
};
TrackerIndexJobs& tracker_index_jobs_of(state::tab_state::TabState& state);

// Under the tracker's write lock, each frame of a view that leaves the own accounts out: applies the finished
// read of them, and starts it once per loaded tracker when the index is there.
void follow_own_accounts(state::tab_state::TabState& state, PlayerTracker& tracker, std::function<void()> on_done);

}  // namespace quillhaven::ui::player_tracker
