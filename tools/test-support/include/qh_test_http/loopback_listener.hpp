#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for the stand-in servers of tests and
// benchmarks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace qh_test {

struct LoopbackListener {
  int fd = -1;
  std::uint16_t port = 0;
};

// -1 as the descriptor when the socket could not be made. `address` (host order) is one of 127.0.0.0/8.
inline LoopbackListener listen_on_loopback(int backlog, std::uint32_t address_host_order = INADDR_LOOPBACK) {
  LoopbackListener listener;
  listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) return listener;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(address_host_order);
  socklen_t length = sizeof address;
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    listener.port = ntohs(address.sin_port);
  }
  ::listen(listener.fd, backlog);
  return listener;
}

}  // namespace qh_test
