// Frames of 1 MiB from a host to a joiner over loopback QUIC against the same bytes over a loopback TCP
// socket, in interleaved rounds; QUIC should take at most 1.5 times as long. The argument is the datagram size
// both ends advertise: 1452 fits an Ethernet path, so QUIC moves what it would between two machines; 0 keeps
// the default options, with which the program sends loopback's own 64 KiB datagrams.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <atomic>
#include <cstring>
#include <future>
#include <stdexcept>
#include <vector>

#include "qh_collab_client/transport/quic_transport.hpp"
#include "support/interleaved.hpp"

namespace {

namespace tr = qh_collab_client::transport;

constexpr std::size_t FRAME_SIZE = 1 << 20;
// One timed transfer is 16 frames, or 16 MiB, on each of the links compared here.
constexpr int FRAMES_PER_TRANSFER = 16;

std::vector<std::byte> frame_bytes() {
  std::vector<std::byte> frame(FRAME_SIZE);
  std::uint32_t x = 0x12345678;
  for (auto& byte : frame) {
    // The multiplication wraps modulo 2^32, which is defined for unsigned values, and the fixed
    // seed gives the same bytes in each run. The top byte is taken because the low bits of such a
    // generator repeat after short periods.
    x = x * 1664525 + 1013904223;
    byte = static_cast<std::byte>(x >> 24);
  }
  return frame;
}

tr::QuicOptions options_for(std::int64_t udp_payload) {
  tr::QuicOptions options;
  // Zero or a negative argument leaves the field as QuicOptions sets it.
  if (udp_payload > 0) options.max_udp_payload_size = static_cast<std::size_t>(udp_payload);
  return options;
}

// Both ends live in this process and share one transport. Members are destroyed in reverse order,
// so streams go before connections, connections before endpoints, and the transport last.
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
    // The host is given a key because the joiner has to name the host's public key to connect. The
    // joiner is bound without one.
    host = transport->bind({.secret_key = tr::generate_secret_key(), .loopback_only = true}).value();
    joiner = transport->bind({.secret_key = std::nullopt, .loopback_only = true}).value();
    joiner_connection = joiner->connect(host->public_key(), host->direct_addresses()).value();
    joiner_stream = joiner_connection->open_bi().value();
    // Opening a QUIC stream sends nothing by itself: the peer learns of it from the first data.
    // Without this byte accept_bi would have no stream to return.
    const std::byte hello[1] = {std::byte{1}};
    if (!joiner_stream.send->write_all(hello)) throw std::runtime_error("QUIC write failed");
    host_connection = host->accept().value();
    host_stream = host_connection->accept_bi().value();
    // Takes the greeting off the stream. The frames then travel the other way, from the host's
    // send side to the joiner's receive side.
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
    // The port was left at zero, so bind picks a free one; getsockname then writes it into
    // `address`, which the connect below uses.
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("TCP listen failed");
    }
    receiver = ::socket(AF_INET, SOCK_STREAM, 0);
    // Connecting before accept works on one thread because the kernel completes the handshake for
    // a listening socket and queues the connection.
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
  // The destructor closes both descriptors, so a copy would close them a second time, perhaps
  // after the numbers had been given to other files.
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;
};

void tcp_transfer(benchmark::State& state, const TcpLink& tcp, const std::vector<std::byte>& frame,
                  std::vector<std::byte>& received) {
  // Writing needs its own thread: a transfer is larger than the socket buffers, so a single thread
  // would block in send with nobody receiving.
  auto writing = std::async(std::launch::async, [&] {
    for (int i = 0; i < FRAMES_PER_TRANSFER; ++i) {
      std::size_t done = 0;
      while (done < frame.size()) {
        // A stream socket may take just part of what is offered, so the loop carries on from the
        // bytes already sent. The receiving loop does the same for short reads.
        const auto sent = ::send(tcp.sender, frame.data() + done, frame.size() - done, 0);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
      }
    }
    return true;
  });
  for (int i = 0; i < FRAMES_PER_TRANSFER; ++i) {
    std::size_t done = 0;
    // The receiver counts by the size of `received`, which must equal the frame's size for both
    // sides to agree on the total. Each frame overwrites the one before.
    while (done < received.size()) {
      const auto got = ::recv(tcp.receiver, received.data() + done, received.size() - done, 0);
      if (got <= 0) {
        state.SkipWithError("TCP read failed");
        break;
      }
      done += static_cast<std::size_t>(got);
    }
  }
  // get() waits for the writer to finish, so the thread no longer uses the socket or the frame
  // when this function returns.
  if (!writing.get()) state.SkipWithError("TCP write failed");
  benchmark::DoNotOptimize(received.data());
}

