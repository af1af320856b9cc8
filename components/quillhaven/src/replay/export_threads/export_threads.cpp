/*
 * Runs video exports on named threads and reports how they ended as toasts. A single export raises
 * the job's busy flag before its thread starts, and a guard in the thread lowers it again. A batch
 * export instead hands back a background task whose progress is shared with the thread and whose
 * receiver gets a message when the work is over. Exports meant for the clipboard are written to a
 * fresh temporary folder, which is deleted unless finished videos in it are still needed.
 */
#include "quillhaven/replay/export_threads/export_threads.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace quillhaven::replay::export_threads {

namespace {

using state::tab_state::Toast;

// Errors stay until their time is up; the user may close the others.
void add_toast(const Toasts& toasts, Toast::Level level, std::string text) {
  Toast toast = Toast::make(level, std::move(text));
  toast.closable = level != Toast::Level::Error;
  toasts->with([&](std::vector<Toast>& list) { list.push_back(std::move(toast)); });
}

std::string export_failed(std::string_view reason) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.renderer.export_failed"), {{"reason", reason}});
}

std::string temp_folder_failed(std::string_view reason) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.renderer.temp_folder_failed"),
                                            {{"reason", reason}});
}

// A batch where some replays failed: how many made it and how many did not.
std::string partly_done(std::string_view key, std::uint64_t succeeded, std::uint64_t failed) {
  const std::string ok = std::to_string(succeeded);
  const std::string bad = std::to_string(failed);
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), {{"succeeded", ok}, {"failed", bad}});
}

// Clears the window's progress and busy flag however the export ends, also when it throws.
class SingleExportEnd {
 public:
  explicit SingleExportEnd(const SingleExportJob& job) : job_(job) {}
  SingleExportEnd(const SingleExportEnd&) = delete;
  SingleExportEnd& operator=(const SingleExportEnd&) = delete;
  // Progress is emptied before the flag drops, so a reader that sees the export as no longer busy
  // does not find old progress next to it.
  ~SingleExportEnd() {
    job_.progress->with([](std::optional<ExportProgress>& progress) { progress.reset(); });
    job_.busy->store(false);
  }

 private:
  // Only a reference, so the job has to outlive the guard. The thread functions take the job as a
  // by-value parameter, which is destroyed after their locals.
  const SingleExportJob& job_;
};

// Removes a temporary folder with its contents unless told to keep it.
class TempFolderCleanup {
 public:
  explicit TempFolderCleanup(std::filesystem::path folder) : folder_(std::move(folder)) {}
  TempFolderCleanup(const TempFolderCleanup&) = delete;
  TempFolderCleanup& operator=(const TempFolderCleanup&) = delete;
  ~TempFolderCleanup() {
    if (keep_) return;
    // The overload with an error code is used because a destructor must not throw. A folder that
    // cannot be removed is left behind without a message.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void keep() { keep_ = true; }

 private:
  std::filesystem::path folder_;
  bool keep_ = false;
};

// Leaves only a log line and no toast. The folder is named there so that the videos can still be
// found by hand.
void clipboard_not_set(const std::filesystem::path& folder) {
  krev_core::logging::get("quillhaven::replay::renderer::video_export")
      ->warn("the clipboard was not set; the videos stay in {}", folder.string());
}

void end_batch(const BatchExportJob& job) {
  // A refused send means the task is gone already.
  (void)job.result.send(state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::NoReceiver{}});
}

}  // namespace

// Makes a new folder under the system's temporary directory, or returns the system's error text.
// The caller owns the folder and has to remove it.
std::expected<std::filesystem::path, std::string> make_private_temp_folder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  std::string pattern = (base / "quillhaven-video-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so after success the pattern holds the
  // real folder name. It creates the folder with access for the current user only.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::generic_category().message(errno));
  return std::filesystem::path(pattern);
}

void set_clipboard_files(qh_platform::Clipboard& clipboard, std::span<const std::filesystem::path> files) {
  clipboard.set_text(file_uri_list(files));
}

