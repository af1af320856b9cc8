/*
 * A background thread, started by the constructor, accepts a connection, parses one request from
 * it, passes that to the handler and writes the reply back. The test reads the recorded requests
 * from its own thread, so that list is shared under a mutex, while an atomic flag tells the loop
 * to end. Destruction waits for the exchange in progress before the listening socket is closed.
 */
#pragma once
// A one-connection-at-a-time HTTP/1.1 server on 127.0.0.1 for tests: every request is recorded and
// answered by the test's handler, then the connection is closed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qh_test_http/loopback_listener.hpp"

namespace qh_test {

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  std::string location = {};  // a Location header when not empty
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  // `host`: the loopback address listened on (one of 127.0.0.0/8).
  explicit LocalHttpServer(Handler handler, std::string host = "127.0.0.1")
      : handler_(std::move(handler)), host_(std::move(host)) {
    in_addr address{};
    ::inet_pton(AF_INET, host_.c_str(), &address);
    const auto listener = listen_on_loopback(16, ntohl(address.s_addr));
    fd_ = listener.fd;
    port_ = listener.port;
    // Started last, because serve() uses fd_ and the handler at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalHttpServer() {
    stop_ = true;
    // The join comes before the close, so the loop never polls a closed descriptor.
    thread_.join();
    ::close(fd_);
  }

  std::string url(const std::string& path) const { return "http://" + host_ + ":" + std::to_string(port_) + path; }
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit lets an idle loop notice stop_ soon.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      handle(client);
      ::close(client);
    }
  }

  // Appends whatever one recv yields; false on a timeout of 5 seconds, an error or the peer
  // closing.
  static bool read_more(int client, std::string& data) {
    char buffer[65536];
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    const auto n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  void handle(int client) {
    std::string data;
    std::size_t header_end;
    // The blank line may arrive split over several reads, and data may already hold part of the
    // body after it. A client that stops earlier gets no reply and is not recorded.
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(client, data)) return;
    }
    HttpRequest request;
    const std::string head = data.substr(0, header_end);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto space1 = first.find(' ');
    const auto space2 = first.find(' ', space1 + 1);
    request.method = first.substr(0, space1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4,
    // "/a".
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    // line_end is the line break before the next header, hence the + 2: a request line of 15
    // characters puts the first header at 17.
    while (line_end != std::string::npos && line_end < head.size()) {
      const auto next = head.find("\r\n", line_end + 2);
      const std::string line =
          head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // A repeated header keeps its last value.
        request.headers[name] = value;
      }
      line_end = next;
    }
    std::size_t body_length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
      body_length = std::stoul(it->second);
    // Such a client may hold its body back until this interim answer arrives.
    if (request.headers.count("expect")) {
      const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
      ::send(client, go.data(), go.size(), MSG_NOSIGNAL);
    }
    // With header_end 40 and a body of 10, this reads until 54 bytes are there; if the client
    // stops sending, the handler gets the shorter body.
    while (data.size() < header_end + 4 + body_length) {
      if (!read_more(client, data)) break;
    }
    request.body = data.substr(header_end + 4, body_length);
    HttpReply reply = handler_(request);
    {
      // Recorded before the reply goes out, so a client that has its answer finds its request in
      // requests(). The handler ran without the lock and may call requests() itself.
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.content_type +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      (reply.location.empty() ? std::string() : "\r\nLocation: " + reply.location) +
                      "\r\nConnection: close\r\n\r\n" + reply.body;
    std::size_t sent = 0;
    // send may take only part of the reply; MSG_NOSIGNAL turns a vanished client into an error
    // instead of a SIGPIPE that would end the test.
    while (sent < out.size()) {
      const auto n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }

  Handler handler_;
  std::string host_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace qh_test
