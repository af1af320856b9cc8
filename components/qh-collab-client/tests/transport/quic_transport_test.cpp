#include "qh_collab_client/transport/quic_transport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "qh_test_heap/heap_watch.hpp"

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

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A UDP socket of the test on 127.0.0.1 with a free port.
int bound_socket() {
  const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = loopback(0);
  if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a test socket");
  }
  return socket;
}

std::uint16_t port_of(int socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// Stands between a joiner and the host on 127.0.0.1 and notes the size of every datagram it passes on.
class Relay {
 public:
  struct Datagram {
    bool to_host = false;
    std::size_t size = 0;
    // A long header: Initial or Handshake packets come first in it.
    bool handshake = false;
  };

  explicit Relay(const HostAddress& host) : socket_(bound_socket()), host_(loopback(host.port)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  [[nodiscard]] std::vector<HostAddress> addresses() const {
    return {HostAddress::v4({127, 0, 0, 1}, port_of(socket_))};
  }

  [[nodiscard]] std::vector<Datagram> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void run() {
    std::vector<std::uint8_t> buffer(1 << 16);
    std::optional<sockaddr_in> joiner;
    while (!stop_) {
      pollfd readable{socket_, POLLIN, 0};
      if (::poll(&readable, 1, 50) <= 0) {
        continue;
      }
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const auto size =
          ::recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (size <= 0) {
        continue;
      }
      const bool to_host = from.sin_port != host_.sin_port;
      if (to_host) {
        joiner = from;
      } else if (!joiner) {
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({to_host, static_cast<std::size_t>(size), (buffer[0] & 0x80) != 0});
      }
      const sockaddr_in& to = to_host ? host_ : *joiner;
      ::sendto(socket_, buffer.data(), static_cast<std::size_t>(size), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }
  }

  int socket_;
  sockaddr_in host_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Datagram> seen_;
  std::thread thread_;
};

// The first datagram a real joiner sends when it connects to `host_key`: its Initial.
std::vector<std::uint8_t> first_initial(CollabTransport& transport, const PublicKey& host_key) {
  const int trap = bound_socket();
  const timeval patience{20, 0};
  ::setsockopt(trap, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const auto joiner = transport.bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  const std::vector<HostAddress> addresses{HostAddress::v4({127, 0, 0, 1}, port_of(trap))};
  auto connecting = std::async(std::launch::async, [&] { return joiner->connect(host_key, addresses); });
  std::vector<std::uint8_t> initial(1 << 16);
  const auto size = ::recv(trap, initial.data(), initial.size(), 0);
  joiner->close();
  [[maybe_unused]] const auto ended = connecting.get();
  ::close(trap);
  initial.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return initial;
}

// The ports of the datagrams waiting on `socket` now.
std::vector<std::uint16_t> senders_waiting(int socket) {
  std::vector<std::uint16_t> ports;
  std::vector<std::uint8_t> buffer(1 << 16);
  while (true) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    if (::recvfrom(socket, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length) <
        0) {
      return ports;
    }
    ports.push_back(ntohs(from.sin_port));
  }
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

  // Connects `joiner` (a fresh one when none) to the host through `addresses` (the host's own when empty).
  void connect(std::span<const HostAddress> addresses = {}) {
    if (!joiner) {
      joiner = joiner_endpoint();
    }
    const auto own = host->direct_addresses();
    auto connection =
        joiner->connect(host->public_key(), addresses.empty() ? std::span<const HostAddress>(own) : addresses, soon());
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

  // Sends `payload` from the host to the joiner, then back; each side reads it whole and intact.
  void expect_carried_both_ways(const std::vector<std::byte>& payload) {
    std::vector<std::byte> received(payload.size());
    auto to_joiner = std::async(std::launch::async, [&] { return host_stream.send->write_all(payload, soon()); });
    ASSERT_TRUE(joiner_stream.recv->read_exact(received, soon()));
    ASSERT_TRUE(to_joiner.get());
    EXPECT_TRUE(received == payload);
    auto to_host = std::async(std::launch::async, [&] { return joiner_stream.send->write_all(payload, soon()); });
    ASSERT_TRUE(host_stream.recv->read_exact(received, soon()));
    ASSERT_TRUE(to_host.get());
    EXPECT_TRUE(received == payload);
  }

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

// A waiting reader is handed packets' data in its own buffer: reads smaller than a packet, larger than many, and
// of one byte, each mostly begun before its bytes arrive, still get every byte once and in order.
TEST_F(QuicTransportTest, ReadsOfEverySizeGetTheBytesInOrder) {
  connect();
  const auto payload = random_bytes((2 << 20) + 4321);
  auto writing = std::async(std::launch::async, [&]() -> Result<void> {
    // Small writes with pauses between them, so that the reader often waits on an empty stream.
    for (std::size_t at = 0; at < payload.size(); at += 50000) {
      const auto piece = std::span(payload).subspan(at, std::min<std::size_t>(50000, payload.size() - at));
      if (auto written = host_stream.send->write_all(piece, soon()); !written) return written;
      std::this_thread::yield();
    }
    return host_stream.send->finish();
  });
  constexpr std::array<std::size_t, 6> SIZES = {1, 700, 1452, 3000, 65536, 300000};
  std::vector<std::byte> received;
  std::vector<std::byte> buffer(SIZES.back());
  for (std::size_t i = 0;; ++i) {
    auto got = joiner_stream.recv->read(std::span(buffer).first(SIZES[i % SIZES.size()]), soon());
    ASSERT_TRUE(got) << got.error().message();
    if (*got == 0) break;
    received.insert(received.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  ASSERT_TRUE(writing.get());
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload);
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

TEST_F(QuicTransportTest, CloseEndsOwnCallsAtOnceButDeliversWhatWasWritten) {
  connect();
  auto blocked = std::async(std::launch::async, [&] {
    std::vector<std::byte> buffer(8);
    return host_stream.recv->read(buffer);
  });
  // More than goes out before the close is taken: most of it is still queued then.
  const auto answer = random_bytes(3 << 20);
  ASSERT_TRUE(host_stream.send->write_all(answer, soon()));
  host_connection->close(5, "rejected");
  const auto own = blocked.get();
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().kind, ErrorKind::Closed);
  EXPECT_EQ(host_stream.send->write_all(bytes_of("more")).error().kind, ErrorKind::Closed);

  std::vector<std::byte> received(answer.size());
  ASSERT_TRUE(joiner_stream.recv->read_exact(received, soon()));
  EXPECT_TRUE(received == answer);
  std::vector<std::byte> buffer(8);
  const auto after = joiner_stream.recv->read(buffer, soon());
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().code, 5u);
  EXPECT_EQ(after.error().message(), "Connection closed by peer: rejected");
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

// A client whose first packet reaches the host but nothing after it: its handshake stalls on the host.
TEST(QuicTransportAccept, StalledHandshakeNeitherHoldsUpOthersNorStaysForever) {
  const auto transport = make_quic_transport();
  const auto host = transport
                        ->bind({.secret_key = generate_secret_key(),
                                .loopback_only = true,
                                .handshake_timeout = std::chrono::seconds(1)})
                        .value();
  const HostAddress host_address = host->direct_addresses().front();

  // The stalled client talks to a socket of the test, which passes its first datagram on once.
  const int trap = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int relay = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in trap_address{};
  trap_address.sin_family = AF_INET;
  trap_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(trap, reinterpret_cast<sockaddr*>(&trap_address), sizeof trap_address), 0);
  socklen_t length = sizeof trap_address;
  ASSERT_EQ(::getsockname(trap, reinterpret_cast<sockaddr*>(&trap_address), &length), 0);
  const timeval patience{20, 0};
  ::setsockopt(trap, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const auto stalled = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  const std::vector<HostAddress> trap_addresses{HostAddress::v4({127, 0, 0, 1}, ntohs(trap_address.sin_port))};
  auto stalled_connect =
      std::async(std::launch::async, [&] { return stalled->connect(host->public_key(), trap_addresses); });
  std::vector<std::uint8_t> initial(65536);
  const auto size = ::recv(trap, initial.data(), initial.size(), 0);
  ASSERT_GT(size, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(host_address.port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::sendto(relay, initial.data(), static_cast<std::size_t>(size), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to),
            size);

  // A good joiner meanwhile connects and is accepted first; the stalled one ends as a failed accept.
  const auto joiner = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  const auto good = joiner->connect(host->public_key(), host->direct_addresses(), steady_clock()->now() + 20s);
  ASSERT_TRUE(good) << good.error().message();
  const auto first = host->accept(steady_clock()->now() + 20s);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ((*first)->remote_address(), joiner->direct_addresses().front());
  const auto second = host->accept(steady_clock()->now() + 20s);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrorKind::TimedOut);
  EXPECT_EQ(second.error().message(), "Handshake timed out");

  stalled->close();
  EXPECT_EQ(stalled_connect.get().error().kind, ErrorKind::Closed);
  ::close(trap);
  ::close(relay);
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

// A host and a joiner on a manual clock, with the stream the joiner opened on both sides.
struct ManualClockLink {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<CollabTransport> transport = make_quic_transport(clock);
  std::shared_ptr<Endpoint> host =
      transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
  std::shared_ptr<Endpoint> joiner = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  std::shared_ptr<Connection> joiner_connection = joiner->connect(host->public_key(), host->direct_addresses()).value();
  BiStream joiner_stream = joiner_connection->open_bi().value();
  std::shared_ptr<Connection> host_connection;
  BiStream host_stream;

  ManualClockLink() {
    if (!joiner_stream.send->write_all(bytes_of("join"))) {
      throw std::runtime_error("the joiner cannot write");
    }
    host_connection = host->accept().value();
    host_stream = host_connection->accept_bi().value();
  }

  // Writes 1 MiB pieces until a write fails; the writer waits on the manual clock only when its buffer is full.
  std::future<TransportError> write_until_failure(SendStream& stream, const std::vector<std::byte>& chunk) {
    return std::async(std::launch::async, [this, &stream, &chunk] {
      while (true) {
        if (auto written = stream.write_all(chunk, clock->now() + 60s); !written) {
          return written.error();
        }
      }
    });
  }
};

// Bytes a writer queued for a peer that then went away are let go at once, though the writer keeps its stream.
TEST(QuicTransportFlowControl, QueuedBytesAreLetGoWhenThePeerCloses) {
  ManualClockLink link;
  const auto chunk = random_bytes(1 << 20);
  const auto before = qh_test_heap::heap_in_use();
  auto writing = link.write_until_failure(*link.host_stream.send, chunk);
  link.clock->wait_for_timed_waiters(1);
  EXPECT_GT(qh_test_heap::heap_in_use() - before, std::int64_t{3} << 20) << "the writer filled no buffer";
  link.joiner_stream = {};
  link.joiner_connection.reset();
  link.joiner->close();
  EXPECT_EQ(writing.get().kind, ErrorKind::Closed);
  EXPECT_LT(qh_test_heap::heap_in_use() - before, std::int64_t{1} << 20);
}

// What arrived for a connection its user closed is let go with the close, though the user keeps its stream.
TEST(QuicTransportFlowControl, UnreadBytesAreLetGoWhenTheReaderCloses) {
  ManualClockLink link;
  const auto chunk = random_bytes(1 << 20);
  const auto before = qh_test_heap::heap_in_use();
  auto writing = link.write_until_failure(*link.joiner_stream.send, chunk);
  // The writer blocks once its buffer is full; the host's 4 MiB window fills as the bytes in flight arrive.
  link.clock->wait_for_timed_waiters(1);
  constexpr std::int64_t FILLED = std::int64_t{15} << 19;
  const auto patience = steady_clock()->now() + 20s;
  while (qh_test_heap::heap_in_use() - before < FILLED && steady_clock()->now() < patience) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(qh_test_heap::heap_in_use() - before, FILLED) << "the windows were not filled";
  link.host_connection->close(3, "done");
  EXPECT_EQ(writing.get().code, 3u);
  EXPECT_LT(qh_test_heap::heap_in_use() - before, std::int64_t{1} << 20);
}

// Another QUIC stack may read no more than about 1,500 bytes of a datagram: until the peer's limit is known,
// nothing larger than the smallest path every QUIC stack takes goes out.
TEST_F(QuicTransportTest, HandshakeDatagramsKeepToTheSmallestPath) {
  Relay relay(host->direct_addresses().front());
  connect(relay.addresses());
  const auto seen = relay.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.front().to_host);
  // A client's first Initial is padded to at least 1200 bytes, as the peer checks.
  EXPECT_GE(seen.front().size, 1200u);
  std::size_t handshake = 0;
  for (const auto& datagram : seen) {
    if (datagram.handshake) {
      ++handshake;
      EXPECT_LE(datagram.size, 1200u) << (datagram.to_host ? "to the host" : "to the joiner");
    }
  }
  EXPECT_GE(handshake, 3u) << "both sides' handshake packets passed the relay";
}

// A side that takes datagrams of at most 1350 bytes gets none larger, while the other, which takes 64 KiB
// ones, still gets bulk data in large datagrams on loopback.
TEST_F(QuicTransportTest, LaterDatagramsKeepToWhatThePeerTakes) {
  constexpr std::size_t SMALL = 1350;
  const auto small_transport = make_quic_transport(steady_clock(), {.max_udp_payload_size = SMALL});
  for (const bool small_joiner : {true, false}) {
    SCOPED_TRACE(small_joiner ? "a joiner that takes small datagrams" : "a host that takes small datagrams");
    host = (small_joiner ? transport : small_transport)
               ->bind({.secret_key = generate_secret_key(), .loopback_only = true})
               .value();
    joiner =
        (small_joiner ? small_transport : transport)->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
    Relay relay(host->direct_addresses().front());
    connect(relay.addresses());
    const auto payload = random_bytes(2 << 20);
    ASSERT_NO_FATAL_FAILURE(expect_carried_both_ways(payload));

    std::size_t largest_to_joiner = 0;
    std::size_t largest_to_host = 0;
    for (const auto& datagram : relay.seen()) {
      auto& largest = datagram.to_host ? largest_to_host : largest_to_joiner;
      largest = std::max(largest, datagram.size);
    }
    EXPECT_LE(small_joiner ? largest_to_joiner : largest_to_host, SMALL);
    EXPECT_GT(small_joiner ? largest_to_host : largest_to_joiner, SMALL);
  }
}

// Each way of moving datagrams carries path-sized datagrams, several megabytes of them each way, intact.
TEST_F(QuicTransportTest, EveryWayOfMovingDatagramsCarriesLargeFramesIntact) {
  for (const auto way : {DatagramIo::Fastest, DatagramIo::Batched, DatagramIo::OneByOne}) {
    SCOPED_TRACE(static_cast<int>(way));
    transport = make_quic_transport(steady_clock(), {.max_udp_payload_size = 1452, .datagram_io = way});
    host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
    joiner = joiner_endpoint();
    connect();
    const auto payload = random_bytes((3 << 20) + 777);
    ASSERT_NO_FATAL_FAILURE(expect_carried_both_ways(payload));
  }
}

// The Initial of a real client reaches a joiner's endpoint: it answers nothing, while a host answers the same.
TEST_F(QuicTransportTest, JoiningEndpointAnswersNoIncomingConnection) {
  const auto initial = first_initial(*transport, host->public_key());
  ASSERT_GE(initial.size(), 1200u);
  joiner = transport->bind({.secret_key = std::nullopt, .loopback_only = true, .accept_incoming = false}).value();
  const auto other_host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
  const std::uint16_t joiner_port = joiner->direct_addresses().front().port;
  const std::uint16_t other_port = other_host->direct_addresses().front().port;
  const int prober = bound_socket();
  for (const std::uint16_t port : {joiner_port, other_port}) {
    const sockaddr_in to = loopback(port);
    ASSERT_EQ(::sendto(prober, initial.data(), initial.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(initial.size()));
  }
  // The joiner reads its datagrams in order and sends its answers before it reads again: once a round trip of
  // its own connection is done, an answer to the probe would be waiting.
  connect();
  ASSERT_TRUE(host_stream.send->write_all(bytes_of("welcome"), soon()));
  std::vector<std::byte> welcome(7);
  ASSERT_TRUE(joiner_stream.recv->read_exact(welcome, soon()));
  pollfd readable{prober, POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 20000), 1) << "the host never answered the probe";
  const auto senders = senders_waiting(prober);
  EXPECT_GT(std::count(senders.begin(), senders.end(), other_port), 0);
  EXPECT_EQ(std::count(senders.begin(), senders.end(), joiner_port), 0) << "the joiner answered";
  EXPECT_EQ(joiner->accept(soon()).error().kind, ErrorKind::Closed);
  ::close(prober);
}

// Connections the host has not taken yet are bounded; one taken makes room for the next.
TEST_F(QuicTransportTest, WaitingConnectionsAreBounded) {
  // Each on a loopback address of its own, as if on another machine.
  std::vector<std::unique_ptr<CollabTransport>> machines;
  std::vector<std::shared_ptr<Endpoint>> joiners;
  for (std::size_t i = 0; i <= QUIC_PENDING_CONNECTIONS; ++i) {
    QuicOptions options;
    options.loopback_address = {127, 0, 20, static_cast<std::uint8_t>(1 + i)};
    machines.push_back(make_quic_transport(steady_clock(), options));
    joiners.push_back(machines.back()->bind({.secret_key = std::nullopt, .loopback_only = true}).value());
  }
  std::vector<std::shared_ptr<Connection>> waiting;
  for (std::size_t i = 0; i < QUIC_PENDING_CONNECTIONS; ++i) {
    auto connection = joiners[i]->connect(host->public_key(), host->direct_addresses(), soon());
    ASSERT_TRUE(connection) << i << ": " << connection.error().message();
    waiting.push_back(*connection);
  }
  const auto refused = joiners.back()->connect(host->public_key(), host->direct_addresses(), soon());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Refused);
  EXPECT_EQ(refused.error().message(), fmt::format("The host refused the connection: {}", QUIC_BUSY_REASON));

  const auto taken = host->accept(soon());
  ASSERT_TRUE(taken) << taken.error().message();
  const auto next = joiners.back()->connect(host->public_key(), host->direct_addresses(), soon());
  EXPECT_TRUE(next) << next.error().message();
  for (auto& j : joiners) j->close();
}

// Failed handshakes waiting to be reported are bounded too.
TEST(QuicTransportAccept, FailuresWaitingToBeReportedAreBounded) {
  const auto clock = std::make_shared<ManualClock>();
  const auto transport = make_quic_transport(clock);
  const auto host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
  const auto joiner = transport->bind({.secret_key = std::nullopt, .alpn = "/other/1", .loopback_only = true}).value();
  for (std::size_t i = 0; i < QUIC_PENDING_CONNECTIONS + 8; ++i) {
    // Each report is queued by the time the host reads the next attempt.
    ASSERT_EQ(joiner->connect(host->public_key(), host->direct_addresses()).error().kind, ErrorKind::Rejected);
  }
  std::size_t reported = 0;
  while (true) {
    const auto accepted = host->accept(clock->now());
    ASSERT_FALSE(accepted);
    if (accepted.error().kind == ErrorKind::TimedOut) {
      break;
    }
    EXPECT_EQ(accepted.error().kind, ErrorKind::Rejected);
    ++reported;
  }
  EXPECT_EQ(reported, QUIC_PENDING_CONNECTIONS);
}

// A connection that closes before the host takes it is let go with what it sent, not handed out later.
TEST_F(QuicTransportTest, ConnectionClosedBeforeItIsTakenIsLetGo) {
  const auto first = joiner_endpoint();
  joiner = joiner_endpoint();
  const auto payload = random_bytes(3 << 20);
  const auto before = qh_test_heap::heap_in_use();
  {
    const auto connection = first->connect(host->public_key(), host->direct_addresses(), soon()).value();
    auto stream = connection->open_bi().value();
    ASSERT_TRUE(stream.send->write_all(payload, soon()));
    ASSERT_TRUE(stream.send->finish());
  }
  // Closing lets the bytes be acknowledged first, then sends the close before it returns.
  first->close();
  connect();
  EXPECT_EQ(host_connection->remote_address(), joiner->direct_addresses().front());
  EXPECT_LT(qh_test_heap::heap_in_use() - before, std::int64_t{1} << 20);
}

}  // namespace
}  // namespace qh_collab_client::transport

namespace qh_collab_client::transport {
namespace {

// QUIC version 1 long headers: the packet type of a datagram's first packet, and an Initial's token.
constexpr std::uint8_t INITIAL_PACKET = 0x00;
constexpr std::uint8_t RETRY_PACKET = 0x30;

bool first_packet_is(std::span<const std::uint8_t> d, std::uint8_t type) {
  return d.size() >= 7 && (d[0] & 0x80) != 0 && (d[0] & 0x30) == type && d[1] == 0 && d[2] == 0 && d[3] == 0 &&
         d[4] == 1;
}

bool carries_token(std::span<const std::uint8_t> d) {
  if (!first_packet_is(d, INITIAL_PACKET)) return false;
  std::size_t at = 6 + std::size_t{d[5]};
  if (at >= d.size()) return false;
  at += 1 + std::size_t{d[at]};
  return at < d.size() && d[at] != 0;  // a token length of 0 is the one byte 0
}

// A UDP socket of the test on a loopback address of its own, as if on another machine.
class Prober {
 public:
  explicit Prober(std::array<std::uint8_t, 4> ip) : ip_(ip), fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr, ip.data(), 4);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot bind a test socket to another loopback address");
    }
  }
  ~Prober() { ::close(fd_); }
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] std::uint16_t port() const { return port_of(fd_); }
  [[nodiscard]] HostAddress address() const { return HostAddress::v4(ip_, port()); }

  void send(std::span<const std::uint8_t> datagram, std::uint16_t port) const {
    const sockaddr_in to = loopback(port);
    ASSERT_EQ(::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
  }
  // The next datagram within `wait`; none when nothing came.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> answer(std::chrono::milliseconds wait) const {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
    std::vector<std::uint8_t> datagram(1 << 16);
    const auto size = ::recv(fd_, datagram.data(), datagram.size(), 0);
    datagram.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return datagram;
  }
  // Reads what has come so far and drops it.
  void drain() const {
    while (answer(0ms)) {
    }
  }

 private:
  std::array<std::uint8_t, 4> ip_;
  int fd_;
};

// A Retry makes a validated Initial, and the host answers a tokenless one with a Retry only when the first
// few places are taken: one handshake that never finishes per Initial sent from `stalls` (each the first
// datagram of a real joiner's attempt).
void stall_handshakes(CollabTransport& transport, const Endpoint& host, const Prober& stalls, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto initial = first_initial(transport, host.public_key());
    ASSERT_GE(initial.size(), 1200U);
    stalls.send(initial, host.direct_addresses().front().port);
    ASSERT_TRUE(stalls.answer(20s)) << "the host did not answer stalled Initial " << i;
  }
  stalls.drain();
}

