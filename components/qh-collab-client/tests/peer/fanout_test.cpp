#include "qh_collab_client/peer/fanout.hpp"

#include "qh_test_log/capture.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qh_collab_client {
namespace {

using test::Registry;

const CollabMessage PING{proto::Ping{.user_id = 2, .pos = {1.0F, 2.0F}, .color = {1, 2, 3}}};

TEST(Fanout, RelaySkipsTheSenderAndSharesOneBuffer) {
  Registry r({{1, PeerRole::Peer}, {2, PeerRole::Peer}, {3, PeerRole::Peer}});
  relay_to_peers(2, PING, *r.peers);
  auto to_1 = r.taken(1);
  auto to_3 = r.taken(3);
  ASSERT_EQ(to_1.size(), 1U);
  ASSERT_EQ(to_3.size(), 1U);
  EXPECT_TRUE(r.taken(2).empty());
  EXPECT_EQ(to_1[0].get(), to_3[0].get());
  EXPECT_EQ(test::decode(to_1[0]), PING);
}

TEST(Fanout, BroadcastReachesEveryPeer) {
  Registry r({{1, PeerRole::Peer}, {2, PeerRole::CoHost}, {3, PeerRole::Peer}});
  broadcast_to_peers(*r.peers, PING);
  for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(r.messages(id), std::vector<CollabMessage>{PING}) << id;
}

TEST(Fanout, RelayOnAJoiningSideSendsNothing) {
  for (PeerRole role : {PeerRole::CoHost, PeerRole::Peer}) {
    Registry r({{0, PeerRole::Host}}, role, 5, 0);
    relay_to_peers(0, PING, *r.peers);
    relay_to_peers(7, PING, *r.peers);
    EXPECT_TRUE(r.taken(0).empty());
  }
}

TEST(Fanout, AFullQueueMissesTheMessageWhileOthersGetIt) {
  Registry r({{1, PeerRole::Peer}, {3, PeerRole::Peer}});
  const CollabMessage earlier{proto::UserLeft{.user_id = 8}};
  for (std::size_t i = 0; i < PEER_OUTBOX_CAPACITY; ++i) broadcast_to_peers(*r.peers, earlier);
  r.taken(3);
  broadcast_to_peers(*r.peers, CollabMessage{proto::UserLeft{.user_id = 9}});
  EXPECT_EQ(r.outboxes.at(1).size(), PEER_OUTBOX_CAPACITY);
  EXPECT_EQ(r.messages(3), std::vector<CollabMessage>{CollabMessage{proto::UserLeft{.user_id = 9}}});
  EXPECT_EQ(r.messages(1).back(), earlier);
  // The member that missed it notes what, for its link to send it that part again.
  EXPECT_TRUE(r.peers->peers.at(1).missed->any());
  EXPECT_FALSE(r.peers->peers.at(3).missed->any());
  EXPECT_EQ(r.peers->peers.at(1).missed->take().users, std::set<std::uint64_t>{9});
}

// A flood of relayed cursor moves and pings fills at most half a member's queue: what follows it that must
// arrive (a UserLeft, an annotation) still finds room.
TEST(Fanout, AFloodOfCursorsAndPingsLeavesRoomForAUserLeft) {
  Registry r({{1, PeerRole::Peer}, {2, PeerRole::Peer}});
  const CollabMessage cursor{proto::CursorPosition{.user_id = 2, .pos = std::array{3.0F, 4.0F}}};
  for (std::size_t i = 0; i < 3 * PEER_OUTBOX_CAPACITY; ++i) relay_to_peers(2, i % 2 == 0 ? cursor : PING, *r.peers);
  broadcast_to_peers(*r.peers, PING);  // the host's own ping is as lossy
  broadcast_to_peers(*r.peers, CollabMessage{proto::UserLeft{.user_id = 2}});
  const auto to_1 = r.messages(1);
  ASSERT_FALSE(to_1.empty());
  EXPECT_EQ(to_1.size(), PEER_OUTBOX_CAPACITY / 2 + 1);
  EXPECT_EQ(to_1.back(), CollabMessage{proto::UserLeft{.user_id = 2}});
  EXPECT_FALSE(r.peers->peers.at(1).missed->any()) << "a lost cursor or ping is replaced by the next one";
}

// A member leaves the registry before its UserLeft goes out: a cursor or ping of it is not relayed after that,
// while an edit the host applied while it was a member still reaches the others.
TEST(Fanout, AfterAMemberLeftItsEditsAreRelayedAndItsPingsAreNot) {
  Registry r({{1, PeerRole::Peer}, {2, PeerRole::Peer}});
  r.peers->peers.erase(2);
  relay_to_peers(2, PING, *r.peers);
  EXPECT_TRUE(r.taken(1).empty());
  const CollabMessage edit{proto::RemoveAnnotation{std::nullopt, 5}};
  relay_to_peers(2, edit, *r.peers);
  EXPECT_EQ(r.messages(1), std::vector<CollabMessage>{edit});
  relay_to_peers(0, PING, *r.peers);  // the host's own
  EXPECT_EQ(r.taken(1).size(), 1U);
}

TEST(Fanout, AMessageOverTheSendLimitWarnsOnceAndReachesNobody) {
  qh_test::LogCapture log({"qh_collab_client::peer"});
  Registry r({{1, PeerRole::Peer}, {2, PeerRole::Peer}});
  std::vector<std::uint8_t> noise(17U << 20);
  std::mt19937 random(7);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  const std::uint32_t width = 1024;
  const std::uint32_t height = static_cast<std::uint32_t>(noise.size() / 4 / width);
  const CollabMessage big{proto::SelfSilhouette{.data = std::move(noise), .width = width, .height = height}};
  broadcast_to_peers(*r.peers, big);
  relay_to_peers(2, big, *r.peers);
  EXPECT_TRUE(r.taken(1).empty());
  EXPECT_TRUE(r.taken(2).empty());
  std::vector<std::string> warnings;
  for (const auto& event : log.events()) {
    if (event.level == spdlog::level::warn) warnings.push_back(event.message);
  }
  ASSERT_EQ(warnings.size(), 2U);
  EXPECT_TRUE(warnings[0].starts_with("Failed to serialize broadcast: ")) << warnings[0];
  EXPECT_TRUE(warnings[1].starts_with("Failed to serialize relay: ")) << warnings[1];
}

}  // namespace
}  // namespace qh_collab_client
