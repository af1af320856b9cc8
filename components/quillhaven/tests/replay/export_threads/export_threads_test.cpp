/*
 * Runs the export thread functions with stub exporters and checks what they leave behind: toasts,
 * the window's progress and busy flag, files on disk, clipboard posts and task messages. Most
 * tests call the thread function directly, so its effects can be checked as soon as it returns;
 * only the spawned batch has to be polled. Clipboard exports finish in two steps: the function
 * posts to a handoff, and the success toast appears only once a drain has set the clipboard. A
 * fixture holds the shared state that a job writes and the test reads back.
 */
#include "quillhaven/replay/export_threads/export_threads.hpp"

#include "../../support/locale_scope.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace quillhaven::replay::export_threads {
namespace {

namespace fs = std::filesystem;
using state::tab_state::Toast;

// Holds the test's end of everything a job shares. The jobs get the same shared objects, so what
// they change shows up here.
struct Fixture {
  Toasts toasts = util::threads::make_shared_locked<std::vector<Toast>>();
  // Progress starts at 5 of 10 and the busy flag starts true, as in a running export. Were they
  // empty and false from the start, expect_window_released() would pass even if a job never reset
  // them.
  SharedExportProgress progress =
      util::threads::make_shared_locked<std::optional<ExportProgress>>(ExportProgress{5, 10, false});
  BusyFlag busy = std::make_shared<std::atomic<bool>>(true);
  // The threads post to the handoff; the GUI's clipboard changes only when the test drains it as a frame would.
  std::shared_ptr<app::clipboard::ClipboardHandoff> clipboard = std::make_shared<app::clipboard::ClipboardHandoff>();
  qh_platform::FakeClipboard gui;
  // Plays the GUI frame and returns how many posts were handled. With accept false the callback
  // reports that the clipboard could not be set; the post still counts, so the result is 1 in that
  // case too.
  std::size_t drain(bool accept = true) {
    return clipboard->drain([&](const std::string& text) {
      if (accept) gui.set_text(text);
      return accept;
    });
  }
  krev_core::TempDir scratch{"qh-export-test"};
  std::vector<fs::path> folders_made;

  SingleExportJob job(VideoExporter exporter) { return {std::move(exporter), toasts, progress, busy}; }
  // Makes t0, t1 and so on under scratch and records each one, so a test can check later whether
  // the job kept or removed it. The callable captures this, so it must not outlive the fixture.
  TempFolderMaker maker() {
    return [this]() -> std::expected<fs::path, std::string> {
      const fs::path folder = scratch.path() / ("t" + std::to_string(folders_made.size()));
      fs::create_directory(folder);
      folders_made.push_back(folder);
      return folder;
    };
  }
  std::vector<Toast> toast_list() const { return toasts->copy(); }
  // Released means that the progress is gone altogether, not merely marked as complete, and that
  // the busy flag is down.
  void expect_window_released() const {
    EXPECT_FALSE(progress->copy().has_value());
    EXPECT_FALSE(busy->load());
  }
};

std::expected<void, std::string> write_video(const fs::path& out) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // success is returned.
  std::ofstream(out) << "mp4";
  return {};
}

TEST(VideoExport, ToastTellsTheOutcomeAndTheWindowIsReleased) {
  Fixture f;
  video_export_thread(f.job(write_video), f.scratch.path() / "out.mp4");
  video_export_thread(f.job([](const fs::path&) -> std::expected<void, std::string> {
    return std::unexpected("Game metadata not loaded");
  }),
                      f.scratch.path() / "bad.mp4");
  const auto toasts = f.toast_list();
  ASSERT_EQ(toasts.size(), 2U);
  EXPECT_EQ(toasts[0].level, Toast::Level::Success);
  EXPECT_EQ(toasts[0].text, "Video saved to " + (f.scratch.path() / "out.mp4").string());
  EXPECT_TRUE(toasts[0].closable);
  EXPECT_EQ(toasts[1].level, Toast::Level::Error);
  EXPECT_EQ(toasts[1].text, "Video export failed: Game metadata not loaded");
  // A failure toast is not closable, while the success toast above is.
  EXPECT_FALSE(toasts[1].closable);
  f.expect_window_released();
}

