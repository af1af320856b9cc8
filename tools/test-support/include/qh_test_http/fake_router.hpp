/*
 * Plays the parts of a router with small servers on loopback, each running from its constructor
 * on. FakeIgd answers HTTP through LocalHttpServer; the others own UDP sockets and one thread that
 * polls them until the destructor sets stop_, joins it and closes the sockets, in that order. A
 * test points its code at url(), gateway(), address() or port(), and shapes the answers through
 * fields or constructor arguments. What was asked is read back through calls(), mappings() or
 * searched(), which copy their logs under a mutex.
 */
#pragma once
// Fakes of a home router on loopback for the tests of port mappings and sessions: its UPnP and NAT-PMP
// services, and the forwarding of its public port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qh_test_http/local_http_server.hpp"

namespace qh_test {

// A UDP port free on every interface at the time of asking.
inline std::uint16_t free_udp_port() {
  // Port 0 on the zeroed address lets the kernel choose, and getsockname reads the choice. The
  // socket is closed again, so nothing holds the port for the caller.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// `values` goes in as it stands, so it must be finished XML elements, or empty for an action that
// returns nothing.
inline std::string soap_answer(std::string_view action, const std::string& values) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
         std::string(action) + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + values +
         "</u:" + std::string(action) + "Response></s:Body></s:Envelope>";
}

// Only errorCode differs from one fault to the next. The HTTP status is the caller's to set; the
// answers here send faults with 500.
inline std::string soap_fault(int code) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
         "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
         "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
         std::to_string(code) + "</errorCode><errorDescription>x</errorDescription></UPnPError></detail></s:Fault>"
                                "</s:Body></s:Envelope>";
}

// The WANIPConnection service sits two device levels below the root device, behind another
// service. A client that took the first controlURL would get /ctl/L3F, so it has to descend and
// choose by serviceType. Both control URLs are relative to the description's own.
inline const std::string DESCRIPTION =
    "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>"
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><serviceList><service><serviceType>"
    "urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType><controlURL>/ctl/L3F</controlURL></service>"
    "</serviceList><deviceList><device><deviceList><device><serviceList><service><serviceType>"
    "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>/ctl/IPConn</controlURL></service>"
    "</serviceList></device></deviceList></device></deviceList></device></root>";

// A router's UPnP service on 127.0.0.1 (or another loopback address): its description and the three actions
// a mapping uses.
struct FakeIgd {
  explicit FakeIgd(std::string host = "127.0.0.1") : host_(std::move(host)) {}

  // The port and client texts are as sent, and empty where the request has no such element, as for
  // GetExternalIPAddress.
  struct Call {
    std::string action;
    std::string external_port;
    std::string internal_port;
    std::string internal_client;
  };
  // This and the other plain fields below are read by `answer` without the mutex, so set them
  // before requests come in.
  std::string public_ip = "127.0.0.2";
  // Not 0: every AddPortMapping is refused with this code, ahead of what renewal_error would do.
  int add_error = 0;
  // Not 0: every AddAnyPortMapping is refused with this code.
  int add_any_error = 0;
  // The port AddAnyPortMapping reports as reserved, whatever port the request named.
  std::uint16_t any_port = 0;
  std::size_t description_size = 0;  // not 0: the description is padded to this size
  std::string description = DESCRIPTION;
  // Not 0: every AddPortMapping after the first fails with this code (a renewal that meets a conflict).
  std::atomic<int> renewal_error{0};

  std::vector<Call> calls() {
    std::lock_guard lock(mutex);
    return calls_;
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    // The loop walks the copy that calls() returned, so the mutex is no longer held here.
    for (const auto& call : calls()) out.push_back(call.action);
    return out;
  }
  std::string url() const { return server.url("/rootDesc.xml"); }

  std::mutex mutex;
  std::vector<Call> calls_;
  std::atomic<int> adds_{0};
  std::string host_;
  // Declared last because its handler uses the members above: they exist before the first request
  // and outlive the server on destruction. host_ must also be set before it is passed in here.
  LocalHttpServer server{[this](const HttpRequest& request) { return answer(request); }, host_};

