#include "quillhaven/integrations/sharing/sharing.hpp"

#include "quillhaven/util/threads/thread.hpp"

namespace quillhaven::integrations::sharing {
namespace {

// Clears the marks a job set when it ends, also when it ends by a panic.
template <class F>
struct OnExit {
  F fn;
  ~OnExit() { fn(); }
};
template <class F>
OnExit(F) -> OnExit<F>;

}  // namespace

ClanHistorySlot& clan_history_progress() {
  static ClanHistorySlot slot{ClanHistoryProgress{}};
  return slot;
}

void clan_trajectoires_history_thread(const ClanHistoryJob& job, const SendClanTrajectoires& send,
                                      ClanHistorySlot& progress) {
  OnExit clear{[&progress] {
    progress.with([](std::optional<ClanHistoryProgress>& record) {
      if (record) record->running = false;
    });
  }};
  send(job, progress);
}

bool spawn_clan_history_thread(ClanHistoryJob job, SendClanTrajectoires send, ClanHistorySlot& progress) {
  const bool start = progress.with([](std::optional<ClanHistoryProgress>& record) {
    if (!record || record->running) return false;
    *record = ClanHistoryProgress{};
    record->running = true;
    return true;
  });
  if (!start) return false;
  util::threads::spawn_named_thread("clan-trajectoires-historique",
                                    [job = std::move(job), send = std::move(send), &progress] {
                                      clan_trajectoires_history_thread(job, send, progress);
                                    });
  return true;
}

data::game_data_download::ProgressSink clan_status_sink(sharing::ClanHistorySlot& slot) {
  return [&slot](std::uint64_t done, std::uint64_t total) {
    slot.with([&](std::optional<sharing::ClanHistoryProgress>& progress) {
      if (!progress || !progress->downloading_build) return;
      progress->files_done = done;
      progress->files_total = total;
    });
  };
}

}  // namespace quillhaven::integrations::sharing