// A real joiner's Initial that carries the host's Retry token: the joiner talks to the host through `relay`,
// which keeps that Initial instead of passing it on. The token is bound to the relay's address.
std::vector<std::uint8_t> validated_initial(CollabTransport& transport, const Endpoint& host, const Prober& relay) {
  const auto joiner = transport.bind({.secret_key = std::nullopt, .loopback_only = true}).value();
  const std::vector<HostAddress> via{relay.address()};
  auto connecting = std::async(std::launch::async,
                               [&] { return joiner->connect(host.public_key(), via, steady_clock()->now() + 20s); });
  const std::uint16_t host_port = host.direct_addresses().front().port;
  std::vector<std::uint8_t> kept;
  std::optional<sockaddr_in> client;
  std::vector<std::uint8_t> buffer(1 << 16);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (kept.empty() && std::chrono::steady_clock::now() < until) {
    pollfd readable{relay.fd(), POLLIN, 0};
    if (::poll(&readable, 1, 100) != 1) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const auto size =
        ::recvfrom(relay.fd(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (size <= 0) continue;
    const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(size));
    if (ntohs(from.sin_port) == host_port) {
      if (client) {
        ::sendto(relay.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&*client),
                 sizeof *client);
      }
    } else if (carries_token(datagram)) {
      kept.assign(datagram.begin(), datagram.end());
    } else {
      client = from;
      relay.send(datagram, host_port);
    }
  }
  joiner->close();
  [[maybe_unused]] const auto ended = connecting.get();
  relay.drain();
  return kept;
}