 private:
  // Finds an opening tag without attributes and returns the text up to the next '<', or nothing
  // when the tag is absent. In "<NewInternalPort>7777</NewInternalPort>" the name has 15
  // characters, so the text starts at 17, past both brackets, and is "7777".
  static std::string field(const std::string& body, const std::string& name) {
    const auto open = body.find("<" + name + ">");
    if (open == std::string::npos) return {};
    const auto start = open + name.size() + 2;
    return body.substr(start, body.find('<', start) - start);
  }
  HttpReply answer(const HttpRequest& request) {
    if (request.target == "/rootDesc.xml") {
      std::string body = description;
      // Spaces after the root element leave the XML well formed, so only the size changes. A size
      // below the description's own has no effect.
      if (description_size > body.size()) body += std::string(description_size - body.size(), ' ');
      return {200, body, "text/xml"};
    }
    const auto header = request.headers.find("soapaction");
    std::string action = header == request.headers.end() ? "" : header->second;
    // The header looks like "urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping",
    // quotes included; what follows '#' is kept and the closing quote dropped. Without a '#', npos
    // + 1 wraps to 0 and the whole value stays.
    action = action.substr(action.find('#') + 1);
    if (!action.empty() && action.back() == '"') action.pop_back();
    {
      // Logged before the answer is chosen, so refused and unknown actions are in calls() too;
      // fetches of the description are not.
      std::lock_guard lock(mutex);
      calls_.push_back({action, field(request.body, "NewExternalPort"), field(request.body, "NewInternalPort"),
                        field(request.body, "NewInternalClient")});
    }
    if (action == "GetExternalIPAddress") {
      return {200, soap_answer(action, "<NewExternalIPAddress>" + public_ip + "</NewExternalIPAddress>"), "text/xml"};
    }
    if (action == "AddPortMapping") {
      if (add_error != 0) return {500, soap_fault(add_error), "text/xml"};
      // The && counts only the adds that arrive while renewal_error is set. Set from the start,
      // the first makes adds_ 1 and is granted, and the second makes it 2 and is refused.
      if (renewal_error != 0 && ++adds_ > 1) return {500, soap_fault(renewal_error), "text/xml"};
      return {200, soap_answer(action, ""), "text/xml"};
    }
    if (action == "AddAnyPortMapping") {
      if (add_any_error != 0) return {500, soap_fault(add_any_error), "text/xml"};
      return {200, soap_answer(action, "<NewReservedPort>" + std::to_string(any_port) + "</NewReservedPort>"),
              "text/xml"};
    }
    if (action == "DeletePortMapping") return {200, soap_answer(action, ""), "text/xml"};
    // 401 is UPnP's "Invalid Action". A request without the SOAPAction header ends here as well,
    // its action being empty.
    return {500, soap_fault(401), "text/xml"};
  }
};

// A NAT-PMP gateway on a loopback address of its own (the protocol's port is fixed).
class FakeNatPmp {
 public:
  explicit FakeNatPmp(std::array<std::uint8_t, 4> public_ip) : public_ip_(public_ip) {
    std::random_device random;
    for (int attempt = 0; attempt < 50 && fd_ < 0; ++attempt) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(5351);
      address_ = {127, 0, static_cast<std::uint8_t>(100 + random() % 100), static_cast<std::uint8_t>(2 + random() % 250)};
      std::memcpy(&address.sin_addr.s_addr, address_.data(), 4);
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        fd_ = fd;
      } else {
        ::close(fd);
      }
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeNatPmp() {
    // serve wakes from poll at least every 20 ms and then sees the flag, so the join is short. The
    // socket must stay open until then, as the thread still uses it.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string gateway() const {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, address_.data(), text, sizeof text);
    return text;
  }
  // Lies of the gateway: the public port it grants (-1: the one asked; from the second grant on where
  // `renewed_port` is set), the lifetime it grants (0: the one asked) and the length answers are cut to (0: whole).
  std::atomic<int> granted_port{-1};
  std::atomic<int> renewed_port{-1};
  std::atomic<std::uint32_t> granted_lifetime{0};
  std::atomic<std::size_t> cut_to{0};
  // From the second grant on, where set: the lifetime answered (a lifetime of 0 is a removal), and a result
  // code that refuses the renewal.
  std::atomic<int> renewed_lifetime{-1};
  std::atomic<int> renewal_result{0};

