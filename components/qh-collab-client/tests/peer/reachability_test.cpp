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
#include <functional>
#include <optional>
#include <thread>

#include "qh_test_http/fake_router.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"
#include "support.hpp"

namespace qh_collab_client {
namespace {

using namespace std::chrono_literals;
using transport::Reachability;

// One peer of a session as these tests see it: the running session, the state it shares with the
// test, and the events received so far. A host is started with host_behind, while a joiner sets
// session itself from a Join config and then uses the same wait_for.
struct Side {
  // Hosts a session on `port` (0: a free one) behind the router whose UPnP service is `igd`.
  void host_behind(const std::shared_ptr<transport::CollabTransport>& net, const qh_test::FakeIgd& igd,
                   const std::filesystem::path& record, std::uint16_t port = 0,
                   const std::function<void(session_config::Host&)>& change = {}) {
    session_config::Host config{"1.0.0", "Alice"};
    config.port = port;
    transport::PortMappingOptions mapping;
    mapping.igd_description_url = igd.url();
    // The test that runs a NAT-PMP fake replaces this gateway through `change`.
    mapping.natpmp_gateway = "127.0.0.1";
    mapping.record_file = record;
    mapping.allow_loopback_router = true;
    mapping.default_gateway = [] { return std::optional(std::array<std::uint8_t, 4>{127, 0, 0, 1}); };
    config.port_mapping = mapping;
    // Runs after the defaults are filled in, so a test can override any of them.
    // config.port_mapping is an optional that holds a value by now, which is why the callers'
    // lambdas may use -> on it without a check.
    if (change) change(config);
    session = start_session(net, config, state);
  }
  // The reachability and the token, once the session has started.
  std::pair<std::optional<transport::Reachability>, std::string> published() {
    // Both values are copied under one lock, so the reachability and the token belong to the same
    // moment even while the session is updating them. A token that is not set yet comes back as
    // empty text.
    std::lock_guard lock(state->lock);
    return {state->reachability, state->token.value_or("")};
  }

