/*
 * Follows a background task from its channels to the status area. Each call drains the receiver
 * first; a finished task yields its outcome, and one still running has its progress channel
 * drained and its state turned into a spinner, a bar or nothing. Two entry points share this:
 * status_ui also draws the line, while poll only looks for the outcome. They differ as well in how
 * they treat a channel that ended without one.
 */
#include "quillhaven/state/task/background_task.hpp"

#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <algorithm>
#include <limits>

namespace quillhaven::state::task {

namespace {

// Joins the lambdas into one visitor. None of those in status_line is a catch-all, so a new task
// kind does not compile until it has been given a line, or an explicit nullopt.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

using K = BackgroundTaskKind;

// 3 of 4 gives 0.75. A total of 0 gives 0 instead of dividing, and a count that runs past its
// total, such as 5 of 4, is held at 1.
float fraction_of(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0.0F;
  return std::min(static_cast<float>(done) / static_cast<float>(total), 1.0F);
}

StatusLine spinner(std::string text) { return {StatusLine::Kind::Spinner, std::move(text), 0.0F}; }
StatusLine bar(float fraction, std::string text) { return {StatusLine::Kind::Bar, std::move(text), fraction}; }

std::string key_text(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// A bar while a report with a total has arrived, else the spinner with the same text.
StatusLine bar_or_spinner(const std::optional<ProgressPair>& last, std::string_view key) {
  // A total of 0 says nothing about how far the work is, so it is shown as a spinner, just like no
  // report at all.
  if (last && last->second != 0) return bar(fraction_of(last->first, last->second), key_text(key));
  return spinner(key_text(key));
}

// True for task kinds that have a last_progress member. update_progress relies on such a kind also
// having a progress channel that carries pairs, so the two members must be added together.
template <class Kind>
constexpr bool kHasProgressPairs = requires(Kind k) {
  k.last_progress;
};

// Takes the first real outcome out of a drained batch, passing over entries that hold no event,
// such as end markers. Nullopt from a batch that was not empty therefore means that only markers
// arrived.
std::optional<BackgroundTaskOutcome> first_event(
    std::vector<util::ui_channel::UiMessage<BackgroundTaskOutcome>>& messages) {
  for (auto& message : messages) {
    if (auto* event = std::get_if<0>(&message)) return std::move(*event);
  }
  return std::nullopt;
}

}  // namespace

// Finished replays plus the done part of the current one, over the total. With current_index 2,
// replay_count 4 and 50 of 100 frames done, that is (2 + 0.5) / 4 = 0.625.
float batch_fraction(const BatchExportProgress& batch) {
  if (batch.replay_count == 0) return 0.0F;
  float part = 0.0F;
  // Until the frame count is known, or if it is 0, the current replay counts as not started, so
  // the bar stands at the last whole replay.
  if (batch.frames_expected && *batch.frames_expected != 0) {
    part = std::min(static_cast<float>(batch.frames_done) / static_cast<float>(*batch.frames_expected), 1.0F);
  }
  // An index equal to the count, or beyond it, would give 1 or more; the clamp keeps the bar full
  // and no further.
  return std::clamp((static_cast<float>(batch.current_index) + part) / static_cast<float>(batch.replay_count), 0.0F,
                    1.0F);
}

// Nullopt means that the task shows no line at all, which suits kinds that run quietly. The texts
// are looked up on each call, not stored with the task.
std::optional<StatusLine> status_line(const BackgroundTaskKind& kind) {
  return std::visit(
      Overloaded{
          [](const K::LoadingGameData&) -> std::optional<StatusLine> {
            return spinner(key_text("ui.task.loading_game_data"));
          },
          [](const K::LoadingBuild& k) -> std::optional<StatusLine> {
            const std::string build = std::to_string(k.build);
            return spinner(quillhaven_i18n::fill_placeholders(key_text("ui.task.loading_build"), {{"build", build}}));
          },
          [](const K::LoadingReplay&) -> std::optional<StatusLine> {
            return spinner(key_text("ui.task.loading_replay"));
          },
          [](const K::DownloadingUpdate& k) -> std::optional<StatusLine> {
            // Nothing is drawn before the first report; from then on it is a bar without text,
            // which stays at 0 while the total is 0.
            if (!k.last_progress) return std::nullopt;
            return bar(fraction_of(k.last_progress->first, k.last_progress->second), "");
          },
          [](const K::PopulatingPlayerInspector&) -> std::optional<StatusLine> {
            return spinner(key_text("ui.task.populating_player_inspector"));
          },
          [](const K::LoadingPersonalRating&) -> std::optional<StatusLine> { return std::nullopt; },
          [](const K::DownloadingGameData& k) -> std::optional<StatusLine> {
            return bar_or_spinner(k.last_progress, "ui.messages.downloading_game_data");
          },
          [](const K::PlanningGameDataDownload&) -> std::optional<StatusLine> { return std::nullopt; },
          [](const K::CheckingGameDataUpdates&) -> std::optional<StatusLine> {
            return spinner(key_text("ui.messages.checking_game_data_updates"));
          },
          [](const K::ValidatingGameData& k) -> std::optional<StatusLine> {
            return bar_or_spinner(k.last_progress, "ui.messages.validating_game_data");
          },
          [](const K::BatchRender& k) -> std::optional<StatusLine> {
            // The record's lock is held only while the line is built.
            return k.batch->with([](const BatchExportProgress& b) {
              // The index counts from 0 but the text from 1, so index 2 reads as 3. The largest
              // value is left as it is, because adding 1 would wrap it to 0.
              const std::uint64_t current =
                  b.current_index == std::numeric_limits<std::uint64_t>::max() ? b.current_index : b.current_index + 1;
              return bar(batch_fraction(b),
                         quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.task.batch_render_progress"),
                                                            {{"current", std::to_string(current)},
                                                             {"total", std::to_string(b.replay_count)},
                                                             {"name", b.current_label}}));
            });
          },
          [](const K::ReconcilingIndex& k) -> std::optional<StatusLine> {
            // As in bar_or_spinner, a total of 0 keeps the spinner; this kind is written out
            // because its bar text carries the two numbers and differs from the spinner's.
            if (k.last_progress && k.last_progress->second != 0) {
              const auto [done, total] = *k.last_progress;
              return bar(fraction_of(done, total),
                         quillhaven_i18n::fill_placeholders(
                             quillhaven_i18n::text("ui.messages.indexing_replays_progress"),
                             {{"done", std::to_string(done)}, {"total", std::to_string(total)}}));
            }
            return spinner(key_text("ui.messages.indexing_replays"));
          },
          [](const K::SendingReplaysToHullforge& k) -> std::optional<StatusLine> {
            // Here the first report is enough for a bar, even with a total of 0, which fraction_of
            // draws as empty.
            if (!k.last_progress) return spinner(key_text("ui.task.sending_replays"));
            const auto [sent, total] = *k.last_progress;
            return bar(
                fraction_of(sent, total),
                quillhaven_i18n::fill_placeholders(key_text("ui.task.sending_replays_progress"),
                                                   {{"sent", std::to_string(sent)}, {"total", std::to_string(total)}}));
          },
          [](const K::LoadingRowSummaries&) -> std::optional<StatusLine> {
            return spinner(key_text("ui.messages.loading_row_summaries"));
          },
          [](const K::ReadingReplayDirectory&) -> std::optional<StatusLine> {
            return spinner(key_text("ui.messages.reading_replay_directory"));
          },
          [](const K::ScanningDirectory&) -> std::optional<StatusLine> {
            return spinner(key_text("ui.messages.reading_replay_directory"));
          },
          [](const K::Notify&) -> std::optional<StatusLine> { return std::nullopt; },
      },
      kind.value);
}

void BackgroundTask::update_progress(const util::ui_channel::GuiHandle& gui) {
  std::visit(
      [&](auto& k) {
        // Kinds without progress pairs compile to nothing here, so they need no channel.
        if constexpr (kHasProgressPairs<std::remove_cvref_t<decltype(k)>>) {
          for (auto& message : k.progress.drain(gui)) {
            // The whole backlog is read and the last pair wins, so the bar jumps to the newest
            // state instead of replaying old ones. Entries without a pair are passed over, and
            // with no new report the previous pair stays.
            if (auto* pair = std::get_if<0>(&message)) k.last_progress = *pair;
          }
        }
      },
      kind.value);
}

// Returns nullopt while the task is running, after drawing its line if it has one. Any message on
// the result channel ends the call before progress is read, so nothing is drawn for a task that
// has just finished.
TaskOutcome BackgroundTask::status_ui(StatusLineSink& area, const util::ui_channel::GuiHandle& gui) {
  if (!receiver) return BackgroundTaskResult{BackgroundTaskResult::NoReceiver{}};
  auto messages = receiver->drain(gui);
  if (!messages.empty()) {
    // Messages without an event mean that the sending side ended and left no outcome; that is
    // reported as an error here, where poll answers NoReceiver.
    if (auto event = first_event(messages)) return event;
    const util::error::QuillhavenError completed = util::error::quillhaven_errors::BackgroundTaskCompleted{};
    return std::unexpected(krev_core::ErrorReport::from(completed, completed.to_string()));
  }
  update_progress(gui);
  if (auto line = status_line(kind)) area.draw(*line);
  return std::nullopt;
}

// The variant for tasks without a status line: it draws nothing and leaves the progress channel
// undrained.
TaskOutcome BackgroundTask::poll(const util::ui_channel::GuiHandle& gui) {
  if (!receiver) return BackgroundTaskResult{BackgroundTaskResult::NoReceiver{}};
  auto messages = receiver->drain(gui);
  if (messages.empty()) return std::nullopt;
  if (auto event = first_event(messages)) return event;
  // The channel has ended without an outcome. Dropping the receiver makes later calls take the
  // early return at the top and give the same NoReceiver answer.
  receiver.reset();
  return BackgroundTaskResult{BackgroundTaskResult::NoReceiver{}};
}

}  // namespace quillhaven::state::task
