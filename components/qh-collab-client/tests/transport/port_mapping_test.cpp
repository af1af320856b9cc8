#include "qh_collab_client/transport/port_mapping.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "qh_collab_client/transport/quic_transport.hpp"
#include "qh_test_http/local_http_server.hpp"
#include "qh_test_log/capture.hpp"

namespace qh_collab_client::transport {
namespace {

using namespace std::chrono_literals;

std::string soap_answer(std::string_view action, const std::string& values) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
         std::string(action) + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + values +
         "</u:" + std::string(action) + "Response></s:Body></s:Envelope>";
}

std::string soap_fault(int code) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
         "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
         "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
         std::to_string(code) + "</errorCode><errorDescription>x</errorDescription></UPnPError></detail></s:Fault>"
                                "</s:Body></s:Envelope>";
}

const std::string DESCRIPTION =
    "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>"
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><serviceList><service><serviceType>"
    "urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType><controlURL>/ctl/L3F</controlURL></service>"
    "</serviceList><deviceList><device><deviceList><device><serviceList><service><serviceType>"
    "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>/ctl/IPConn</controlURL></service>"
    "</serviceList></device></deviceList></device></deviceList></device></root>";

// A router's UPnP service on 127.0.0.1: its description and the three actions a mapping uses.
struct FakeIgd {
  struct Call {
    std::string action;
    std::string external_port;
    std::string internal_port;
    std::string internal_client;
  };
  std::string public_ip = "127.0.0.2";
  int add_error = 0;
  int add_any_error = 0;
  std::uint16_t any_port = 0;
  std::size_t description_size = 0;  // not 0: the description is padded to this size

