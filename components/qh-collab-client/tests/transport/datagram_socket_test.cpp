/*
 * Drives DatagramSocket over real loopback UDP sockets, in the ways of sending and receiving
 * listed in ALL_WAYS. Numbered datagrams are queued and flushed, the receiving side polls and
 * reads them back, and bytes, order and source port are compared with what was sent. Further tests
 * make the kernel refuse segmented sends and feed the reader from plain sendto calls. A TestSocket
 * closes its descriptor when it ends, so it is declared before the DatagramSocket that works on
 * it.
 */
#include "datagram_socket.hpp"

#include <arpa/inet.h>
#include <netinet/udp.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>

namespace qh_collab_client::transport {
namespace {

// A non-blocking UDP socket on 127.0.0.1 with a free port.
class TestSocket {
 public:
  TestSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    // The port stays 0 in the zeroed address, which makes the kernel pick a free one. getsockname
    // then reads it back into address_, the address that senders aim at.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address_;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length) != 0) {
      throw std::runtime_error("cannot bind a test socket");
    }
    // A queue's worth of datagrams waits here whole, as at an endpoint.
    const int buffer = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  ~TestSocket() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const sockaddr_in& address() const { return address_; }

 private:
  int fd_;
  sockaddr_in address_{};
};

struct Received {
  std::vector<std::uint8_t> bytes;
  std::uint16_t from_port = 0;
};

// Datagram `index`: its number in the first bytes, then a pattern of it, so that a datagram cut, joined to another
// or out of place shows.
std::vector<std::uint8_t> datagram(std::size_t index, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The index fills bytes 0 to 3, lowest byte first. For index 300 bytes 0 and 1 are 0x2c and
    // 0x01, and byte 4 is (300 * 31 + 4) % 256 = 88.
    bytes[i] = static_cast<std::uint8_t>(i < 4 ? index >> (8 * i) : index * 31 + i);
  }
  return bytes;
}

// Mostly path-sized datagrams, which make trains, broken by shorter and larger ones.
std::size_t size_of(std::size_t index) {
  // The two rules cannot meet, since the first takes indexes ending in 9 and the second those
  // ending in 7. Index 49 gives 30000 bytes, 57 gives 257 and 58 gives 1452.
  if (index % 50 == 49) return 30000;
  if (index % 10 == 7) return 200 + index % 500;
  return 1452;
}

// Reads from `socket` through `reader` until `wanted` datagrams came or nothing more comes.
void read_until(const TestSocket& socket, DatagramSocket& reader, std::vector<Received>& into, std::size_t wanted) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The bound of five seconds keeps a lost datagram from hanging the test; the caller then finds
  // too few entries. A poll waits at most 100 ms, so the bound is looked at often.
  while (into.size() < wanted && std::chrono::steady_clock::now() < give_up) {
    pollfd readable{socket.fd(), POLLIN, 0};
    if (::poll(&readable, 1, 100) <= 0) {
      continue;
    }
    reader.receive(1000, [&](std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
      into.push_back({{bytes.begin(), bytes.end()}, ntohs(from.sin_port)});
    });
  }
}

bool kernel_has_segmentation_offload() {
  const TestSocket probe;
  int segment = 0;
  socklen_t length = sizeof segment;
  // Reading the option is enough: a kernel that does not know UDP_SEGMENT fails the call, and
  // nothing has to be sent.
  return ::getsockopt(probe.fd(), SOL_UDP, UDP_SEGMENT, &segment, &length) == 0;
}

std::string name_of(DatagramIo io) {
  switch (io) {
    case DatagramIo::Fastest: return "Fastest";
    case DatagramIo::Batched: return "Batched";
    case DatagramIo::OneByOne: return "OneByOne";
  }
  return "?";
}

constexpr DatagramIo ALL_WAYS[] = {DatagramIo::Fastest, DatagramIo::Batched, DatagramIo::OneByOne};

// Every way out against every way in: trains split at a change of size or destination and at the limits of a
// train, and come apart again at the reader.
class DatagramSocketWays : public ::testing::TestWithParam<std::tuple<DatagramIo, DatagramIo>> {};

