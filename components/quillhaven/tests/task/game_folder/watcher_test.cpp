// The replays-folder watcher on the host's real notifications: what reaches the user interface and the
// parser, the coalesced repaints, and a watch that replaces the previous one.

#include "support.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace quillhaven::task::game_folder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::RecordingGui;

// Turns an event into short text so that lists of events compare and print easily. Only the file
// name is kept, as the temporary folder differs from run to run. A kind without a branch of its
// own, such as ParserStopped, becomes "?".
std::string describe(const ReplayFolderEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ReplayFolderEvent::ReplayCreated>)
          return "created " + e.path.filename().string();
        if constexpr (std::is_same_v<E, ReplayFolderEvent::ReplayModified>)
          return "modified " + e.path.filename().string();
        if constexpr (std::is_same_v<E, ReplayFolderEvent::FileRemoved>) return "removed " + e.path.filename().string();
        if constexpr (std::is_same_v<E, ReplayFolderEvent::PreferencesChanged>) return "preferences";
        if constexpr (std::is_same_v<E, ReplayFolderEvent::ArenaInfoCreated>)
          return "arena " + e.path.filename().string();
        return "?";
      },
      event.value);
}

std::string describe(const ParserMessage& message) {
  if (const auto* m = std::get_if<ParserMessage::ReplayCreated>(&message.value))
    return "created " + m->path.filename().string();
  if (const auto* m = std::get_if<ParserMessage::ReplayModified>(&message.value))
    return "modified " + m->path.filename().string();
  if (const auto* m = std::get_if<ParserMessage::ReplayRemoved>(&message.value))
    return "removed " + m->path.filename().string();
  return "other";
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next step of a test.
void write_file(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::ranges::find(list, item) != list.end();
}

TEST(ReplayWatcher, MapsRealFolderChangesToUiEventsAndParserMessages) {
  krev_core::TempDir dir;
  auto gui = std::make_shared<RecordingGui>();
  auto queue = std::make_shared<util::ui_channel::UiQueue<ReplayFolderEvent>>(gui);
  auto [sender, receiver] = state::tab_state::parser_channel();
  ReplayFolderWatcher handler_state{sender, queue, gui};
  // The callback refers to `handler_state`, which therefore has to outlive the watcher.
  auto watcher =
      inotify_watcher_factory()([&](const FsNotification& n) { on_file_watcher_event(handler_state, n); }).value();
  ASSERT_TRUE(watcher->watch(dir.path()));

  const fs::path& d = dir.path();
  write_file(d / "a.krevreplay", "replay");
  // This name and the next four must not show up as new replays: upper-case extension, the live
  // replay, a name that `fs::path` takes as a stem without extension, a directory and a symbolic
  // link. Of these only the live replay may appear, as modified.
  write_file(d / "A.KREVREPLAY", "upper case");
  write_file(d / "temp.krevreplay", "live");
  write_file(d / ".krevreplay", "no stem");
  fs::create_directory(d / "x.krevreplay");
  fs::create_symlink(d / "a.krevreplay", d / "link.krevreplay");
  write_file(d / "preferences.xml", "<prefs/>");
  write_file(d / "tempArenaInfo.json", "{}");
  write_file(d / "notes.txt", "notes");
  fs::remove(d / "notes.txt");
  // Renaming the live replay gives it an ordinary name, so it now counts as a created replay for
  // the user interface and the parser.
  fs::rename(d / "temp.krevreplay", d / "x1.krevreplay");
  // A marker for the end. Its removal is the last change made, so once it is seen the earlier
  // changes have been delivered too.
  write_file(d / "end.txt", "");
  fs::remove(d / "end.txt");

  std::vector<std::string> ui;
  ASSERT_TRUE(eventually([&] {
    for (auto& message : queue->drain(gui)) {
      if (auto* event = std::get_if<ReplayFolderEvent>(&message)) ui.push_back(describe(*event));
    }
    return contains(ui, "removed end.txt");
  }));
  // Looks for single entries and not for an exact list, since one write can cause several
  // notifications. The loop after it rules out replay events for other names.
  for (const char* expected : {"created a.krevreplay", "modified temp.krevreplay", "preferences",
                               "arena tempArenaInfo.json", "removed notes.txt", "created x1.krevreplay"}) {
    EXPECT_TRUE(contains(ui, expected)) << expected;
  }
  for (const auto& event : ui) {
    if (!event.starts_with("created ") && !event.starts_with("modified ")) continue;
    EXPECT_TRUE(event.ends_with(" a.krevreplay") || event.ends_with(" x1.krevreplay") ||
                event == "modified temp.krevreplay")
        << event;
  }

  // Read only after the end marker has arrived, as `try_recv` does not wait for messages still to
  // come.
  std::vector<std::string> parser;
  while (auto message = receiver.try_recv()) parser.push_back(describe(*message));
  EXPECT_TRUE(contains(parser, "created a.krevreplay"));
  EXPECT_TRUE(contains(parser, "created x1.krevreplay"));
  for (const auto& message : parser) {
    EXPECT_TRUE(message.ends_with(" a.krevreplay") || message.ends_with(" x1.krevreplay")) << message;
  }
  watcher.reset();  // stops the notifications before returning
}

TEST(ReplayWatcher, ModifiedReplaysRepaintLaterAndOtherKindsAreIgnored) {
  auto gui = std::make_shared<RecordingGui>();
  auto queue = std::make_shared<util::ui_channel::UiQueue<ReplayFolderEvent>>(gui);
  auto [sender, receiver] = state::tab_state::parser_channel();
  const ReplayFolderWatcher watcher{sender, queue, gui};
  using Kind = state::tab_state::FsEvent::Kind;
  // None of these kinds may produce an event, not even for a replay or the preferences file.
  for (const Kind kind : {Kind::ModifyAny, Kind::ModifyMetadata, Kind::Access, Kind::Other}) {
    on_file_watcher_event(watcher, state::tab_state::FsEvent{kind, {"/r/a.krevreplay", "/r/preferences.xml"}});
  }
  EXPECT_TRUE(queue->drain(gui).empty());

  // Each change of the live replay is queued and asks for a repaint in 500 ms, with none at once.
  // A file that is written all the time thus does not force a repaint per write.
  for (int i = 0; i < 3; ++i)
    on_file_watcher_event(watcher, state::tab_state::FsEvent{Kind::ModifyData, {"/r/temp.krevreplay"}});
  EXPECT_EQ(gui->now(), 0);
  EXPECT_EQ(gui->delayed(), std::vector<std::chrono::nanoseconds>(3, 500ms));
  EXPECT_FALSE(receiver.try_recv());  // the live replay is not the parser's
  on_file_watcher_event(watcher, state::tab_state::FsEvent{Kind::Remove, {"/r/notes.txt"}});
  // A removal, in contrast, asks for an immediate repaint.
  EXPECT_EQ(gui->now(), 1);
  // Three modifications and one removal: the repaints are put off, but no event is merged or
  // dropped.
  EXPECT_EQ(queue->drain(gui).size(), 4U);

  qh_test::LogCapture log({"quillhaven::tab_state"});
  // An error from the watch and a push to a closed queue end in the log only; neither may throw
  // into the thread that delivers notifications.
  on_file_watcher_event(watcher, std::unexpected(std::string("queue overflow")));
  queue->close();
  on_file_watcher_event(watcher, state::tab_state::FsEvent{Kind::Remove, {"/r/notes.txt"}});
  const auto messages = log.messages();
  EXPECT_TRUE(contains(messages, "watch error: \"queue overflow\""));
  EXPECT_TRUE(contains(messages, "file watcher receiver disconnected, dropping event"));
}

// A replay deleted or moved away leaves the listing and, through the parser, the index; any other file only
// the listing, and the live replay only the listing.
TEST(ReplayWatcher, ARemovedReplayReachesTheListingAndTheParser) {
  auto gui = std::make_shared<RecordingGui>();
  auto queue = std::make_shared<util::ui_channel::UiQueue<ReplayFolderEvent>>(gui);
  auto [sender, receiver] = state::tab_state::parser_channel();
  const ReplayFolderWatcher watcher{sender, queue, gui};
  using Kind = state::tab_state::FsEvent::Kind;
  on_file_watcher_event(watcher, state::tab_state::FsEvent{Kind::Remove, {"/r/a.krevreplay", "/r/notes.txt"}});
  // RenameFrom is what a file moved away looks like, and it is handled like a removal. Each path
  // of an event is judged by itself, so of these two only b.krevreplay goes to the parser.
  on_file_watcher_event(watcher,
                        state::tab_state::FsEvent{Kind::RenameFrom, {"/r/b.krevreplay", "/r/temp.krevreplay"}});
  std::vector<std::string> ui;
  for (auto& message : queue->drain(gui)) {
    if (auto* event = std::get_if<ReplayFolderEvent>(&message)) ui.push_back(describe(*event));
  }
  EXPECT_EQ(ui, (std::vector<std::string>{"removed a.krevreplay", "removed notes.txt", "removed b.krevreplay",
                                          "removed temp.krevreplay"}));
  std::vector<std::string> parser;
  while (auto message = receiver.try_recv()) parser.push_back(describe(*message));
  EXPECT_EQ(parser, (std::vector<std::string>{"removed a.krevreplay", "removed b.krevreplay"}));
}

class WatcherStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "replays");
    // A registry has to be present, or no parser is started.
    state->krev_data = std::make_shared<data::game_data::GameDataRegistry>(dir.path(), "en", "");
    services.background_replay_parser = [this](state::tab_state::ParserReceiver channel, BackgroundParserInput) {
      ++parsers_started;
      // Runs until the sending side of the channel is gone, which is how the tests end a parser.
      while (auto message = channel.recv()) {
        std::lock_guard lock(mutex);
        if (auto* live = std::get_if<ParserMessage::LiveMatchStarted>(&message->value)) live_matches.push_back(*live);
      }
      ++parsers_ended;
    };
  }
  fs::path replays() const { return dir.path() / "replays"; }

  krev_core::TempDir dir;
  std::shared_ptr<RecordingGui> gui = std::make_shared<RecordingGui>();
  std::unique_ptr<state::tab_state::TabState> state = test::make_state(gui);
  FolderServices services;
  std::atomic<int> parsers_started{0};
  std::atomic<int> parsers_ended{0};
  std::mutex mutex;
  std::vector<ParserMessage::LiveMatchStarted> live_matches;
};

