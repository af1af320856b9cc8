/*
 * Checks what a newly created TabState holds and how its shared parts signal each other. Creation
 * takes a client builder and panics if that fails. Repaint requests go through the state's GUI
 * context to a process-wide default window, which tests install and must remove again. Settings,
 * toasts and saved stores sit behind locks, and their changes are seen through a generation, a
 * wakeup or a repaint request. Background results arrive through a queue that the state drains.
 */
#include "quillhaven/state/tab_state/tab_state.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/panic.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace quillhaven::state::tab_state;
using namespace std::chrono_literals;

class FakeHullforgeClient : public HullforgeClient {};

// Returns the builder and not a client, because TabState::create calls it itself and has to handle
// its failure.
HullforgeClientBuilder working_client() {
  return [] { return std::make_shared<FakeHullforgeClient>(); };
}

std::unique_ptr<TabState> fresh_state() { return TabState::create(working_client()); }

TEST(TabState, FreshStateDefaults) {
  auto state = fresh_state();
  EXPECT_EQ(state->active_workspace.value(), 0U);
  // Workspace 0 exists from the start, so the next id handed out is 1.
  EXPECT_EQ(state->next_workspace_id, 1U);
  EXPECT_EQ(state->krev_data, nullptr);
  EXPECT_EQ(state->runtime, nullptr);
  EXPECT_FALSE(state->db_pool.has_value());
  EXPECT_TRUE(state->replace_session_stats);
  EXPECT_FALSE(state->gpu_encoder_warning_suppressed->load());
  EXPECT_EQ(state->next_session_replay_id, 1U);
  EXPECT_TRUE(state->background_tasks.empty());
  EXPECT_FALSE(state->pending_confirmation.has_value());
  // The context exists before any window does, so workers can be given it early.
  EXPECT_NE(state->gui_context, nullptr);

  const auto sort = state->replay_sort->copy();
  EXPECT_EQ(sort.order, quillhaven_config::settings::SortOrder::Asc);
  EXPECT_EQ(sort.column, quillhaven_config::settings::ReplaySortColumn::ShipClass);

  // The read guard is held to the end of the test because settings below is a reference into the
  // guarded value.
  auto lock = state->settings->read();
  const auto& settings = state->settings->value().settings;
  EXPECT_EQ(settings.krev_dir, "C:\\Games\\Brinmoor");
  EXPECT_EQ(settings.locale, "en");
  EXPECT_TRUE(settings.search.query.empty());
  EXPECT_EQ(settings.search.columns.size(), 8U);
}

// What is wired to a working state's GUI context before the window opens (a watcher's queue, a job's
// repaint) wakes the window once it is there, and nothing before or after.
TEST(TabState, TheContextBeforeTheWindowWakesTheWindowOnceOpen) {
  using Request = qh_test::FakeGui::Request;
  auto state = fresh_state();
  const auto early = state->gui_context;
  // There is no window yet, so this request is dropped and not kept for later; the window's first
  // take below is empty.
  early->request_repaint(std::source_location::current());
  auto window = qh_test::make_fake_gui();
  quillhaven::util::ui_channel::set_default_gui(window);
  EXPECT_TRUE(window->take().empty());
  early->request_repaint(std::source_location::current());
  early->request_repaint_after(30ms, std::source_location::current());
  // An empty optional is an immediate repaint and a value is a delayed one, listed in the order
  // they were requested.
  EXPECT_EQ(window->take(), (std::vector<Request>{std::nullopt, 30ms}));
  // The default window is global, so it is removed here; otherwise later tests would send their
  // requests to it. The same handle then goes quiet again.
  quillhaven::util::ui_channel::set_default_gui(nullptr);
  early->request_repaint(std::source_location::current());
  EXPECT_TRUE(window->take().empty());
}

// A toast a worker adds shows without input: the open window is woken once the list's lock is released.
TEST(TabState, AToastFromAWorkerWakesTheWindow) {
  using Request = qh_test::FakeGui::Request;
  auto state = fresh_state();
  auto window = qh_test::make_fake_gui();
  quillhaven::util::ui_channel::set_default_gui(window);
  std::thread worker([&] {
    state->toasts->with([](std::vector<Toast>& toasts) {
      toasts.push_back(Toast::make(Toast::Level::Error, "the clan server refused the upload"));
    });
  });
  // Joining first makes sure the toast was added and the lock released before the requests are
  // read.
  worker.join();
  EXPECT_EQ(window->take(), (std::vector<Request>{std::nullopt}));

  // Reading the list, or a pass that leaves it as it is, asks for nothing (the frame loop reads it each frame).
  const std::size_t count = state->toasts->with([](std::vector<Toast>& toasts) { return toasts.size(); });
  EXPECT_EQ(count, 1U);
  // The callback received a changeable list but left it alone, so access by itself must not count
  // as a change. Otherwise a frame loop that reads the list would keep waking itself.
  EXPECT_TRUE(window->take().empty());
  state->toasts->with([](std::vector<Toast>& toasts) { toasts.clear(); });
  EXPECT_EQ(window->take(), (std::vector<Request>{std::nullopt})) << "a closed toast uncovers what lay under it";
  quillhaven::util::ui_channel::set_default_gui(nullptr);
}