// Past QUIC_RETRY_AFTER waiting handshakes, an Initial without a token gets a Retry and no place.
TEST(QuicTransportAdmission, PastTheFirstWaitingHandshakesAnInitialWithoutATokenGetsARetry) {
  const auto transport = make_quic_transport();
  const auto host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
  const Prober stalls({127, 0, 31, 1});
  ASSERT_NO_FATAL_FAILURE(stall_handshakes(*transport, *host, stalls, QUIC_RETRY_AFTER - 1));
  const Prober newcomer({127, 0, 31, 2});
  struct Case {
    const char* what;
    std::uint8_t answered_with;
  };
  for (const Case& c : {Case{"the last free place", INITIAL_PACKET}, Case{"every place taken", RETRY_PACKET}}) {
    SCOPED_TRACE(c.what);
    newcomer.send(first_initial(*transport, host->public_key()), host->direct_addresses().front().port);
    const auto answer = newcomer.answer(20s);
    ASSERT_TRUE(answer.has_value()) << "no answer";
    EXPECT_TRUE(first_packet_is(*answer, c.answered_with)) << "first byte " << int{answer->front()};
    newcomer.drain();
  }
}

// A token is taken only as the host made it: for the address it was given to, by the host that gave it, and
// for one connection.
TEST(QuicTransportAdmission, ARetryTokenIsTakenOnceAndOnlyFromItsAddressByItsHost) {
  const auto transport = make_quic_transport();
  const auto host = transport
                        ->bind({.secret_key = generate_secret_key(),
                                .loopback_only = true,
                                .handshake_timeout = std::chrono::seconds(1)})
                        .value();
  const auto other_host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
  const Prober stalls({127, 0, 32, 1});
  ASSERT_NO_FATAL_FAILURE(stall_handshakes(*transport, *host, stalls, QUIC_RETRY_AFTER));
  const Prober relay({127, 0, 32, 2});
  const auto initial = validated_initial(*transport, *host, relay);
  ASSERT_FALSE(initial.empty()) << "the joiner never answered a Retry";
  const std::uint16_t port = host->direct_addresses().front().port;

  const Prober elsewhere({127, 0, 32, 3});
  elsewhere.send(initial, port);
  EXPECT_FALSE(elsewhere.answer(500ms)) << "a token was taken from another address";
  relay.send(initial, other_host->direct_addresses().front().port);
  EXPECT_FALSE(relay.answer(500ms)) << "another host took the token";

  relay.send(initial, port);
  EXPECT_TRUE(relay.answer(20s)) << "the token was not taken from its own address";
  // Every handshake above ends at the host's time limit; then the token's connection is gone.
  for (std::size_t i = 0; i <= QUIC_RETRY_AFTER; ++i) {
    const auto failed = host->accept(steady_clock()->now() + 20s);
    ASSERT_FALSE(failed);
    ASSERT_EQ(failed.error().kind, ErrorKind::TimedOut) << failed.error().message();
  }
  relay.drain();
  relay.send(initial, port);
  EXPECT_FALSE(relay.answer(500ms)) << "a replayed Initial got a second connection";
}