void report_rates(benchmark::State& state, const char* subject) {
  const double bytes = static_cast<double>(FRAME_SIZE) * FRAMES_PER_TRANSFER;
  // Must run after interleaved, which leaves the two times in these counters. They are read as
  // microseconds per transfer: 8,000 gives 16 MiB / 0.008 s = 2,000 MiB/s.
  state.counters[subject] = bytes / (1 << 20) / (state.counters["subject_us"] / 1e6);
  state.counters["tcp_MiB_per_s"] = bytes / (1 << 20) / (state.counters["baseline_us"] / 1e6);
}

void BM_FramesOverQuicAgainstTcp(benchmark::State& state) {
  // Static, so the bytes are made once and shared by the runs of this benchmark. The links are
  // opened before the rounds begin, which keeps the handshakes out of the transfers.
  static const auto frame = frame_bytes();
  QuicLink quic(state.range(0));
  TcpLink tcp;
  std::vector<std::byte> received(FRAME_SIZE);

  const auto over_quic = [&] {
    // As with TCP, one thread writes while this one reads, so the two sides of the comparison have
    // the same shape.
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
  const auto over_tcp = [&] { tcp_transfer(state, tcp, frame, received); };
  qh_bench::interleaved(state, 1, over_quic, over_tcp);
  report_rates(state, "quic_MiB_per_s");
}
BENCHMARK(BM_FramesOverQuicAgainstTcp)
    ->ArgName("udp_payload")
    ->Arg(1452)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

namespace {

// What any QUIC stack must do for the same bytes in datagrams of the same size, with nothing of ngtcp2 and no
// copies: AES-128-GCM (the suite the endpoints agree on) and header protection through GnuTLS as ngtcp2's
// crypto layer calls it, over a UDP socket with segmentation offload both ways, one thread a side like TCP's.
// Its ratio to TCP is a floor under BM_FramesOverQuicAgainstTcp at that size.
constexpr std::size_t SHORT_HEADER = 1 + 16 + 4;  // flags, connection id, packet number
// The length of GCM's authentication tag. With the header it costs 37 bytes a packet, so 1,452
// bytes on the wire carry 1,415 of data. A 1 MiB frame then takes 742 packets, the last with 61
// bytes of data.
constexpr std::size_t TAG = 16;
constexpr std::size_t FLOOR_IN_FLIGHT = 1 << 20;  // below the socket's buffer, so that nothing is dropped
constexpr int FLOOR_SOCKET_BUFFER = 4 << 20;

// Holds one keyed context for packet contents and one for headers. Two instances have the same
// fixed keys, so one can open what the other seals. Each thread uses its own instance, because
// making a mask changes the state of the cipher handle.
struct Crypto {
  gnutls_aead_cipher_hd_t aead = nullptr;
  gnutls_cipher_hd_t hp = nullptr;

  Crypto() {
    std::uint8_t key_bytes[16] = {1, 2, 3};
    std::uint8_t hp_bytes[16] = {4, 5, 6};
    std::uint8_t iv[16] = {};
    gnutls_datum_t key{key_bytes, sizeof key_bytes};
    gnutls_datum_t hp_key{hp_bytes, sizeof hp_bytes};
    gnutls_datum_t hp_iv{iv, sizeof iv};
    if (gnutls_aead_cipher_init(&aead, GNUTLS_CIPHER_AES_128_GCM, &key) != 0 ||
        gnutls_cipher_init(&hp, GNUTLS_CIPHER_AES_128_CBC, &hp_key, &hp_iv) != 0) {
      throw std::runtime_error("GnuTLS cipher setup failed");
    }
  }
  ~Crypto() {
    gnutls_aead_cipher_deinit(aead);
    gnutls_cipher_deinit(hp);
  }
  Crypto(const Crypto&) = delete;
  Crypto& operator=(const Crypto&) = delete;

  // Exclusive-ors the packet number, high byte first, into the last eight bytes of a constant
  // vector, as QUIC does. Number 258 (0x0102) turns the last two bytes from 5a 5a into 5b 58.
  // Sealing and opening must use the same number, or the tag will not match.
  static void nonce(std::uint64_t number, std::uint8_t (&out)[12]) {
    std::memset(out, 0x5a, sizeof out);
    for (int i = 0; i < 8; ++i) out[11 - i] ^= static_cast<std::uint8_t>(number >> (8 * i));
  }
  // The mask from a 16-byte sample, one AES block as ngtcp2's GnuTLS layer makes it.
  void mask(const std::uint8_t* sample, std::uint8_t* header) {
    std::uint8_t zero[16] = {};
    std::uint8_t block[16];
    // CBC over one block with a zero vector is plain AES of that block, which is what the mask
    // needs. The vector is set on each call because CBC would otherwise chain in the previous
    // result.
    gnutls_cipher_set_iv(hp, zero, sizeof zero);
    gnutls_cipher_encrypt2(hp, sample, 16, block, sizeof block);
    // In a short header the low five bits of the first byte are protected, and the upper three
    // stay readable.
    header[0] ^= block[0] & 0x1f;
    // Covers the packet number, bytes 17 to 20 of the header, with mask bytes 1 to 4. As this is
    // an exclusive or, applying the same mask again restores the header.
    for (int i = 0; i < 4; ++i) header[SHORT_HEADER - 4 + i] ^= block[1 + i];
  }
  // The caller fills in the header first and provides room for header, data and tag. The header is
  // authenticated but not encrypted, and the ciphertext with its tag is written right after it.
  bool seal(std::uint64_t number, std::uint8_t* packet, const std::byte* data, std::size_t length) {
    std::uint8_t iv[12];
    nonce(number, iv);
    // Capacity on the way in, bytes written on the way out.
    std::size_t sealed = length + TAG;
    if (gnutls_aead_cipher_encrypt(aead, iv, sizeof iv, packet, SHORT_HEADER, TAG, data, length, packet + SHORT_HEADER,
                                   &sealed) != 0) {
      return false;
    }
    // The mask comes last because its sample is the first 16 bytes of ciphertext, and because the
    // tag covers the header in its unmasked form. The tag alone fills a sample, so even one byte
    // of data leaves enough to read.
    mask(packet + SHORT_HEADER, packet);
    return true;
  }
  // `packet` holds at least the header and the sample; the rest of the ciphertext is read from `body` (the
  // packet itself unless given).
  bool open(std::uint64_t number, std::uint8_t* packet, std::size_t size, std::byte* into,
            const std::uint8_t* body = nullptr) {
    // The reverse order of sealing: the header must be unmasked before decryption, which checks it
    // against the tag. This changes `packet` in place, so opening the same buffer twice would mask
    // the header again and fail.
    mask(packet + SHORT_HEADER, packet);
    std::uint8_t iv[12];
    nonce(number, iv);
    // The subtraction is unsigned, so `size` must be at least 37. `into` needs room for the
    // result: 1,415 bytes for a packet of 1,452.
    std::size_t length = size - SHORT_HEADER - TAG;
    return gnutls_aead_cipher_decrypt(aead, iv, sizeof iv, packet, SHORT_HEADER, TAG,
                                      (body != nullptr ? body : packet) + SHORT_HEADER, size - SHORT_HEADER, into,
                                      &length) == 0;
  }
};

struct UdpLink {
  int sender = -1;
  int receiver = -1;
  UdpLink() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &FLOOR_SOCKET_BUFFER, sizeof FLOOR_SOCKET_BUFFER);
    ::setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &FLOOR_SOCKET_BUFFER, sizeof FLOOR_SOCKET_BUFFER);
    // The receiver is bound first so that getsockname can supply its port to the sender's connect.
    // UDP_GRO lets the kernel return several datagrams in one read, with their size in a control
    // message. The connected sender needs no address on its messages.
    if (::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::setsockopt(receiver, SOL_UDP, UDP_GRO, &on, sizeof on) != 0 ||
        ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("UDP setup failed");
    }
  }
  ~UdpLink() {
    ::close(sender);
    ::close(receiver);
  }
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;
};

