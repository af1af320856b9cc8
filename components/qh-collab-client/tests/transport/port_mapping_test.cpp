/*
 * Runs port mapping against fake routers on loopback that record what they are asked and can be
 * told to answer wrongly. A test fills PortMappingOptions through options_for, starts a
 * PortMapping for a port, reads its reachability and then checks the requests, the record file or
 * the log. The parsers are also tested alone, on plain texts and bytes. The last tests ask STUN
 * servers for the address a socket is seen at. Time is real here, so waits are polled within a
 * bound.
 */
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

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "qh_collab_client/transport/quic_transport.hpp"
#include "qh_test_http/fake_router.hpp"
#include "qh_test_log/capture.hpp"

namespace qh_collab_client::transport {
namespace {

using namespace std::chrono_literals;

using qh_test::DESCRIPTION;
using qh_test::FakeIgd;
using qh_test::FakeNatPmp;
using qh_test::soap_answer;
using qh_test::soap_fault;

// The test machine's stand-in for its default gateway: the fakes' own address.
constexpr std::array<std::uint8_t, 4> GATEWAY{127, 0, 0, 1};

std::filesystem::path fresh_dir() {
  // The process id and the name of the test keep parallel runs and different tests apart. A second
  // call in the same test gives the same folder, emptied again, so a loop over cases starts each
  // one without the record of the case before.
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
  // The fakes live on loopback, which is refused as a router unless this is set. One of the cases
  // below turns it off to see that refusal.
  options.allow_loopback_router = true;
  options.default_gateway = [] { return std::optional(GATEWAY); };
  return options;
}

bool has_message(const qh_test::LogCapture& log, std::string_view text) {
  const auto messages = log.messages();
  return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// Waits for `done` until the deadline; false when it ran out.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the time is looked at, so it runs at least once even with a
  // limit of zero. It is called again about every 20 ms, and so has to be one that may be asked
  // many times.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(PortMapping, UpnpMapsThePortKeepsARecordAndRemovesBothAtStop) {
  FakeIgd igd;
  const auto dir = fresh_dir();
  const auto options = options_for(&igd, "", dir);
  // start returns when the outcome is known, so the reachability can be read on the next line.
  // begin, used further down, returns while the router is still being asked.
  auto mapping = PortMapping::start(options, 40123);
  const auto reach = mapping->reachability();
  EXPECT_EQ(reach.kind, Reachability::Kind::Internet);
  EXPECT_EQ(reach.method, MappingMethod::Upnp);
  ASSERT_TRUE(reach.public_address);
  EXPECT_EQ(reach.public_address->to_string(), "127.0.0.2:40123");
  const auto calls = igd.calls();
  // The order counts: the public address is fetched before the port is mapped, so an address that
  // is no use can be refused while there is still nothing to remove.
  ASSERT_EQ(igd.actions(), (std::vector<std::string>{"GetExternalIPAddress", "AddPortMapping"}));
  EXPECT_EQ(calls[1].external_port, "40123");
  EXPECT_EQ(calls[1].internal_port, "40123");
  EXPECT_EQ(calls[1].internal_client, "127.0.0.1");
  // The record lasts as long as the mapping. If the process is killed, it is what lets a later
  // start find the mapping and remove it.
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
  // Putting the copy back gives the state after a kill: a record on disk and no mapping object
  // behind it. The calls are counted after the normal end above, so its own DeletePortMapping is
  // not taken for the one tested here.
  std::filesystem::rename(dir / "left.json", options.record_file);
  const auto before = igd.calls().size();
  remove_stale_mapping(options);
  const auto calls = igd.calls();
  // One request is enough, because the record holds the control address, service type and port
  // that a removal needs. The public address is not asked for again.
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().action, "DeletePortMapping");
  EXPECT_EQ(calls.back().external_port, "40124");
  EXPECT_FALSE(std::filesystem::exists(options.record_file));
}

TEST(PortMapping, TheLeaseIsRenewedWhileTheMappingLasts) {
  FakeIgd igd;
  const auto dir = fresh_dir();
  auto options = options_for(&igd, "", dir);
  // Half of 2 s makes the first renewal due after 1 s, which leaves much room within the 10 s
  // allowed below.
  options.lease = std::chrono::seconds(2);
  auto mapping = PortMapping::start(options, 40130);
  ASSERT_EQ(mapping->reachability().kind, Reachability::Kind::Internet);
  const auto adds = [&] {
    const auto actions = igd.actions();
    return std::count(actions.begin(), actions.end(), "AddPortMapping");
  };
  // Renewed at half the lease: wait for the second request, within a bound.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (adds() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  EXPECT_GE(adds(), 2);
  mapping->stop();
  // The count is read once stop has returned. That the delete is the router's last request shows
  // as well that no renewal slipped in behind it.
  const auto after_stop = adds();
  EXPECT_EQ(igd.actions().back(), "DeletePortMapping");
  EXPECT_EQ(adds(), after_stop) << "no renewal after the stop";
}

TEST(PortMapping, AConflictTakesThePortTheRouterPicks) {
  FakeIgd igd;
  // The router refuses port 40125 with 718, then picks 51000 itself. From there the public port
  // differs from the port that was asked for, and both the reachability and the removal at stop
  // have to use 51000.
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
  // UPnP is tried first and refused with 501. The mapping then comes from the NAT-PMP fake, which
  // shows in the method and in its own public address, 127.0.0.3. The UPnP reason is kept in the
  // log although the mapping succeeded.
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
  // Two ports and a lifetime in seconds. The removal at stop is a request of the same kind with
  // lifetime 0, so the whole life of this mapping is two requests.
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
  // The first case offers a description of 4 MiB against a limit of 65536 bytes. In the last one
  // the port asked for fails with 718 and the router's own choice with 728, and the reason has to
  // name the later error.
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
    // There is no NAT-PMP fake in these cases, so no second way can serve the mapping. The detail
    // must still name what was wrong with the UPnP answer.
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

// Each lie or short answer of a router: no mapping serves the session, the reason says why, nothing the router
// granted is left behind, and no request carries what the router wrote unchecked.
TEST(PortMapping, LyingRoutersGiveNoMappingAndLeaveNoneBehind) {
  // Wraps one service type and control address in the smallest description that is accepted, so
  // that a case can spoil one value and leave the rest as expected.
  const auto description_with = [](const std::string& type, const std::string& control = "/ctl/IPConn") {
    return "<root><device><serviceList><service><serviceType>" + type + "</serviceType><controlURL>" + control +
           "</controlURL></service></serviceList></device></root>";
  };
  struct Case {
    const char* name;
    std::function<void(FakeIgd&, FakeNatPmp&, PortMappingOptions&)> setup;
    NoMappingReason reason;
    const char* detail;
  };
  const std::vector<Case> cases{
      {"NAT-PMP grants public port 0",
       [](FakeIgd&, FakeNatPmp& natpmp, PortMappingOptions&) { natpmp.granted_port = 0; }, NoMappingReason::BadAnswer,
       "granted public port 0"},
      {"NAT-PMP mapping answer cut to 8 bytes",
       [](FakeIgd&, FakeNatPmp& natpmp, PortMappingOptions&) { natpmp.cut_to = 8; }, NoMappingReason::BadAnswer,
       "cut short at 8"},
      {"NAT-PMP mapping answer cut to 12 bytes",
       [](FakeIgd&, FakeNatPmp& natpmp, PortMappingOptions&) { natpmp.cut_to = 12; }, NoMappingReason::BadAnswer,
       "cut short at 12"},
      {"service type with an encoded CR LF",
       [&](FakeIgd& igd, FakeNatPmp&, PortMappingOptions& options) {
         // The references turn into CR and LF when the XML is read, so the decoded value is the
         // one to check. Written into a request header as it stands, it would start a header line
         // of its own.
         igd.description = description_with("urn:schemas-upnp-org:service:WANIPConnection:1&#13;&#10;X-Injected: 1");
         // Points NAT-PMP away from the fake, which would otherwise grant the mapping and hide
         // that UPnP was refused.
         options.natpmp_gateway = "127.0.0.1";
       },
       NoMappingReason::BadAnswer, "control characters"},
      {"service type not UTF-8",
       [&](FakeIgd& igd, FakeNatPmp&, PortMappingOptions& options) {
         // In UTF-8 the byte 0xC3 needs a continuation byte after it, and "(" is not one.
         igd.description = description_with("urn:schemas-upnp-org:service:WANIPConnection:1\xC3(");
         options.natpmp_gateway = "127.0.0.1";
       },
       NoMappingReason::BadAnswer, "not UTF-8"},
      {"control address on another device",
       [&](FakeIgd& igd, FakeNatPmp&, PortMappingOptions& options) {
         // The description is served from loopback but sends control requests to 203.0.113.9. Each
         // address is well formed by itself; it is the difference between the two hosts that
         // counts, so the reason is RouterNotLocal and not BadAnswer.
         igd.description = description_with("urn:schemas-upnp-org:service:WANIPConnection:1", "http://203.0.113.9/ctl");
         options.natpmp_gateway = "127.0.0.1";
       },
       NoMappingReason::RouterNotLocal, "another device"},
      {"router on this computer's loopback without the test option",
       [](FakeIgd&, FakeNatPmp&, PortMappingOptions& options) { options.allow_loopback_router = false; },
       NoMappingReason::RouterNotLocal, "not a device on this computer's network"},
      {"router description on the internet",
       [](FakeIgd&, FakeNatPmp&, PortMappingOptions& options) {
         // Both ways are given the distant address, since one that still led to a fake could serve
         // the mapping.
         options.igd_description_url = "http://203.0.113.9:5000/rootDesc.xml";
         options.natpmp_gateway = "203.0.113.9";
       },
       NoMappingReason::RouterNotLocal, "203.0.113.9 is not a device on this computer's network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeIgd igd;
    igd.add_error = 501;  // UPnP refuses, so that NAT-PMP is asked
    FakeNatPmp natpmp({127, 0, 0, 3});
    const auto dir = fresh_dir();
    auto options = options_for(&igd, natpmp.gateway(), dir);
    // Runs after the fakes' addresses are in the options, so that a case can replace them.
    c.setup(igd, natpmp, options);
    qh_test::LogCapture log({"qh_collab_client::port_mapping"});
    auto mapping = PortMapping::start(options, 40140);
    const auto reach = mapping->reachability();
    EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
    EXPECT_FALSE(reach.public_address);
    EXPECT_EQ(reach.reason, c.reason) << reach.detail;
    EXPECT_NE(reach.detail.find(c.detail), std::string::npos) << reach.detail;
    EXPECT_TRUE(has_message(log, c.detail));
    mapping->stop();
    // Whatever the gateway granted, it was asked to remove again.
    const auto requests = natpmp.mappings();
    const auto grants = std::count_if(requests.begin(), requests.end(), [](const auto& m) { return m[2] != 0; });
    const auto removals = std::count_if(requests.begin(), requests.end(), [](const auto& m) { return m[2] == 0; });
    // Applies to the port 0 case, where the gateway did grant something. A public port of 0 is no
    // use to the session, yet the router may hold a mapping, so there must be at least as many
    // removals as requests for one.
    if (c.reason == NoMappingReason::BadAnswer && std::string_view(c.name).starts_with("NAT-PMP grants")) {
      EXPECT_GE(removals, grants);
    }
    const auto actions = igd.actions();
    // UPnP was refused with 501 or turned down before a mapping was asked for, so it has nothing
    // to remove and must not ask for a removal.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "DeletePortMapping"), 0);
    EXPECT_FALSE(std::filesystem::exists(options.record_file));
  }
}

TEST(PortMapping, AFailureAfterTheGrantRemovesTheMapping) {
  FakeIgd igd;
  const auto dir = fresh_dir();
  auto options = options_for(&igd, "", dir);
  // The record cannot be written: its folder is a file.
  std::ofstream(dir / "blocked") << "x";
  // A path that leads through a regular file cannot be created, so saving the record fails after
  // the router has granted the port. Without a record the mapping could not be found again after a
  // kill, so it is given back and the host stays local.
  options.record_file = dir / "blocked" / "port_mapping.json";
  auto mapping = PortMapping::start(options, 40141);
  const auto reach = mapping->reachability();
  EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
  EXPECT_NE(reach.detail.find("could not remember"), std::string::npos) << reach.detail;
  ASSERT_FALSE(igd.actions().empty());
  EXPECT_EQ(igd.actions().back(), "DeletePortMapping") << "the granted mapping is removed at once";
}

// Renewals follow what the router granted and what it does with the mapping meanwhile.
TEST(PortMapping, RenewalsFollowTheGrantedLifetimeAndAMovedPort) {
  {
    SCOPED_TRACE("NAT-PMP grants 4 s of the 60 asked: renewed within about 2 s");
    FakeNatPmp natpmp({127, 0, 0, 3});
    // Half of the 4 s granted is 2 s, while half of the 60 s asked for would be 30 s. A second
    // request within 3.5 s can come from the granted time alone.
    natpmp.granted_lifetime = 4;
    auto options = options_for(nullptr, natpmp.gateway(), fresh_dir());
    options.lease = 60s;
    auto mapping = PortMapping::start(options, 40142);
    ASSERT_EQ(mapping->reachability().kind, Reachability::Kind::Internet);
    EXPECT_TRUE(eventually([&] { return natpmp.mappings().size() >= 2; }, 3500ms))
        << "no renewal at half the granted lifetime";
    mapping->stop();
  }
  {
    SCOPED_TRACE("NAT-PMP moves the mapping: the reachability and its listener follow, stop removes the new one");
    FakeNatPmp natpmp({127, 0, 0, 3});
    natpmp.granted_lifetime = 2;
    natpmp.renewed_port = 52000;
    auto options = options_for(nullptr, natpmp.gateway(), fresh_dir());
    // The listener is called during a renewal while this thread reads the list, hence the mutex.
    // Both are declared before mapping and so outlive it: the mapping is destroyed first and
    // cannot call into a list that is gone.
    std::mutex seen_mutex;
    std::vector<Reachability> seen;
    options.on_change = [&](const Reachability& r) {
      std::lock_guard lock(seen_mutex);
      seen.push_back(r);
    };
    auto mapping = PortMapping::start(options, 40143);
    ASSERT_TRUE(mapping->reachability().public_address);
    EXPECT_EQ(mapping->reachability().public_address->port, 40143);
    ASSERT_TRUE(eventually([&] { return mapping->reachability().public_address &&
                                        mapping->reachability().public_address->port == 52000; }, 5s));
    {
      std::lock_guard lock(seen_mutex);
      ASSERT_FALSE(seen.empty());
      // The first entry already names the new port, so the listener is told of the change and not
      // of the mapping that start returned with.
      EXPECT_EQ(seen.front().public_address->port, 52000);
      EXPECT_EQ(seen.front().kind, Reachability::Kind::Internet);
    }
    // The file has to follow the move as well. With the old number in it, a start after a kill
    // would remove port 40143 and leave 52000 mapped.
    const auto record = MappingRecord::from_json([&] {
      std::ifstream in(options.record_file);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->external_port, 52000);
    mapping->stop();
  }
  {
    SCOPED_TRACE("NAT-PMP moves the mapping to port 0: removed and said lost");
    FakeNatPmp natpmp({127, 0, 0, 3});
    natpmp.granted_lifetime = 2;
    // A renewal answered with port 0 leaves no port to name. The mapping is then removed at the
    // router, its record is deleted and the listener hears the reason Lost, and the checks see all
    // of this before stop is called.
    natpmp.renewed_port = 0;
    auto options = options_for(nullptr, natpmp.gateway(), fresh_dir());
    std::atomic<bool> told{false};
    options.on_change = [&](const Reachability& r) { told = r.reason == NoMappingReason::Lost; };
    auto mapping = PortMapping::start(options, 40144);
    ASSERT_EQ(mapping->reachability().kind, Reachability::Kind::Internet);
    ASSERT_TRUE(eventually([&] { return told.load(); }, 5s)) << "the loss was not told";
    const auto reach = mapping->reachability();
    EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
    EXPECT_FALSE(reach.public_address);
    const auto requests = natpmp.mappings();
    EXPECT_EQ(requests.back()[2], 0u) << "the moved mapping is removed";
    EXPECT_FALSE(std::filesystem::exists(options.record_file));
    mapping->stop();
  }
  {
    SCOPED_TRACE("UPnP renewal meets a conflict: the port the router reserves replaces the old one, stop removes it");
    FakeIgd igd;
    // The first request for 40145 is granted and its renewal meets 718, after which the router
    // reserves 53000. With a lease of 2 s this happens about a second after the start.
    igd.renewal_error = 718;
    igd.any_port = 53000;
    auto options = options_for(&igd, "", fresh_dir());
    options.lease = 2s;
    auto mapping = PortMapping::start(options, 40145);
    ASSERT_EQ(mapping->reachability().public_address->port, 40145);
    ASSERT_TRUE(eventually([&] { return mapping->reachability().public_address &&
                                        mapping->reachability().public_address->port == 53000; }, 5s));
    mapping->stop();
    EXPECT_EQ(igd.actions().back(), "DeletePortMapping");
    EXPECT_EQ(igd.calls().back().external_port, "53000") << "the reserved mapping is the one removed";
  }
}

TEST(PortMapping, AStopCutsTheAskingShortAndFreesNothingItDidNotGet) {
  // A discovery that waits long for a silent network: stop ends it well before the wait.
  qh_test::FakeSsdp ssdp([](const std::string&) { return std::vector<std::string>{}; });
  auto options = options_for(nullptr, "", fresh_dir());
  // Without a fixed description address the router has to be searched for by SSDP. The search goes
  // to the fake's address, so no device on the real network is asked.
  options.igd_description_url.clear();
  options.ssdp_address = ssdp.address();
  options.discovery_wait = 20s;
  // begin returns while the search is still running, which lets stop arrive in the middle of it.
  // start would hold this thread for the whole discovery.
  auto mapping = PortMapping::begin(options, 40146);
  // Waits until a search has gone out, so that stop meets a discovery in progress. Up to 20 s of
  // waiting lie ahead then, and an end within 5 s shows that stop cut it short.
  ASSERT_TRUE(eventually([&] { return !ssdp.searched().empty(); }, 5s));
  const auto before = std::chrono::steady_clock::now();
  mapping->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_FALSE(mapping->reachability().public_address);
}

// Discovery searches every device type at once and keeps a router whatever type it answered to; an answer
// naming a description elsewhere than the device that answered is not followed.
TEST(PortMapping, DiscoveryAsksEveryTypeAtOnceAndKeepsARouterAnyTypeFound) {
  struct Case {
    const char* name;
    // Called with the type of each search that reaches the fake; returns the datagrams to send
    // back, none for a type the router stays silent on.
    std::function<std::vector<std::string>(const std::string&, const FakeIgd&)> answer;
    bool mapped;
  };
  const std::vector<Case> cases{
      {"answers only the WANIPConnection service",
       [](const std::string& st, const FakeIgd& igd) {
         return st == "urn:schemas-upnp-org:service:WANIPConnection:1"
                    ? std::vector<std::string>{qh_test::FakeSsdp::answer_for(st, igd.url())}
                    : std::vector<std::string>{};
       },
       true},
      {"names a description on the internet",
       [](const std::string& st, const FakeIgd&) {
         // The sender is the gateway, but the description it names is on another host. Being the
         // gateway is therefore not enough for an address to be followed.
         return std::vector<std::string>{qh_test::FakeSsdp::answer_for(st, "http://203.0.113.9:5000/rootDesc.xml")};
       },
       false},
      {"answers with a header block longer than an answer may be",
       [](const std::string& st, const FakeIgd& igd) {
         // The answer would be followed without the 3000 bytes added to it, so its length alone
         // makes the difference.
         return std::vector<std::string>{qh_test::FakeSsdp::answer_for(st, igd.url()) + std::string(3000, 'x')};
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeIgd igd;
    qh_test::FakeSsdp ssdp([&](const std::string& st) { return c.answer(st, igd); });
    auto options = options_for(nullptr, "", fresh_dir());
    options.igd_description_url.clear();
    options.ssdp_address = ssdp.address();
    options.discovery_wait = 1500ms;
    options.step_timeout = 300ms;
    const auto before = std::chrono::steady_clock::now();
    auto mapping = PortMapping::start(options, 40147);
    const auto took = std::chrono::steady_clock::now() - before;
    const auto searched = ssdp.searched();
    // At least four types are searched. Waiting 1.5 s for each in turn would take 6 s, so staying
    // below 4 s means that they share one wait.
    EXPECT_GE(searched.size(), 4u);
    EXPECT_LT(took, 4s) << "discovery waits once for all types";
    EXPECT_EQ(mapping->reachability().kind == Reachability::Kind::Internet, c.mapped) << mapping->reachability().detail;
    if (!c.mapped) {
      EXPECT_TRUE(igd.calls().empty()) << "the router named elsewhere was not asked";
    }
  }
}

// Accepts connections and never answers them: a description that keeps its asker waiting.
class SilentHttp {
 public:
  SilentHttp() : listener_(qh_test::listen_on_loopback(32)) {
    thread_ = std::thread([this] {
      // Accepted connections are kept open and unread, so the asker sees neither data nor an end
      // and has to run into its own timeout. The short poll lets the thread notice stop_ within
      // about 20 ms.
      while (!stop_) {
        pollfd p{listener_.fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int client = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
      }
    });
  }
  ~SilentHttp() {
    // The thread is joined first. After that nobody else uses clients_ or the listening
    // descriptor, so they can be closed without taking the mutex.
    stop_ = true;
    thread_.join();
    for (const int client : clients_) ::close(client);
    ::close(listener_.fd);
  }
  // The number goes into the path, so one listener can pass for several descriptions that cannot
  // be taken for repeats of each other.
  [[nodiscard]] std::string url(int n) const {
    return "http://127.0.0.1:" + std::to_string(listener_.port) + "/d" + std::to_string(n) + ".xml";
  }
  [[nodiscard]] std::size_t connections() {
    std::lock_guard lock(mutex_);
    return clients_.size();
  }

 private:
  qh_test::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> clients_;
  std::thread thread_;
};

// Only the default gateway routes this computer's traffic, so only its answer to discovery is followed: a
// LAN device that answers (first, or many times, or from many addresses) maps nothing and is never asked,
// and the gateway's own answers are followed at most SSDP_LOCATIONS_PER_DEVICE times.
TEST(PortMapping, DiscoveryBelievesOnlyTheDefaultGateway) {
  using Sent = qh_test::FakeSsdp::Sent;
  // Another loopback address, so that the sender differs from GATEWAY although both devices run on
  // this machine.
  constexpr std::array<std::uint8_t, 4> IMPOSTOR{127, 0, 0, 66};
  const std::string router_type = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
  // Holds references because the servers are made anew for each case, later than the table whose
  // functions need their addresses.
  struct Router {
    FakeIgd& gateway;
    FakeIgd& impostor;
    SilentHttp& silent;
  };
  struct Case {
    const char* name;
    std::function<std::vector<Sent>(const Router&)> answers;  // to the first search type; none to the others
    bool mapped;                                              // by the gateway
    const char* detail;                                       // of the reason when not mapped
  };
  const std::vector<Case> cases{
      {"an impostor naming the real public address answers before the gateway",
       [&](const Router& r) {
         // The impostor's entry names its sender. The entry without one comes from the gateway's
         // address and is sent second, so believing whoever answers first would choose the wrong
         // device.
         return std::vector<Sent>{{qh_test::FakeSsdp::answer_for(router_type, r.impostor.url()), IMPOSTOR},
                                  {qh_test::FakeSsdp::answer_for(router_type, r.gateway.url())}};
       },
       true, ""},
      {"only an impostor answers",
       [&](const Router& r) {
         return std::vector<Sent>{{qh_test::FakeSsdp::answer_for(router_type, r.impostor.url()), IMPOSTOR}};
       },
       false, "127.0.0.66 answered discovery, but not the default gateway 127.0.0.1"},
      {"one device sends 8 answers before the gateway's",
       [&](const Router& r) {
         std::vector<Sent> out;
         // The eight answers name eight different paths, so dropping repeats would not thin them
         // out. The gateway's answer comes ninth and must still be heard.
         for (int i = 0; i < 8; ++i) {
           out.push_back({qh_test::FakeSsdp::answer_for(router_type, r.impostor.server.url("/d" + std::to_string(i))),
                          IMPOSTOR});
         }
         out.push_back({qh_test::FakeSsdp::answer_for(router_type, r.gateway.url())});
         return out;
       },
       true, ""},
      {"8 addresses of one device answer before the gateway",
       [&](const Router& r) {
         std::vector<Sent> out;
         for (std::uint8_t i = 0; i < 8; ++i) {
           const std::array<std::uint8_t, 4> from{127, 0, 0, static_cast<std::uint8_t>(70 + i)};
           out.push_back({qh_test::FakeSsdp::answer_for(router_type, "http://127.0.0." + std::to_string(70 + i) +
                                                                        ":1/rootDesc.xml"),
                          from});
         }
         out.push_back({qh_test::FakeSsdp::answer_for(router_type, r.gateway.url())});
         return out;
       },
       true, ""},
      {"the gateway names 8 descriptions that never answer",
       [&](const Router& r) {
         std::vector<Sent> out;
         // These come from the gateway itself and are followed, but they stay silent. Without a
         // limit on how many are tried, eight of them would cost eight step timeouts.
         for (int i = 0; i < 8; ++i) out.push_back({qh_test::FakeSsdp::answer_for(router_type, r.silent.url(i))});
         return out;
       },
       false, "Timeout was reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeIgd gateway;
    FakeIgd impostor("127.0.0.66");
    SilentHttp silent;
    const Router router{gateway, impostor, silent};
    // The spelled-out function type selects the form of the fake whose answers carry a sender
    // address; the tests above use the form that returns plain texts. One search type is answered
    // and the others get nothing, so the answers are not multiplied by the number of types.
    qh_test::FakeSsdp ssdp(std::function<std::vector<Sent>(const std::string&)>([&](const std::string& st) {
      return st == router_type ? c.answers(router) : std::vector<Sent>{};
    }));
    auto options = options_for(nullptr, "", fresh_dir());
    options.igd_description_url.clear();
    options.ssdp_address = ssdp.address();
    options.discovery_wait = 1000ms;
    options.step_timeout = 300ms;
    qh_test::LogCapture log({"qh_collab_client::port_mapping"});
    const auto before = std::chrono::steady_clock::now();
    auto mapping = PortMapping::start(options, 40148);
    const auto took = std::chrono::steady_clock::now() - before;
    const auto reach = mapping->reachability();
    EXPECT_TRUE(impostor.calls().empty()) << "a device that is not the gateway was asked for a mapping";
    // Goes further than the check before it: the impostor's server saw no HTTP request, so not
    // even its description was fetched.
    EXPECT_TRUE(impostor.server.requests().empty()) << "a device that is not the gateway was followed";
    if (c.mapped) {
      EXPECT_EQ(reach.kind, Reachability::Kind::Internet) << reach.detail;
      EXPECT_EQ(gateway.actions(), (std::vector<std::string>{"GetExternalIPAddress", "AddPortMapping"}));
    } else {
      EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
      EXPECT_FALSE(reach.public_address);
      EXPECT_NE(reach.detail.find(c.detail), std::string::npos) << reach.detail;
      EXPECT_TRUE(gateway.calls().empty());
    }
    // The gateway's silent descriptions hold the start up for at most that many step timeouts.
    EXPECT_LE(silent.connections(), SSDP_LOCATIONS_PER_DEVICE);
    // The bound adds up the 1 s of discovery, 300 ms for each description that may be tried, two
    // steps more, and 2 s of slack for a slow machine.
    EXPECT_LT(took, options.discovery_wait + static_cast<int>(SSDP_LOCATIONS_PER_DEVICE + 2) * options.step_timeout + 2s);
    // Each device that is not believed is logged once, however often it answered.
    const auto messages = log.messages();
    EXPECT_LE(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with("SSDP: 127.0.0.66 answered"); }),
              1);
    mapping->stop();
  }
}

TEST(PortMapping, TheDefaultGatewayIsReadFromTheRouteTable) {
  // The rows have the form of Linux's /proc/net/route, where the pairs of an address read from the
  // right: C0, A8, 01, 01. In the flags, 1 means up and 2 means through a gateway, so 0003 is
  // both, 0002 is a route that is down and 0001 one without a gateway.
  const std::string header =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  // 0101A8C0 is 192.168.1.1 as the kernel prints it.
  const std::vector<std::pair<std::string, std::optional<std::array<std::uint8_t, 4>>>> cases{
      {header + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
       std::array<std::uint8_t, 4>{192, 168, 1, 1}},
      // The lowest metric wins: the wired route before the wireless one.
      {header + "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       std::array<std::uint8_t, 4>{192, 168, 1, 1}},
      // A route that is down, one without a gateway, one to a subnet: none is the default gateway.
      {header + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
                "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
                "eth0\t0000000A\t0101000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n",
       std::nullopt},
      {header, std::nullopt},
      {"", std::nullopt},
      {header + "eth0\t00000000\tZZ\t0003\t0\t0\t0\t00000000\n", std::nullopt},
  };
  // A header alone, an empty text or a gateway that is not hex gives no gateway instead of an
  // error.
  for (const auto& [table, gateway] : cases) {
    SCOPED_TRACE(table);
    EXPECT_EQ(parse_route_table(table), gateway);
  }
}

// A renewal the gateway refuses, or answers with NAT-PMP's lifetime 0 (a removal), lets the mapping lapse
// when its lease runs out: the host no longer says it is reachable nor names the dead public address, and
// says so again once a renewal takes.
TEST(PortMapping, ARefusedRenewalLapsesTheMappingAndItsPublicAddress) {
  struct Case {
    const char* name;
    // Called with true to make renewals fail and with false to let them take again, on a fake that
    // keeps running in between.
    std::function<void(FakeNatPmp&, bool refuse)> refuse;
  };
  const std::vector<Case> cases{
      {"renewal answered with a lifetime of 0",
       [](FakeNatPmp& natpmp, bool refuse) { natpmp.renewed_lifetime = refuse ? 0 : -1; }},
      {"renewal refused with a result code",
       [](FakeNatPmp& natpmp, bool refuse) { natpmp.renewal_result = refuse ? 2 : 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNatPmp natpmp({127, 0, 0, 3});
    natpmp.granted_lifetime = 2;
    // Set before the start, yet it touches renewals alone: the first request is still granted for
    // 2 s, so the mapping begins as reachable from the internet.
    c.refuse(natpmp, true);
    auto options = options_for(nullptr, natpmp.gateway(), fresh_dir());
    std::mutex seen_mutex;
    std::vector<Reachability> told;
    options.on_change = [&](const Reachability& r) {
      std::lock_guard lock(seen_mutex);
      told.push_back(r);
    };
    auto mapping = PortMapping::start(options, 40149);
    ASSERT_EQ(mapping->reachability().kind, Reachability::Kind::Internet);
    ASSERT_TRUE(eventually([&] { return mapping->reachability().kind == Reachability::Kind::LocalOnly; }, 6s))
        << "the host still says it is reachable from the internet";
    auto reach = mapping->reachability();
    EXPECT_EQ(reach.reason, NoMappingReason::Lost);
    EXPECT_FALSE(reach.public_address) << "the lapsed mapping's public address is still named";
    {
      std::lock_guard lock(seen_mutex);
      // More than one change may have been told by now, so the last one is checked: it must no
      // longer name an address.
      ASSERT_FALSE(told.empty());
      EXPECT_FALSE(told.back().public_address);
    }
    // Nothing here starts the mapping again. Renewals have to go on being tried after the lapse,
    // and the first that is granted brings the same public address back.
    c.refuse(natpmp, false);
    ASSERT_TRUE(eventually([&] { return mapping->reachability().kind == Reachability::Kind::Internet; }, 6s))
        << "renewals stopped";
    reach = mapping->reachability();
    ASSERT_TRUE(reach.public_address);
    EXPECT_EQ(reach.public_address->to_string(), "127.0.0.3:40149");
    mapping->stop();
  }
}

// What the STUN server said reaches the mapping's log also when there is no mapping for it to confirm.
TEST(PortMapping, TheStunAnswerIsLoggedWithoutAMappingToConfirm) {
  FakeIgd igd;
  igd.add_error = 501;
  qh_test::LogCapture log({"qh_collab_client::port_mapping"});
  auto mapping = PortMapping::start(options_for(&igd, "", fresh_dir()), 40150);
  ASSERT_EQ(mapping->reachability().kind, Reachability::Kind::LocalOnly);
  // There is no mapping to compare the address with, so it is logged and changes nothing else.
  // That a server sees the host at some address does not show that others can connect to it, so
  // the reachability stays local.
  mapping->confirm_public_address(std::array<std::uint8_t, 4>{203, 0, 113, 7}, "");
  EXPECT_TRUE(has_message(log, "The STUN server sees this host at 203.0.113.7; no port mapping to confirm"));
  mapping->confirm_public_address(std::nullopt, "no answer within 3 s");
  EXPECT_TRUE(has_message(log, "No public address from the STUN server: no answer within 3 s"));
  EXPECT_EQ(mapping->reachability().kind, Reachability::Kind::LocalOnly);
}

TEST(PortMapping, ANatPmpGatewayNamingAPrivateAddressIsRefused) {
  FakeNatPmp natpmp({10, 1, 2, 3});
  const auto dir = fresh_dir();
  auto mapping = PortMapping::start(options_for(nullptr, natpmp.gateway(), dir), 40128);
  const auto reach = mapping->reachability();
  EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
  EXPECT_NE(reach.detail.find("public address 10.1.2.3 is not a public one"), std::string::npos) << reach.detail;
  // The public address is asked for first and already rules the gateway out, so no port was
  // requested and none has to be given back.
  EXPECT_TRUE(natpmp.mappings().empty());
}

TEST(PortMapping, WithoutAnyRouterItSaysWhyWithinItsTimeouts) {
  const auto dir = fresh_dir();
  auto options = options_for(nullptr, "", dir);
  options.step_timeout = 300ms;
  auto mapping = PortMapping::start(options, 40129);
  const auto reach = mapping->reachability();
  EXPECT_EQ(reach.kind, Reachability::Kind::LocalOnly);
  // Both ways failed, and the detail keeps both reasons: the connection to port 1 that was refused
  // and the missing NAT-PMP answer. The reason is NoRouter because nothing answered, unlike the
  // cases above where a router gave a bad answer.
  EXPECT_NE(reach.detail.find("Couldn't connect"), std::string::npos) << reach.detail;
  EXPECT_NE(reach.detail.find("no NAT-PMP gateway answered"), std::string::npos) << reach.detail;
  EXPECT_EQ(reach.reason, NoMappingReason::NoRouter);
  EXPECT_FALSE(std::filesystem::exists(options.record_file));
}

TEST(PortMappingParsers, DescriptionsGiveTheConnectionServiceWithAnAbsoluteAddress) {
  const auto plain = parse_igd_description(DESCRIPTION, "http://192.168.1.1:5000/rootDesc.xml");
  ASSERT_TRUE(plain) << plain.error();
  // The control address takes scheme, host and port from the address the description was read
  // from, and the file name /rootDesc.xml is dropped.
  EXPECT_EQ(plain->control_url, "http://192.168.1.1:5000/ctl/IPConn");
  EXPECT_EQ(plain->service_type, "urn:schemas-upnp-org:service:WANIPConnection:1");

  const std::string ppp_with_base =
      "<root><URLBase>http://10.0.0.1:80</URLBase><device><serviceList><service><serviceType>"
      "urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType><controlURL>upnp/control/ppp</controlURL>"
      "</service></serviceList></device></root>";
  const auto ppp = parse_igd_description(ppp_with_base, "http://192.168.1.1:5000/x.xml");
  ASSERT_TRUE(ppp) << ppp.error();
  // URLBase wins over the address the description was read from. The control path has no slash at
  // its start, so one is put in between.
  EXPECT_EQ(ppp->control_url, "http://10.0.0.1:80/upnp/control/ppp");

  EXPECT_FALSE(parse_igd_description("<root><device/></root>", "http://a/"));
  EXPECT_FALSE(parse_igd_description("not xml <<", "http://a/"));
  // An absolute control address is taken as it is and not joined to the base, so its scheme has to
  // be checked. Otherwise a description could point the client at a local file.
  const std::string https_control =
      "<root><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>"
      "file:///etc/passwd</controlURL></service></root>";
  EXPECT_FALSE(parse_igd_description(https_control, "http://a/"));
}

TEST(PortMappingParsers, DescriptionsWithControlCharactersOrBadUtf8AreRefused) {
  const auto with = [](const std::string& type, const std::string& control) {
    return "<root><service><serviceType>" + type + "</serviceType><controlURL>" + control +
           "</controlURL></service></root>";
  };
  const std::string type = "urn:schemas-upnp-org:service:WANIPConnection:1";
  // The plain values have to pass. The lines below spoil one value each, so a refusal there can be
  // put down to that change.
  EXPECT_TRUE(parse_igd_description(with(type, "/ctl"), "http://192.168.1.1/"));
  EXPECT_FALSE(parse_igd_description(with(type + "&#13;&#10;X-Injected: 1", "/ctl"), "http://192.168.1.1/"));
  EXPECT_FALSE(parse_igd_description(with(type + "\xFF", "/ctl"), "http://192.168.1.1/"));
  EXPECT_FALSE(parse_igd_description(with(type, "/ctl&#10;Host: x"), "http://192.168.1.1/"));
  EXPECT_FALSE(parse_igd_description(with(type, "/c\xC3"), "http://192.168.1.1/"));
  // The raw string leaves \r\n for the JSON parser, which turns it into CR and LF. A record is
  // held to the same rule as a description, because its texts are used for the removal request.
  EXPECT_FALSE(MappingRecord::from_json(R"({"method":"upnp","control_url":"http://a/","service_type":"a\r\nb","internal_port":1,"external_port":1})"));
}

TEST(PortMappingParsers, SsdpAnswers) {
  // The header names are matched whatever their case, here "st" and "LOCATION", and spaces around
  // a value are cut off.
  const auto good = parse_ssdp_answer("HTTP/1.1 200 OK\r\nst: urn:x\r\nLOCATION:  http://192.168.1.1:5000/d.xml \r\n\r\n");
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->location, "http://192.168.1.1:5000/d.xml");
  EXPECT_EQ(good->search_target, "urn:x");
  // An announcement is not an answer to a search, even with a LOCATION in it. An answer without
  // one, or with one that is not an HTTP address, leads to no description and is refused too.
  EXPECT_FALSE(parse_ssdp_answer("NOTIFY * HTTP/1.1\r\nLOCATION: http://a/\r\n\r\n"));
  EXPECT_FALSE(parse_ssdp_answer("HTTP/1.1 200 OK\r\nST: urn:x\r\n\r\n"));
  EXPECT_FALSE(parse_ssdp_answer("HTTP/1.1 200 OK\r\nLOCATION: file:///etc/passwd\r\n\r\n"));
  EXPECT_FALSE(parse_ssdp_answer(""));
}

TEST(PortMappingParsers, NatPmpAnswersAreReadOnlyAsFarAsTheyGo) {
  // Numbers are in network order. After the 8 bytes of header come the internal port 0x9C40 =
  // 40000, the external port 0x9C41 = 40001 and the lifetime 0x0E10 = 3600 s. The second byte,
  // 129, is 128 plus the request's opcode 1, and bytes 2 and 3 are the result, 0 for success.
  const std::vector<std::uint8_t> mapping{0, 129, 0, 0, 0, 0, 0, 1, 0x9C, 0x40, 0x9C, 0x41, 0, 0, 0x0E, 0x10};
  const auto whole = parse_natpmp_answer(mapping);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->internal_port, 40000);
  EXPECT_EQ(whole->external_port, 40001);
  EXPECT_EQ(whole->lifetime, 3600u);
  // The cuts leave nothing, part of the header, the header alone, the header with both ports, and
  // one byte less than a whole answer.
  for (const std::size_t cut : {0u, 7u, 8u, 12u, 15u}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(parse_natpmp_answer(std::span(mapping).first(cut)));
  }
  const std::vector<std::uint8_t> address{0, 128, 0, 0, 0, 0, 0, 1, 203, 0, 113, 7};
  ASSERT_TRUE(parse_natpmp_answer(address));
  EXPECT_EQ(parse_natpmp_answer(address)->public_ip, (std::array<std::uint8_t, 4>{203, 0, 113, 7}));
  // An address answer is 12 bytes long, so 11 lose the last number of the address.
  EXPECT_FALSE(parse_natpmp_answer(std::span(address).first(11)));
  // A refusal is read although it ends after the header: with a result other than 0 the fields
  // behind it are not needed. The caller has to look at result, since a successful parse does not
  // mean a granted mapping.
  const std::vector<std::uint8_t> refused{0, 129, 0, 3, 0, 0, 0, 1};
  ASSERT_TRUE(parse_natpmp_answer(refused));
  EXPECT_EQ(parse_natpmp_answer(refused)->result, 3);
  // The first byte is the protocol version, which is 0 in NAT-PMP. This answer has its full length
  // and is refused for the 1 alone.
  EXPECT_FALSE(parse_natpmp_answer(std::vector<std::uint8_t>{1, 129, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PortMappingParsers, SoapRepliesAndFaults) {
  const auto values = parse_soap_reply(soap_answer("GetExternalIPAddress", "<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>"));
  ASSERT_TRUE(values);
  EXPECT_EQ(values->values.at("NewExternalIPAddress"), "203.0.113.7");
  EXPECT_FALSE(values->error_code);
  const auto fault = parse_soap_reply(soap_fault(718));
  ASSERT_TRUE(fault);
  // A fault counts as a reply that was read, with error_code set. That lets the caller tell a
  // router that refused from a text that makes no sense.
  EXPECT_EQ(fault->error_code, 718);
  // A code that is not a number, or a text one byte over the limit, fails the parse itself.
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
  // The fields are the method, control address, service type, NAT-PMP gateway, internal port and
  // external port. A UPnP record leaves the gateway empty and a NAT-PMP record the two UPnP texts,
  // and the empty ones must survive the round trip as well.
  const MappingRecord upnp{MappingMethod::Upnp, "http://192.168.1.1:5000/ctl", "urn:x", {}, 4000, 4001};
  EXPECT_EQ(MappingRecord::from_json(upnp.to_json()), upnp);
  const MappingRecord natpmp{MappingMethod::NatPmp, {}, {}, "192.168.1.1", 4000, 4000};
  EXPECT_EQ(MappingRecord::from_json(natpmp.to_json()), natpmp);
  EXPECT_FALSE(MappingRecord::from_json("{"));
  EXPECT_FALSE(MappingRecord::from_json(R"({"method":"upnp","control_url":"file:///x","internal_port":1,"external_port":1})"));
  // 70000 does not fit 16 bits. Cut down it would become 4464, and a removal would then name a
  // port that was not mapped.
  EXPECT_FALSE(MappingRecord::from_json(R"({"method":"natpmp","internal_port":70000,"external_port":1})"));
  EXPECT_FALSE(MappingRecord::from_json(R"({"method":7,"internal_port":1,"external_port":1})"));
  EXPECT_FALSE(MappingRecord::from_json(R"([1,2])"));
}

std::vector<std::uint8_t> stun_answer(std::uint16_t type, const StunTransactionId& id,
                                      std::vector<std::uint8_t> attributes) {
  // Sized once and filled in place: g++ 12's release build takes inserts past an 8-byte start for overflows.
  std::vector<std::uint8_t> out(8 + id.size() + attributes.size());
  // Type, length and magic cookie, high byte first. The length counts the attributes without the
  // 20 bytes of header, so the 12 bytes of xor_v4 below give 0x00 0x0C.
  const std::array<std::uint8_t, 8> head{static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                                         static_cast<std::uint8_t>(attributes.size() >> 8),
                                         static_cast<std::uint8_t>(attributes.size()), 0x21, 0x12, 0xA4, 0x42};
  const auto after_head = std::copy(head.begin(), head.end(), out.begin());
  std::copy(attributes.begin(), attributes.end(), std::copy(id.begin(), id.end(), after_head));
  return out;
}

TEST(StunParser, BindingAnswers) {
  const StunTransactionId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Differs from id in its first byte. An answer that carries it belongs to another request and
  // must be refused, although its address is the same as in the case that succeeds.
  const StunTransactionId other{9};
  // 203.0.113.7:40000 xored with the magic cookie
  const std::vector<std::uint8_t> xor_v4{0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 40000 >> 8 ^ 0x21, (40000 & 0xFF) ^ 0x12,
                                         203 ^ 0x21, 0 ^ 0x12, 113 ^ 0xA4, 7 ^ 0x42};
  // The older attribute, with the same layout but no xor: type 0x0001, length 8, family 1, port
  // 0x9C41 = 40001, then the address.
  const std::vector<std::uint8_t> plain_v4{0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x9C, 0x41, 198, 51, 100, 1};
  // Family 2 is IPv6 and the length 0x14 is 20 bytes, 4 before the address and 16 for it. The
  // attribute is well formed, so the family is the reason to refuse it.
  std::vector<std::uint8_t> v6{0x00, 0x20, 0x00, 0x14, 0x00, 0x02, 0x00, 0x01};
  v6.resize(v6.size() + 16, 0x20);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> datagram;
    std::optional<std::string> address;
  };
  // Type 0x0101 is a successful binding answer and 0x0111 an error. The attribute past the end
  // claims 0x0100 = 256 bytes where 4 follow, so its length has to be checked against what is left
  // before it is read.
  const std::vector<Case> cases{
      {"xor-mapped", stun_answer(0x0101, id, xor_v4), "203.0.113.7:40000"},
      {"mapped", stun_answer(0x0101, id, plain_v4), "198.51.100.1:40001"},
      {"wrong family", stun_answer(0x0101, id, v6), std::nullopt},
      {"other request", stun_answer(0x0101, other, xor_v4), std::nullopt},
      {"error answer", stun_answer(0x0111, id, {}), std::nullopt},
      {"no address", stun_answer(0x0101, id, {}), std::nullopt},
      {"cut short", [&] {
         // Takes three of the twelve attribute bytes away while the header goes on saying twelve.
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
  // The table sees that this answer fails and not why. The wording is fixed here because the
  // endpoint test further down looks for it too.
  EXPECT_NE(parse_stun_binding_response(stun_answer(0x0101, id, v6), id).error().find("another family"),
            std::string::npos);
}

using qh_test::free_udp_port;

// A STUN server from the distribution, on 127.0.0.1, for the length of a test.
class StunServer {
 public:
  StunServer() : port_(free_udp_port()) {
    const std::string program = "/usr/bin/turnserver";
    // pid_ stays -1 then, so running() is false and the test skips itself.
    if (!std::filesystem::exists(program)) return;
    std::vector<std::string> args{program, "-n", "--listening-ip=127.0.0.1", "--listening-port=" + std::to_string(port_),
                                  "--stun-only", "--no-cli", "--no-tls", "--no-dtls", "--log-file=stdout",
                                  "--no-stdout-log"};
    // The pointers lead into the strings of args, which must not change or go away before
    // posix_spawn returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child go to /dev/null, which keeps the server's output out of
    // that of the tests.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn returns its error and may leave any value in pid_ when it fails. It is set back
    // to -1 so that the destructor does not signal some other process.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~StunServer() {
    // With a pid of -1, kill would signal every process it has permission for, so the check
    // matters. The wait collects the ended child and frees its process entry.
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
  // Endpoint and server are both on loopback with no address translation between them, so the port
  // the server reports has to be the one the endpoint is bound to.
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
    // Started last, when the descriptor is bound and port_ is known. The destructor joins the
    // thread before it closes the descriptor that the thread reads from.
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        std::uint8_t in[64];
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        // A STUN header is 20 bytes long, so anything shorter is no request. Bytes 8 to 19 hold
        // the transaction id. It is passed on so that a wrong answer can carry the right id and is
        // judged by its content.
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
  // The first two answers carry the right id, so they are taken as the server's and refused for
  // what they hold. In the second, 60000 zero bytes follow the header and name no address. The
  // garbage is not taken for an answer, so the call waits its 1.5 s and reports that the server
  // did not answer.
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
  // One endpoint goes through the cases in turn, so an answer that upset its socket would show in
  // a later case or in is_online at the end.
  auto endpoint = transport->bind(options);
  ASSERT_TRUE(endpoint);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileStun server(c.answer);
    const auto seen = (*endpoint)->reflexive_address(server.address(), transport->clock().after(1500ms));
    ASSERT_FALSE(seen);
    EXPECT_NE(seen.error().text.find(c.reason), std::string::npos) << seen.error().text;
  }
  // Names under .invalid are reserved and do not resolve, and 99999 is larger than any port. Both
  // calls have to return an error without a server being reached.
  EXPECT_FALSE((*endpoint)->reflexive_address("no-such-host.invalid:3478", transport->clock().after(2s)));
  EXPECT_FALSE((*endpoint)->reflexive_address("127.0.0.1:99999", transport->clock().after(2s)));
  EXPECT_TRUE((*endpoint)->is_online());
  (*endpoint)->close();
}

}  // namespace
}  // namespace qh_collab_client::transport