TEST(VideoExport, AThrowingExportStillReleasesTheWindow) {
  Fixture f;
  // The exception passes through to the caller, so the window state and the temp folder have to be
  // cleaned up during unwinding and not only on the normal return paths.
  EXPECT_THROW(video_export_images_thread(
                   f.job([](const fs::path&) -> std::expected<void, std::string> { throw std::runtime_error("x"); }),
                   "a.mp4", f.clipboard, f.maker()),
               std::runtime_error);
  f.expect_window_released();
  ASSERT_EQ(f.folders_made.size(), 1U);
  EXPECT_FALSE(fs::exists(f.folders_made[0]));
}

TEST(VideoExportToClipboard, KeepsTheVideoOfASuccessInsideItsOwnFolder) {
  Fixture f;
  fs::path written;
  video_export_images_thread(f.job([&](const fs::path& out) {
    written = out;
    return write_video(out);
  }),
                             "../../outside/20260403 battle.mp4", f.clipboard, f.maker());
  ASSERT_EQ(f.folders_made.size(), 1U);
  EXPECT_EQ(written.parent_path(), f.folders_made[0]);
  // Each slash of the suggested name becomes an underscore, which leaves a single path component.
  // With the slashes kept, the two leading ".." steps would lead out of the private folder.
  EXPECT_EQ(written.filename(), ".._.._outside_20260403 battle.mp4");
  EXPECT_TRUE(fs::exists(written));
  f.expect_window_released();
  EXPECT_FALSE(f.gui.text()) << "the thread never touches the clipboard itself";
  EXPECT_TRUE(f.toast_list().empty()) << "no success before the clipboard holds the video";
  // Draining is what adds the success toast, so the toast list must be read again after this call.
  EXPECT_EQ(f.drain(), 1U);
  // The clipboard gets a file URI: the space is written as %20, dots and underscores stay as they
  // are, and the line ends in CRLF.
  EXPECT_EQ(f.gui.text(), "file://" + f.folders_made[0].string() + "/.._.._outside_20260403%20battle.mp4\r\n");
  const auto toasts = f.toast_list();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].level, Toast::Level::Success);
  EXPECT_EQ(toasts[0].text, "Video copied to clipboard");
  EXPECT_TRUE(toasts[0].closable);
  f.expect_window_released();
}

TEST(VideoExportToClipboard, AFailureRemovesItsFolderAndLeavesTheClipboard) {
  Fixture f;
  video_export_images_thread(f.job([](const fs::path& out) -> std::expected<void, std::string> {
    // Leaves a partial file before failing, so the folder is not empty and its removal has to take
    // the contents along.
    std::ofstream(out) << "half";
    return std::unexpected("encoder broke");
  }),
                             "a.mp4", f.clipboard, f.maker());
  ASSERT_EQ(f.folders_made.size(), 1U);
  EXPECT_FALSE(fs::exists(f.folders_made[0]));
  EXPECT_EQ(f.drain(), 0U) << "nothing was posted";
  ASSERT_EQ(f.toast_list().size(), 1U);
  EXPECT_EQ(f.toast_list()[0].text, "Video export failed: encoder broke");
  f.expect_window_released();

  // Second case: the temp folder itself cannot be made. The exporter must then not run at all, yet
  // the window is released just the same.
  Fixture g;
  bool exported = false;
  video_export_images_thread(g.job([&](const fs::path&) -> std::expected<void, std::string> {
    exported = true;
    return {};
  }),
                             "a.mp4", g.clipboard,
                             []() -> std::expected<fs::path, std::string> { return std::unexpected("No space"); });
  EXPECT_FALSE(exported);
  ASSERT_EQ(g.toast_list().size(), 1U);
  EXPECT_EQ(g.toast_list()[0].text, "Failed to create temp dir: No space");
  EXPECT_FALSE(g.toast_list()[0].closable);
  g.expect_window_released();
}