// The guard comes first so that it is destroyed last: the toast is already in the list when the
// busy flag drops.
void video_export_thread(SingleExportJob job, std::filesystem::path output_path) {
  const SingleExportEnd end(job);
  auto exported = job.export_video(output_path);
  if (exported) {
    const std::string path = output_path.string();
    add_toast(job.toasts, Toast::Level::Success,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.renderer.video_saved"), {{"path", path}}));
  } else {
    add_toast(job.toasts, Toast::Level::Error, export_failed(exported.error()));
  }
}

// Exports one video into a temporary folder and offers the file to the clipboard. Locals are
// destroyed in reverse order, so on a failed export the folder is removed first and the busy flag
// drops after that.
void video_export_images_thread(SingleExportJob job, std::string video_name, ClipboardHandle clipboard,
                                TempFolderMaker make_temp_folder) {
  const SingleExportEnd end(job);
  auto folder = make_temp_folder();
  if (!folder) {
    add_toast(job.toasts, Toast::Level::Error, temp_folder_failed(folder.error()));
    return;
  }
  // From here on each early return deletes the folder, along with any half-written video, until
  // keep() is called.
  TempFolderCleanup cleanup(*folder);
  // The name comes from the replay file, which may have been shared: it must stay inside the folder.
  const auto output = krev_core::join_file_name(*folder, video_name);
  if (!output) {
    add_toast(job.toasts, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.renderer.video_name_unusable")));
    return;
  }
  auto exported = job.export_video(*output);
  if (!exported) {
    add_toast(job.toasts, Toast::Level::Error, export_failed(exported.error()));
    return;
  }
  // The clipboard's list points into the folder, so it stays.
  cleanup.keep();
  if (!clipboard) return clipboard_not_set(*folder);
  // The callback carries its own copies of the toasts handle and the folder path, so it does not
  // depend on this function's locals. The success toast waits for the clipboard's answer, since
  // the export alone does not mean that the video was copied.
  clipboard->set_files({*output}, [toasts = job.toasts, folder = *folder](bool set) {
    if (!set) return clipboard_not_set(folder);
    add_toast(toasts, Toast::Level::Success, std::string(quillhaven_i18n::text("ui.renderer.video_copied")));
  });
}

void start_video_export(SingleExportJob job, std::filesystem::path output_path) {
  // Raised before the thread exists: the caller sees the export as busy on return, and a very
  // quick export cannot have its final false overwritten by a late true. It also has to come
  // before the job is moved into the lambda.
  job.busy->store(true);
  util::threads::spawn_named_thread("video-export",
                                    [job = std::move(job), output_path = std::move(output_path)]() mutable {
                                      video_export_thread(std::move(job), std::move(output_path));
                                    });
}

void start_video_export_to_clipboard(SingleExportJob job, std::string video_name, ClipboardHandle clipboard) {
  job.busy->store(true);
  util::threads::spawn_named_thread("video-export-images", [job = std::move(job), video_name = std::move(video_name),
                                                            clipboard = std::move(clipboard)]() mutable {
    video_export_images_thread(std::move(job), std::move(video_name), std::move(clipboard));
  });
}

// Exports the batch straight into the given folder, which is kept whatever happens. A single
// failure turns the message into a warning with both counts, so 3 saved and 2 failed is reported
// as such, and so is 0 and 5.
void batch_video_export_thread(BatchExportJob job, std::filesystem::path folder) {
  BatchOutcome outcome = job.export_batch(folder, job.progress);
  outcome.saved_paths.clear();
  if (outcome.failed_count == 0) {
    add_toast(job.toasts, Toast::Level::Success,
              quillhaven_i18n::counted(outcome.succeeded, "ui.renderer.batch_videos_saved_one",
                                       "ui.renderer.batch_videos_saved_many"));
  } else {
    add_toast(job.toasts, Toast::Level::Warning,
              partly_done("ui.renderer.batch_partly_saved", outcome.succeeded, outcome.failed_count));
  }
  end_batch(job);
}

// Like the batch export to a folder, but the videos go to a temporary folder and the message waits
// until the clipboard has answered. The task's end is sent on the early return as well, so the
// receiver hears of a failed folder too.
void batch_video_clipboard_thread(BatchExportJob job, ClipboardHandle clipboard, TempFolderMaker make_temp_folder) {
  auto folder = make_temp_folder();
  if (!folder) {
    add_toast(job.toasts, Toast::Level::Error, temp_folder_failed(folder.error()));
    end_batch(job);
    return;
  }
  TempFolderCleanup cleanup(*folder);
  BatchOutcome outcome = job.export_batch(*folder, job.progress);
  // Captures the counts by value because it is copied into the clipboard callback, where the
  // outcome can no longer be relied on to exist.
  const auto notify = [toasts = job.toasts, succeeded = outcome.succeeded, failed = outcome.failed_count] {
    if (failed == 0) {
      add_toast(toasts, Toast::Level::Success,
                quillhaven_i18n::counted(succeeded, "ui.renderer.batch_videos_copied_one",
                                         "ui.renderer.batch_videos_copied_many"));
    } else {
      add_toast(toasts, Toast::Level::Warning, partly_done("ui.renderer.batch_partly_copied", succeeded, failed));
    }
  };
  // With no saved video there is nothing to put on the clipboard: the result is reported at once,
  // and the cleanup removes the folder.
  if (outcome.saved_paths.empty()) {
    notify();
  } else {
    // The clipboard's list points into the folder, so it stays.
    cleanup.keep();
    if (!clipboard) {
      clipboard_not_set(*folder);
    } else {
      clipboard->set_files(std::move(outcome.saved_paths), [notify, folder = *folder](bool set) {
        if (!set) return clipboard_not_set(folder);
        notify();
      });
    }
  }
  // Sent as soon as set_files has returned, without checking that its callback has run, so the
  // success toast is not tied to the end of the task.
  end_batch(job);
}

namespace {

// Shared start of both batch exports: it builds the job, starts the thread that passes the job to
// the body, and returns the task for the caller to follow.
template <class Body>
state::task::BackgroundTask spawn_batch(const char* name, std::uint64_t replay_count, BatchExporter export_batch,
                                        Toasts toasts, Body body) {
  state::task::BatchExportProgress start;
  // Set before the thread starts, so the total is known from the first look at the progress, even
  // before a replay is finished.
  start.replay_count = replay_count;
  auto progress = util::threads::make_shared_locked(std::move(start));
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The progress handle is copied here and moved into the returned task below, so both refer to
  // the same locked value. The sender goes to the thread, the receiver to the task.
  BatchExportJob job{std::move(export_batch), std::move(toasts), progress, std::move(sender)};
  util::threads::spawn_named_thread(name,
                                    [job = std::move(job), body = std::move(body)]() mutable { body(std::move(job)); });
  return {state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::BatchRender{std::move(progress)}},
          std::move(receiver)};
}

}  // namespace

state::task::BackgroundTask spawn_batch_video_export(std::uint64_t replay_count, BatchExporter export_batch,
                                                     Toasts toasts, std::filesystem::path folder) {
  return spawn_batch("batch-video-export", replay_count, std::move(export_batch), std::move(toasts),
                     [folder = std::move(folder)](BatchExportJob job) mutable {
                       batch_video_export_thread(std::move(job), std::move(folder));
                     });
}

state::task::BackgroundTask spawn_batch_video_clipboard(std::uint64_t replay_count, BatchExporter export_batch,
                                                        Toasts toasts, ClipboardHandle clipboard) {
  // The clipboard handle travels inside the body and is moved on when the body runs, which happens
  // once. The temporary folder maker is left to its declared default.
  return spawn_batch("batch-video-clipboard", replay_count, std::move(export_batch), std::move(toasts),
                     [clipboard = std::move(clipboard)](BatchExportJob job) mutable {
                       batch_video_clipboard_thread(std::move(job), std::move(clipboard));
                     });
}

}  // namespace quillhaven::replay::export_threads
