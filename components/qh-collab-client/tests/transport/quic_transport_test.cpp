#include "qh_collab_client/transport/quic_transport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <random>

namespace qh_collab_client::transport {
namespace {

using namespace std::chrono_literals;

std::vector<std::byte> bytes_of(std::string_view text) {
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

std::string text_of(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::byte> random_bytes(std::size_t size) {
  std::mt19937_64 generator(size);
  std::vector<std::byte> bytes(size);
  for (auto& byte : bytes) {
    byte = static_cast<std::byte>(generator());
  }
  return bytes;
}

// Everything runs on 127.0.0.1. Deadlines only keep a broken build from hanging; no result depends on them.
class QuicTransportTest : public ::testing::Test {
 protected:
  static constexpr auto LIMIT = 20s;

  void SetUp() override {
    host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
    ASSERT_TRUE(host->wait_online());
  }

  std::shared_ptr<Endpoint> joiner_endpoint(std::string alpn = std::string(COLLAB_ALPN)) {
    return transport->bind({.secret_key = std::nullopt, .alpn = std::move(alpn), .loopback_only = true}).value();
  }

  void connect() {
    joiner = joiner_endpoint();
    auto connection = joiner->connect(host->public_key(), host->direct_addresses(), soon());
    ASSERT_TRUE(connection) << connection.error().message();
    joiner_connection = *connection;
    joiner_stream = joiner_connection->open_bi().value();
    // A QUIC stream reaches the peer with its first bytes.
    ASSERT_TRUE(joiner_stream.send->write_all(bytes_of("join"), soon()));
    auto accepted = host->accept(soon());
    ASSERT_TRUE(accepted) << accepted.error().message();
    host_connection = *accepted;
    auto stream = host_connection->accept_bi(soon());
    ASSERT_TRUE(stream) << stream.error().message();
    host_stream = std::move(*stream);
    std::vector<std::byte> first(4);
    ASSERT_TRUE(host_stream.recv->read_exact(first, soon()));
    ASSERT_EQ(text_of(first), "join");
  }

  TimePoint soon() const { return transport->clock().now() + LIMIT; }

  std::unique_ptr<CollabTransport> transport = make_quic_transport();
  std::shared_ptr<Endpoint> host;
  std::shared_ptr<Endpoint> joiner;
  std::shared_ptr<Connection> joiner_connection;
  std::shared_ptr<Connection> host_connection;
  BiStream joiner_stream;
  BiStream host_stream;
};

TEST_F(QuicTransportTest, IsOnlineOnItsLoopbackAddress) {
  EXPECT_EQ(transport->name(), "QUIC");
  EXPECT_TRUE(host->is_online());
  const auto addresses = host->direct_addresses();
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_TRUE(addresses[0].is_loopback());
  EXPECT_NE(addresses[0].port, 0);
}

TEST_F(QuicTransportTest, ExchangesBytesBothWays) {
  connect();
  ASSERT_TRUE(host_stream.send->write_all(bytes_of("welcome"), soon()));
  std::vector<std::byte> buffer(7);
  ASSERT_TRUE(joiner_stream.recv->read_exact(buffer, soon()));
  EXPECT_EQ(text_of(buffer), "welcome");
  ASSERT_TRUE(joiner_stream.send->write_all(bytes_of("ping"), soon()));
  buffer.resize(4);
  ASSERT_TRUE(host_stream.recv->read_exact(buffer, soon()));
  EXPECT_EQ(text_of(buffer), "ping");
  EXPECT_EQ(host_connection->remote_address(), joiner->direct_addresses().front());
}

TEST_F(QuicTransportTest, CarriesSeveralMebibytesIntactAndThenTheFinish) {
  connect();
  const auto payload = random_bytes((3 << 20) + 12345);
  auto writing = std::async(std::launch::async, [&]() -> Result<void> {
    if (auto written = host_stream.send->write_all(payload, soon()); !written) {
      return written;
    }
    return host_stream.send->finish();
  });
  std::vector<std::byte> received(payload.size());
  ASSERT_TRUE(joiner_stream.recv->read_exact(received, soon()));
  ASSERT_TRUE(writing.get());
  EXPECT_TRUE(received == payload);
  std::vector<std::byte> after(1);
  EXPECT_EQ(joiner_stream.recv->read(after, soon()).value(), 0u) << "the finish was not seen";
}

TEST_F(QuicTransportTest, ResetIsSeenWithItsCode) {
  connect();
  ASSERT_TRUE(host_stream.send->write_all(bytes_of("partial"), soon()));
  host_stream.send->reset(42);
  std::vector<std::byte> buffer(64);
  Result<std::size_t> read = 0;
  // Bytes that arrived before the reset may still be read first.
  do {
    read = joiner_stream.recv->read(buffer, soon());
  } while (read && *read > 0);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ErrorKind::Reset);
  EXPECT_EQ(read.error().code, 42u);
  EXPECT_EQ(read.error().message(), "Stream reset by peer (code 42)");
}

TEST_F(QuicTransportTest, WrongKeyIsRefusedOnBothSides) {
  joiner = joiner_endpoint();
  const auto connection = joiner->connect(public_key_of(generate_secret_key()), host->direct_addresses(), soon());
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().kind, ErrorKind::Rejected);
  EXPECT_EQ(connection.error().message(), "The host's key is not the one in the token");
  const auto accepted = host->accept(soon());
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().kind, ErrorKind::Rejected);
}

TEST_F(QuicTransportTest, OtherProtocolIsRefusedOnBothSides) {
  joiner = joiner_endpoint("/other/1");
  const auto connection = joiner->connect(host->public_key(), host->direct_addresses(), soon());
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().kind, ErrorKind::Rejected);
  EXPECT_EQ(connection.error().message(), "The host refused the application protocol /other/1");
  const auto accepted = host->accept(soon());
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().message(), "Peer offered another application protocol than /quillhaven-collab/2");
}

