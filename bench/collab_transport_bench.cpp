// Frames of 1 MiB from a host to a joiner over loopback QUIC against the same bytes over a loopback TCP
// socket, in interleaved rounds; QUIC should take at most 1.5 times as long. The argument is the datagram size
// both ends advertise: 1452 fits an Ethernet path, so QUIC moves what it would between two machines; 0 keeps
// the default options, with which the program sends loopback's own 64 KiB datagrams.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <future>
#include <stdexcept>
#include <vector>

#include "qh_collab_client/transport/quic_transport.hpp"
#include "support/interleaved.hpp"

namespace {

namespace tr = qh_collab_client::transport;

constexpr std::size_t FRAME_SIZE = 1 << 20;
constexpr int FRAMES_PER_TRANSFER = 16;

std::vector<std::byte> frame_bytes() {
  std::vector<std::byte> frame(FRAME_SIZE);
  std::uint32_t x = 0x12345678;
  for (auto& byte : frame) {
    x = x * 1664525 + 1013904223;
    byte = static_cast<std::byte>(x >> 24);
  }
  return frame;
}

tr::QuicOptions options_for(std::int64_t udp_payload) {
  tr::QuicOptions options;
  if (udp_payload > 0) options.max_udp_payload_size = static_cast<std::size_t>(udp_payload);
  return options;
}

struct QuicLink {
  std::unique_ptr<tr::CollabTransport> transport;
  std::shared_ptr<tr::Endpoint> host;
  std::shared_ptr<tr::Endpoint> joiner;
  std::shared_ptr<tr::Connection> joiner_connection;
  std::shared_ptr<tr::Connection> host_connection;
  tr::BiStream joiner_stream;
  tr::BiStream host_stream;

  explicit QuicLink(std::int64_t udp_payload)
      : transport(tr::make_quic_transport(tr::steady_clock(), options_for(udp_payload))) {
    host = transport->bind({.secret_key = tr::generate_secret_key(), .loopback_only = true}).value();
    joiner = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
    joiner_connection = joiner->connect(host->public_key(), host->direct_addresses()).value();
    joiner_stream = joiner_connection->open_bi().value();
    const std::byte hello[1] = {std::byte{1}};
    if (!joiner_stream.send->write_all(hello)) throw std::runtime_error("QUIC write failed");
    host_connection = host->accept().value();
    host_stream = host_connection->accept_bi().value();
    std::byte first[1];
    if (!host_stream.recv->read_exact(first)) throw std::runtime_error("QUIC read failed");
  }
};

struct TcpLink {
  int sender = -1;
  int receiver = -1;

  TcpLink() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("TCP listen failed");
    }
    receiver = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("TCP connect failed");
    }
    sender = ::accept(listener, nullptr, nullptr);
    ::close(listener);
  }
  ~TcpLink() {
    ::close(sender);
    ::close(receiver);
  }
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;
};

void BM_FramesOverQuicAgainstTcp(benchmark::State& state) {
  static const auto frame = frame_bytes();
  QuicLink quic(state.range(0));
  TcpLink tcp;
  std::vector<std::byte> received(FRAME_SIZE);

  const auto over_quic = [&] {
    auto writing = std::async(std::launch::async, [&] {
      for (int i = 0; i < FRAMES_PER_TRANSFER; ++i) {
        if (!quic.host_stream.send->write_all(frame)) return false;
      }
      return true;
    });
    for (int i = 0; i < FRAMES_PER_TRANSFER; ++i) {
      if (!quic.joiner_stream.recv->read_exact(received)) state.SkipWithError("QUIC read failed");
    }
    if (!writing.get()) state.SkipWithError("QUIC write failed");
    benchmark::DoNotOptimize(received.data());
  };
  const auto over_tcp = [&] {
    auto writing = std::async(std::launch::async, [&] {
      for (int i = 0; i < FRAMES_PER_TRANSFER; ++i) {
        std::size_t done = 0;
        while (done < frame.size()) {
          const auto sent = ::send(tcp.sender, frame.data() + done, frame.size() - done, 0);
          if (sent <= 0) return false;
          done += static_cast<std::size_t>(sent);
        }
      }
      return true;
    });
    for (int i = 0; i < FRAMES_PER_TRANSFER; ++i) {
      std::size_t done = 0;
      while (done < received.size()) {
        const auto got = ::recv(tcp.receiver, received.data() + done, received.size() - done, 0);
        if (got <= 0) {
          state.SkipWithError("TCP read failed");
          break;
        }
        done += static_cast<std::size_t>(got);
      }
    }
    if (!writing.get()) state.SkipWithError("TCP write failed");
    benchmark::DoNotOptimize(received.data());
  };
  qh_bench::interleaved(state, 1, over_quic, over_tcp);
  const double bytes = static_cast<double>(FRAME_SIZE) * FRAMES_PER_TRANSFER;
  state.counters["quic_MiB_per_s"] = bytes / (1 << 20) / (state.counters["subject_us"] / 1e6);
  state.counters["tcp_MiB_per_s"] = bytes / (1 << 20) / (state.counters["baseline_us"] / 1e6);
}
BENCHMARK(BM_FramesOverQuicAgainstTcp)->ArgName("udp_payload")->Arg(1452)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
