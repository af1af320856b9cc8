/*
 * Gathers outgoing datagrams back to back in one buffer and hands them to the kernel in few calls,
 * and reads incoming ones the same way. A sender goes through reserve() and commit(), or queue(),
 * and then flush(), which sends from next_ onwards and empties the queue only once everything has
 * gone. Sending and receiving each hold their own DatagramIo, which only steps down: from trains
 * cut by the kernel, to batches of messages, to one call per datagram. Step-downs happen in the
 * constructor or when a call is refused, and stay for the socket's life.
 */
#include "datagram_socket.hpp"

#include <netinet/udp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <spdlog/spdlog.h>

#include "krev_core/logging.hpp"

namespace qh_collab_client::transport {

namespace {

bool same_destination(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// ENOBUFS counts as full too, so the datagram stays queued instead of being dropped like one the
// network refuses.
bool socket_is_full(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == ENOBUFS; }

}  // namespace

// A socket that starts OneByOne never steps up, so one receive buffer of 64 KiB is enough;
// otherwise each of the 32 messages of a batch gets its own, 2 MiB in all.
DatagramSocket::DatagramSocket(int socket, DatagramIo io)
    : socket_(socket),
      sending_(io),
      receiving_(io),
      send_bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(SEND_BATCH_BYTES)),
      receive_bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(
          io == DatagramIo::OneByOne ? RECEIVE_BUFFER : RECEIVE_BATCH * RECEIVE_BUFFER)) {
  queued_.reserve(SEND_BATCH);
  if (io != DatagramIo::Fastest) {
    return;
  }
  // A kernel without segmentation offload knows neither option.
  int segment = 0;
  socklen_t length = sizeof segment;
  // Sending only probes for the option, since each train carries its segment size in a control
  // message; receiving has to switch UDP_GRO on for the whole socket.
  if (::getsockopt(socket_, SOL_UDP, UDP_SEGMENT, &segment, &length) != 0) {
    sending_ = DatagramIo::Batched;
  }
  const int on = 1;
  if (::setsockopt(socket_, SOL_UDP, UDP_GRO, &on, sizeof on) != 0) {
    receiving_ = DatagramIo::Batched;
  }
}

std::uint8_t* DatagramSocket::reserve(std::size_t size) {
  // used_ never exceeds SEND_BATCH_BYTES as long as commit() takes no more than was reserved, so
  // the subtraction cannot wrap. With 262000 bytes used, 144 are left and a request for 200 gets
  // nullptr. Room comes back only when a flush has sent the whole queue.
  if (queued_.size() >= SEND_BATCH || SEND_BATCH_BYTES - used_ < size) {
    return nullptr;
  }
  return send_bytes_.get() + used_;
}

void DatagramSocket::commit(std::size_t size, const sockaddr_in& to) {
  // The offset is the old end of the buffer, so neighbours in the queue are neighbours in memory;
  // flush_batched() relies on this to send a train as one vector.
  queued_.push_back({used_, size, to});
  used_ += size;
}

bool DatagramSocket::queue(std::span<const std::uint8_t> datagram, const sockaddr_in& to) {
  std::uint8_t* room = reserve(datagram.size());
  if (room == nullptr) {
    return false;
  }
  std::memcpy(room, datagram.data(), datagram.size());
  commit(datagram.size(), to);
  return true;
}

bool DatagramSocket::flush() {
  // An empty queue makes no system call and clears blocked_.
  blocked_ = unsent() && !(sending_ == DatagramIo::OneByOne ? flush_one_by_one() : flush_batched());
  if (blocked_) {
    return false;
  }
  queued_.clear();
  next_ = 0;
  used_ = 0;
  return true;
}