TEST(TabState, NoWorkingStateWithoutTheHullforgeClient) {
  // An empty hook keeps the expected panic quiet; it is taken out again after the catch so that
  // later panics are reported as usual.
  krev_core::set_panic_hook([](const krev_core::PanicInfo&) {});
  try {
    (void)TabState::create([]() -> std::expected<std::shared_ptr<HullforgeClient>, std::string> {
      return std::unexpected("no TLS backend");
    });
    ADD_FAILURE() << "construction went on";
  } catch (const krev_core::Panic& panic) {
    // The message is fixed and does not include the builder's own reason, "no TLS backend".
    EXPECT_EQ(panic.message(), "failed to build Hullforge HTTP client");
  }
  (void)krev_core::take_panic_hook();
  EXPECT_NE(fresh_state()->hullforge_client, nullptr);
}

TEST(TabState, PersistedHandlesAreTheStatesOwnInOrder) {
  auto state = fresh_state();
  // The handles are compared as pointers: they have to share the state's objects, since a save
  // working on copies would miss later changes.
  const auto handles = state->persisted_handles();
  EXPECT_EQ(handles.settings, state->settings);
  EXPECT_EQ(handles.player_tracker, state->player_tracker);
  EXPECT_EQ(handles.sent_replays, state->sent_replays);
  EXPECT_EQ(handles.replay_sort, state->replay_sort);
  EXPECT_EQ(handles.window_sizes, state->window_sizes);
  EXPECT_EQ(handles.open_windows, state->open_windows);
  EXPECT_EQ(handles.save_wakeup, state->save_wakeup);

  // What the save writes through its handle is what the state sees.
  handles.sent_replays->with([](SentStore& sent) { sent.insert("a.krevreplay"); });
  EXPECT_TRUE(state->sent_replays->copy().contains("a.krevreplay"));
}

TEST(TabState, StoredEncoderWarningChoiceIsAdopted) {
  auto state = fresh_state();
  {
    // The block releases the write lock before the adopting call, which needs to read the same
    // settings. Storing the value does not by itself touch the flag that is checked below.
    auto lock = state->settings->write();
    state->settings->value().settings.suppress_gpu_encoder_warning = true;
  }
  adopt_gpu_encoder_warning_setting(*state);
  EXPECT_TRUE(state->gpu_encoder_warning_suppressed->load());
}

TEST(TabState, TwoSettingsWritesBetweenFramesGiveOneChange) {
  auto state = fresh_state();
  std::uint64_t last_seen = 0;
  EXPECT_FALSE(settings_changed_since(*state->settings, last_seen));
  { auto lock = state->settings->write(); }
  { auto lock = state->settings->write(); }
  // Taking the write lock counts as a change even though nothing is written. The call also moves
  // last_seen forward, so two writes are reported once and the next call finds nothing new.
  EXPECT_TRUE(settings_changed_since(*state->settings, last_seen));
  EXPECT_FALSE(settings_changed_since(*state->settings, last_seen));
}

TEST(TabState, SaveWakeupKeepsOnePermit) {
  quillhaven::util::threads::Wakeup wakeup;
  EXPECT_FALSE(wakeup.try_take());
  wakeup.notify_one();
  wakeup.notify_one();
  // Waiting for zero time polls, and success uses up the permit, so the second wait fails.
  EXPECT_TRUE(wakeup.wait_for(0ns));
  EXPECT_FALSE(wakeup.wait_for(0ns)) << "two notifications before a wait count once";

  std::thread notifier([&] { wakeup.notify_one(); });
  // The result does not depend on which thread is first: a notification before the wait is kept as
  // the permit, and one during the wait ends it. The hour is just an upper bound.
  EXPECT_TRUE(wakeup.wait_for(std::chrono::hours(1)));
  notifier.join();
}

TEST(TabState, ResultsReportedThroughTheSharedQueueReachTheState) {
  auto state = fresh_state();
  // The sender is built on the state's own queue, the way a worker would report, and the result is
  // then read through the state's receiving end.
  quillhaven::util::ui_channel::UiSender<quillhaven::state::task::BackgroundTaskOutcome> sender(
      state->task_results_queue);
  ASSERT_TRUE(sender
                  .send(quillhaven::state::task::BackgroundTaskResult{
                      quillhaven::state::task::BackgroundTaskResult::NoReceiver{}})
                  .has_value());
  auto messages = state->task_results.drain(state->gui_context);
  ASSERT_FALSE(messages.empty());
  bool found = false;
  // Looks for the variant's first alternative among all drained messages, so it does not matter if
  // others arrive with it.
  for (auto& m : messages) found = found || m.index() == 0;
  EXPECT_TRUE(found);
}

}  // namespace