// One 64 KiB train (or one datagram, when larger than half of it) per system call each way.
bool floor_transfer(std::size_t udp_payload, Crypto& sealing, Crypto& opening, const UdpLink& udp,
                    const std::vector<std::byte>& frame, std::vector<std::byte>& received) {
  const std::size_t data_per_packet = udp_payload - SHORT_HEADER - TAG;
  const std::size_t total = frame.size() * FRAMES_PER_TRANSFER;
  // With 1,452 bytes a train holds 44 packets, or 63,888 bytes, below the limit of one UDP send.
  // With 65,000 it holds one.
  const std::size_t per_train = std::max<std::size_t>(1, 65000 / udp_payload);
  // The plaintext bytes opened so far. The receiver publishes the count and the sender waits on
  // it, since UDP itself does not hold a fast sender back.
  std::atomic<std::uint64_t> opened{0};
  auto sending = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> train(per_train * udp_payload);
    std::uint64_t number = 0;
    for (std::size_t offset = 0; offset < total;) {
      std::size_t bytes = 0;
      std::size_t packets = 0;
      for (; packets < per_train && offset < total; ++packets) {
        const std::size_t at = offset % frame.size();
        // A packet stops at the end of its frame, so the receiver can decrypt straight into its
        // buffer without splitting a packet over the wrap.
        const std::size_t length = std::min(data_per_packet, frame.size() - at);
        std::uint8_t* packet = train.data() + bytes;
        // The header carries no real packet number: both sides count from zero instead. A lost or
        // reordered datagram therefore gets the wrong nonce and does not open.
        std::memset(packet, 0x40, SHORT_HEADER);
        if (!sealing.seal(number++, packet, frame.data() + at, length)) return false;
        bytes += SHORT_HEADER + length + TAG;
        offset += length;
        // A short last packet of a frame ends the train: segments after it would be cut at its size.
        if (length < data_per_packet) {
          // The break skips the loop's own increment, so the short packet is counted here. At
          // 1,452 bytes a frame goes out as 16 trains of 44 and one of 38, whose last packet is 98
          // bytes long.
          ++packets;
          break;
        }
      }
      // Holds the train back until at most 1 MiB, this train included, is waiting to be opened.
      // wait returns at once if the count has changed since it was read, so an update between the
      // load and the wait is not missed.
      for (std::uint64_t seen = opened.load(); offset - seen > FLOOR_IN_FLIGHT; seen = opened.load()) {
        opened.wait(seen);
      }
      iovec vector{train.data(), bytes};
      // CMSG_SPACE counts the padding around the control message, and the alignment lets the bytes
      // be accessed as a cmsghdr.
      alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
      msghdr message{};
      message.msg_iov = &vector;
      message.msg_iovlen = 1;
      // A lone packet goes out as an ordinary datagram, without the segment size.
      if (packets > 1) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        auto* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_UDP;
        header->cmsg_type = UDP_SEGMENT;
        header->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        // The kernel cuts the train every udp_payload bytes, so each packet but the last must have
        // exactly that length. The option takes a 16-bit value, which both sizes used here fit.
        const auto segment = static_cast<std::uint16_t>(udp_payload);
        std::memcpy(CMSG_DATA(header), &segment, sizeof segment);
      }
      // A datagram send takes the whole message or fails, so there is no remainder to resend as
      // there is with TCP.
      if (::sendmsg(udp.sender, &message, 0) != static_cast<ssize_t>(bytes)) return false;
    }
    return true;
  });
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t number = 0;
  std::size_t offset = 0;
  bool ok = true;
  while (ok && offset < total) {
    pollfd ready{udp.receiver, POLLIN, 0};
    if (::poll(&ready, 1, 2000) != 1) {
      ok = false;  // a datagram lost: the floor is not measured
      break;
    }
    iovec vector{buffer.data(), buffer.size()};
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const auto got = ::recvmsg(udp.receiver, &message, 0);
    if (got <= 0) {
      ok = false;
      break;
    }
    // Without a UDP_GRO message the read holds a single datagram, and the whole of it is one
    // segment.
    std::size_t segment = static_cast<std::size_t>(got);
    for (auto* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_UDP && header->cmsg_type == UDP_GRO) {
        // On receipt the segment size arrives as an int, unlike the 16-bit value used for sending.
        int size = 0;
        std::memcpy(&size, CMSG_DATA(header), sizeof size);
        segment = static_cast<std::size_t>(size);
      }
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += segment) {
      // The last segment may be shorter. A merged train of 38 packets is 37 * 1,452 + 98 = 53,822
      // bytes, and the final step takes the 98.
      const std::size_t size = std::min(segment, static_cast<std::size_t>(got) - at);
      // Follows the same offsets as the sender, so packets must arrive in order. `received` has to
      // be as long as a frame for the wrap to fall between two packets.
      const std::size_t into = offset % received.size();
      if (!opening.open(number++, buffer.data() + at, size, received.data() + into)) {
        ok = false;
        break;
      }
      offset += size - SHORT_HEADER - TAG;
    }
    // Published once per read, not once per packet, to keep traffic between the threads low. One
    // notification is enough, as the sender is the sole waiter.
    opened.store(offset);
    opened.notify_one();
  }
  if (!ok) {
    opened.store(UINT64_MAX / 2);
    opened.notify_one();
  }
  return sending.get() && ok;
}