TEST_F(WatcherStart, ASecondStartReplacesTheWatchAndEndsTheFirstParser) {
  start_replay_watcher(*state, dir.path(), replays(), services);
  ASSERT_TRUE(state->replay_watcher);
  ASSERT_TRUE(state->watcher_events);
  // Kept to show that the second start makes a queue of its own and closes this one.
  auto first_queue = state->watcher_events->queue();

  start_replay_watcher(*state, dir.path(), replays(), services);
  EXPECT_TRUE(state->replay_watcher);
  EXPECT_NE(state->watcher_events->queue(), first_queue);
  // Replacing the watch lets go of the first channel, so the first parser ends while the second
  // keeps running.
  EXPECT_TRUE(eventually([&] { return parsers_started == 2 && parsers_ended == 1; }));
  EXPECT_FALSE(first_queue->push(ReplayFolderEvent{ReplayFolderEvent::PreferencesChanged{}}));  // closed

  // Written after the replacement, so the event can only come through the new watch and its queue.
  write_file(replays() / "b.krevreplay", "replay");
  std::vector<std::string> ui;
  ASSERT_TRUE(eventually([&] {
    for (auto& message : state->watcher_events->drain(gui)) {
      if (auto* event = std::get_if<ReplayFolderEvent>(&message)) ui.push_back(describe(*event));
    }
    return contains(ui, "created b.krevreplay");
  }));
  EXPECT_TRUE(state->toasts->copy().empty());

  // The watch and the state's sender are both dropped, so nothing keeps the second parser's
  // channel open and its loop ends.
  state->replay_watcher.reset();
  state->parser_sender.reset();
  EXPECT_TRUE(eventually([&] { return parsers_ended == 2; }));
}