// Returns the index after the last datagram that can share a train with `first`. Sizes 1200, 1200,
// 700, 1200 to one address give first + 3: the 700 joins and ends the train. With 1200 bytes each,
// 54 fit (64800 bytes), as a 55th would pass TRAIN_BYTES, 65507.
std::size_t DatagramSocket::train_end(std::size_t first) const {
  const Queued& head = queued_[first];
  std::size_t end = first + 1;
  std::size_t bytes = head.size;
  while (end < queued_.size() && end - first < SEND_BATCH) {
    const Queued& next = queued_[end];
    if (next.size > head.size || !same_destination(next.to, head.to) || bytes + next.size > TRAIN_BYTES) {
      break;
    }
    bytes += next.size;
    ++end;
    // The kernel cuts a train at every head.size bytes, so nothing may follow a shorter datagram.
    if (next.size < head.size) {
      break;
    }
  }
  return end;
}

bool DatagramSocket::flush_batched() {
  std::array<mmsghdr, SEND_BATCH> headers;
  std::array<iovec, SEND_BATCH> vectors;
  std::array<Control, SEND_BATCH> controls;
  std::array<std::size_t, SEND_BATCH> ends;
  while (unsent()) {
    // Queued datagrams lie one after the other, so a train is one vector.
    unsigned count = 0;
    for (std::size_t first = next_; first < queued_.size() && count < SEND_BATCH; ++count) {
      const std::size_t end = sending_ == DatagramIo::Fastest ? train_end(first) : first + 1;
      Queued& head = queued_[first];
      const Queued& last = queued_[end - 1];
      // For 1200, 1200 and 700 bytes from offset 0 the length is 2400 + 700 - 0 = 3100.
      vectors[count] = {send_bytes_.get() + head.offset, last.offset + last.size - head.offset};
      msghdr& message = headers[count].msg_hdr;
      message = {};
      message.msg_name = &head.to;
      message.msg_namelen = sizeof head.to;
      message.msg_iov = &vectors[count];
      message.msg_iovlen = 1;
      // A lone datagram carries no control message, which is also how the refusal check below
      // tells a train from a single one.
      if (end - first > 1) {
        message.msg_control = controls[count].bytes;
        message.msg_controllen = CMSG_SPACE(sizeof(std::uint16_t));
        cmsghdr* control = CMSG_FIRSTHDR(&message);
        control->cmsg_level = SOL_UDP;
        control->cmsg_type = UDP_SEGMENT;
        control->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        // Fits 16 bits, because a train of two or more stays within TRAIN_BYTES.
        const auto segment = static_cast<std::uint16_t>(head.size);
        std::memcpy(CMSG_DATA(control), &segment, sizeof segment);
      }
      ends[count] = end;
      first = end;
    }
    const int sent = ::sendmmsg(socket_, headers.data(), count, 0);
    if (sent > 0) {
      // The call may take only the first messages. If they end at 3, 5 and 6 and two were sent,
      // next_ becomes 5 and the next pass builds its headers from there.
      next_ = ends[static_cast<std::size_t>(sent) - 1];
      continue;
    }
    // sendmmsg reports an error only when its first message fails, so the code is about headers[0]
    // and the datagrams up to ends[0].
    const int code = errno;
    if (code == EINTR) {
      continue;
    }
    if (socket_is_full(code)) {
      return false;
    }
    if (code == ENOSYS) {
      sending_ = DatagramIo::OneByOne;
      return flush_one_by_one();
    }
    // A device without checksum offload, or a path narrower than the train's datagrams: from now on this socket
    // sends datagram by datagram.
    if ((code == EIO || code == EINVAL) && headers[0].msg_hdr.msg_controllen > 0) {
      krev_core::logging::get("qh_collab_client::transport")
          ->info("UDP segmentation offload refused ({}); sending datagrams in batches", std::strerror(code));
      // next_ has not moved, so the refused train goes out again, now as single datagrams.
      sending_ = DatagramIo::Batched;
      continue;
    }
    // Refused otherwise (an unreachable network): lost, as any datagram may be; QUIC sends again or times out.
    next_ = ends[0];
  }
  return true;
}

bool DatagramSocket::flush_one_by_one() {
  while (unsent()) {
    const Queued& datagram = queued_[next_];
    const auto sent = ::sendto(socket_, send_bytes_.get() + datagram.offset, datagram.size, 0,
                               reinterpret_cast<const sockaddr*>(&datagram.to), sizeof datagram.to);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (socket_is_full(errno)) {
        return false;
      }
    }
    // Reached after a refusal as well: that datagram is given up so it cannot hold back those
    // behind it.
    ++next_;
  }
  return true;
}

