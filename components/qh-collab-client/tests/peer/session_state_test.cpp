#include "qh_collab_client/peer/session_state.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

namespace qh_collab_client {
namespace {

FrameItem frame(std::uint32_t index) {
  FrameItem item;
  item.replay_id = 7;
  item.frame_index = index;
  return item;
}

struct Window {
  int repaints = 0;
  Receiver<FrameItem> frames;
  FrameSink sink(bool with_sender = true) {
    auto [sender, receiver] = make_channel<FrameItem>(FRAME_CHANNEL_CAPACITY);
    frames = std::move(receiver);
    FrameSink s;
    if (with_sender) s.sender = std::move(sender);
    s.repaint = [this] { ++repaints; };
    return s;
  }
};

TEST(SessionState, ParkedFrameGoesToTheWindowRegisteredLaterNewestOnly) {
  SessionState state;
  state.deliver_frame(7, frame(1));
  state.deliver_frame(7, frame(2));
  Window window;
  state.register_frame_sink(7, window.sink());
  auto first = window.frames.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->frame_index, 2U);
  EXPECT_FALSE(window.frames.try_recv().has_value());
  EXPECT_EQ(window.repaints, 1);
  EXPECT_TRUE(state.pending_frames.empty());
}

TEST(SessionState, RegisteringWithoutParkedFrameRepaintsNothing) {
  SessionState state;
  Window window;
  state.register_frame_sink(7, window.sink());
  EXPECT_EQ(window.repaints, 0);
  Window without_sender;
  state.deliver_frame(8, frame(1));
  state.register_frame_sink(8, without_sender.sink(false));
  EXPECT_EQ(without_sender.repaints, 1);
  EXPECT_TRUE(state.pending_frames.empty());
}

TEST(SessionState, FullWindowChannelDropsTheNewFrameAndStillRepaints) {
  SessionState state;
  Window window;
  state.register_frame_sink(7, window.sink());
  for (std::uint32_t i = 1; i <= 3; ++i) state.deliver_frame(7, frame(i));
  EXPECT_EQ(window.repaints, 3);
  EXPECT_EQ(window.frames.try_recv()->frame_index, 1U);
  EXPECT_EQ(window.frames.try_recv()->frame_index, 2U);
  EXPECT_FALSE(window.frames.try_recv().has_value());
}

TEST(SessionState, SecondSinkReplacesTheFirstAndClosesItsChannel) {
  SessionState state;
  Window first;
  Window second;
  state.register_frame_sink(7, first.sink());
  state.register_frame_sink(7, second.sink());
  EXPECT_TRUE(first.frames.is_closed());
  EXPECT_FALSE(second.frames.is_closed());
}

TEST(SessionState, ResetEmptiesTheSessionButKeepsIdsRoleAndRepaint) {
  SessionState state;
  int repaints = 0;
  state.repaint = [&] { ++repaints; };
  state.status = SessionStatus::failed("boom");
  state.role = PeerRole::CoHost;
  state.my_user_id = 3;
  state.host_user_id = 1;
  state.frame_source = 2;
  state.boards[4].map_name = "map";
  state.boards_revision = 5;
  state.replay_annotations.emplace();
  state.replay_annotations_revision = 2;
  state.display_options.emplace();
  state.display_options_revision = 9;
  state.windows_to_open.insert(4);
  state.annotations_locked = true;
  state.token = "secret";
  state.reset();
  EXPECT_EQ(state.status, SessionStatus{});
  EXPECT_FALSE(state.token.has_value());
  EXPECT_TRUE(state.boards.empty());
  EXPECT_EQ(state.boards_revision, 0U);
  EXPECT_FALSE(state.replay_annotations.has_value());
  EXPECT_EQ(state.replay_annotations_revision, 0U);
  EXPECT_EQ(state.display_options_revision, 0U);
  EXPECT_TRUE(state.windows_to_open.empty());
  EXPECT_FALSE(state.annotations_locked);
  EXPECT_EQ(state.role, PeerRole::CoHost);
  EXPECT_EQ(state.my_user_id, 3U);
  EXPECT_EQ(state.host_user_id, 1U);
  EXPECT_EQ(state.frame_source, 2U);
  ASSERT_TRUE(state.repaint);
  state.repaint();
  EXPECT_EQ(repaints, 1);
}

TEST(SessionState, PingsOlderThanTheirFadeArePruned) {
  SessionState state;
  const TimePoint start{std::chrono::hours(1)};
  state.pings.push_back(PingMark{start, 1, {}, {}});
  state.pings.push_back(PingMark{start + std::chrono::milliseconds(500), 2, {}, {}});
  state.prune_pings(start + std::chrono::seconds(1));
  EXPECT_EQ(state.pings.size(), 2U);  // exactly one second old still shows
  state.prune_pings(start + std::chrono::seconds(1) + std::chrono::nanoseconds(1));
  ASSERT_EQ(state.pings.size(), 1U);
  EXPECT_EQ(state.pings[0].user_id, 2U);
}

TEST(EventSender, DropsEventsForAGoneInterfaceWithoutRepainting) {
  int repaints = 0;
  auto [sender, receiver] = make_channel<SessionEvent>();
  EventSender events(std::move(sender), [&] { ++repaints; });
  events.send(event::Started{});
  EXPECT_EQ(repaints, 1);
  receiver.close();
  events.send(event::Ended{});
  EXPECT_EQ(repaints, 1);
}

TEST(FrameBroadcast, ASubscriberThatFallsBehindSkipsTheOldestAndGoesOn) {
  BroadcastSender<int> broadcast(FRAME_BROADCAST_CAPACITY);
  EXPECT_FALSE(broadcast.send(0));  // nobody listens yet
  auto subscription = broadcast.subscribe();
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(broadcast.send(i));
  auto lagged = subscription.try_recv();
  EXPECT_EQ(lagged.kind, BroadcastItem<int>::Kind::Lagged);
  EXPECT_EQ(lagged.skipped, 2U);
  for (int expected = 3; expected <= 6; ++expected) {
    auto item = subscription.try_recv();
    ASSERT_EQ(item.kind, BroadcastItem<int>::Kind::Item);
    EXPECT_EQ(*item.item, expected);
  }
  EXPECT_EQ(subscription.try_recv().kind, BroadcastItem<int>::Kind::Empty);
}

}  // namespace
}  // namespace qh_collab_client
