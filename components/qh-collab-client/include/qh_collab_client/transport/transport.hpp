#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qh_collab_client/transport/clock.hpp"
#include "qh_collab_protocol/protocol/token.hpp"

namespace qh_collab_client::transport {

// The one application protocol (TLS ALPN) a collaboration endpoint speaks and accepts.
inline constexpr std::string_view COLLAB_ALPN = "/quillhaven-collab/2";

inline constexpr std::size_t KEY_SIZE = 32;
// An endpoint's identity: an Ed25519 public key.
using PublicKey = std::array<std::uint8_t, KEY_SIZE>;
// The 32-byte seed an Ed25519 key pair is derived from; only ever held in memory.
using SecretKey = std::array<std::uint8_t, KEY_SIZE>;

// A fresh secret from the process's secure random generator.
[[nodiscard]] SecretKey generate_secret_key();
[[nodiscard]] PublicKey public_key_of(const SecretKey& secret);

enum class ErrorKind : std::uint8_t {
  Bind,         // the socket could not be bound
  TimedOut,     // a deadline passed
  Closed,       // the endpoint, connection or stream was closed on this side, or gracefully by the peer
  Refused,      // the peer refused the connection or the connection attempt failed
  Rejected,     // the peer is not who the token says, or speaks another application protocol
  Reset,        // the peer reset the stream
  Io,           // any other failure of the network or of the transport
};

struct TransportError {
  ErrorKind kind = ErrorKind::Io;
  std::string text;
  // The application error code of a reset or a connection close, where the peer sent one.
  std::uint64_t code = 0;

  [[nodiscard]] const std::string& message() const { return text; }
};

template <typename T>
using Result = std::expected<T, TransportError>;

// A direct UDP address of an endpoint: the same type the join token lists.
using qh_collab_protocol::protocol::HostAddress;

// The host's address as the session shows it to its peers: its key and direct addresses as one JSON object,
// {"key":"<64 hex digits>","addresses":["192.168.1.5:4433","127.0.0.1:4433"]}.
struct EndpointAddress {
  PublicKey key{};
  std::vector<HostAddress> addresses;

  [[nodiscard]] std::string to_json() const;

  bool operator==(const EndpointAddress&) const = default;
};

// The sending half of a stream. Writes block while the stream's buffer is full, so a peer that stops reading
// holds the writer back instead of growing memory.
class SendStream {
 public:
  virtual ~SendStream() = default;
  // Queues all bytes in order; returns when the last one is queued (not when the peer has them).
  [[nodiscard]] virtual Result<void> write_all(std::span<const std::byte> bytes, Deadline deadline = {}) = 0;
  // Ends the stream after the queued bytes; the peer's reader then sees the end.
  [[nodiscard]] virtual Result<void> finish() = 0;
  // Abandons the stream; the peer's reader fails with ErrorKind::Reset and this code.
  virtual void reset(std::uint64_t code) = 0;
};

// The receiving half of a stream.
class RecvStream {
 public:
  virtual ~RecvStream() = default;
  // Reads at least one byte into `buffer` (waiting for it), or returns 0 once the peer has finished the
  // stream and every byte was read.
  [[nodiscard]] virtual Result<std::size_t> read(std::span<std::byte> buffer, Deadline deadline = {}) = 0;
  // Fills `buffer` completely; ErrorKind::Closed when the stream ends first.
  [[nodiscard]] Result<void> read_exact(std::span<std::byte> buffer, Deadline deadline = {});
  // Tells the peer to stop sending.
  virtual void stop(std::uint64_t code) = 0;
};

// One bidirectional stream, as two halves that may be used from two threads.
struct BiStream {
  std::unique_ptr<SendStream> send;
  std::unique_ptr<RecvStream> recv;
};

// A connection between two endpoints, established (handshake done, the host's key checked).
class Connection {
 public:
  virtual ~Connection() = default;
  [[nodiscard]] virtual Result<BiStream> open_bi(Deadline deadline = {}) = 0;
  [[nodiscard]] virtual Result<BiStream> accept_bi(Deadline deadline = {}) = 0;
  [[nodiscard]] virtual HostAddress remote_address() const = 0;
  // Closes the connection: calls on it and its streams, blocked ones too, return ErrorKind::Closed at once;
  // bytes already written still go out (for a short while), then the peer's calls fail with this code and
  // reason once they have read them.
  virtual void close(std::uint64_t code = 0, std::string_view reason = {}) = 0;
};

struct EndpointOptions {
  // The host's key; none makes a fresh one that is never stored (the joiner's).
  std::optional<SecretKey> secret_key;
  std::string alpn{COLLAB_ALPN};
  // UDP port to bind on every interface; 0 picks a free one.
  std::uint16_t port = 0;
  // Bind to 127.0.0.1 only (tests, benchmarks).
  bool loopback_only = false;
  // An incoming connection that has not finished its handshake by then is dropped; the accept loop is never
  // held up by it.
  Duration handshake_timeout = std::chrono::seconds(5);
  // A joiner's endpoint takes no incoming connections: it only connects out.
  bool accept_incoming = true;
};

// One endpoint per session. Its network work runs on a thread of its own; every call is thread-safe.
class Endpoint {
 public:
  virtual ~Endpoint() = default;
  [[nodiscard]] virtual PublicKey public_key() const = 0;
  // Waits until the endpoint is bound and knows its addresses; ErrorKind::Closed after close().
  [[nodiscard]] virtual Result<void> wait_online(Deadline deadline = {}) = 0;
  [[nodiscard]] virtual bool is_online() const = 0;
  // The direct addresses peers can reach: interface addresses with the UDP port, loopback last.
  [[nodiscard]] virtual std::vector<HostAddress> direct_addresses() const = 0;
  // The address and port that the STUN server `server` ("host:port") sees this endpoint's socket at: behind a
  // router, its public address. Only the QUIC endpoint has a socket to ask from.
  [[nodiscard]] virtual Result<HostAddress> reflexive_address(const std::string& server, Deadline deadline = {}) {
    (void)server;
    (void)deadline;
    return std::unexpected(TransportError{ErrorKind::Io, "This transport has no public address", 0});
  }
  [[nodiscard]] EndpointAddress address() const { return {public_key(), direct_addresses()}; }
  // The next incoming connection whose handshake has finished; ErrorKind::Closed once the endpoint accepts
  // no more connections. A failed handshake is reported here as an error and the next call goes on.
  [[nodiscard]] virtual Result<std::shared_ptr<Connection>> accept(Deadline deadline = {}) = 0;
  // Connects to the endpoint with `host_key`, trying `addresses` in order within the deadline. The host is
  // accepted only when its certificate carries `host_key` and it speaks this endpoint's protocol.
  [[nodiscard]] virtual Result<std::shared_ptr<Connection>> connect(const PublicKey& host_key,
                                                                    std::span<const HostAddress> addresses,
                                                                    Deadline deadline = {}) = 0;
  // Graceful close: closes every connection, lets their last packets go out and stops the thread. Blocked
  // calls return ErrorKind::Closed. Idempotent.
  virtual void close() = 0;
};

// The peer-to-peer transport a session builds its endpoint with.
class CollabTransport {
 public:
  virtual ~CollabTransport() = default;
  // Fills "Failed to bind {} endpoint: ...".
  [[nodiscard]] virtual std::string_view name() const = 0;
  [[nodiscard]] virtual Result<std::shared_ptr<Endpoint>> bind(const EndpointOptions& options) = 0;
  // The clock of every limit of this transport and of the sessions that use it.
  [[nodiscard]] virtual Clock& clock() = 0;
};

}  // namespace qh_collab_client::transport