TEST_P(DatagramSocketWays, EveryDatagramArrivesIntactAndInOrder) {
  const auto [out, in] = GetParam();
  const TestSocket sending;
  const TestSocket first;
  const TestSocket second;
  DatagramSocket sender(sending.fd(), out);
  DatagramSocket first_reader(first.fd(), in);
  DatagramSocket second_reader(second.fd(), in);
  // Fastest on a kernel without segmentation offload is left unchecked, since the socket cannot
  // send trains there.
  if (out != DatagramIo::Fastest || kernel_has_segmentation_offload()) {
    EXPECT_EQ(sender.sending(), out);
  }

  constexpr std::size_t COUNT = 400;
  std::vector<Received> expected_first;
  std::vector<Received> expected_second;
  std::vector<Received> got_first;
  std::vector<Received> got_second;
  // Flushes, then reads both receivers up to what was queued for them so far. UDP drops what does
  // not fit a receive buffer, so the readers are emptied after each flush. An ASSERT in here
  // leaves the lambda and not the test.
  const auto send_queued = [&] {
    ASSERT_TRUE(sender.flush());
    EXPECT_FALSE(sender.blocked());
    read_until(first, first_reader, got_first, expected_first.size());
    read_until(second, second_reader, got_second, expected_second.size());
  };
  for (std::size_t index = 0; index < COUNT; ++index) {
    const auto bytes = datagram(index, size_of(index));
    // Sends indexes 9, 26, 43 and so on to the second socket. Index 43 lies between datagrams of
    // the same 1452 bytes, so there the destination alone has to split a train.
    const bool to_second = index % 17 == 9;
    const sockaddr_in& to = (to_second ? second : first).address();
    bool queued = false;
    // Even indexes are written straight into the queue through reserve and commit, odd ones are
    // handed over as a finished buffer. Both entrances fill the same queue and must keep one
    // order.
    if (index % 2 == 0) {
      if (std::uint8_t* room = sender.reserve(bytes.size()); room != nullptr) {
        std::memcpy(room, bytes.data(), bytes.size());
        sender.commit(bytes.size(), to);
        queued = true;
      }
    } else {
      queued = sender.queue(bytes, to);
    }
    EXPECT_FALSE(sender.blocked()) << "datagrams queued but not yet sent hold nothing up";
    // A full queue refuses the datagram, so it is offered again after a flush. It joins the
    // expected list after that, because send_queued waits for what the list holds and this
    // datagram is not sent yet.
    if (!queued) {
      send_queued();
      ASSERT_TRUE(sender.queue(bytes, to)) << "an empty queue takes any datagram";
    }
    (to_second ? expected_second : expected_first).push_back({bytes, ntohs(sending.address().sin_port)});
  }
  send_queued();

  for (const auto& [expected, got] : {std::pair{&expected_first, &got_first}, std::pair{&expected_second, &got_second}}) {
    ASSERT_EQ(got->size(), expected->size());
    for (std::size_t i = 0; i < got->size(); ++i) {
      ASSERT_EQ((*got)[i].bytes, (*expected)[i].bytes) << "datagram " << i;
      ASSERT_EQ((*got)[i].from_port, (*expected)[i].from_port);
    }
  }
}

// Three ways out times three ways in make nine cases, with names such as FastestToBatched.
INSTANTIATE_TEST_SUITE_P(OutAndIn, DatagramSocketWays,
                         ::testing::Combine(::testing::ValuesIn(ALL_WAYS), ::testing::ValuesIn(ALL_WAYS)),
                         [](const auto& param_info) {
                           return name_of(std::get<0>(param_info.param)) + "To" + name_of(std::get<1>(param_info.param));
                         });