// The crypto alone, without sockets: one thread seals the transfer's packets while the other opens packets sealed
// beforehand, so the time is that of the slower side on two cores.
bool crypto_alone(std::size_t udp_payload, Crypto& sealing, Crypto& opening,
                  const std::vector<std::vector<std::uint8_t>>& sealed, const std::vector<std::byte>& frame,
                  std::vector<std::byte>& received) {
  const std::size_t data_per_packet = udp_payload - SHORT_HEADER - TAG;
  auto sending = std::async(std::launch::async, [&] {
    // One buffer is sealed into again and again: the output is not passed on, so this thread does
    // the encryption work and nothing more.
    std::vector<std::uint8_t> packet(udp_payload);
    std::uint64_t number = 0;
    for (int i = 0; i < FRAMES_PER_TRANSFER; ++i) {
      for (std::size_t at = 0; at < frame.size(); at += data_per_packet) {
        std::memset(packet.data(), 0x40, SHORT_HEADER);
        if (!sealing.seal(number++, packet.data(), frame.data() + at, std::min(data_per_packet, frame.size() - at))) {
          return false;
        }
      }
    }
    benchmark::DoNotOptimize(packet.data());
    return true;
  });
  bool ok = true;
  std::vector<std::uint8_t> packet(udp_payload);
  for (int i = 0; i < FRAMES_PER_TRANSFER && ok; ++i) {
    std::size_t into = 0;
    // Numbers restart with each frame because `sealed` holds one frame's packets, sealed as 0, 1,
    // 2 and so on. The index is therefore the number that open needs.
    for (std::uint64_t number = 0; number < sealed.size() && ok; ++number) {
      // Opening unmasks the header in place: each round opens a fresh copy, outside the packet's own time.
      std::memcpy(packet.data(), sealed[number].data(), SHORT_HEADER);
      // Besides the header, open reads the sample from the copy, so 37 bytes are copied in total.
      // The ciphertext itself is read in place from `sealed`.
      std::memcpy(packet.data() + SHORT_HEADER, sealed[number].data() + SHORT_HEADER, 16);
      // The body pointer is the start of the sealed packet, not of its ciphertext: open adds the
      // header length itself.
      ok = opening.open(number, packet.data(), sealed[number].size(), received.data() + into, sealed[number].data());
      into += sealed[number].size() - SHORT_HEADER - TAG;
    }
  }
  // get() stands first, so the sealing thread's result is collected even when opening has failed.
  return sending.get() && ok;
}