  std::vector<Call> calls() {
    std::lock_guard lock(mutex);
    return calls_;
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const auto& call : calls()) out.push_back(call.action);
    return out;
  }
  std::string url() const { return server.url("/rootDesc.xml"); }

  std::mutex mutex;
  std::vector<Call> calls_;
  qh_test::LocalHttpServer server{[this](const qh_test::HttpRequest& request) { return answer(request); }};

 private:
  static std::string field(const std::string& body, const std::string& name) {
    const auto open = body.find("<" + name + ">");
    if (open == std::string::npos) return {};
    const auto start = open + name.size() + 2;
    return body.substr(start, body.find('<', start) - start);
  }
  qh_test::HttpReply answer(const qh_test::HttpRequest& request) {
    if (request.target == "/rootDesc.xml") {
      std::string body = DESCRIPTION;
      if (description_size > body.size()) body += std::string(description_size - body.size(), ' ');
      return {200, body, "text/xml"};
    }
    const auto header = request.headers.find("soapaction");
    std::string action = header == request.headers.end() ? "" : header->second;
    action = action.substr(action.find('#') + 1);
    if (!action.empty() && action.back() == '"') action.pop_back();
    {
      std::lock_guard lock(mutex);
      calls_.push_back({action, field(request.body, "NewExternalPort"), field(request.body, "NewInternalPort"),
                        field(request.body, "NewInternalClient")});
    }
    if (action == "GetExternalIPAddress") {
      return {200, soap_answer(action, "<NewExternalIPAddress>" + public_ip + "</NewExternalIPAddress>"), "text/xml"};
    }
    if (action == "AddPortMapping") {
      if (add_error != 0) return {500, soap_fault(add_error), "text/xml"};
      return {200, soap_answer(action, ""), "text/xml"};
    }
    if (action == "AddAnyPortMapping") {
      if (add_any_error != 0) return {500, soap_fault(add_any_error), "text/xml"};
      return {200, soap_answer(action, "<NewReservedPort>" + std::to_string(any_port) + "</NewReservedPort>"),
              "text/xml"};
    }
    if (action == "DeletePortMapping") return {200, soap_answer(action, ""), "text/xml"};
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
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string gateway() const {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, address_.data(), text, sizeof text);
    return text;
  }
  // (private port, asked public port, lifetime) of each mapping request
  std::vector<std::array<std::uint32_t, 3>> mappings() {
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
      if (n < 2) continue;
      std::vector<std::uint8_t> out;
      if (in[1] == 0) {
        out = {0, 128, 0, 0, 0, 0, 0, 1, public_ip_[0], public_ip_[1], public_ip_[2], public_ip_[3]};
      } else if (n >= 12) {
        const std::uint32_t lifetime =
            static_cast<std::uint32_t>(in[8]) << 24 | in[9] << 16 | in[10] << 8 | in[11];
        {
          std::lock_guard lock(mutex_);
          mappings_.push_back({static_cast<std::uint32_t>(in[4] << 8 | in[5]),
                               static_cast<std::uint32_t>(in[6] << 8 | in[7]), lifetime});
        }
        out = {0, static_cast<std::uint8_t>(128 + in[1]), 0, 0, 0, 0, 0, 1, in[4], in[5], in[6], in[7],
               in[8], in[9], in[10], in[11]};
      }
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

std::filesystem::path fresh_dir() {
  auto dir = std::filesystem::temp_directory_path() /
             ("qh-port-mapping-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

PortMappingOptions options_for(const FakeIgd* igd, const std::string& natpmp_gateway, const std::filesystem::path& dir) {
  PortMappingOptions options;
  // No router of the test machine is ever asked: without a fake, UPnP has an address that refuses at once.
  options.igd_description_url = igd != nullptr ? igd->url() : "http://127.0.0.1:1/rootDesc.xml";
  options.natpmp_gateway = natpmp_gateway.empty() ? "127.0.0.1" : natpmp_gateway;
  options.record_file = dir / "port_mapping.json";
  options.step_timeout = 1000ms;
  return options;
}

TEST(PortMapping, UpnpMapsThePortKeepsARecordAndRemovesBothAtStop) {
  FakeIgd igd;
  const auto dir = fresh_dir();
  const auto options = options_for(&igd, "", dir);
  auto mapping = PortMapping::start(options, 40123);
  const auto reach = mapping->reachability();
  EXPECT_EQ(reach.kind, Reachability::Kind::Internet);
  EXPECT_EQ(reach.method, MappingMethod::Upnp);
  ASSERT_TRUE(reach.public_address);
  EXPECT_EQ(reach.public_address->to_string(), "127.0.0.2:40123");
  const auto calls = igd.calls();
  ASSERT_EQ(igd.actions(), (std::vector<std::string>{"GetExternalIPAddress", "AddPortMapping"}));
  EXPECT_EQ(calls[1].external_port, "40123");
  EXPECT_EQ(calls[1].internal_port, "40123");
  EXPECT_EQ(calls[1].internal_client, "127.0.0.1");
  ASSERT_TRUE(std::filesystem::exists(options.record_file));

  mapping->stop();
  EXPECT_EQ(igd.actions().back(), "DeletePortMapping");
  EXPECT_EQ(igd.calls().back().external_port, "40123");
  EXPECT_FALSE(std::filesystem::exists(options.record_file));
}

TEST(PortMapping, AMappingLeftByAKilledRunIsRemovedAtTheNextStart) {
  FakeIgd igd;
  const auto dir = fresh_dir();
  const auto options = options_for(&igd, "", dir);
  {
    auto mapping = PortMapping::start(options, 40124);
    ASSERT_EQ(mapping->reachability().kind, Reachability::Kind::Internet);
    // A kill leaves the record as it is: keep a copy of it before the mapping ends normally.
    std::filesystem::copy_file(options.record_file, dir / "left.json");
  }
  std::filesystem::rename(dir / "left.json", options.record_file);
  const auto before = igd.calls().size();
  remove_stale_mapping(options);
  const auto calls = igd.calls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().action, "DeletePortMapping");
  EXPECT_EQ(calls.back().external_port, "40124");
  EXPECT_FALSE(std::filesystem::exists(options.record_file));
}

TEST(PortMapping, AConflictTakesThePortTheRouterPicks) {
  FakeIgd igd;
  igd.add_error = 718;
  igd.any_port = 51000;
  const auto dir = fresh_dir();
  auto mapping = PortMapping::start(options_for(&igd, "", dir), 40125);
  const auto reach = mapping->reachability();
  ASSERT_TRUE(reach.public_address);
  EXPECT_EQ(reach.public_address->to_string(), "127.0.0.2:51000");
  mapping->stop();
  EXPECT_EQ(igd.calls().back().external_port, "51000");
}

TEST(PortMapping, ARefusedUpnpMappingFallsBackToNatPmp) {
  FakeIgd igd;
  igd.add_error = 501;
  FakeNatPmp natpmp({127, 0, 0, 3});
  const auto dir = fresh_dir();
  qh_test::LogCapture log({"qh_collab_client::port_mapping"});
  auto mapping = PortMapping::start(options_for(&igd, natpmp.gateway(), dir), 40126);
  const auto reach = mapping->reachability();
  EXPECT_EQ(reach.kind, Reachability::Kind::Internet);
  EXPECT_EQ(reach.method, MappingMethod::NatPmp);
  ASSERT_TRUE(reach.public_address);
  EXPECT_EQ(reach.public_address->to_string(), "127.0.0.3:40126");
  const auto messages = log.messages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    return m.find("UPnP port mapping failed: the router refused the mapping (UPnP error 501)") != std::string::npos;
  }));
  mapping->stop();
  const auto requests = natpmp.mappings();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], (std::array<std::uint32_t, 3>{40126, 40126, 3600}));
  EXPECT_EQ(requests[1][2], 0u) << "a lifetime of 0 removes the mapping";
}

// What a hostile or broken router answers is refused with the reason, and the session stays local only.
TEST(PortMapping, HostileAnswersAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::function<void(FakeIgd&)> setup;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"huge description", [](FakeIgd& igd) { igd.description_size = 4 << 20; }, "longer than 65536 bytes"},
      {"private address as public", [](FakeIgd& igd) { igd.public_ip = "192.168.1.20"; },
       "public address 192.168.1.20 is not a public one"},
      {"carrier NAT address as public", [](FakeIgd& igd) { igd.public_ip = "100.72.0.9"; },
       "public address 100.72.0.9 is not a public one"},
      {"IPv6 address as public", [](FakeIgd& igd) { igd.public_ip = "2001:db8::1"; }, "is not an IPv4 address"},
      {"both refusals", [](FakeIgd& igd) { igd.add_error = 718; igd.add_any_error = 728; }, "UPnP error 728"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeIgd igd;
    c.setup(igd);
    const auto dir = fresh_dir();
    qh_test::LogCapture log({"qh_collab_client::port_mapping"});
    auto mapping = PortMapping::start(options_for(&igd, "", dir), 40127);
    const auto reach = mapping->reachability();
    EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
    EXPECT_FALSE(reach.public_address);
    EXPECT_NE(reach.detail.find(c.reason), std::string::npos) << reach.detail;
    const auto messages = log.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.find(c.reason) != std::string::npos; }));
    EXPECT_FALSE(std::filesystem::exists(dir / "port_mapping.json"));
  }
}

TEST(PortMapping, ANatPmpGatewayNamingAPrivateAddressIsRefused) {
  FakeNatPmp natpmp({10, 1, 2, 3});
  const auto dir = fresh_dir();
  auto mapping = PortMapping::start(options_for(nullptr, natpmp.gateway(), dir), 40128);
  const auto reach = mapping->reachability();
  EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
  EXPECT_NE(reach.detail.find("public address 10.1.2.3 is not a public one"), std::string::npos) << reach.detail;
  EXPECT_TRUE(natpmp.mappings().empty());
}

TEST(PortMapping, WithoutAnyRouterItSaysWhyWithinItsTimeouts) {
  const auto dir = fresh_dir();
  auto options = options_for(nullptr, "", dir);
  options.step_timeout = 300ms;
  auto mapping = PortMapping::start(options, 40129);
  const auto reach = mapping->reachability();
  EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
  EXPECT_NE(reach.detail.find("Couldn't connect"), std::string::npos) << reach.detail;
  EXPECT_NE(reach.detail.find("does not support nat-pmp"), std::string::npos) << reach.detail;
  EXPECT_FALSE(std::filesystem::exists(options.record_file));
}

TEST(PortMappingParsers, DescriptionsGiveTheConnectionServiceWithAnAbsoluteAddress) {
  const auto plain = parse_igd_description(DESCRIPTION, "http://192.168.1.1:5000/rootDesc.xml");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->control_url, "http://192.168.1.1:5000/ctl/IPConn");
  EXPECT_EQ(plain->service_type, "urn:schemas-upnp-org:service:WANIPConnection:1");

  const std::string ppp_with_base =
      "<root><URLBase>http://10.0.0.1:80</URLBase><device><serviceList><service><serviceType>"
      "urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType><controlURL>upnp/control/ppp</controlURL>"
      "</service></serviceList></device></root>";
  const auto ppp = parse_igd_description(ppp_with_base, "http://192.168.1.1:5000/x.xml");
  ASSERT_TRUE(ppp) << ppp.error();
  EXPECT_EQ(ppp->control_url, "http://10.0.0.1:80/upnp/control/ppp");

  EXPECT_FALSE(parse_igd_description("<root><device/></root>", "http://a/"));
  EXPECT_FALSE(parse_igd_description("not xml <<", "http://a/"));
  const std::string https_control =
      "<root><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>"
      "file:///etc/passwd</controlURL></service></root>";
  EXPECT_FALSE(parse_igd_description(https_control, "http://a/"));
}

TEST(PortMappingParsers, SoapRepliesAndFaults) {
  const auto values = parse_soap_reply(soap_answer("GetExternalIPAddress", "<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>"));
  ASSERT_TRUE(values);
  EXPECT_EQ(values->values.at("NewExternalIPAddress"), "203.0.113.7");
  EXPECT_FALSE(values->error_code);
  const auto fault = parse_soap_reply(soap_fault(718));
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->error_code, 718);
  EXPECT_FALSE(parse_soap_reply("<errorCode>x7</errorCode>"));
  EXPECT_FALSE(parse_soap_reply(std::string(IGD_SOAP_REPLY_LIMIT + 1, 'a')));
}

TEST(PortMappingParsers, OnlyPublicAddressesCountAsPublic) {
  const std::vector<std::tuple<std::array<std::uint8_t, 4>, bool, bool>> cases{
      {{203, 0, 113, 7}, false, true},  {{8, 8, 8, 8}, false, true},     {{10, 0, 0, 1}, false, false},
      {{172, 16, 0, 1}, false, false},  {{172, 31, 9, 9}, false, false}, {{172, 32, 0, 1}, false, true},
      {{192, 168, 0, 1}, false, false}, {{100, 64, 0, 1}, false, false}, {{100, 128, 0, 1}, false, true},
      {{169, 254, 1, 1}, false, false}, {{0, 0, 0, 0}, false, false},    {{224, 0, 0, 1}, false, false},
      {{127, 0, 0, 2}, false, false},   {{127, 0, 0, 2}, true, true},    {{255, 255, 255, 255}, false, false},
  };
  for (const auto& [ip, router_on_loopback, allowed] : cases) {
    EXPECT_EQ(public_ipv4_allowed(ip, router_on_loopback), allowed)
        << int(ip[0]) << "." << int(ip[1]) << "." << int(ip[2]) << "." << int(ip[3]);
  }
}

TEST(PortMappingParsers, RecordsRoundTripAndRefuseWhatTheyCannotUndo) {
  const MappingRecord upnp{MappingMethod::Upnp, "http://192.168.1.1:5000/ctl", "urn:x", {}, 4000, 4001};
  EXPECT_EQ(MappingRecord::from_json(upnp.to_json()), upnp);
  const MappingRecord natpmp{MappingMethod::NatPmp, {}, {}, "192.168.1.1", 4000, 4000};
  EXPECT_EQ(MappingRecord::from_json(natpmp.to_json()), natpmp);
  EXPECT_FALSE(MappingRecord::from_json("{"));
  EXPECT_FALSE(MappingRecord::from_json(R"({"method":"upnp","control_url":"file:///x","internal_port":1,"external_port":1})"));
  EXPECT_FALSE(MappingRecord::from_json(R"({"method":"natpmp","internal_port":70000,"external_port":1})"));
}

std::vector<std::uint8_t> stun_answer(std::uint16_t type, const StunTransactionId& id,
                                      std::vector<std::uint8_t> attributes) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                                static_cast<std::uint8_t>(attributes.size() >> 8),
                                static_cast<std::uint8_t>(attributes.size()), 0x21, 0x12, 0xA4, 0x42};
  out.insert(out.end(), id.begin(), id.end());
  out.insert(out.end(), attributes.begin(), attributes.end());
  return out;
}

TEST(StunParser, BindingAnswers) {
  const StunTransactionId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const StunTransactionId other{9};
  // 203.0.113.7:40000 xored with the magic cookie
  const std::vector<std::uint8_t> xor_v4{0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 40000 >> 8 ^ 0x21, (40000 & 0xFF) ^ 0x12,
                                         203 ^ 0x21, 0 ^ 0x12, 113 ^ 0xA4, 7 ^ 0x42};
  const std::vector<std::uint8_t> plain_v4{0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x9C, 0x41, 198, 51, 100, 1};
  std::vector<std::uint8_t> v6{0x00, 0x20, 0x00, 0x14, 0x00, 0x02, 0x00, 0x01};
  v6.resize(v6.size() + 16, 0x20);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> datagram;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases{
      {"xor-mapped", stun_answer(0x0101, id, xor_v4), "203.0.113.7:40000"},
      {"mapped", stun_answer(0x0101, id, plain_v4), "198.51.100.1:40001"},
      {"wrong family", stun_answer(0x0101, id, v6), std::nullopt},
      {"other request", stun_answer(0x0101, other, xor_v4), std::nullopt},
      {"error answer", stun_answer(0x0111, id, {}), std::nullopt},
      {"no address", stun_answer(0x0101, id, {}), std::nullopt},
      {"cut short", [&] {
         auto d = stun_answer(0x0101, id, xor_v4);
         d.resize(d.size() - 3);
         return d;
       }(), std::nullopt},
      {"attribute past the end", stun_answer(0x0101, id, {0x00, 0x20, 0x01, 0x00, 0, 0, 0, 0}), std::nullopt},
      {"a QUIC packet", std::vector<std::uint8_t>(40, 0xC3), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_stun_binding_response(c.datagram, id);
    if (c.address) {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(parsed->to_string(), *c.address);
    } else {
      EXPECT_FALSE(parsed);
    }
  }
  EXPECT_NE(parse_stun_binding_response(stun_answer(0x0101, id, v6), id).error().find("another family"),
            std::string::npos);
}

std::uint16_t free_udp_port() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A STUN server from the distribution, on 127.0.0.1, for the length of a test.
class StunServer {
 public:
  StunServer() : port_(free_udp_port()) {
    const std::string program = "/usr/bin/turnserver";
    if (!std::filesystem::exists(program)) return;
    std::vector<std::string> args{program, "-n", "--listening-ip=127.0.0.1", "--listening-port=" + std::to_string(port_),
                                  "--stun-only", "--no-cli", "--no-tls", "--no-dtls", "--log-file=stdout",
                                  "--no-stdout-log"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~StunServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] bool running() const { return pid_ > 0; }
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

TEST(StunBinding, TheEndpointLearnsTheAddressItsOwnSocketIsSeenAt) {
  StunServer server;
  if (!server.running()) GTEST_SKIP() << "turnserver (coturn) is not installed";
  auto transport = make_quic_transport();
  EndpointOptions options;
  options.loopback_only = true;
  auto endpoint = transport->bind(options);
  ASSERT_TRUE(endpoint) << endpoint.error().text;
  const auto port = (*endpoint)->direct_addresses().front().port;
  // The server may still be starting: each request is sent again until it answers.
  const auto seen = (*endpoint)->reflexive_address(server.address(), transport->clock().after(10s));
  ASSERT_TRUE(seen) << seen.error().text;
  EXPECT_EQ(seen->to_string(), "127.0.0.1:" + std::to_string(port));
  (*endpoint)->close();
}

// A server that answers every request with the same datagram, whatever it asked.
class HostileStun {
 public:
  explicit HostileStun(std::function<std::vector<std::uint8_t>(const StunTransactionId&)> answer)
      : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        std::uint8_t in[64];
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        if (::recvfrom(fd_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &from_length) < 20) continue;
        StunTransactionId id{};
        std::copy(in + 8, in + 20, id.begin());
        const auto out = answer_(id);
        ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&from), from_length);
      }
    });
  }
  ~HostileStun() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::function<std::vector<std::uint8_t>(const StunTransactionId&)> answer_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(StunBinding, HostileServersAreRefusedAndTheEndpointKeepsWorking) {
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>(const StunTransactionId&)> answer;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"wrong family",
       [](const StunTransactionId& id) {
         std::vector<std::uint8_t> v6{0x00, 0x20, 0x00, 0x14, 0x00, 0x02, 0x00, 0x01};
         v6.resize(v6.size() + 16, 0x20);
         return stun_answer(0x0101, id, v6);
       },
       "another family"},
      {"huge datagram", [](const StunTransactionId& id) { return stun_answer(0x0101, id, std::vector<std::uint8_t>(60000, 0)); },
       "names no address"},
      {"garbage", [](const StunTransactionId&) { return std::vector<std::uint8_t>(3000, 0x07); }, "did not answer"},
  };
  auto transport = make_quic_transport();
  EndpointOptions options;
  options.loopback_only = true;
  auto endpoint = transport->bind(options);
  ASSERT_TRUE(endpoint);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileStun server(c.answer);
    const auto seen = (*endpoint)->reflexive_address(server.address(), transport->clock().after(1500ms));
    ASSERT_FALSE(seen);
    EXPECT_NE(seen.error().text.find(c.reason), std::string::npos) << seen.error().text;
  }
  EXPECT_FALSE((*endpoint)->reflexive_address("no-such-host.invalid:3478", transport->clock().after(2s)));
  EXPECT_FALSE((*endpoint)->reflexive_address("127.0.0.1:99999", transport->clock().after(2s)));
  EXPECT_TRUE((*endpoint)->is_online());
  (*endpoint)->close();
}

}  // namespace
}  // namespace qh_collab_client::transport