TEST(VideoExportToClipboard, AClipboardThatCannotBeSetKeepsTheVideoWithoutTheSuccessToast) {
  Fixture f;
  fs::path written;
  video_export_images_thread(f.job([&](const fs::path& out) {
    written = out;
    return write_video(out);
  }),
                             "a.mp4", f.clipboard, f.maker());
  // The refused post is used up, but no success toast follows and the folder stays, unlike after a
  // failed export.
  EXPECT_EQ(f.drain(false), 1U);
  EXPECT_TRUE(f.toast_list().empty());
  EXPECT_TRUE(fs::exists(written)) << "the video stays where the log says";
  f.expect_window_released();
}

TEST(PrivateTempFolder, IsNewAndOnlyTheUsers) {
  const auto a = make_private_temp_folder();
  const auto b = make_private_temp_folder();
  // Both results are dereferenced below, which is only valid once they are known to hold a path.
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  struct stat info {};
  // lstat does not follow symbolic links, so a link to a directory would fail the S_ISDIR check.
  ASSERT_EQ(::lstat(a->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask leaves the nine permission bits: 0700 gives the owner full access and group and
  // others none.
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  fs::remove_all(*a);
  fs::remove_all(*b);
}

struct BatchRun {
  std::vector<Toast> toasts;
  std::vector<util::ui_channel::UiMessage<state::task::BackgroundTaskOutcome>> messages;
};

// Writes v0.mp4 up to v(ok - 1).mp4 and lists them in that order, so saved_paths has exactly ok
// entries. Failures are only counted: (2, 1) gives two files and a failed count of 1.
BatchOutcome outcome_of(const fs::path& folder, int ok, int failed) {
  BatchOutcome outcome{static_cast<std::uint64_t>(ok), static_cast<std::uint64_t>(failed), {}};
  for (int i = 0; i < ok; ++i) {
    outcome.saved_paths.push_back(folder / ("v" + std::to_string(i) + ".mp4"));
    std::ofstream(outcome.saved_paths.back()) << "mp4";
  }
  return outcome;
}

BatchExporter batch_of(int ok, int failed) {
  // Captures the counts by value because the callable is used after batch_of has returned.
  return [=](const fs::path& folder, const util::threads::Shared<state::task::BatchExportProgress>&) {
    return outcome_of(folder, ok, failed);
  };
}

// Looks through three layers: the message must carry an outcome rather than SenderGone, the
// outcome must hold a value, and that value must be NoReceiver. The order of the && terms matters,
// since each one makes the next access valid.
bool is_no_receiver(const util::ui_channel::UiMessage<state::task::BackgroundTaskOutcome>& message) {
  const auto* outcome = std::get_if<state::task::BackgroundTaskOutcome>(&message);
  return outcome != nullptr && outcome->has_value() &&
         std::holds_alternative<state::task::BackgroundTaskResult::NoReceiver>((*outcome)->value);
}

TEST(BatchVideoExport, CountsSuccessesAndFailuresThenEndsItsTask) {
  // One failure is enough to turn the toast into a warning with both counts, and a single saved
  // video takes the singular form.
  const struct {
    int ok, failed;
    Toast::Level level;
    std::string text;
  } cases[] = {
      {3, 0, Toast::Level::Success, "Batch render complete: 3 videos saved"},
      {1, 0, Toast::Level::Success, "Batch render complete: 1 video saved"},
      {2, 1, Toast::Level::Warning, "Batch render: 2 succeeded, 1 failed"},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    batch_video_export_thread(
        {batch_of(c.ok, c.failed), f.toasts, util::threads::make_shared_locked<state::task::BatchExportProgress>(),
         std::move(sender)},
        f.scratch.path());
    const auto toasts = f.toast_list();
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0].level, c.level);
    EXPECT_EQ(toasts[0].text, c.text);
    EXPECT_TRUE(toasts[0].closable);
    const auto messages = receiver.drain(nullptr);
    // Exactly two messages in a fixed order: first the outcome, then the notice that the sender is
    // gone.
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_TRUE(is_no_receiver(messages[0]));
    EXPECT_TRUE(std::holds_alternative<util::ui_channel::SenderGone>(messages[1]));
  }
}

