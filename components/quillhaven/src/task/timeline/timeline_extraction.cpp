/*
 * Builds a battle timeline on a background thread and delivers it into a shared slot.
 * start_timeline_extraction claims the slot and notes its epoch, the thread builds and merges the
 * timelines, and the result is stored only if the epoch still matches. The slot's lock guards both
 * state and epoch. reset_timeline raises the epoch, which makes a running job's result stale and
 * allows a new start.
 */
#include "quillhaven/task/timeline/timeline_extraction.hpp"

#include "krev_core/logging.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <stdexcept>

namespace quillhaven::task::timeline {

namespace {

constexpr std::string_view kLogTarget = "quillhaven::ui::replay_parser";

// Consumes the parts, so each set can be rebuilt just once.
std::expected<krev_replays::ReplayFile, krev_replays::ParseError> rebuild(ReplayParts parts) {
  return krev_replays::ReplayFile::from_parts(std::move(parts.meta), std::move(parts.packets));
}

// A failure in the main replay ends the job, while a faulty alternate is logged and left out of
// the merge.
std::expected<Timeline, TimelineFailure> extract(TimelineExtraction& job) {
  if (!job.provider) throw std::logic_error("no game parameters for the timeline");
  auto main = rebuild(std::move(job.main));
  if (!main) return std::unexpected(TimelineFailure(std::move(main.error())));
  const auto* constants = job.constants.get();
  auto timeline = krev_replay_insights::timeline::build_timeline(*main, *job.provider, constants);
  if (!timeline) return std::unexpected(TimelineFailure(std::move(timeline.error())));

  const auto log = krev_core::logging::get(kLogTarget);
  std::vector<Timeline> others;
  for (auto& parts : job.alternates) {
    auto alternate = rebuild(std::move(parts));
    if (!alternate) {
      log->warn("timeline extraction: skipping alt replay that failed to reconstruct: {}",
                alternate.error().to_string());
      continue;
    }
    auto other = krev_replay_insights::timeline::build_timeline(*alternate, *job.provider, constants);
    if (!other) {
      log->warn("timeline extraction: skipping alt replay without a timeline: {}", other.error().to_string());
      continue;
    }
    others.push_back(std::move(*other));
  }
  return krev_replay_insights::timeline::merge_alternate_timelines(std::move(*timeline), std::move(others));
}

}  // namespace

std::string to_string(const TimelineFailure& failure) {
  return std::visit([](const auto& error) { return error.to_string(); }, failure);
}

// Raising the epoch and clearing the state happen under one lock. A job started at epoch 4 then
// finds 5 and drops its result.
void reset_timeline(TimelineSlot& slot) {
  std::unique_lock lock(slot.lock);
  ++slot.epoch;
  slot.state.value = TimelineState::NotRequested{};
}

void timeline_extraction_thread(TimelineExtraction job) {
  TimelineState outcome;
  try {
    auto extracted = extract(job);
    if (extracted) {
      outcome.value = TimelineState::Ready{std::make_shared<const Timeline>(std::move(*extracted))};
    } else {
      outcome.value = TimelineState::Failed{std::move(extracted.error())};
    }
  } catch (...) {
    // A job that threw would leave the window spinning with no way to retry; it fails instead.
    const std::string message = util::threads::panic_message(std::current_exception());
    krev_core::logging::get(kLogTarget)->error("timeline extraction aborted: {}", message);
    outcome.value = TimelineState::Failed{ExtractionAborted{message}};
  }
  // The slot is locked into a shared pointer only after the long work, so a running job does not
  // keep a closed replay's slot alive.
  const auto slot = job.slot.lock();
  if (!slot) return;  // the replay was closed
  std::unique_lock lock(slot->lock);
  if (slot->epoch != job.epoch) return;  // reset since this job started: a newer job owns the slot
  // The previous state moves into outcome, which was declared before the lock and is therefore
  // destroyed after the lock is released.
  std::swap(slot->state, outcome);
}

// Returns false unless the slot is in NotRequested, so a failed or finished slot needs
// reset_timeline before another start.
bool start_timeline_extraction(const std::shared_ptr<TimelineSlot>& slot, TimelineExtraction job) {
  {
    // Check, state change and epoch copy share one lock, so two callers cannot both start a job
    // for the same epoch.
    std::unique_lock lock(slot->lock);
    if (!std::holds_alternative<TimelineState::NotRequested>(slot->state.value)) return false;
    slot->state.value = TimelineState::Extracting{};
    job.epoch = slot->epoch;
  }
  job.slot = slot;
  util::threads::spawn_named_thread("timeline-extraction",
                                    [job = std::move(job)]() mutable { timeline_extraction_thread(std::move(job)); });
  return true;
}

}  // namespace quillhaven::task::timeline
