#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

// Faults an in-memory endpoint can be given, at bind or at any time later.
struct MemoryFaults {
  // wait_online never succeeds.
  bool never_online = false;
  // accept() fails once for each incoming connection ("accept failed"); the connecting side is refused.
  bool accept_error = false;
  // Connections to this endpoint never finish their handshake: connect() runs into its deadline and accept()
  // never sees them.
  bool stall_handshake = false;
  // write_all() on this endpoint's streams fails ("write failed").
  bool write_failure = false;
  // Reads on this endpoint's streams fail with ErrorKind::Reset and the text "reset" once the bytes already
  // buffered have been read.
  bool reset_reads = false;
  // Reads on this endpoint's streams end cleanly (0) once the bytes already buffered have been read.
  bool finish_reads = false;
};

// Endpoints in one process, found by their public key; streams are bounded byte pipes. Every limit follows
// the given clock, so a ManualClock runs time-outs at once.
class MemoryTransport final : public CollabTransport {
 public:
  static constexpr std::size_t DEFAULT_PIPE_CAPACITY = 1 << 20;

  explicit MemoryTransport(std::shared_ptr<Clock> clock = steady_clock(),
                           std::size_t pipe_capacity = DEFAULT_PIPE_CAPACITY);
  ~MemoryTransport() override;
  MemoryTransport(const MemoryTransport&) = delete;
  MemoryTransport& operator=(const MemoryTransport&) = delete;

  [[nodiscard]] std::string_view name() const override { return "in-memory"; }
  [[nodiscard]] Result<std::shared_ptr<Endpoint>> bind(const EndpointOptions& options) override;
  [[nodiscard]] Clock& clock() override { return *clock_; }

  // Faults that the next endpoint bound with this key starts with (and the current one gets at once).
  void set_faults(const PublicKey& key, const MemoryFaults& faults);
  // Endpoints bound from now on have this address (another one of 127/8 stands for another machine).
  void bind_at(std::array<std::uint8_t, 4> ip);
  // Makes the next bind fail with ErrorKind::Bind.
  void fail_next_bind(std::string text);

  // Bytes held in all pipes right now; stays bounded by the pipe capacity per stream direction.
  [[nodiscard]] std::size_t buffered_bytes() const;

  struct Shared;

 private:
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace qh_collab_client::transport