// A socket that sends without checksums cannot have its trains segmented: the kernel refuses, and the socket goes
// on sending datagram by datagram without losing one.
TEST(DatagramSocket, StepsDownWhenTheKernelRefusesTrains) {
  if (!kernel_has_segmentation_offload()) {
    GTEST_SKIP() << "the kernel has no UDP segmentation offload";
  }
  const TestSocket sending;
  const TestSocket receiving;
  const int on = 1;
  ASSERT_EQ(::setsockopt(sending.fd(), SOL_SOCKET, SO_NO_CHECK, &on, sizeof on), 0);
  DatagramSocket sender(sending.fd(), DatagramIo::Fastest);
  DatagramSocket reader(receiving.fd(), DatagramIo::Batched);
  std::vector<Received> got;
  // Equal size and destination make these 40 datagrams the plain case for a train, so the refusal
  // is sure to be met.
  for (std::size_t index = 0; index < 40; ++index) {
    ASSERT_TRUE(sender.queue(datagram(index, 1452), receiving.address()));
  }
  // flush has to succeed although the kernel refuses the train, and sending() then names the way
  // that was stepped down to.
  ASSERT_TRUE(sender.flush());
  EXPECT_EQ(sender.sending(), DatagramIo::Batched);
  read_until(receiving, reader, got, 40);
  ASSERT_EQ(got.size(), 40u);
  for (std::size_t index = 0; index < got.size(); ++index) {
    EXPECT_EQ(got[index].bytes, datagram(index, 1452)) << "datagram " << index;
  }
}

class DatagramSocketReading : public ::testing::TestWithParam<DatagramIo> {};

// Datagrams sent one by one, by another program, that wait in the socket: more than one batch of them.
TEST_P(DatagramSocketReading, ReadsMoreThanOneBatchThatArrivedAtOnce) {
  const TestSocket sending;
  const TestSocket receiving;
  DatagramSocket reader(receiving.fd(), GetParam());
  // Three full batches and five datagrams more, so a reader that works in batches needs at least
  // four, the last one not full.
  constexpr std::size_t COUNT = 3 * DatagramSocket::RECEIVE_BATCH + 5;
  // Sizes lie between 100 and 699 bytes and differ from one datagram to the next: 100, 137, 174. A
  // datagram read with its neighbour's length would show.
  const auto size = [](std::size_t index) { return 100 + (index * 37) % 600; };
  const auto send_all = [&] {
    for (std::size_t index = 0; index < COUNT; ++index) {
      const auto bytes = datagram(index, size(index));
      ASSERT_EQ(::sendto(sending.fd(), bytes.data(), bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&receiving.address()), sizeof receiving.address()),
                static_cast<ssize_t>(bytes.size()));
    }
  };
  std::vector<Received> got;
  const auto keep = [&](std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
    got.push_back({{bytes.begin(), bytes.end()}, ntohs(from.sin_port)});
  };
  const auto check = [&] {
    ASSERT_EQ(got.size(), COUNT);
    for (std::size_t index = 0; index < COUNT; ++index) {
      ASSERT_EQ(got[index].bytes, datagram(index, size(index))) << "datagram " << index;
      ASSERT_EQ(got[index].from_port, ntohs(sending.address().sin_port));
    }
  };

  send_all();
  // The limit is ten times what waits, so the call ends because the socket is empty.
  EXPECT_EQ(reader.receive(10 * COUNT, keep), COUNT) << "one call reads all that waits";
  check();

  // A small limit leaves the rest waiting for the next calls.
  got.clear();
  send_all();
  const std::size_t first = reader.receive(10, keep);
  // The limit may be passed by up to one batch, but the call must not stop below it while
  // datagrams still wait.
  EXPECT_GE(first, 10u);
  EXPECT_LE(first, 10 + DatagramSocket::RECEIVE_BATCH);
  while (reader.receive(10, keep) > 0) {
  }
  check();
  EXPECT_EQ(reader.receive(10, keep), 0u) << "nothing is left";
}

INSTANTIATE_TEST_SUITE_P(EachWay, DatagramSocketReading, ::testing::ValuesIn(ALL_WAYS),
                         [](const auto& param_info) { return name_of(param_info.param); });

}  // namespace
}  // namespace qh_collab_client::transport
