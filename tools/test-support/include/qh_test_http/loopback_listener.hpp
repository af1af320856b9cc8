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

// -1 as the descriptor when the socket could not be made.
inline LoopbackListener listen_on_loopback(int backlog) {
  LoopbackListener listener;
  listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) return listener;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    listener.port = ntohs(address.sin_port);
  }
  ::listen(listener.fd, backlog);
  return listener;
}

}  // namespace qh_test