  // (private port, asked public port, lifetime) of each mapping request
  std::vector<std::array<std::uint32_t, 3>> mappings() {
    // Removals are in the list too, with a lifetime of 0.
    std::lock_guard lock(mutex_);
    return mappings_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t in[64];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const auto n = ::recvfrom(fd_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
      // Version and opcode are the first two bytes; anything shorter cannot be answered.
      if (n < 2) continue;
      std::vector<std::uint8_t> out;
      // Opcode 0 asks for the public address. The answer is version 0, opcode 128 + 0, a result
      // code of 0, four bytes of epoch time and the address.
      if (in[1] == 0) {
        out = {0, 128, 0, 0, 0, 0, 0, 1, public_ip_[0], public_ip_[1], public_ip_[2], public_ip_[3]};
      } else if (n >= 12) {
        // A mapping request has the private port in bytes 4 and 5, the public port in 6 and 7 and
        // the lifetime in 8 to 11, high byte first: 00 00 0E 10 is 3600 seconds. The cast keeps
        // the shift by 24 out of signed int.
        const std::uint32_t lifetime =
            static_cast<std::uint32_t>(in[8]) << 24 | in[9] << 16 | in[10] << 8 | in[11];
        std::size_t grants = 0;
        {
          std::lock_guard lock(mutex_);
          mappings_.push_back({static_cast<std::uint32_t>(in[4] << 8 | in[5]),
                               static_cast<std::uint32_t>(in[6] << 8 | in[7]), lifetime});
          // Counts the requests so far with a lifetime, this one included, so above 1 means a
          // renewal. Removals neither count nor reset it, and the ports are not compared.
          for (const auto& m : mappings_) grants += m[2] != 0 ? 1 : 0;
        }
        // Starts as an honest grant that echoes both ports and the lifetime; the settings below
        // overwrite parts of it. A removal goes back unchanged but for cut_to.
        out = {0, static_cast<std::uint8_t>(128 + in[1]), 0, 0, 0, 0, 0, 1, in[4], in[5], in[6], in[7],
               in[8], in[9], in[10], in[11]};
        if (lifetime != 0) {
          int port = granted_port;
          // From the second grant on, renewed_port wins over granted_port; while both are -1 the
          // asked port stays. Port 5000 is 0x1388 and is written as 13 88.
          if (grants > 1 && renewed_port >= 0) port = renewed_port;
          if (port >= 0) {
            out[10] = static_cast<std::uint8_t>(port >> 8);
            out[11] = static_cast<std::uint8_t>(port);
          }
          std::uint32_t granted = granted_lifetime;
          if (grants > 1 && renewed_lifetime >= 0) granted = static_cast<std::uint32_t>(renewed_lifetime.load());
          // A 0 in granted_lifetime means "as asked" and writes nothing. A renewed_lifetime of 0
          // is meant literally, so the second condition lets that 0 through.
          if (granted != 0 || (grants > 1 && renewed_lifetime == 0)) {
            out[12] = static_cast<std::uint8_t>(granted >> 24);
            out[13] = static_cast<std::uint8_t>(granted >> 16);
            out[14] = static_cast<std::uint8_t>(granted >> 8);
            out[15] = static_cast<std::uint8_t>(granted);
          }
          // Only the result code changes; the ports and lifetime stay in the answer as built
          // above.
          if (const int refused = renewal_result; grants > 1 && refused != 0) {
            out[2] = static_cast<std::uint8_t>(refused >> 8);
            out[3] = static_cast<std::uint8_t>(refused);
          }
        }
      }
      // A cut at or beyond the answer's length leaves it whole.
      if (const std::size_t cut = cut_to; cut != 0 && cut < out.size()) out.resize(cut);
      ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
    }
  }
  std::array<std::uint8_t, 4> public_ip_;
  std::array<std::uint8_t, 4> address_{};
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::array<std::uint32_t, 3>> mappings_;
  std::thread thread_;
};