TEST(BatchVideoClipboard, PutsTheWrittenFilesOnTheClipboardOrRemovesTheFolder) {
  {
    Fixture f;
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    batch_video_clipboard_thread(
        {batch_of(0, 3), f.toasts, util::threads::make_shared_locked<state::task::BatchExportProgress>(),
         std::move(sender)},
        f.clipboard, f.maker());
    // With nothing saved there is nothing to post, so the toast comes from the job itself and not
    // from a drain. The folder goes, and the task still gets its outcome.
    EXPECT_EQ(f.toast_list().at(0).text, "Batch render: 0 copied to clipboard, 3 failed");
    EXPECT_EQ(f.toast_list().at(0).level, Toast::Level::Warning);
    EXPECT_EQ(f.drain(), 0U) << "the clipboard is left as it was";
    EXPECT_FALSE(fs::exists(f.folders_made.at(0)));
    EXPECT_TRUE(is_no_receiver(receiver.drain(nullptr).at(0)));
  }
  {
    Fixture f;
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    batch_video_clipboard_thread(
        {batch_of(2, 0), f.toasts, util::threads::make_shared_locked<state::task::BatchExportProgress>(),
         std::move(sender)},
        f.clipboard, f.maker());
    // The task ends before the clipboard is set; the count toast has to wait for the drain below.
    EXPECT_TRUE(is_no_receiver(receiver.drain(nullptr).at(0)));
    EXPECT_TRUE(f.toast_list().empty());
    EXPECT_EQ(f.drain(), 1U);
    EXPECT_EQ(f.toast_list().at(0).text, "2 videos copied to clipboard");
    EXPECT_EQ(f.toast_list().at(0).level, Toast::Level::Success);
    const std::string folder = "file://" + f.folders_made.at(0).string();
    // One URI per saved file, in the order of saved_paths, and each ends in CRLF, the last one
    // included.
    EXPECT_EQ(f.gui.text(), folder + "/v0.mp4\r\n" + folder + "/v1.mp4\r\n");
    EXPECT_TRUE(fs::exists(f.folders_made.at(0) / "v1.mp4"));
  }
  {
    Fixture f;
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    batch_video_clipboard_thread(
        {batch_of(1, 0), f.toasts, util::threads::make_shared_locked<state::task::BatchExportProgress>(),
         std::move(sender)},
        f.clipboard, []() -> std::expected<fs::path, std::string> { return std::unexpected("Permission denied"); });
    EXPECT_EQ(f.toast_list().at(0).text, "Failed to create temp dir: Permission denied");
    // Even without a folder the task receives its outcome, so a job that stops early does not
    // leave the task open.
    EXPECT_TRUE(is_no_receiver(receiver.drain(nullptr).at(0)));
  }
  {
    Fixture f;
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    batch_video_clipboard_thread(
        {batch_of(1, 1), f.toasts, util::threads::make_shared_locked<state::task::BatchExportProgress>(),
         std::move(sender)},
        f.clipboard, f.maker());
    // A partly failed batch still posts the file it has, and a refused clipboard keeps that file
    // on disk.
    EXPECT_EQ(f.drain(false), 1U);
    EXPECT_TRUE(f.toast_list().empty()) << "no count toast for a clipboard that was not set";
    EXPECT_TRUE(fs::exists(f.folders_made.at(0) / "v0.mp4"));
  }
}

TEST(BatchVideoExport, SpawnedBatchReportsThroughItsTask) {
  Fixture f;
  auto batch = spawn_batch_video_export(
      3,
      [](const fs::path& folder, const util::threads::Shared<state::task::BatchExportProgress>& progress) {
        // The replay count passed to the spawn call must already be in the progress when the
        // exporter starts.
        EXPECT_EQ(progress->copy().replay_count, 3U);
        progress->with([](state::task::BatchExportProgress& p) { p.current_index = 3; });
        return outcome_of(folder, 3, 0);
      },
      f.toasts, f.scratch.path());
  // Points into batch, so batch must stay alive and unmoved while kind is used.
  auto* kind = std::get_if<state::task::BackgroundTaskKind::BatchRender>(&batch.kind.value);
  ASSERT_NE(kind, nullptr);
  std::vector<util::ui_channel::UiMessage<state::task::BackgroundTaskOutcome>> messages;
  // Bounds the wait so that a batch that never reports fails the test instead of hanging it. The
  // steady clock is not affected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (messages.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    // The two messages may arrive in different polls, so they are collected across rounds.
    for (auto& m : batch.receiver->drain(nullptr)) messages.push_back(std::move(m));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Also catches an expired deadline, before the list is indexed.
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_TRUE(is_no_receiver(messages[0]));
  // The exporter's write of 3 is visible through the task's kind, so both use the same progress
  // object.
  EXPECT_EQ(kind->batch->copy().current_index, 3U);
  EXPECT_EQ(f.toast_list().at(0).text, "Batch render complete: 3 videos saved");
}

