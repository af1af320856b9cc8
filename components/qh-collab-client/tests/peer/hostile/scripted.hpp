#pragma once
// Scripted peers over the real QUIC transport: a member that joins a real host and then does only what a
// row says, a host that a real joiner connects to, a UDP relay that watches and limits datagrams, and the
// hand-built frames that the encoder would refuse.

#include "peer/wire.hpp"
#include "processes.hpp"
#include "qh_collab_client/transport/transport.hpp"

#include <netinet/in.h>

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qh_collab_client::hostile {

inline constexpr const char* VERSION = "1.0.2";

// One bidirectional link of a scripted member or a scripted host.
struct Link {
  std::shared_ptr<transport::Endpoint> endpoint;  // a member's own endpoint; none on the host's side
  std::shared_ptr<transport::Connection> connection;
  std::unique_ptr<transport::SendStream> send;
  std::unique_ptr<transport::RecvStream> recv;
  std::uint64_t user_id = 0;

  [[nodiscard]] bool write(const CollabMessage& message);
  [[nodiscard]] bool write_raw(const std::vector<std::uint8_t>& frame);
  [[nodiscard]] ReadOutcome read(SteadyTime deadline);
  // Reads until `match` takes a message; the messages before it are returned too, the matching one last.
  [[nodiscard]] std::expected<std::vector<CollabMessage>, std::string> read_until(
      const std::function<bool(const CollabMessage&)>& match, SteadyTime deadline);
  // Reads and drops messages until the other side ends the stream or the connection; false at the deadline.
  [[nodiscard]] bool drained_to_end(SteadyTime deadline);
  void close();
};

// True once the other side closed the connection; reads nothing from its streams.
[[nodiscard]] bool connection_ended(transport::Connection& connection, SteadyTime deadline);

// A fresh loopback endpoint that only calls out.
[[nodiscard]] transport::Result<std::shared_ptr<transport::Endpoint>> bind_caller(transport::CollabTransport& net);

// Connects a fresh endpoint to the host the token names and opens the link's stream.
[[nodiscard]] std::expected<Link, std::string> open_link(transport::CollabTransport& net,
                                                         const proto::SessionToken& token, SteadyTime deadline);
// The Join and the host's first answer.
[[nodiscard]] ReadOutcome send_join(Link& link, const std::string& name, SteadyTime deadline);
// open_link and send_join; the host must answer with SessionInfo, whose identity the link then keeps.
[[nodiscard]] std::expected<Link, std::string> join_as(transport::CollabTransport& net,
                                                       const proto::SessionToken& token, const std::string& name,
                                                       SteadyTime deadline,
                                                       std::optional<proto::SessionInfo>* info = nullptr);

// A host that the test scripts: it binds a real endpoint and hands out its token.
class ScriptedHost {
 public:
  explicit ScriptedHost(transport::CollabTransport& net);
  [[nodiscard]] bool online() const { return endpoint_ != nullptr; }
  [[nodiscard]] proto::SessionToken token() const;
  [[nodiscard]] std::string token_text() const { return token().encode(); }
  [[nodiscard]] transport::Endpoint& endpoint() { return *endpoint_; }
  // The next joiner's link with its Join already read.
  [[nodiscard]] std::expected<Link, std::string> accept(SteadyTime deadline, proto::Join* join = nullptr);
  // SessionInfo naming the shared replay, then the catch-up a real host sends.
  [[nodiscard]] bool admit(Link& link, std::uint64_t user_id, const std::string& name);
  void close();

 private:
  std::shared_ptr<transport::Endpoint> endpoint_;
};

inline constexpr std::uint64_t SHARED_REPLAY_ID = 1;
[[nodiscard]] ReplayInfo shared_replay();

// What a relay saw in each direction: the largest datagram that carried a handshake packet (one with a
// long header), and every datagram's size.
struct DatagramSizes {
  std::size_t largest_handshake_to_client = 0;
  std::size_t largest_handshake_to_target = 0;
  std::vector<std::size_t> to_client;
  std::vector<std::size_t> to_target;
};

// Forwards datagrams between one client and a target on 127.0.0.1 and records their sizes. A datagram
// larger than the receiving side's limit is dropped, as a socket read into a buffer of that size would
// cut it and the packet would fail its checks.
class UdpRelay {
 public:
  UdpRelay(std::uint16_t target_port, std::size_t client_reads, std::size_t target_reads);
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;
  [[nodiscard]] transport::HostAddress address() const;
  [[nodiscard]] DatagramSizes sizes() const;

 private:
  void run(std::size_t client_reads, std::size_t target_reads);

  int client_socket_ = -1;
  int target_socket_ = -1;
  std::uint16_t port_ = 0;
  int stop_pipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  DatagramSizes sizes_;
  std::thread thread_;
};

// One frame (length prefix and zlib stream) around an archive built by hand.
[[nodiscard]] std::vector<std::uint8_t> frame_of_archive(const std::vector<std::uint8_t>& archive);
// A ShipTrailOverrides archive of `count` empty texts: eight bytes each on the wire, a std::string each
// once converted.
[[nodiscard]] std::vector<std::uint8_t> empty_texts_archive(std::uint32_t count);
[[nodiscard]] std::vector<std::uint8_t> encoded(const CollabMessage& message);

// A freehand stroke of `points` points; scattered ones do not compress, repeated ones do.
[[nodiscard]] Annotation stroke(std::size_t points, std::uint64_t seed, bool scattered);
[[nodiscard]] Annotation short_line(std::uint64_t id);

}  // namespace qh_collab_client::hostile