TEST_F(WatcherStart, AdoptsARunningMatchOnlyWhenTheWatchWorks) {
  // The file is in place before the watch starts, so no notification will announce it. The start
  // itself has to read it and tell the parser of the running match.
  fs::copy_file(qh_test_paths::source_dir() / "components/quillhaven/tests/task/game_folder/fixtures/arena_valid.json",
                replays() / "tempArenaInfo.json");
  start_replay_watcher(*state, dir.path(), replays(), services);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return live_matches.size() == 1;
  }));
  EXPECT_EQ(live_matches[0].build, 12116141U);
  EXPECT_EQ(live_matches[0].replay_path, replays() / "temp.krevreplay");

  const fs::path missing = dir.path() / "gone";
  // Watching a missing folder fails: the previous watch is gone, no new one takes its place, and
  // the user gets one error toast.
  start_replay_watcher(*state, dir.path(), missing, services);
  EXPECT_FALSE(state->replay_watcher);
  EXPECT_FALSE(state->watcher_events);
  const auto toasts = state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_TRUE(toasts[0].text.starts_with("Failed to watch replay directory: ")) << toasts[0].text;
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);

  state->parser_sender.reset();
  // Two ends are expected because the failed start had replaced the first parser with one of its
  // own, which ends when the sender is dropped.
  EXPECT_TRUE(eventually([&] { return parsers_ended == 2; }));
  std::lock_guard lock(mutex);
  // Still one match: the failed start announced none.
  EXPECT_EQ(live_matches.size(), 1U);
}

TEST_F(WatcherStart, WithoutGameDataNoParserRunsAndParserSendsFail) {
  state->krev_data.reset();
  start_replay_watcher(*state, dir.path(), replays(), services);
  ASSERT_TRUE(state->parser_sender);
  // The sender exists but nobody receives, so sending reports failure instead of piling up
  // messages.
  EXPECT_FALSE(state->parser_sender->send({ParserMessage::DebugMode{true}}));
  EXPECT_EQ(parsers_started, 0);
  write_file(replays() / "c.krevreplay", "replay");
  std::vector<std::string> ui;
  // The listing does not depend on the parser: the new replay still reaches the user interface.
  ASSERT_TRUE(eventually([&] {
    for (auto& message : state->watcher_events->drain(gui)) {
      if (auto* event = std::get_if<ReplayFolderEvent>(&message)) ui.push_back(describe(*event));
    }
    return contains(ui, "created c.krevreplay");
  }));
}

}  // namespace
}  // namespace quillhaven::task::game_folder
