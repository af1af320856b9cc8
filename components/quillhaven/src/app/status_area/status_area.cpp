/*
 * Runs the background task list for one frame: it collects progress and directory events, draws
 * the status lines, polls the tasks and removes those that ended. background_task_status drives
 * this in numbered steps, and the order matters, since the sums of the first steps decide what is
 * drawn later. When a task ends, finish_task first clears the state that waited for it, then the
 * outcome goes to the poll_background_results callback. The replay to reopen, the follow-up of a
 * scan and the extraction being watched are kept in the TaskBookkeeping of the context.
 */
#include "quillhaven/app/status_area/status_area.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/download_dialog/download_dialog.hpp"
#include "quillhaven/app/task_results/frame_helpers.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/workspace_loads/workspace_loads.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quillhaven::app::status_area {

namespace {

using K = state::task::BackgroundTaskKind;
using state::tab_state::TabState;
using state::tab_state::Toast;
using RequestState = task::workspace_loads::DirectoryLoadRequest::State;

// A task counts as live as long as it still holds its receiver.
bool is_live(const state::task::BackgroundTask& t) { return t.receiver.has_value(); }

// Returns a pointer into the task's own variant, or null for kinds without listing events. It is
// valid only while the task stays where it is, so it must not be kept across a change of the task
// list.
util::ui_channel::UiReceiver<state::task::ListingEvent>* listing_events(state::task::BackgroundTask& t) {
  if (auto* read = std::get_if<K::ReadingReplayDirectory>(&t.kind.value)) return &read->progress;
  if (auto* scan = std::get_if<K::ScanningDirectory>(&t.kind.value)) return &scan->progress;
  return nullptr;
}

// Appends to the given vector without clearing it, so events of several tasks can be gathered in
// one batch. Drained messages that are not listing events are skipped.
void move_events_out(TabState& state, state::task::BackgroundTask& t, std::vector<state::task::ListingEvent>& into) {
  auto* events = listing_events(t);
  if (events == nullptr) return;
  for (auto& message : events->drain(state.gui_context)) {
    if (auto* event = std::get_if<state::task::ListingEvent>(&message)) into.push_back(std::move(*event));
  }
}

// Moves out of each element, so the batch is spent afterwards.
void apply_events(TabState& state, std::vector<state::task::ListingEvent>& events) {
  for (auto& event : events) state::workspaces::apply_listing_event(state, std::move(event));
}

// Code 1 and any code without a case of its own become Info.
Toast::Level notify_level(std::uint8_t code) {
  switch (code) {
    case 0: return Toast::Level::Success;
    case 2: return Toast::Level::Warning;
    case 3: return Toast::Level::Error;
    default: return Toast::Level::Info;
  }
}

// A finished task leaves nothing behind that waits for it.
void finish_task(StatusAreaContext& context, state::task::BackgroundTask& finished) {
  // The outcome is not passed in, so all of this happens after a success and after a failure
  // alike.
  TabState& state = context.state;
  TaskBookkeeping& bookkeeping = context.bookkeeping;
  std::visit(
      [&](auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, K::LoadingGameData>) {
          state.krev_dir_editable = true;
        } else if constexpr (std::is_same_v<T, K::DownloadingGameData>) {
          // Cleared first, so that a replay remembered from an earlier download does not survive
          // one started for a workspace; only a download whose origin is a path sets it again
          // below.
          bookkeeping.replay_to_reopen.reset();
          if (const auto* id = std::get_if<state::task::WorkspaceId>(&kind.origin)) {
            // Undoes the load_started that the progress step sets while the download runs. The
            // workspace may have gone meanwhile, hence the null check.
            if (auto* workspace = state::workspaces::find_workspace(state, *id)) workspace->load_started = false;
            if (context.pending_requests != nullptr) {
              auto& requests = context.pending_requests->pending_directory_loads;
              if (auto found = requests.find(*id);
                  found != requests.end() && found->second.state == RequestState::WaitingForGameData) {
                // Only a request that was waiting for this data moves on; one in another state is
                // left as it is.
                found->second.state = RequestState::ScanWanted;
              }
            }
          } else if (const auto* replay = std::get_if<std::filesystem::path>(&kind.origin)) {
            bookkeeping.replay_to_reopen = *replay;
          }
        } else if constexpr (std::is_same_v<T, K::PlanningGameDataDownload>) {
          if (context.download_plan != nullptr) download_dialog::plan_task_ended(*context.download_plan, kind.ticket);
        } else if constexpr (std::is_same_v<T, K::Notify>) {
          // The message appears when the Notify task ends, not when it is added.
          state.toasts->with([&](std::vector<Toast>& toasts) {
            toasts.push_back(Toast{notify_level(kind.level), kind.text, Toast::kLifetimeSeconds, true});
          });
        } else if constexpr (std::is_same_v<T, K::CheckingGameDataUpdates>) {
          state.updates_check_running = false;  // also after a failure or a job that sent nothing
        } else if constexpr (std::is_same_v<T, K::ValidatingGameData>) {
          state.validation_running = false;
        } else if constexpr (std::is_same_v<T, K::LoadingRowSummaries>) {
          if (auto* workspace = state::workspaces::find_workspace(state, kind.workspace)) {
            workspace->loading_row_summaries = false;
          }
        } else if constexpr (std::is_same_v<T, K::ReadingReplayDirectory> || std::is_same_v<T, K::ScanningDirectory>) {
          // Events may have arrived after this frame's common drain. The receiver disappears with
          // the task, so they are fetched and applied now, before load_started is cleared.
          std::vector<state::task::ListingEvent> rest;
          move_events_out(state, finished, rest);
          apply_events(state, rest);
          if (auto* workspace = state::workspaces::find_workspace(state, kind.workspace))
            workspace->load_started = false;
          // A plain directory read stops here; only a finished scan can settle a pending request.
          if constexpr (std::is_same_v<T, K::ScanningDirectory>) {
            if (context.pending_requests != nullptr) {
              auto& requests = context.pending_requests->pending_directory_loads;
              if (auto found = requests.find(kind.workspace);
                  found != requests.end() && found->second.state == RequestState::ScanStarted) {
                // The payload is copied out before the erase, which invalidates the iterator.
                bookkeeping.scan_followup = ScanFollowup{kind.workspace, found->second.payload};
                requests.erase(found);
              }
            }
          }
        }
      },
      finished.kind.value);
}

}  // namespace

