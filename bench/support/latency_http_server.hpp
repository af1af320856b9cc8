#pragma once
// A loopback HTTP/1.1 server for benchmarks: one thread per connection, keep-alive, GET only, answers
// from a fixed table of paths after a fixed latency per request, so many requests are served at once.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qh_test_http/loopback_listener.hpp"

namespace qh_bench {

class LatencyHttpServer {
 public:
  LatencyHttpServer(std::map<std::string, std::string> files, std::chrono::milliseconds latency)
      : files_(std::move(files)), latency_(latency) {
    const auto listener = qh_test::listen_on_loopback(128);
    fd_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~LatencyHttpServer() {
    stop_ = true;
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& connection : connections_) connection.join();
    ::close(fd_);
  }
  LatencyHttpServer(const LatencyHttpServer&) = delete;
  LatencyHttpServer& operator=(const LatencyHttpServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The most requests that were being answered at one moment.
  int peak_requests() const { return peak_; }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int one = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, client] { serve(client); });
    }
  }

  static bool send_all(int client, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const auto n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  void serve(int client) {
    std::string data;
    char buffer[16384];
    while (!stop_) {
      const auto end = data.find("\r\n\r\n");
      if (end == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      const std::string head = data.substr(0, end);
      data.erase(0, end + 4);
      const auto first_space = head.find(' ');
      const auto second_space = head.find(' ', first_space + 1);
      const std::string path = head.substr(first_space + 1, second_space - first_space - 1);
      const int now = ++in_flight_;
      for (int seen = peak_; now > seen && !peak_.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(latency_);
      const auto it = files_.find(path);
      static const std::string kEmpty;
      const std::string& body = it == files_.end() ? kEmpty : it->second;
      const std::string reply_head =
          std::string(it == files_.end() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      // Counted off before the answer goes out, so the client cannot send its next request first.
      --in_flight_;
      // The body goes out of the table itself: the server adds no copy to the client's memory use.
      const bool sent = send_all(client, reply_head) && send_all(client, body);
      if (!sent) break;
    }
    ::close(client);
  }

  std::map<std::string, std::string> files_;
  std::chrono::milliseconds latency_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> in_flight_{0};
  std::atomic<int> peak_{0};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace qh_bench
