/*
 * Tests named threads and the scoped worker pool built for background jobs. A named thread gives
 * its job's value through join, or an empty result after a panic, which is logged once and drops
 * whatever the job owned. The pool writes each job's outcome into a result slot, reports progress
 * through a channel and stops taking jobs once the cancel flag is set. The fake gui and the log
 * capture stand in for the window and the log output.
 */
#include "quillhaven/util/threads/thread.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/panic.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <stdexcept>

namespace {

using namespace quillhaven;
using namespace std::chrono_literals;

// Linux keeps 15 bytes of a thread name plus the terminator. The last row has 14 letters and a
// two-byte character, 16 bytes in all; a cut at 15 would split that character, so it is dropped
// whole.
TEST(NamedThread, OsNameIsCutToFifteenBytesBetweenCharacters) {
  struct Case {
    std::string name;
    std::string os;
  };
  const Case cases[] = {
      {"scan-directory", "scan-directory"},
      {"load-game-data1", "load-game-data1"},
      {"clan-trajectoires-historique", "clan-trajectoir"},
      {"aaaaaaaaaaaaaa\xC3\xA9", "aaaaaaaaaaaaaa"},
  };
  for (const auto& c : cases) EXPECT_EQ(quillhaven::util::threads::os_thread_name(c.name), c.os) << c.name;
}

TEST(NamedThread, RunsTheJobUnderItsNameAndGivesItsValue) {
  // The job reads both names on its own thread: the system's shortened one and the full one that
  // the program keeps for its messages.
  auto handle = quillhaven::util::threads::spawn_named_thread("clan-trajectoires-historique", [] {
    // The buffer must hold at least 16 bytes, or pthread_getname_np fails and leaves no usable
    // name.
    char os[32] = {};
    pthread_getname_np(pthread_self(), os, sizeof os);
    return std::pair{std::string(os), krev_core::current_thread_name()};
  });
  auto names = handle.join();
  ASSERT_TRUE(names);
  EXPECT_EQ(names->first, "clan-trajectoir");
  EXPECT_EQ(names->second, "clan-trajectoires-historique");
}

// message is the whole log line, thread name included, not just the text thrown.
struct PanicCase {
  const char* label;
  std::function<void()> throw_it;
  std::string message;
};

TEST(NamedThread, PanicGuardLogsTheExactTextAndEndsOnlyThatJob) {
  const PanicCase cases[] = {
      {"formatted panic", [] { krev_core::panic("replay " + std::to_string(7) + " is truncated"); },
       "thread 'load-replay' panicked: replay 7 is truncated"},
      {"standard exception", [] { throw std::runtime_error("boom"); }, "thread 'load-replay' panicked: boom"},
      {"payload that is not text", [] { throw 42; }, "thread 'load-replay' panicked: unknown panic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int hook_runs = 0;
    // The hook is global to the process. The previous one must go back before hook_runs leaves
    // scope, because the counting hook refers to that local.
    krev_core::PanicHook previous = krev_core::take_panic_hook();
    krev_core::set_panic_hook([&](const krev_core::PanicInfo&) { ++hook_runs; });
    qh_test::LogCapture logs({"quillhaven::util::thread"});
    auto gui = qh_test::make_fake_gui();
    auto [sender, receiver] = quillhaven::util::ui_channel::ui_channel<int>();

    // The closure owns the only sender, so unwinding the job is what releases it. Capturing c by
    // reference is sound because join comes before the iteration ends.
    auto handle = quillhaven::util::threads::spawn_named_thread("load-replay", [sender = std::move(sender), &c] {
      c.throw_it();
      (void)sender.send(1);
    });
    EXPECT_FALSE(handle.join()) << "a panicked job has no result";
    krev_core::set_panic_hook(std::move(previous));

    // One run for each kind of throw: plain C++ exceptions reach the hook just as krev_core::panic
    // does.
    EXPECT_EQ(hook_runs, 1);
    auto events = logs.events();
    // A fatal assertion, since the lines below index the first event.
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].level, spdlog::level::err);
    EXPECT_EQ(events[0].message, c.message);
    // The job's sender went with it: the receiver sees only the marker.
    auto messages = receiver.drain(gui);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<quillhaven::util::ui_channel::SenderGone>(messages[0]));
  }
  // The process goes on, and a second thread of the same name runs.
  EXPECT_EQ(quillhaven::util::threads::spawn_named_thread("load-replay", [] { return 5; }).join(), 5);
}

// The value tells the outcomes apart: the default -1 stays in an untouched slot, a finished job
// stores its own number, and the panic handler in the first pool test stores -2 with the text.
struct Worked {
  int value = -1;  // -1: the job never ran
  std::string panic;
};

using Progress = std::pair<std::size_t, std::size_t>;

// std::get<0> throws on a SenderGone marker, so this helper also fails the test if one turns up
// among the progress events. It drains with a gui of its own and leaves the caller's recorded
// requests alone.
std::vector<Progress> progress_events(quillhaven::util::ui_channel::UiReceiver<Progress>& receiver) {
  std::vector<Progress> out;
  auto gui = qh_test::make_fake_gui();
  for (auto& m : receiver.drain(gui)) out.push_back(std::get<0>(m));
  return out;
}

TEST(ScopedWorkers, EveryJobRunsOnceAndProgressCountsUp) {
  std::vector<int> jobs(10);
  for (int i = 0; i < 10; ++i) jobs[i] = i;
  // One slot per job, filled by the job's index whichever worker runs it; the sizes must agree.
  std::vector<Worked> results(jobs.size());
  std::atomic<bool> cancel{false};
  auto gui = qh_test::make_fake_gui();
  quillhaven::util::ui_channel::UiReceiver<Progress> receiver(
      std::make_shared<quillhaven::util::ui_channel::UiQueue<Progress>>());
  quillhaven::util::ui_channel::UiProgressSender<Progress> progress(receiver.queue(), gui, 250ms);

  // Three workers share ten jobs. The first callable does the work, the second turns a panic's
  // text into a result, and the last builds the progress event.
  quillhaven::util::threads::run_scoped_workers<int, Worked, Progress>(
      3, jobs, results, cancel,
      [](int job) {
        // This job panics in the middle of the list, which must neither stop the others nor lose
        // its progress step.
        if (job == 4) throw std::runtime_error("bad head");
        return Worked{job * 10, {}};
      },
      [](std::string text) {
        return Worked{-2, std::move(text)};
      },
      progress,
      [](std::size_t done, std::size_t total) {
        return Progress{done, total};
      });

  for (int i = 0; i < 10; ++i) {
    if (i == 4) {
      EXPECT_EQ(results[i].panic, "bad head");
    } else {
      EXPECT_EQ(results[i].value, i * 10);
    }
  }
  // The exact sequence (1, 10) to (10, 10) is required although three workers finish in no fixed
  // order, so counting and sending must happen as one ordered step.
  std::vector<Progress> expected;
  for (std::size_t i = 1; i <= 10; ++i) expected.emplace_back(i, 10);
  EXPECT_EQ(progress_events(receiver), expected);
  // A panicked job does not cancel the run.
  EXPECT_FALSE(cancel);
}

// An empty list must not even produce a (0, 0) event or a repaint request.
TEST(ScopedWorkers, NoJobsRunNothingAndSendNoProgress) {
  std::vector<int> jobs;
  std::vector<Worked> results;
  std::atomic<bool> cancel{false};
  auto gui = qh_test::make_fake_gui();
  quillhaven::util::ui_channel::UiReceiver<Progress> receiver(
      std::make_shared<quillhaven::util::ui_channel::UiQueue<Progress>>());
  quillhaven::util::ui_channel::UiProgressSender<Progress> progress(receiver.queue(), gui, 250ms);
  bool ran = false;

  quillhaven::util::threads::run_scoped_workers<int, Worked, Progress>(
      4, jobs, results, cancel,
      [&](int) {
        ran = true;
        return Worked{};
      },
      [](std::string) { return Worked{}; }, progress,
      [](std::size_t done, std::size_t total) {
        return Progress{done, total};
      });

  EXPECT_FALSE(ran);
  EXPECT_TRUE(progress_events(receiver).empty());
  EXPECT_TRUE(gui->take().empty());
}

TEST(ScopedWorkers, ReleasedProgressChannelCancelsTheJobsNotYetTaken) {
  std::vector<int> jobs{0, 1, 2, 3, 4};
  std::vector<Worked> results(jobs.size());
  std::atomic<bool> cancel{false};
  auto gui = qh_test::make_fake_gui();
  // Held in an optional so that the test can destroy it before the run, while the progress sender
  // still has the queue.
  std::optional<quillhaven::util::ui_channel::UiReceiver<Progress>> receiver(
      std::make_shared<quillhaven::util::ui_channel::UiQueue<Progress>>());
  quillhaven::util::ui_channel::UiProgressSender<Progress> progress(receiver->queue(), gui, 250ms);
  receiver.reset();

  // The second job, if the worker takes it before the scan is cancelled, waits for the cancel that the failed
  // progress send of the first must bring, up to a deadline.
  bool second_job_saw_cancel = true;
  // With a single worker the jobs are taken in order, which makes it certain which ones come after
  // the cancel.
  quillhaven::util::threads::run_scoped_workers<int, Worked, Progress>(
      1, jobs, results, cancel,
      [&](int job) {
        if (job == 1) {
          // The deadline turns a missing cancel into a failed expectation instead of a test that
          // hangs.
          const auto deadline = std::chrono::steady_clock::now() + 10s;
          while (!cancel && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
          second_job_saw_cancel = cancel;
        }
        return Worked{job, {}};
      },
      [](std::string) { return Worked{}; }, progress,
      [](std::size_t done, std::size_t total) {
        return Progress{done, total};
      });

  EXPECT_TRUE(cancel);
  EXPECT_TRUE(second_job_saw_cancel) << "the scan was not cancelled while a job ran";
  EXPECT_EQ(results[0].value, 0);
  // Slot 1 is left out, as job 1 may or may not have been taken; from slot 2 on the default must
  // remain.
  for (std::size_t i = 2; i < results.size(); ++i) EXPECT_EQ(results[i].value, -1) << i;
}

}  // namespace
