// A hosted session behind a (fake) home router: the mapping, the token's public address first, and a joiner
// that reaches the host only through the mapped address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "qh_test_http/fake_router.hpp"
#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"
#include "support.hpp"

namespace qh_collab_client {
namespace {

using namespace std::chrono_literals;
using transport::Reachability;

struct Side {
  // Hosts a session on `port` (0: a free one) behind the router whose UPnP service is `igd`.
  void host_behind(const std::shared_ptr<transport::CollabTransport>& net, const qh_test::FakeIgd& igd,
                   const std::filesystem::path& record, std::uint16_t port = 0) {
    session_config::Host config{"1.0.0", "Alice"};
    config.port = port;
    transport::PortMappingOptions mapping;
    mapping.igd_description_url = igd.url();
    mapping.natpmp_gateway = "127.0.0.1";
    mapping.record_file = record;
    config.port_mapping = mapping;
    session = start_session(net, config, state);
  }
  // The reachability and the token, once the session has started.
  std::pair<std::optional<transport::Reachability>, std::string> published() {
    std::lock_guard lock(state->lock);
    return {state->reachability, state->token.value_or("")};
  }

  std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
  CollabSession session;
  test::SeenEvents events;
  template <class E>
  bool wait_for(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Polls the events until the one looked for came (or the limit passed).
    while (std::chrono::steady_clock::now() < until) {
      while (auto event = session.events.try_recv()) events.seen.push_back(std::move(*event));
      if (events.saw<E>()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return events.saw<E>();
  }
};

std::filesystem::path fresh_dir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("qh-reach-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(HostBehindARouter, AJoinerGivenOnlyTheMappedAddressReachesTheHostThroughIt) {
  qh_test::FakeIgd igd;
  // The public port the router picks is the forward's, so that only the forward leads to the host.
  igd.add_error = 718;
  qh_test::UdpForward* forward_seen = nullptr;
  const auto dir = fresh_dir("mapped");
  auto net = std::shared_ptr<transport::CollabTransport>(transport::make_quic_transport());

  // The host's port must be known before the forward is: a fixed free one.
  const std::uint16_t host_port = qh_test::free_udp_port();

  qh_test::UdpForward forward({127, 0, 0, 2}, host_port);
  forward_seen = &forward;
  igd.any_port = forward.port();

  Side alice;
  const auto record = dir / "port_mapping.json";
  alice.host_behind(net, igd, record, host_port);
  ASSERT_TRUE(alice.wait_for<event::Started>(20s));
  const auto [reach, token_text] = alice.published();
  ASSERT_TRUE(reach);
  EXPECT_EQ(reach->kind, Reachability::Kind::Internet);
  const std::string mapped = "127.0.0.2:" + std::to_string(forward.port());
  ASSERT_TRUE(reach->public_address);
  EXPECT_EQ(reach->public_address->to_string(), mapped);
  auto token = proto::SessionToken::parse(token_text);
  ASSERT_TRUE(token);
  ASSERT_FALSE(token->addresses.empty());
  EXPECT_EQ(token->addresses.front().to_string(), mapped) << "the public address comes first";
  EXPECT_TRUE(token->addresses.back().is_loopback()) << "loopback comes last";
  EXPECT_TRUE(std::filesystem::exists(record));

  token->addresses.resize(1);
  Side bob;
  bob.session = start_session(net, session_config::Join{token->encode(), "Bob", "1.0.0"}, bob.state);
  ASSERT_TRUE(bob.wait_for<event::Started>(20s)) << "the joiner did not get in through the mapped address";
  EXPECT_TRUE(alice.wait_for<event::UserJoined>(10s));
  EXPECT_GT(forward_seen->forwarded(), 0u);

  alice.session.commands.send(command::Leave{});
  alice.session.task->wait();
  EXPECT_EQ(igd.actions().back(), "DeletePortMapping");
  EXPECT_EQ(igd.calls().back().external_port, std::to_string(forward.port()));
  EXPECT_FALSE(std::filesystem::exists(record));
  bob.session.commands.send(command::Leave{});
  bob.session.task->wait();
}

TEST(HostBehindARouter, ARefusedMappingLeavesTheHostReachableLocallyAndSaysWhy) {
  qh_test::FakeIgd igd;
  igd.add_error = 606;
  const auto dir = fresh_dir("refused");
  auto net = std::shared_ptr<transport::CollabTransport>(transport::make_quic_transport());
  Side alice;
  const auto record = dir / "port_mapping.json";
  alice.host_behind(net, igd, record);
  ASSERT_TRUE(alice.wait_for<event::Started>(20s));
  const auto [reach, token_text] = alice.published();
  ASSERT_TRUE(reach);
  EXPECT_EQ(reach->kind, Reachability::Kind::LocalOnly);
  EXPECT_NE(reach->detail.find("UPnP error 606"), std::string::npos) << reach->detail;
  EXPECT_NE(reach->port, 0);
  EXPECT_FALSE(reach->public_address);
  auto token = proto::SessionToken::parse(token_text);
  ASSERT_TRUE(token);
  ASSERT_FALSE(token->addresses.empty());
  EXPECT_EQ(token->addresses.front().port, reach->port) << "the direct addresses only";
  alice.session.commands.send(command::Leave{});
  alice.session.task->wait();
  EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
}  // namespace qh_collab_client
