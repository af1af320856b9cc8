#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "qh_collab_client/transport/quic_transport.hpp"

namespace qh_collab_client::transport {

// The datagrams of one non-blocking IPv4 UDP socket, sent and read in batches: an endpoint's thread queues what
// it writes in a wake-up, then hands the socket as few system calls as the kernel allows. Not thread-safe; the
// socket stays its owner's.
class DatagramSocket {
 public:
  // Most datagrams, and bytes, queued at once; room enough for one datagram of the largest size.
  static constexpr std::size_t SEND_BATCH = 64;
  static constexpr std::size_t SEND_BATCH_BYTES = 256 << 10;
  // Messages read per system call, each into a buffer that holds the largest datagram or a train of them.
  static constexpr std::size_t RECEIVE_BATCH = 32;
  static constexpr std::size_t RECEIVE_BUFFER = 65536;
  // What one train may carry: an IPv4 packet's limit less the IP and UDP headers.
  static constexpr std::size_t TRAIN_BYTES = 65535 - 20 - 8;

  using Deliver = std::function<void(std::span<const std::uint8_t> datagram, const sockaddr_in& from)>;

  DatagramSocket(int socket, DatagramIo io);
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  // Room at the end of the queue for a datagram of up to `size` bytes, or nullptr when the queue cannot take it.
  // It stays the room for the next datagram until commit() or queue().
  [[nodiscard]] std::uint8_t* reserve(std::size_t size);
  // The first `size` bytes at the last reserve() are the next datagram, to `to`.
  void commit(std::size_t size, const sockaddr_in& to);
  // Queues a copy; false, and nothing queued, when the queue cannot take it.
  bool queue(std::span<const std::uint8_t> datagram, const sockaddr_in& to);

  // Sends what is queued. False when the socket takes no more for now: the rest stays queued, in order, for the
  // next flush once it is writable. A datagram the network refuses otherwise is lost, as any may be.
  bool flush();
  // The last flush left datagrams that the socket would not take: they wait for it to be writable.
  [[nodiscard]] bool blocked() const { return blocked_; }

  // Reads what has arrived, until the socket is empty or `limit` datagrams (passed by at most what the last read
  // call returned), and hands each datagram to `deliver` with its sender. Returns how many it read.
  std::size_t receive(std::size_t limit, const Deliver& deliver);

  // The ways in use now, after any step down.
  [[nodiscard]] DatagramIo sending() const { return sending_; }
  [[nodiscard]] DatagramIo receiving() const { return receiving_; }

 private:
  struct Queued {
    std::size_t offset = 0;
    std::size_t size = 0;
    sockaddr_in to{};
  };
  // Room for the one control message a message carries (UDP_SEGMENT out, UDP_GRO in).
  struct alignas(cmsghdr) Control {
    std::uint8_t bytes[CMSG_SPACE(sizeof(int))];
  };

  // Datagrams next_..end of one train: same size and destination, the last may be shorter.
  [[nodiscard]] bool unsent() const { return next_ < queued_.size(); }
  [[nodiscard]] std::size_t train_end(std::size_t first) const;
  bool flush_batched();
  bool flush_one_by_one();
  std::size_t receive_batched(std::size_t limit, const Deliver& deliver);
  std::size_t receive_one_by_one(std::size_t limit, const Deliver& deliver);

  int socket_;
  DatagramIo sending_;
  DatagramIo receiving_;
  std::unique_ptr<std::uint8_t[]> send_bytes_;
  std::size_t used_ = 0;
  std::vector<Queued> queued_;
  std::size_t next_ = 0;
  bool blocked_ = false;

  std::unique_ptr<std::uint8_t[]> receive_bytes_;
  std::array<mmsghdr, RECEIVE_BATCH> receive_headers_{};
  std::array<iovec, RECEIVE_BATCH> receive_vectors_{};
  std::array<sockaddr_in, RECEIVE_BATCH> senders_{};
  std::array<Control, RECEIVE_BATCH> receive_controls_{};
};

}  // namespace qh_collab_client::transport
