#pragma once
// The guard through which the live roster scan and the replay-folder watcher store their results: a
// result is kept only while the match it was computed for is still the one the live view follows.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace quillhaven::state::task {

// A match: the shared record it was announced with, compared by address, and a number. The key keeps
// the record alive, so a new record can never take over the address of an old one.
struct MatchKey {
  std::shared_ptr<const void> record;
  std::uint32_t number = 0;

  bool same_match(const MatchKey& other) const { return record.get() == other.record.get() && number == other.number; }
};

// The live roster scan's shared state as far as the guard reads and writes it, over the scan's result
// type; shared by reference counting behind a reader-writer lock.
template <class Result>
struct LiveRosterScanState {
  std::optional<MatchKey> current_match;
  Result result{};
};

// Stores `result` and releases the previous one when `key` is the current match; otherwise releases
// `result` and leaves the state as it was. The caller holds the state's writer lock, so the comparison
// and the exchange are one step.
template <class Result>
bool store_if_current_match(LiveRosterScanState<Result>& state, const MatchKey& key, Result result) {
  if (!state.current_match || !state.current_match->same_match(key)) return false;
  state.result = std::move(result);
  return true;
}

}  // namespace quillhaven::state::task