  std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
  CollabSession session;
  // Keeps every event drained so far, across waits: one that arrives while the test waits for
  // another type is still found by a later wait_for.
  test::SeenEvents events;
  template <class E>
  bool wait_for(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Polls the events until the one looked for came (or the limit passed).
    while (std::chrono::steady_clock::now() < until) {
      while (auto event = session.events.try_recv()) events.seen.push_back(std::move(*event));
      // Checked after the queue is drained, so an event from an earlier wait counts as well and
      // returns without a sleep.
      if (events.saw<E>()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return events.saw<E>();
  }
};

// Gives an empty directory for the mapping's record file. The process id keeps test programs that
// run side by side apart, and removing the old directory first means no record left by an earlier
// run or an earlier table row can be picked up.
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
  // The router answers with the forward's own port, so the address the session publishes as its
  // public one is where the forward listens.
  igd.any_port = forward.port();

  Side alice;
  const auto record = dir / "port_mapping.json";
  // Passing a port other than 0 is what makes fixed_port true below; the refused-mapping test
  // passes none and expects false.
  alice.host_behind(net, igd, record, host_port);
  ASSERT_TRUE(alice.wait_for<event::Started>(20s));
  const auto [reach, token_text] = alice.published();
  ASSERT_TRUE(reach);
  EXPECT_EQ(reach->kind, Reachability::Kind::Internet);
  EXPECT_TRUE(reach->fixed_port);
  const std::string mapped = "127.0.0.2:" + std::to_string(forward.port());
  ASSERT_TRUE(reach->public_address);
  EXPECT_EQ(reach->public_address->to_string(), mapped);
  auto token = proto::SessionToken::parse(token_text);
  ASSERT_TRUE(token);
  ASSERT_FALSE(token->addresses.empty());
  EXPECT_EQ(token->addresses.front().to_string(), mapped) << "the public address comes first";
  EXPECT_TRUE(token->addresses.back().is_loopback()) << "loopback comes last";
  EXPECT_TRUE(std::filesystem::exists(record));

  // Cuts the token down to the mapped address. With the loopback entry still in it, the joiner
  // could get in directly and the test would pass with a mapping that leads nowhere.
  token->addresses.resize(1);
  Side bob;
  bob.session = start_session(net, session_config::Join{token->encode(), "Bob", "1.0.0"}, bob.state);
  ASSERT_TRUE(bob.wait_for<event::Started>(20s)) << "the joiner did not get in through the mapped address";
  EXPECT_TRUE(alice.wait_for<event::UserJoined>(10s));
  // Counts traffic at the forward itself, as proof that the join went through it and not by some
  // other path.
  EXPECT_GT(forward_seen->forwarded(), 0u);

  alice.session.commands.send(command::Leave{});
  // The mapping and its record are removed while the session shuts down, so the task must have
  // ended before the router's calls and the file are looked at.
  alice.session.task->wait();
  EXPECT_EQ(igd.actions().back(), "DeletePortMapping");
  // The deletion must name the port the router picked, which is not the host_port the session
  // listens on.
  EXPECT_EQ(igd.calls().back().external_port, std::to_string(forward.port()));
  EXPECT_FALSE(std::filesystem::exists(record));
  bob.session.commands.send(command::Leave{});
  bob.session.task->wait();
}

TEST(HostBehindARouter, ARefusedMappingLeavesTheHostReachableLocallyAndSaysWhy) {
  qh_test::FakeIgd igd;
  // The fake router answers the request for a mapping with this error, and the same number must
  // turn up in the reachability's detail text.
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
  // The router's own error code has to reach the detail text, since that is where a host can read
  // why there is no mapping.
  EXPECT_NE(reach->detail.find("UPnP error 606"), std::string::npos) << reach->detail;
  EXPECT_NE(reach->port, 0);
  EXPECT_FALSE(reach->fixed_port) << "the system picked this session's port";
  EXPECT_FALSE(reach->public_address);
  auto token = proto::SessionToken::parse(token_text);
  ASSERT_TRUE(token);
  ASSERT_FALSE(token->addresses.empty());
  // With no public address to put in front, the first entry already carries the port the session
  // itself listens on.
  EXPECT_EQ(token->addresses.front().port, reach->port) << "the direct addresses only";
  alice.session.commands.send(command::Leave{});
  alice.session.task->wait();
  EXPECT_FALSE(std::filesystem::exists(record));
}

// Each entry of the token is one a joiner takes, whatever the router or the STUN server named.
TEST(HostBehindARouter, TheTokenNeverHoldsAnEntryAJoinerRefuses) {
  struct Case {
    const char* name;
    bool natpmp_port_zero;
    bool stun_port_zero;
  };
  // Each row has one source name port 0 and keeps the other out of play: the first sets no STUN
  // server, the second has a NAT-PMP gateway that gives no usable answer.
  for (const Case c : {Case{"NAT-PMP grants port 0", true, false}, Case{"STUN names port 0", false, true}}) {
    SCOPED_TRACE(c.name);
    qh_test::FakeIgd igd;
    // UPnP is refused in both rows, so the outcome rests on the NAT-PMP gateway or the STUN
    // server.
    igd.add_error = 501;
    qh_test::FakeNatPmp natpmp({127, 0, 0, 3});
    natpmp.granted_port = c.natpmp_port_zero ? 0 : -1;
    natpmp.cut_to = c.natpmp_port_zero ? 0 : 8;  // a gateway the STUN row does not use
    qh_test::FakeStun stun({127, 0, 0, 3}, 0);
    auto net = std::shared_ptr<transport::CollabTransport>(transport::make_quic_transport());
    Side alice;
    alice.host_behind(net, igd, fresh_dir(c.natpmp_port_zero ? "port0-natpmp" : "port0-stun") / "record.json", 0,
                      [&](session_config::Host& config) {
                        config.port_mapping->natpmp_gateway = natpmp.gateway();
                        // A short step timeout keeps a gateway that does not answer properly from
                        // using up the 20 seconds allowed for the start.
                        config.port_mapping->step_timeout = 500ms;
                        if (c.stun_port_zero) config.stun_server = stun.address();
                      });
    ASSERT_TRUE(alice.wait_for<event::Started>(20s));
    const auto [reach, token_text] = alice.published();
    ASSERT_TRUE(reach);
    EXPECT_NE(reach->kind, Reachability::Kind::Internet);
    // Having no public address is fine here, and so is one with a real port; the one thing ruled
    // out is an address with port 0.
    EXPECT_FALSE(reach->public_address && reach->public_address->port == 0);
    const auto token = proto::SessionToken::parse(token_text);
    ASSERT_TRUE(token) << token.error().message;
    Side bob;
    // The joiner gets the token text exactly as published, not cut down as in the mapped-address
    // test, because the whole token has to be acceptable to it.
    bob.session = start_session(net, session_config::Join{token_text, "Bob", "1.0.0"}, bob.state);
    EXPECT_TRUE(bob.wait_for<event::Started>(20s)) << "a joiner on the same machine gets in";
    bob.session.commands.send(command::Leave{});
    bob.session.task->wait();
    alice.session.commands.send(command::Leave{});
    alice.session.task->wait();
  }
}

// With a STUN server set, the router's public address counts only once the server sees the host there.
TEST(HostBehindARouter, TheStunServerMustConfirmTheRoutersPublicAddress) {
  struct Case {
    const char* name;
    std::optional<std::array<std::uint8_t, 4>> seen;  // none: the server is silent
    Reachability::Kind kind;
    bool mapping_removed;
    const char* first_address;  // the token's first entry (its address part)
  };
  const std::vector<Case> cases{
      {"confirms", std::array<std::uint8_t, 4>{127, 0, 0, 2}, Reachability::Kind::Internet, false, "127.0.0.2:"},
      {"sees another address", std::array<std::uint8_t, 4>{127, 0, 0, 9}, Reachability::Kind::LocalOnly, true,
       "127.0.0.9:"},
      {"silent", std::nullopt, Reachability::Kind::LocalOnly, false, "127.0.0.2:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qh_test::FakeIgd igd;
    // Optional because the silent row has no server at all. It is declared before the session's
    // Side, so it outlives the session that asks it.
    std::optional<qh_test::FakeStun> stun;
    if (c.seen) stun.emplace(*c.seen, 41000);
    // For the silent row the address points at a loopback port that was just found free, so no
    // answer comes back.
    const std::string server = stun ? stun->address() : "127.0.0.1:" + std::to_string(qh_test::free_udp_port());
    auto net = std::shared_ptr<transport::CollabTransport>(transport::make_quic_transport());
    Side alice;
    const auto record = fresh_dir("stun") / "record.json";
    alice.host_behind(net, igd, record, 0, [&](session_config::Host& config) { config.stun_server = server; });
    ASSERT_TRUE(alice.wait_for<event::Started>(20s));
    const auto [reach, token_text] = alice.published();
    ASSERT_TRUE(reach);
    EXPECT_EQ(reach->kind, c.kind) << reach->detail;
    if (c.kind != Reachability::Kind::Internet) {
      EXPECT_EQ(reach->reason, transport::NoMappingReason::NotConfirmed);
    }
    // Read before Leave is sent: leaving deletes a live mapping too, so a later look would show
    // DeletePortMapping in the confirmed row as well.
    const auto actions = igd.actions();
    EXPECT_EQ(!actions.empty() && actions.back() == "DeletePortMapping", c.mapping_removed);
    const auto token = proto::SessionToken::parse(token_text);
    ASSERT_TRUE(token);
    ASSERT_FALSE(token->addresses.empty());
    EXPECT_TRUE(token->addresses.front().to_string().starts_with(c.first_address)) << token->addresses.front().to_string();
    alice.session.commands.send(command::Leave{});
    alice.session.task->wait();
  }
}

TEST(HostBehindARouter, ARenewalThatMovesThePortUpdatesTheToken) {
  qh_test::FakeIgd igd;
  // Applies to renewals and not to the first request, so the session starts with a working
  // mapping. When the renewal is refused, the router offers 53001 instead.
  igd.renewal_error = 718;
  igd.any_port = 53001;
  auto net = std::shared_ptr<transport::CollabTransport>(transport::make_quic_transport());
  Side alice;
  // The 2 second lease brings a renewal well within the 10 seconds polled below.
  alice.host_behind(net, igd, fresh_dir("moved") / "record.json", 0,
                    [](session_config::Host& config) { config.port_mapping->lease = 2s; });
  ASSERT_TRUE(alice.wait_for<event::Started>(20s));
  // Parses the published token afresh on each call, because the session replaces it while running.
  // It yields 0 when there is no token or no entry, which matches no expected port.
  const auto first_port = [&] {
    const auto token = proto::SessionToken::parse(alice.published().second);
    return token && !token->addresses.empty() ? token->addresses.front().port : std::uint16_t{0};
  };
  EXPECT_NE(first_port(), 53001);
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (first_port() != 53001 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(first_port(), 53001) << "the token did not follow the port the router moved the mapping to";
  const auto reach = alice.published().first;
  ASSERT_TRUE(reach && reach->public_address);
  EXPECT_EQ(reach->public_address->port, 53001);
  alice.session.commands.send(command::Leave{});
  alice.session.task->wait();
  // After the move, the mapping to remove is the one on 53001; deleting by the first port would
  // leave the new one open on the router.
  EXPECT_EQ(igd.calls().back().external_port, "53001");
}

// A mapping whose renewals the router refuses lapses with its lease: the token then leads joiners to the
// host's direct addresses, no longer first to the dead public port.
TEST(HostBehindARouter, ALapsedMappingLeavesTheToken) {
  qh_test::FakeIgd igd;
  // Here the router refuses renewals and the test names no other port for it to offer, so the
  // mapping runs out with its 2 second lease.
  igd.renewal_error = 501;
  auto net = std::shared_ptr<transport::CollabTransport>(transport::make_quic_transport());
  Side alice;
  alice.host_behind(net, igd, fresh_dir("lapsed") / "record.json", 0,
                    [](session_config::Host& config) { config.port_mapping->lease = 2s; });
  ASSERT_TRUE(alice.wait_for<event::Started>(20s));
  const auto first_address = [&] {
    const auto token = proto::SessionToken::parse(alice.published().second);
    return token && !token->addresses.empty() ? token->addresses.front().to_string() : std::string();
  };
  // Shows that the token did lead with the mapping at first; without this, the check at the end
  // would also pass for a session that never had one.
  ASSERT_TRUE(first_address().starts_with("127.0.0.2:")) << first_address();
  const auto until = std::chrono::steady_clock::now() + 10s;
  // Waits for the reason Lost and not just for a missing public address, which tells a lapsed
  // mapping from one that was refused at the start.
  const auto lapsed = [&] {
    const auto reach = alice.published().first;
    return reach && reach->reason == transport::NoMappingReason::Lost;
  };
  while (!lapsed() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  // An assertion and not an expectation, because reach is dereferenced right after it.
  ASSERT_TRUE(lapsed()) << "the refused renewals never lapsed the mapping";
  const auto reach = alice.published().first;
  EXPECT_EQ(reach->kind, Reachability::Kind::LocalOnly);
  EXPECT_FALSE(reach->public_address);
  EXPECT_FALSE(first_address().starts_with("127.0.0.2:")) << "the token still leads first to the lapsed mapping";
  alice.session.commands.send(command::Leave{});
  alice.session.task->wait();
}

// Without a mapping to confirm, what the STUN server said still reaches the mapping's log (the program's
// file log writes only the mapping's target, not the session's).
TEST(HostBehindARouter, WhatTheStunServerSaysIsLoggedWithoutAMapping) {
  qh_test::FakeIgd igd;
  igd.add_error = 606;
  qh_test::FakeStun stun({127, 0, 0, 3}, 41000);
  // Captures this one log target, so the same message written under the session's target would not
  // be found. It is set up before the session starts so that nothing logged during the start is
  // missed.
  qh_test::LogCapture log({"qh_collab_client::port_mapping"});
  auto net = std::shared_ptr<transport::CollabTransport>(transport::make_quic_transport());
  Side alice;
  alice.host_behind(net, igd, fresh_dir("stun-log") / "record.json", 0,
                    [&](session_config::Host& config) { config.stun_server = stun.address(); });
  ASSERT_TRUE(alice.wait_for<event::Started>(20s));
  const auto messages = log.messages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    // Compares the beginning of the line, which leaves room for more text after it.
    return m.starts_with("The STUN server sees this host at 127.0.0.3; no port mapping to confirm");
  }));
  alice.session.commands.send(command::Leave{});
  alice.session.task->wait();
}

// Leave while the router is still being asked: the fixed port is free for the next session at once.
TEST(HostBehindARouter, LeavingWhileStartingFreesTheFixedPort) {
  // Never answers a search, which holds the first session in the discovery step.
  qh_test::FakeSsdp ssdp([](const std::string&) { return std::vector<std::string>{}; });
  qh_test::FakeIgd igd;
  igd.add_error = 606;
  auto net = std::shared_ptr<transport::CollabTransport>(transport::make_quic_transport());
  const std::uint16_t port = qh_test::free_udp_port();
  Side first;
  // Clearing the description URL makes the session search for a router instead of going straight
  // to the fake one. The 30 second wait is longer than every time limit in this test, so discovery
  // cannot end by itself while the test looks on.
  first.host_behind(net, igd, fresh_dir("cancel") / "record.json", port, [&](session_config::Host& config) {
    config.port_mapping->igd_description_url.clear();
    config.port_mapping->ssdp_address = ssdp.address();
    config.port_mapping->discovery_wait = 30s;
  });
  // Leave must arrive in the middle of discovery, so the test first waits until a search has been
  // seen.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (ssdp.searched().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(ssdp.searched().empty()) << "the session never asked the router";
  // The task is deliberately not waited for here: the next session has to get the port right after
  // the command is sent.
  first.session.commands.send(command::Leave{});

  Side second;
  second.host_behind(net, igd, fresh_dir("cancel-next") / "record.json", port);
  // 10 seconds is less than the 30 second discovery wait, so a start within it means that Leave
  // freed the port and not the end of the search.
  ASSERT_TRUE(second.wait_for<event::Started>(10s)) << "the fixed port stayed taken";
  EXPECT_FALSE(second.events.saw<event::Error>());
  EXPECT_FALSE(first.wait_for<event::Started>(std::chrono::seconds(0)));
  second.session.commands.send(command::Leave{});
  second.session.task->wait();
  // Waited for last, while the fakes it talks to still exist; they were declared earlier and are
  // destroyed later.
  first.session.task->wait();
}

}  // namespace
}  // namespace qh_collab_client