// Answers SSDP searches sent to it on 127.0.0.1 with what `answer` gives for each search target, each answer
// sent from the loopback address it names (other devices of the network stand in there).
class FakeSsdp {
 public:
  // Without an address of its own, an answer comes from the very socket that received the search.
  struct Sent {
    std::string datagram;
    std::array<std::uint8_t, 4> from{127, 0, 0, 1};
  };
  // Turns each text into a Sent with the default address and hands over to the other constructor,
  // which opens the socket and starts the thread.
  explicit FakeSsdp(std::function<std::vector<std::string>(const std::string& search_target)> answer)
      : FakeSsdp(std::function<std::vector<Sent>(const std::string&)>([answer = std::move(answer)](const std::string& st) {
          std::vector<Sent> out;
          for (auto& datagram : answer(st)) out.push_back({std::move(datagram)});
          return out;
        })) {}
  // `answer` is called on the serving thread, so what it captures must live until the destructor
  // has joined, and needs its own guard if the test uses it meanwhile.
  explicit FakeSsdp(std::function<std::vector<Sent>(const std::string& search_target)> answer)
      : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    // Read back from the kernel before the thread starts, so address() is valid as soon as the
    // object exists.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeSsdp() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
    // Until the join only the serving thread touches senders_, which is why it has no lock.
    for (const auto& [ip, fd] : senders_) ::close(fd);
  }
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The search targets asked, in order.
  std::vector<std::string> searched() {
    std::lock_guard lock(mutex_);
    return searched_;
  }
  // An answer naming `location` for `search_target`.
  static std::string answer_for(const std::string& search_target, const std::string& location) {
    // The USN is built from the search target alone, so two answers for one target share it even
    // when their locations differ.
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + search_target + "\r\nUSN: uuid:fake::" +
           search_target + "\r\nLocation: " + location + "\r\n\r\n";
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char in[2048];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const auto n = ::recvfrom(fd_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) continue;
      const std::string request(in, static_cast<std::size_t>(n));
      // The name must be written exactly "ST: " at the start of a line; a datagram without it is
      // neither logged nor answered. The match is 6 characters long, hence the offset below, and
      // "\r\nST: ssdp:all\r\n" yields "ssdp:all".
      const auto st = request.find("\r\nST: ");
      if (st == std::string::npos) continue;
      const auto start = st + 6;
      const std::string target = request.substr(start, request.find("\r\n", start) - start);
      {
        // Logged before any answer leaves, so a client that holds an answer can already be found
        // in searched().
        std::lock_guard lock(mutex_);
        searched_.push_back(target);
      }
      for (const auto& out : answer_(target)) {
        ::sendto(sender(out.from), out.datagram.data(), out.datagram.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                 length);
      }
    }
  }
  // A socket on `ip` for its answers; the search's own for 127.0.0.1.
  int sender(std::array<std::uint8_t, 4> ip) {
    if (ip == std::array<std::uint8_t, 4>{127, 0, 0, 1}) return fd_;
    for (const auto& [bound, fd] : senders_) {
      if (bound == ip) return fd;
    }
    // Bound once per address on a port the kernel picks, then kept, so later answers from that
    // address come from the same port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr.s_addr, ip.data(), 4);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    senders_.emplace_back(ip, fd);
    return fd;
  }
  std::function<std::vector<Sent>(const std::string&)> answer_;
  std::vector<std::pair<std::array<std::uint8_t, 4>, int>> senders_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> searched_;
  std::thread thread_;
};

