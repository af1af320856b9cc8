/*
 * Uploads a list of replays to Hullforge on a background thread and reports progress and one final
 * result to the interface. start_send_replays_to_hullforge creates the channels and the thread;
 * the thread function walks the paths in order and hands each one that is due to process_replay.
 * Files, database and settings are reached through the ports in the request. A failing replay is
 * logged and the next one follows; a failure outside process_replay ends the pass.
 */
#include "quillhaven/integrations/hullforge_batch/hullforge_batch.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_config/tables/small_tables.hpp"

#include <spdlog/spdlog.h>

#include <chrono>

namespace quillhaven::integrations::hullforge_batch {
namespace {

constexpr std::string_view kTarget = "quillhaven::task::replays";
constexpr auto kProgressRepaintDelay = std::chrono::milliseconds(250);

struct Counts {
  std::uint64_t attempted = 0;
  std::uint64_t sent = 0;
};

// Steps 4.1 to 4.7 for one eligible replay.
void process_replay(const std::filesystem::path& path, const std::string& path_text, const BatchRequest& request,
                    Counts& counts) {
  auto logger = krev_core::logging::get(kTarget);
  const auto& ports = request.ports;
  auto opened = ports.open_replay(path);
  if (!opened) {
    logger->error("failed to load replay for Hullforge upload {}: {}", path.string(), opened.error().to_string());
    return;
  }
  std::unique_ptr<OpenedReplay> replay = std::move(*opened);
  const std::string build_text = std::to_string(replay->build_number());
  if (auto parsed = replay->parse(build_text); !parsed) {
    logger->error("failed to parse replay for Hullforge upload {}: {}", path.string(), parsed.error().to_string());
    return;
  }
  // The upload carries the time the port returns, which need not be the one passed in; without it
  // nothing is sent.
  const auto first_seen = ports.record_first_seen(path_text, ports.now());
  if (!first_seen) {
    logger->error("failed to resolve the raw-upload anchor for {}: {}", path.string(), first_seen.error());
    return;
  }
  // Read again because opening and parsing take time, and the setting may have changed since the
  // loop looked.
  const DataSharingMode mode = ports.sharing_mode();
  const UploadOutcome outcome = replay->upload(UploadRequest{replay->take_bytes(), path_text, *first_seen}, mode);
  replay.reset();  // the parsed battle and the file's bytes go before anything else happens
  if (!std::holds_alternative<UploadOutcome::Sent>(outcome.value)) return;

  ++counts.sent;
  // The count and the in-memory store come before the database write. If that write fails, the
  // upload still counts as sent and the error is logged, so this run skips the replay, unless the
  // cache is ignored, while the saved state lacks it.
  request.sent->with([&](SentStore& store) { store.insert(path_text); });
  if (auto marked = ports.mark_sent(path_text); !marked) {
    const auto report = krev_core::ErrorReport(marked.error()).context("path: " + path.string());
    logger->error("Hullforge upload completed but sent-replay persistence failed: {}", report.to_string());
  }
}

}  // namespace

std::function<std::expected<void, std::string>(std::string_view)> mark_sent_in_database(
    std::shared_ptr<quillhaven_config::tables::Runtime> runtime, std::optional<quillhaven_config::db::DbPool> pool) {
  // The returned function owns runtime and pool, so it may outlive this call. The second callback
  // answers success without touching a table.
  return [runtime = std::move(runtime),
          pool = std::move(pool)](std::string_view path_text) -> std::expected<void, std::string> {
    return quillhaven_config::tables::block_on_database(
        runtime, pool,
        [&](const quillhaven_config::db::DbPool& handle) -> std::expected<void, std::string> {
          auto marked = quillhaven_config::tables::mark_replay_sent(handle, path_text);
          if (!marked) return std::unexpected(marked.error().to_string());
          return {};
        },
        []() -> std::expected<void, std::string> { return {}; });
  };
}

std::function<DataSharingMode()> sharing_mode_setting(
    std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings) {
  // Asks the settings anew at each call, under their read lock, so a caller sees a change made
  // since the last one. settings must not be null.
  return [settings = std::move(settings)] {
    auto lock = settings->read();
    return settings->value().settings.data_sharing_mode;
  };
}

// Rethrows the stored exception to learn its type; payload must hold one. Types other than the
// three caught by name give the fixed text.
std::string replay_panic_message(const std::exception_ptr& payload) {
  try {
    std::rethrow_exception(payload);
  } catch (const std::exception& error) {
    return error.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text != nullptr ? text : "non-string panic payload";
  } catch (...) {
    return "non-string panic payload";
  }
}

void send_replays_to_hullforge_thread(BatchRequest request,
                                      const util::ui_channel::UiProgressSender<state::task::ProgressPair>& progress,
                                      const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>& result) {
  auto logger = krev_core::logging::get(kTarget);
  const std::uint64_t total = request.paths.size();
  // With the cache in use and three paths, one already sent, one that does not open and one
  // uploaded, the result is attempted 2, sent 1, total 3, while progress still ends at 3 of 3.
  Counts counts;
  try {
    (void)progress.send({0, total});
    std::uint64_t done = 0;
    for (const auto& path : request.paths) {
      // This text, not the path itself, identifies the replay in the sent store, the first-seen
      // record and the database, so the conversion must stay the same for all of them.
      const std::string path_text = krev_core::utf8_lossy(path.string());
      const bool eligible = request.ignore_cache ||
                            request.sent->with([&](const SentStore& store) { return !store.contains(path_text); });
      if (eligible) {
        const DataSharingMode mode = request.ports.sharing_mode();
        // Counted before the mode is tested, so an eligible replay counts as attempted even with
        // sharing off.
        ++counts.attempted;
        if (mode != DataSharingMode::Off) {
          try {
            process_replay(path, path_text, request, counts);
          } catch (...) {
            logger->error("Hullforge replay processing panicked for {}: {}; continuing the batch", path.string(),
                          replay_panic_message(std::current_exception()));
          }
        }
      }
      (void)progress.send({++done, total});
    }
  } catch (...) {
    // A failure outside one replay ends the pass; the status line still gets its one result.
    (void)result.send(std::unexpected(krev_core::ErrorReport("sending replays to Hullforge stopped: " +
                                                             replay_panic_message(std::current_exception()))));
    // Rethrown after the error result is sent; the success result below is then not reached, so
    // the receiver gets just one.
    throw;
  }
  (void)result.send(state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::ReplaysSentToHullforge{
      state::task::ReplayCount(counts.attempted), state::task::ReplayCount(counts.sent),
      state::task::ReplayCount(total)}});
}

state::task::BackgroundTask start_send_replays_to_hullforge(BatchRequest request, util::ui_channel::GuiHandle gui) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The queue is shared: the thread fills it through progress while the returned task reads from
  // it.
  auto queue = std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>();
  util::ui_channel::UiProgressSender<state::task::ProgressPair> progress(queue, std::move(gui), kProgressRepaintDelay);
  util::threads::spawn_named_thread(
      "send-replays-to-hullforge",
      [request = std::move(request), progress = std::move(progress), sender = std::move(sender)]() mutable {
        send_replays_to_hullforge_thread(std::move(request), progress, sender);
      });
  return state::task::BackgroundTask{
      state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::SendingReplaysToHullforge{
          std::nullopt, state::task::ProgressReceiver(std::move(queue))}},
      std::move(receiver)};
}

}  // namespace quillhaven::integrations::hullforge_batch