// A source that holds QUIC_PENDING_PER_SOURCE pending handshakes gets no answer for another, though places
// are free; once one of its handshakes has ended, the same Initial gets its place.
TEST(QuicTransportAdmission, ASourceHoldingItsShareGetsNoFurtherPlaceUntilOneIsFree) {
  const auto transport = make_quic_transport();
  const auto host = transport
                        ->bind({.secret_key = generate_secret_key(),
                                .loopback_only = true,
                                .handshake_timeout = std::chrono::seconds(1)})
                        .value();
  const Prober stalls({127, 0, 35, 1});
  ASSERT_NO_FATAL_FAILURE(stall_handshakes(*transport, *host, stalls, QUIC_PENDING_PER_SOURCE));
  const Prober relay({127, 0, 35, 1});
  const auto initial = validated_initial(*transport, *host, relay);
  ASSERT_FALSE(initial.empty()) << "the joiner never answered a Retry";
  const std::uint16_t port = host->direct_addresses().front().port;
  relay.send(initial, port);
  EXPECT_FALSE(relay.answer(500ms)) << "a source past its share got another place";
  const auto failed = host->accept(steady_clock()->now() + 20s);
  ASSERT_FALSE(failed);
  ASSERT_EQ(failed.error().kind, ErrorKind::TimedOut) << failed.error().message();
  relay.send(initial, port);
  EXPECT_TRUE(relay.answer(20s)) << "the source got no place once one of its handshakes had ended";
}

