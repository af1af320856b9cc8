// The codec on a transport stream: what a read and a write give up on, and what a read tells of its frame.

#include "peer/wire.hpp"

#include "qh_collab_client/transport/memory_transport.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace qh_collab_client {
namespace {

using namespace std::chrono_literals;
using transport::ManualClock;
using transport::MemoryTransport;

// Both ends of one stream over pipes of 64 KiB.
class Wire : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<MemoryTransport> net = std::make_shared<MemoryTransport>(clock, 64 * 1024);
  std::shared_ptr<transport::Endpoint> host;
  std::shared_ptr<transport::Endpoint> peer;
  std::shared_ptr<transport::Connection> outgoing;
  std::shared_ptr<transport::Connection> incoming;
  transport::BiStream near;
  transport::BiStream far;

  void SetUp() override {
    transport::EndpointOptions options;
    options.secret_key = transport::generate_secret_key();
    auto bound_host = net->bind(options);
    auto bound_peer = net->bind({});
    ASSERT_TRUE(bound_host && bound_peer);
    host = *bound_host;
    peer = *bound_peer;
    ASSERT_TRUE(host->wait_online().has_value());
    auto connected = peer->connect(host->public_key(), host->direct_addresses());
    ASSERT_TRUE(connected.has_value());
    outgoing = *connected;
    auto accepted = host->accept();
    ASSERT_TRUE(accepted.has_value());
    incoming = *accepted;
    auto opened = outgoing->open_bi();
    ASSERT_TRUE(opened.has_value());
    near = std::move(*opened);
    auto taken = incoming->accept_bi();
    ASSERT_TRUE(taken.has_value());
    far = std::move(*taken);
  }
  void TearDown() override {
    outgoing->close();
    incoming->close();
    host->close();
    peer->close();
  }
};

TEST_F(Wire, AReadTellsTheBytesOfItsFrameWithItsArchiveAndTheEndOfTheLink) {
  const CollabMessage join{proto::Join{"Bob", ClientType{proto::ClientDesktop{"1.0.2"}}}};
  auto encoded = encode_shared(join);
  ASSERT_TRUE(encoded.has_value());
  ASSERT_TRUE(write_bytes(*near.send, *encoded));
  ASSERT_TRUE(write_to(*near.send, CollabMessage{proto::Heartbeat{}}));

  std::size_t frame_bytes = 0;
  ReadOutcome first = read_from(*far.recv, {}, {}, frame_bytes);
  ASSERT_TRUE(std::holds_alternative<CollabMessage>(first));
  EXPECT_EQ(std::get<CollabMessage>(first), join);
  auto archive = proto::archive_message(join);
  ASSERT_TRUE(archive.has_value());
  EXPECT_EQ(frame_bytes, (*encoded)->size() + archive->size());
  EXPECT_TRUE(std::holds_alternative<CollabMessage>(read_from(*far.recv)));
  outgoing->close();
  EXPECT_TRUE(std::holds_alternative<StreamClosed>(read_from(*far.recv, {}, {}, frame_bytes)));
  EXPECT_EQ(frame_bytes, 0U);
}

// A picture of zeros is a few KiB on the wire and megabytes once decoded: what a reader holds counts the latter.
TEST_F(Wire, AFrameThatInflatesCountsWhatItBecomes) {
  const CollabMessage picture{proto::SelfSilhouette{.data = std::vector<std::uint8_t>(1024 * 1024 * 4, 0),
                                                    .width = 1024, .height = 1024}};
  auto encoded = encode_shared(picture);
  ASSERT_TRUE(encoded.has_value());
  ASSERT_LT((*encoded)->size(), 64U * 1024);
  ASSERT_TRUE(write_bytes(*near.send, *encoded));
  std::size_t frame_bytes = 0;
  ASSERT_TRUE(std::holds_alternative<CollabMessage>(read_from(*far.recv, {}, {}, frame_bytes)));
  EXPECT_GE(frame_bytes, 4U * 1024 * 1024);
}

TEST_F(Wire, AReadRefusesAFrameOverItsLimitsBeforeDecodingIt) {
  const CollabMessage big{proto::Join{std::string(3000, 'a'), ClientType{proto::ClientDesktop{"1.0.2"}}}};
  auto encoded = encode_shared(big);
  ASSERT_TRUE(encoded.has_value());
  const std::size_t payload = (*encoded)->size() - 4;
  struct Case {
    const char* what;
    proto::ReadLimits limits;
    bool read;
  };
  const Case cases[] = {
      {"within both", {.max_payload = payload, .max_inflated = 4096}, true},
      {"inflated over", {.max_payload = 4096, .max_inflated = 2048}, false},
      {"payload over", {.max_payload = payload - 1, .max_inflated = 4096}, false},
  };
  // The last case leaves the payload it refused on the stream.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_bytes(*near.send, *encoded));
    std::size_t frame_bytes = 0;
    ReadOutcome got = read_from(*far.recv, {}, c.limits, frame_bytes);
    EXPECT_EQ(std::holds_alternative<CollabMessage>(got), c.read);
    EXPECT_EQ(std::holds_alternative<std::string>(got), !c.read);
  }
}

TEST_F(Wire, AReadAndAWriteGiveUpAtTheirDeadline) {
  // Nothing to read: the read waits on the clock until its deadline.
  std::thread reader([&] {
    const ReadOutcome got = read_from(*far.recv, clock->after(5s));
    EXPECT_TRUE(std::holds_alternative<ReadTimedOut>(got));
  });
  clock->wait_for_timed_waiters(1);
  clock->advance(5s);
  reader.join();

  // Nobody reads: a frame bigger than the pipe waits, then fails at the deadline.
  auto large = std::make_shared<const std::vector<std::uint8_t>>(200 * 1024, std::uint8_t{7});
  std::expected<void, std::string> written;
  std::thread writer([&] { written = write_bytes(*near.send, large, clock->after(30s)); });
  clock->wait_for_timed_waiters(1);
  clock->advance(30s - 1ns);
  EXPECT_EQ(clock->timed_waiters(), 1U);
  clock->advance(1ns);
  writer.join();
  EXPECT_FALSE(written.has_value());
}

}  // namespace
}  // namespace qh_collab_client