TEST(QuicTransportConnect, SilentAddressIsPassedOverForTheNextOne) {
  const auto clock = std::make_shared<ManualClock>();
  const auto transport = make_quic_transport(clock);
  const auto host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
  // A socket that was bound and closed again stands for an address of the host that cannot be reached.
  const auto silent = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  const HostAddress dead = silent->direct_addresses().front();
  silent->close();
  std::vector<HostAddress> addresses{dead};
  const auto live = host->direct_addresses();
  addresses.insert(addresses.end(), live.begin(), live.end());
  const auto joiner = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  auto connecting = std::async(std::launch::async, [&] { return joiner->connect(host->public_key(), addresses); });
  // Only the first address is tried until it has had its time.
  clock->wait_for_timed_waiters(1);
  clock->advance(1s);
  const auto connection = connecting.get();
  ASSERT_TRUE(connection) << connection.error().message();
  EXPECT_EQ((*connection)->remote_address(), live.front());
}

TEST(QuicTransportConnect, NoAnswerWithinTheLimitTimesOut) {
  const auto clock = std::make_shared<ManualClock>();
  const auto transport = make_quic_transport(clock);
  const auto silent = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  const std::vector<HostAddress> addresses = silent->direct_addresses();
  silent->close();
  const auto joiner = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  auto connecting = std::async(std::launch::async, [&] {
    return joiner->connect(public_key_of(generate_secret_key()), addresses, clock->now() + 15s);
  });
  clock->wait_for_timed_waiters(1);
  clock->advance(15s - 1ns);
  EXPECT_EQ(clock->timed_waiters(), 1u) << "gave up before the limit";
  clock->advance(1ns);
  const auto connection = connecting.get();
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().kind, ErrorKind::TimedOut);
  EXPECT_EQ(connection.error().message(), "Connection to host timed out");
}

TEST_F(QuicTransportTest, ClosingTheHostEndsThePeersStream) {
  connect();
  host->close();
  std::vector<std::byte> buffer(8);
  const auto read = joiner_stream.recv->read(buffer, soon());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ErrorKind::Closed);
  EXPECT_EQ(read.error().message(), "Connection closed by peer: endpoint closed");
  EXPECT_EQ(host->accept().error().kind, ErrorKind::Closed);
}

TEST_F(QuicTransportTest, ClosedConnectionGivesItsReason) {
  connect();
  host_connection->close(9, "bye");
  std::vector<std::byte> buffer(8);
  const auto read = joiner_stream.recv->read(buffer, soon());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, 9u);
  EXPECT_EQ(read.error().message(), "Connection closed by peer: bye");
}

TEST_F(QuicTransportTest, DroppedConnectionStillDeliversItsLastBytes) {
  connect();
  ASSERT_TRUE(host_stream.send->write_all(bytes_of("Rejected"), soon()));
  ASSERT_TRUE(host_stream.send->finish());
  host_stream = {};
  host_connection.reset();
  std::vector<std::byte> buffer(8);
  ASSERT_TRUE(joiner_stream.recv->read_exact(buffer, soon()));
  EXPECT_EQ(text_of(buffer), "Rejected");
}

// A peer that stops reading holds the writer back: neither side queues more than its stream buffers.
TEST(QuicTransportFlowControl, WriterWaitsWhileThePeerStopsReading) {
  const auto clock = std::make_shared<ManualClock>();
  const auto transport = make_quic_transport(clock);
  const auto host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
  const auto joiner = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  const auto connection = joiner->connect(host->public_key(), host->direct_addresses()).value();
  auto stream = connection->open_bi().value();
  ASSERT_TRUE(stream.send->write_all(bytes_of("join")));
  const auto accepted = host->accept().value();
  auto host_stream = accepted->accept_bi().value();

  const auto chunk = random_bytes(1 << 20);
  std::size_t completed = 0;
  // One deadline for every write: once it has passed, the writer goes on only while there is room.
  const TimePoint deadline = clock->now() + 60s;
  auto writing = std::async(std::launch::async, [&] {
    while (true) {
      if (auto written = host_stream.send->write_all(chunk, deadline); !written) {
        return written.error();
      }
      completed += chunk.size();
    }
  });
  // The writer waits on the manual clock only when its stream buffer is full.
  clock->wait_for_timed_waiters(1);
  clock->advance(60s);
  const auto failure = writing.get();
  EXPECT_EQ(failure.kind, ErrorKind::TimedOut);
  // Send buffer (4 MiB) plus the peer's receive window (4 MiB), give or take the chunk being written.
  EXPECT_LE(completed, std::size_t{9} << 20);
  EXPECT_GE(completed, std::size_t{3} << 20);

  // The reader takes what was held back, in order.
  std::vector<std::byte> first(chunk.size());
  std::vector<std::byte> join(4);
  ASSERT_TRUE(stream.recv->read_exact(first));
  EXPECT_TRUE(first == chunk);
}

}  // namespace
}  // namespace qh_collab_client::transport