// With every place taken, a newcomer takes the place of a stalled handshake of a source that holds more than
// its own would, once that handshake has run QUIC_HANDSHAKE_GRACE; one that has finished keeps its place.
TEST(QuicTransportAdmission, ANewcomerDisplacesOnlyAStalledHandshakeOfASourceHoldingMore) {
  const auto transport = make_quic_transport();
  const auto host = transport->bind({.secret_key = generate_secret_key(), .loopback_only = true}).value();
  const Prober stalls({127, 0, 33, 1});
  const auto stalled_at = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(stall_handshakes(*transport, *host, stalls, QUIC_PENDING_PER_SOURCE));
  std::vector<std::unique_ptr<CollabTransport>> machines;
  std::vector<std::shared_ptr<Endpoint>> joiners;
  const auto joiner_at = [&](std::size_t i) {
    QuicOptions options;
    options.loopback_address = {127, 0, 34, static_cast<std::uint8_t>(1 + i)};
    machines.push_back(make_quic_transport(steady_clock(), options));
    joiners.push_back(machines.back()->bind({.secret_key = std::nullopt, .loopback_only = true}).value());
    return joiners.back();
  };
  std::vector<std::future<Result<std::shared_ptr<Connection>>>> connecting;
  for (std::size_t i = 0; i < QUIC_PENDING_CONNECTIONS - QUIC_PENDING_PER_SOURCE; ++i) {
    connecting.push_back(std::async(std::launch::async, [&, joiner = joiner_at(i)] {
      return joiner->connect(host->public_key(), host->direct_addresses(), steady_clock()->now() + 20s);
    }));
  }
  // Kept open: a connection let go is closed, which frees its place.
  std::vector<std::shared_ptr<Connection>> waiting;
  for (auto& c : connecting) {
    const auto connection = c.get();
    ASSERT_TRUE(connection) << connection.error().message();
    waiting.push_back(*connection);
  }
  const auto connect_newcomer = [&](std::size_t i) {
    auto connection = joiner_at(i)->connect(host->public_key(), host->direct_addresses(), steady_clock()->now() + 20s);
    if (connection) waiting.push_back(*connection);
    return connection;
  };
  std::size_t displaced = 0;
  const auto early = connect_newcomer(100);
  // Only when the host decided within the grace does the refusal say anything.
  if (std::chrono::steady_clock::now() - stalled_at < QUIC_HANDSHAKE_GRACE) {
    EXPECT_FALSE(early) << "a handshake younger than its grace was displaced";
  }
  if (early) ++displaced;
  std::this_thread::sleep_until(stalled_at + QUIC_HANDSHAKE_GRACE + 100ms);
  // Each newcomer holds none: the stalled source gives way down to one place, never its last.
  for (std::size_t i = 101; i < 101 + QUIC_PENDING_PER_SOURCE; ++i) {
    const auto next = connect_newcomer(i);
    if (!next) {
      EXPECT_EQ(next.error().message(), fmt::format("The host refused the connection: {}", QUIC_BUSY_REASON));
      break;
    }
    ++displaced;
  }
  EXPECT_EQ(displaced, QUIC_PENDING_PER_SOURCE - 1);
  for (auto& j : joiners) j->close();
}

}  // namespace
}  // namespace qh_collab_client::transport