void BM_CryptoAloneAgainstTcp(benchmark::State& state) {
  static const auto frame = frame_bytes();
  const auto udp_payload = static_cast<std::size_t>(state.range(0));
  Crypto sealing;
  Crypto opening;
  TcpLink tcp;
  std::vector<std::byte> received(FRAME_SIZE);
  // One frame's packets, sealed once; the opening side opens them once per frame of the transfer.
  std::vector<std::vector<std::uint8_t>> sealed;
  const std::size_t data_per_packet = udp_payload - SHORT_HEADER - TAG;
  for (std::size_t at = 0; at < frame.size(); at += data_per_packet) {
    const std::size_t length = std::min(data_per_packet, frame.size() - at);
    // Sized exactly, because crypto_alone works out the data length from the vector's size. With
    // 65,000-byte packets a frame makes 17 of them, the last with 9,168 bytes of data. The
    // reference holds until the next emplace_back, which may move the elements.
    auto& packet = sealed.emplace_back(SHORT_HEADER + length + TAG);
    std::memset(packet.data(), 0x40, SHORT_HEADER);
    // The new element is already in the vector, so size() - 1 is its index, starting at 0.
    if (!sealing.seal(sealed.size() - 1, packet.data(), frame.data() + at, length)) {
      state.SkipWithError("sealing failed");
      return;
    }
  }
  const auto alone = [&] {
    if (!crypto_alone(udp_payload, sealing, opening, sealed, frame, received)) state.SkipWithError("opening failed");
    benchmark::DoNotOptimize(received.data());
  };
  // The same TCP transfer serves as the baseline in the three benchmarks here, so their ratios can
  // be set side by side.
  const auto over_tcp = [&] { tcp_transfer(state, tcp, frame, received); };
  qh_bench::interleaved(state, 1, alone, over_tcp);
  report_rates(state, "crypto_MiB_per_s");
}
BENCHMARK(BM_CryptoAloneAgainstTcp)
    ->ArgName("udp_payload")
    ->Arg(1452)
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

void BM_CryptoFloorAgainstTcp(benchmark::State& state) {
  static const auto frame = frame_bytes();
  const auto udp_payload = static_cast<std::size_t>(state.range(0));
  Crypto sealing;
  Crypto opening;
  UdpLink udp;
  TcpLink tcp;
  std::vector<std::byte> received(FRAME_SIZE);
  const auto floor = [&] {
    // Packet numbers and the opened count start at zero in each transfer, so each one has to empty
    // the socket: a datagram left over would be opened under the wrong number in the next.
    if (!floor_transfer(udp_payload, sealing, opening, udp, frame, received)) state.SkipWithError("floor failed");
    benchmark::DoNotOptimize(received.data());
  };
  const auto over_tcp = [&] { tcp_transfer(state, tcp, frame, received); };
  qh_bench::interleaved(state, 1, floor, over_tcp);
  report_rates(state, "floor_MiB_per_s");
}
// 65,000 stays under the largest payload a UDP datagram can carry over IPv4, 65,507 bytes. At that
// size each call moves one datagram, and segmentation is not used.
BENCHMARK(BM_CryptoFloorAgainstTcp)
    ->ArgName("udp_payload")
    ->Arg(1452)
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace
