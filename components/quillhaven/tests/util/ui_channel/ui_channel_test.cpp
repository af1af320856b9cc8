/*
 * Tests the channel that carries events from worker threads to the gui and asks it to repaint.
 * Senders append to a shared queue and wake a target; the receiver's drain returns what is queued,
 * in order, and installs its gui as the target. When the last sender goes, one SenderGone marker
 * follows the events, except for progress senders, which leave none. The default gui is a
 * process-wide fallback, so tests that set it also clear it.
 */
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"

#include "../../support/fake_gui.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <thread>

namespace {

using namespace quillhaven::util::ui_channel;
using namespace std::chrono_literals;
using Request = qh_test::FakeGui::Request;

// Takes the messages by value so that events can be moved out, and keeps their order. The
// optionals compare with ==, which lets a test state events and markers in one list.
template <class E>
std::vector<std::optional<E>> events_of(std::vector<UiMessage<E>> messages) {
  // An event as itself, a SenderGone as none.
  std::vector<std::optional<E>> out;
  for (auto& m : messages) {
    if (auto* e = std::get_if<0>(&m)) {
      out.emplace_back(std::move(*e));
    } else {
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

TEST(UiChannel, SendAfterReceiverReleasedHandsTheEventBack) {
  auto [sender, receiver] = ui_channel<std::unique_ptr<int>>();
  // Shared ownership keeps the queue readable after the receiver is gone.
  auto queue = receiver.queue();
  ASSERT_TRUE(sender.send(std::make_unique<int>(1)));
  { [[maybe_unused]] auto released = std::move(receiver); }

  auto event = std::make_unique<int>(2);
  // The raw address proves that the refused send returns the very same object, not a replacement.
  int* sent = event.get();
  auto result = sender.send(std::move(event));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().item.get(), sent);

  // What was queued before the release stays, but nothing was appended after it.
  auto gui = qh_test::make_fake_gui();
  auto pending = queue->drain(gui);
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(*std::get<0>(pending[0]), 1);
}

TEST(UiChannel, OnlyTheLastSenderCopyLeavesOneSenderGoneAlsoWhileUnwinding) {
  auto gui = qh_test::make_fake_gui();
  auto [sender, receiver] = ui_channel<int>();
  {
    UiSender<int> copy = sender;
    ASSERT_TRUE(copy.send(7));
  }
  // The copy's end leaves no marker because the original sender is still alive.
  EXPECT_EQ(events_of(receiver.drain(gui)), (std::vector<std::optional<int>>{7}));

  try {
    // Moving hands over the sender's share, so last is the only one left and its destruction
    // during unwinding must queue the marker.
    UiSender<int> last = std::move(sender);
    throw std::runtime_error("job failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(events_of(receiver.drain(gui)), (std::vector<std::optional<int>>{std::nullopt}));
}

TEST(UiChannel, FirstDrainInstallsTheWakeTargetAndDrainsInOrder) {
  auto gui = qh_test::make_fake_gui();
  auto [sender, receiver] = ui_channel<int>();
  ASSERT_TRUE(sender.send(1));
  EXPECT_TRUE(gui->take().empty()) << "no wake target before the first drain";

  EXPECT_EQ(events_of(receiver.drain(gui)), (std::vector<std::optional<int>>{1}));
  ASSERT_TRUE(sender.send(2));
  ASSERT_TRUE(sender.send(3));
  // Requests are not merged: two sends give two. In the fake gui a nullopt is a repaint at once,
  // and a duration is a delayed one.
  EXPECT_EQ(gui->take(), (std::vector<Request>{std::nullopt, std::nullopt}));
  EXPECT_EQ(events_of(receiver.drain(gui)), (std::vector<std::optional<int>>{2, 3}));
  EXPECT_TRUE(receiver.drain(gui).empty());

  // An empty first drain installs the target too.
  auto [sender2, receiver2] = ui_channel<int>();
  EXPECT_TRUE(receiver2.drain(gui).empty());
  ASSERT_TRUE(sender2.send(4));
  EXPECT_EQ(gui->take(), (std::vector<Request>{std::nullopt}));
}

// Work that has no channel of its own wakes the program's window while it is open, and nothing after.
TEST(DefaultGui, WakesTheWindowWhileOneIsOpen) {
  auto window = qh_test::make_fake_gui();
  // With no window set this call must do nothing; the later take shows no request from it.
  wake_gui();
  set_default_gui(window);
  wake_gui();
  wake_gui_after(40ms);
  EXPECT_EQ(window->take(), (std::vector<Request>{std::nullopt, 40ms}));
  // Also keeps this window from receiving wakes in later tests.
  set_default_gui(nullptr);
  wake_gui();
  EXPECT_TRUE(window->take().empty()) << "a closed window is not woken";
}

// A result sent before its receiver's first drain wakes the open window, so the drain that installs the
// target happens without input.
TEST(UiChannel, ASendBeforeTheFirstDrainWakesTheOpenWindow) {
  auto window = qh_test::make_fake_gui();
  set_default_gui(window);
  auto [sender, receiver] = ui_channel<int>();
  std::thread worker([&sender = sender] { ASSERT_TRUE(sender.send(1)); });
  // The join guarantees that the send and its repaint request are complete before take reads them.
  worker.join();
  EXPECT_EQ(window->take(), (std::vector<Request>{std::nullopt}));

  auto tab = qh_test::make_fake_gui();
  EXPECT_EQ(events_of(receiver.drain(tab)), (std::vector<std::optional<int>>{1}));
  ASSERT_TRUE(sender.send(2));
  EXPECT_EQ(tab->take(), (std::vector<Request>{std::nullopt}));
  EXPECT_TRUE(window->take().empty()) << "once drained, the channel wakes its own target";
  set_default_gui(nullptr);
}

TEST(UiChannel, DelayedRepaintSendersAndTheMarker) {
  auto gui = qh_test::make_fake_gui();
  {
    // The gui is the wake target from creation, so the send below requests a repaint without a
    // first drain.
    auto [sender, receiver] = ui_channel_with_repaint<int>(gui, 100ms);
    ASSERT_TRUE(sender.send(1));
    EXPECT_EQ(gui->take(), (std::vector<Request>{100ms})) << "events never wake at once";
    { [[maybe_unused]] auto last = std::move(sender); }
    EXPECT_EQ(gui->take(), (std::vector<Request>{std::nullopt})) << "the marker goes through the wake target";
    EXPECT_EQ(events_of(receiver.drain(gui)), (std::vector<std::optional<int>>{1, std::nullopt}));
  }

  UiReceiver<int> receiver(std::make_shared<UiQueue<int>>());
  {
    // The progress sender works on an existing queue and is destroyed at the end of this block,
    // before the drain that must find no marker.
    UiProgressSender<int> progress(receiver.queue(), gui, 250ms);
    ASSERT_TRUE(progress.send(5));
    EXPECT_EQ(gui->take(), (std::vector<Request>{250ms}));
  }
  EXPECT_EQ(events_of(receiver.drain(gui)), (std::vector<std::optional<int>>{5})) << "no SenderGone";

  // A second sender on the same queue shows the refusal: the event comes back in the error and no
  // repaint is requested.
  UiProgressSender<int> progress(receiver.queue(), gui, 250ms);
  { [[maybe_unused]] auto released = std::move(receiver); }
  auto refused = progress.send(6);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().item, 6);
  EXPECT_TRUE(gui->take().empty());
}

TEST(UiChannel, ProducersOnManyThreadsKeepTheirOwnOrder) {
  constexpr int kProducers = 4;
  constexpr int kEach = 500;
  auto gui = qh_test::make_fake_gui();
  auto [sender, receiver] = ui_channel<std::pair<int, int>>();
  {
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
      // Each thread owns a copy of the sender, released when its job ends.
      producers.emplace_back([p, copy = sender] {
        for (int i = 0; i < kEach; ++i) ASSERT_TRUE(copy.send({p, i}));
      });
    }
    // The original must go as well, or no marker would come. The jthreads join at the end of the
    // block, so the drain below sees everything.
    [[maybe_unused]] auto gone = std::move(sender);
  }
  // The next number expected from each producer, starting at 0: the event {2, 17} passes only if
  // 17 events of producer 2 came before it. Events of different producers may interleave freely.
  std::map<int, int> next;
  int markers = 0;
  for (auto& event : events_of(receiver.drain(gui))) {
    if (!event) {
      ++markers;
      continue;
    }
    EXPECT_EQ(event->second, next[event->first]++);
  }
  EXPECT_EQ(markers, 1);
  // Together with the order check, this proves that nothing was lost or repeated.
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kEach);
}

}  // namespace