// A STUN server on 127.0.0.1 that tells every asker it sees it at `seen` (an IPv4 address and port), or,
// where `mirror` is set, at the asker's true source.
class FakeStun {
 public:
  FakeStun(std::array<std::uint8_t, 4> seen, std::uint16_t seen_port, bool mirror = false)
      : seen_(seen), seen_port_(seen_port), mirror_(mirror) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeStun() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t in[64];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      // A STUN header is 20 bytes. A shorter datagram is dropped, and so is a failed read, which
      // gives -1.
      if (::recvfrom(fd_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length) < 20) continue;
      std::array<std::uint8_t, 4> ip = seen_;
      std::uint16_t port = seen_port_;
      if (mirror_) {
        std::memcpy(ip.data(), &from.sin_addr.s_addr, 4);
        port = ntohs(from.sin_port);
      }
      // A Binding success response: type 0x0101, a length of 12 for the one attribute that
      // follows, then the magic cookie 21 12 A4 42.
      std::vector<std::uint8_t> out{0x01, 0x01, 0x00, 0x0C, 0x21, 0x12, 0xA4, 0x42};
      // Bytes 8 to 19 are the transaction ID; the asker matches the answer to its request by it.
      out.insert(out.end(), in + 8, in + 20);
      const std::vector<std::uint8_t> attribute{0x00, 0x20, 0x00, 0x08, 0x00, 0x01,
                                                static_cast<std::uint8_t>((port >> 8) ^ 0x21),
                                                static_cast<std::uint8_t>((port & 0xFF) ^ 0x12),
                                                static_cast<std::uint8_t>(ip[0] ^ 0x21), static_cast<std::uint8_t>(ip[1] ^ 0x12),
                                                static_cast<std::uint8_t>(ip[2] ^ 0xA4), static_cast<std::uint8_t>(ip[3] ^ 0x42)};
      out.insert(out.end(), attribute.begin(), attribute.end());
      ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
    }
  }
  std::array<std::uint8_t, 4> seen_;
  std::uint16_t seen_port_;
  bool mirror_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Forwards UDP between `public_side` (what the router's public port stands for) and the host's port, as a
// router's port forwarding does.
class UdpForward {
 public:
  UdpForward(std::array<std::uint8_t, 4> public_ip, std::uint16_t host_port) : host_port_(host_port) {
    // outside_ gets a port of the kernel's choice on the public address. inside_ is bound by its
    // first send, and the host sees every joiner as coming from that one port.
    outside_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    inside_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr.s_addr, public_ip.data(), 4);
    ::bind(outside_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(outside_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~UdpForward() {
    stop_ = true;
    thread_.join();
    ::close(outside_);
    ::close(inside_);
  }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Counts datagrams passed on towards the host, not the replies; it may be read while the thread
  // runs.
  [[nodiscard]] std::size_t forwarded() const { return forwarded_; }

 private:
  void run() {
    // Larger than any UDP payload, so no datagram is cut short.
    std::vector<std::uint8_t> buffer(65536);
    // Holds the latest outside sender only. Replies go to it, so with two joiners at once the
    // host's answers reach whichever sent last.
    sockaddr_in joiner{};
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(host_port_);
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    while (!stop_) {
      std::array<pollfd, 2> fds{pollfd{outside_, POLLIN, 0}, pollfd{inside_, POLLIN, 0}};
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if ((fds[0].revents & POLLIN) != 0) {
        socklen_t length = sizeof joiner;
        const auto n = ::recvfrom(outside_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&joiner), &length);
        if (n > 0) {
          ::sendto(inside_, buffer.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&host),
                   sizeof host);
          ++forwarded_;
        }
      }
      if ((fds[1].revents & POLLIN) != 0) {
        const auto n = ::recv(inside_, buffer.data(), buffer.size(), 0);
        // Port 0 means that nobody outside has sent yet, so there is nowhere to deliver and the
        // datagram is dropped.
        if (n > 0 && joiner.sin_port != 0) {
          ::sendto(outside_, buffer.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&joiner),
                   sizeof joiner);
        }
      }
    }
  }
  std::uint16_t host_port_;
  std::uint16_t port_ = 0;
  int outside_ = -1;
  int inside_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> forwarded_{0};
  std::thread thread_;
};

}  // namespace qh_test