// Every toast of the exports reads in the interface language, counts and reasons filled in.
TEST(ExportToasts, FollowTheInterfaceLanguage) {
  // Without the drain there would be no toast to compare, as a copied video is only reported once
  // the clipboard is set.
  const auto copied_one_video = [](Fixture& f) {
    video_export_images_thread(f.job(write_video), "a.mp4", f.clipboard, f.maker());
    f.drain();
  };
  const auto failed_export = [](Fixture& f) {
    video_export_thread(
        f.job([](const fs::path&) -> std::expected<void, std::string> { return std::unexpected("E42"); }),
        f.scratch.path() / "a.mp4");
  };
  const auto no_temp_folder = [](Fixture& f) {
    video_export_images_thread(f.job(write_video), "a.mp4", f.clipboard,
                               []() -> std::expected<fs::path, std::string> { return std::unexpected("E7"); });
  };
  const auto batch_saved_partly = [](Fixture& f) {
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    batch_video_export_thread(
        {batch_of(2, 1), f.toasts, util::threads::make_shared_locked<state::task::BatchExportProgress>(),
         std::move(sender)},
        f.scratch.path());
  };
  const auto batch_copied_partly = [](Fixture& f) {
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    batch_video_clipboard_thread(
        {batch_of(4, 3), f.toasts, util::threads::make_shared_locked<state::task::BatchExportProgress>(),
         std::move(sender)},
        f.clipboard, f.maker());
    f.drain();
  };
  const struct {
    const char* locale;
    std::function<void(Fixture&)> run;
    std::string text;
  } cases[] = {
      {"en", copied_one_video, "Video copied to clipboard"},
      {"de", copied_one_video, "Video in die Zwischenablage kopiert"},
      {"ja", copied_one_video, "動画をクリップボードにコピーしました"},
      {"fr", failed_export, "Échec de l'export vidéo : E42"},
      {"ru", no_temp_folder, "Не удалось создать временную папку: E7"},
      {"en", batch_saved_partly, "Batch render: 2 succeeded, 1 failed"},
      {"es", batch_saved_partly, "Renderizado por lotes: 2 con éxito, 1 con error"},
      {"en", batch_copied_partly, "Batch render: 4 copied to clipboard, 3 failed"},
      {"zh_tw", batch_copied_partly, "批次算繪：4部已複製到剪貼簿，3部失敗"},
  };
  for (const auto& c : cases) {
    // Must be a named object created before the run: the toast text is built while c.run executes,
    // and a temporary would already be gone by then.
    const qh_test::LocaleScope scope(c.locale);
    Fixture f;
    c.run(f);
    const auto toasts = f.toast_list();
    // Each scenario must leave exactly one toast, and the list must not be empty before its first
    // element is read.
    ASSERT_EQ(toasts.size(), 1U) << c.locale << " " << c.text;
    EXPECT_EQ(toasts[0].text, c.text) << c.locale;
  }
}

TEST(ReplayPlayback, HandsTheCapturedValuesOnInOrder) {
  std::vector<std::string> seen;
  replay_playback_thread(
      [&](std::string a, int b, std::unique_ptr<int> c) {
        seen = {a, std::to_string(b), std::to_string(*c)};
      },
      std::string("window"), 2, std::make_unique<int>(3));
  EXPECT_EQ(seen, (std::vector<std::string>{"window", "2", "3"}));
}

}  // namespace
}  // namespace quillhaven::replay::export_threads