// One flag for the whole process, created on the first call; C++ makes that initialization
// thread-safe, and the atomic allows it to be set and read from different threads.
std::atomic<bool>& extraction_stop_requested() {
  static std::atomic<bool> requested{false};
  return requested;
}

void background_task_status(StatusAreaContext& context, StatusAreaDrawer& drawer) {
  TabState& state = context.state;
  auto& tasks = state.background_tasks;
  const util::ui_channel::GuiHandle& gui = state.gui_context;

  // 1. Live replay loads.
  const auto loads = static_cast<std::uint64_t>(std::ranges::count_if(tasks, [](const state::task::BackgroundTask& t) {
    return is_live(t) && std::holds_alternative<K::LoadingReplay>(t.kind.value);
  }));

  // 2. Download progress, summed over the downloads that reported, and forwarded to their workspaces.
  std::uint64_t done_sum = 0;
  std::uint64_t total_sum = 0;
  std::uint64_t downloads = 0;
  std::vector<std::pair<state::task::WorkspaceId, state::task::ProgressPair>> workspace_progress;
  for (auto& t : tasks) {
    auto* download = std::get_if<K::DownloadingGameData>(&t.kind.value);
    if (download == nullptr || !is_live(t)) continue;
    t.update_progress(gui);
    if (download->last_progress) {
      const auto [done, total] = *download->last_progress;
      done_sum += done;
      total_sum += total;
      if (const auto* id = std::get_if<state::task::WorkspaceId>(&download->origin)) {
        workspace_progress.emplace_back(*id, *download->last_progress);
      }
    }
    // Also counts live downloads that have not reported yet: they take part in the folding but add
    // nothing to the sums.
    ++downloads;
  }
  for (const auto& [id, progress] : workspace_progress) {
    if (auto* workspace = state::workspaces::find_workspace(state, id)) {
      // Repeated each frame while the download reports, so the workspace stays marked as loading
      // and its listing shows the latest figures.
      workspace->load_started = true;
      workspace->listing_state =
          state::task::ListingState{state::task::ListingState::Progress{progress.first, progress.second}};
    }
  }

  // 3. Directory events streamed so far, in task order.
  std::vector<state::task::ListingEvent> events;
  // Gathers the events of all tasks before applying the first, so no pointer into a task is in use
  // while the workspaces change.
  for (auto& t : tasks) move_events_out(state, t, events);
  apply_events(state, events);

  // 4. The handlers below may append tasks; only those counted here are drawn and polled.
  const std::size_t count = tasks.size();
  context.shown_task_count = count;
  // Downloads at 30 of 100 and 50 of 300 give 80 / 400, so 0.2. A total of zero would divide by
  // zero and yields 0 instead; the upper bound covers more being done than was announced.
  const float fraction =
      total_sum == 0
          ? 0.0F
          : std::min(static_cast<float>(static_cast<double>(done_sum) / static_cast<double>(total_sum)), 1.0F);

  // 5. Draw and poll by index: a handler may grow the list, so no reference is held across a call.
  bool loads_drawn = false;
  bool downloads_drawn = false;
  std::vector<std::size_t> finished;
  auto logger = krev_core::logging::get("quillhaven::app");
  for (std::size_t i = 0; i < count; ++i) {
    state::task::TaskOutcome outcome;
    // With three live loads the first one met draws a line with the count 3, and the other two
    // draw nothing.
    const bool folded_load = loads > 1 && std::holds_alternative<K::LoadingReplay>(tasks[i].kind.value);
    const bool folded_download = downloads > 1 && std::holds_alternative<K::DownloadingGameData>(tasks[i].kind.value);
    if (folded_load) {
      if (!loads_drawn) {
        drawer.draw({state::task::StatusLine::Kind::Spinner,
                     quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.labels.loading_replays"),
                                                        {{"count", std::to_string(loads)}}),
                     0.0F});
        loads_drawn = true;
      }
      // A folded task is still polled even when it draws nothing; otherwise its end would go
      // unnoticed and it would stay in the list.
      outcome = tasks[i].poll(gui);
    } else if (folded_download) {
      if (!downloads_drawn) {
        std::string text(quillhaven_i18n::text("ui.messages.downloading_game_data"));
        drawer.draw(total_sum == 0
                        ? state::task::StatusLine{state::task::StatusLine::Kind::Spinner, std::move(text), 0.0F}
                        : state::task::StatusLine{state::task::StatusLine::Kind::Bar, std::move(text), fraction});
        downloads_drawn = true;
      }
      outcome = tasks[i].poll(gui);
    } else {
      outcome = tasks[i].status_ui(drawer, gui);
    }
    // The check avoids building the description for every task in every frame when tracing is off.
    if (logger->should_log(spdlog::level::trace)) {
      logger->trace("Task description: {}", !outcome   ? std::string("None")
                                            : *outcome ? "Some(Ok(" + state::task::debug_string(**outcome) + "))"
                                                       : "Some(Err(" + outcome->error().to_string() + "))");
    }
    // An empty outcome means that the task has not ended; an outcome holding an error counts as
    // ended.
    if (!outcome) continue;
    // Must come before the callback: finish_task works on a reference to the task, and the
    // callback may append to the list and move its elements. The callback also finds the
    // bookkeeping already up to date.
    finish_task(context, tasks[i]);
    if (context.poll_background_results) context.poll_background_results(std::move(*outcome));
    finished.push_back(i);
  }

  // 6. Remove the finished tasks, keeping the order of the rest and of those appended meanwhile.
  if (!finished.empty()) {
    // The recorded indices refer to the list as it was polled, so it is rebuilt in one pass rather
    // than erased from, which would shift later positions. With four tasks, one finished and one
    // appended, room is made for 5 - 1 = 4.
    std::vector<state::task::BackgroundTask> kept;
    kept.reserve(tasks.size() - finished.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (auto task = task_results::drop_finished_task(finished, {i, std::move(tasks[i])})) {
        kept.push_back(std::move(*task));
      }
    }
    tasks = std::move(kept);
  }

  // 7. The unpacker's extraction.
  ExtractionWatch& extraction = context.bookkeeping.extraction;
  if (extraction.progress) {
    // Pressing the button only raises the flag; the row stays until a message reports the end.
    if (drawer.button(quillhaven_i18n::text("ui.buttons.stop"))) extraction_stop_requested().store(true);
    bool ended = false;
    for (auto& message : extraction.progress->drain(gui)) {
      auto* event = std::get_if<ExtractionMessage>(&message);
      if (event == nullptr) continue;
      if (auto* progress = std::get_if<ExtractionMessage::Progress>(&event->value)) {
        // Later messages overwrite earlier ones, so only the newest progress of this frame is
        // drawn. Any event other than Progress counts as the end.
        extraction.status = std::move(*progress);
      } else {
        ended = true;
      }
    }
    if (ended) {
      // Without the receiver the outer test fails from the next frame on, which removes both
      // button and bar.
      extraction.progress.reset();
      extraction.status.reset();
    } else if (extraction.status) {
      // Limits the bar to 0 through 1: 1.7 becomes 1 and -0.2 becomes 0. NaN fails the comparison
      // and becomes 0 too.
      const float shown = extraction.status->fraction;
      drawer.draw(
          {state::task::StatusLine::Kind::Bar, extraction.status->text, shown > 0.0F ? std::min(shown, 1.0F) : 0.0F});
    }
  }
}

}  // namespace quillhaven::app::status_area