std::size_t DatagramSocket::receive(std::size_t limit, const Deliver& deliver) {
  return receiving_ == DatagramIo::OneByOne ? receive_one_by_one(limit, deliver) : receive_batched(limit, deliver);
}

std::size_t DatagramSocket::receive_batched(std::size_t limit, const Deliver& deliver) {
  std::size_t count = 0;
  while (count < limit) {
    // The kernel overwrites the name and control lengths, so every header is set up again before
    // each call.
    for (std::size_t i = 0; i < RECEIVE_BATCH; ++i) {
      receive_vectors_[i] = {receive_bytes_.get() + i * RECEIVE_BUFFER, RECEIVE_BUFFER};
      msghdr& message = receive_headers_[i].msg_hdr;
      message = {};
      message.msg_name = &senders_[i];
      message.msg_namelen = sizeof senders_[i];
      message.msg_iov = &receive_vectors_[i];
      message.msg_iovlen = 1;
      if (receiving_ == DatagramIo::Fastest) {
        message.msg_control = receive_controls_[i].bytes;
        message.msg_controllen = sizeof receive_controls_[i].bytes;
      }
    }
    const int got = ::recvmmsg(socket_, receive_headers_.data(), RECEIVE_BATCH, 0, nullptr);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == ENOSYS) {
        receiving_ = DatagramIo::OneByOne;
        return count + receive_one_by_one(limit - count, deliver);
      }
      // An empty socket ends here with EAGAIN; what earlier passes delivered still counts.
      return count;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
      msghdr& message = receive_headers_[i].msg_hdr;
      const std::size_t length = std::min<std::size_t>(receive_headers_[i].msg_len, RECEIVE_BUFFER);
      if (length == 0 || senders_[i].sin_family != AF_INET) {
        continue;
      }
      // A train the kernel kept together arrives with the size of its datagrams; the last may be shorter.
      std::size_t segment = length;
      for (cmsghdr* control = CMSG_FIRSTHDR(&message); control != nullptr; control = CMSG_NXTHDR(&message, control)) {
        if (control->cmsg_level == SOL_UDP && control->cmsg_type == UDP_GRO) {
          // The kernel passes the received segment size as an int, while sending takes 16 bits.
          int size = 0;
          std::memcpy(&size, CMSG_DATA(control), sizeof size);
          // A segment of zero would keep the loop below from advancing.
          if (size > 0) {
            segment = static_cast<std::size_t>(size);
          }
        }
      }
      const std::uint8_t* data = receive_bytes_.get() + i * RECEIVE_BUFFER;
      // 3100 bytes with a segment of 1200 are delivered as 1200, 1200 and 700. Without a control
      // message the segment is the whole length and there is one delivery. The spans point into
      // the receive buffer, which the next read overwrites, so `deliver` must copy what it keeps.
      for (std::size_t offset = 0; offset < length; offset += segment) {
        deliver({data + offset, std::min(segment, length - offset)}, senders_[i]);
        ++count;
      }
    }
    // Fewer than asked for: the socket is empty.
    if (static_cast<std::size_t>(got) < RECEIVE_BATCH) {
      break;
    }
  }
  return count;
}

std::size_t DatagramSocket::receive_one_by_one(std::size_t limit, const Deliver& deliver) {
  std::size_t count = 0;
  // Interrupted calls and skipped datagrams use up attempts too, so the loop makes at most `limit`
  // calls.
  for (std::size_t attempt = 0; attempt < limit; ++attempt) {
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    const auto received = ::recvfrom(socket_, receive_bytes_.get(), RECEIVE_BUFFER, 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_length);
    if (received < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (received == 0 || from.sin_family != AF_INET) {
      continue;
    }
    deliver({receive_bytes_.get(), static_cast<std::size_t>(received)}, from);
    ++count;
  }
  return count;
}

}  // namespace qh_collab_client::transport
