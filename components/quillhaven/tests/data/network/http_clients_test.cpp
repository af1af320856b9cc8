// The program's HTTP clients against local servers: the redirect rule, the self-updater's fetch and its
// body cap, the proxy as parsed and logged, the bypass list, and the one shared client.

#include "quillhaven/data/network/http_clients.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <latch>
#include <thread>
#include <vector>

namespace {

using namespace quillhaven::data::network;

std::filesystem::path script(const char* name) { return qh_test_paths::source_dir() / "tools" / "test-support" / name; }

TEST(ProxyAppliesToHost, BypassEntriesChooseDirectConnections) {
  struct Case {
    std::vector<std::string> bypass;
    std::optional<std::string_view> host;
    bool proxied;
  };
  const Case cases[] = {
      {{"intranet"}, "INTRANET", false},
      {{"intranet"}, "svc.intranet", false},
      {{"intranet"}, "myintranet", true},
      {{"*.corp.example"}, "build.corp.example", false},
      {{"*.corp.example"}, "corp.example", true},
      {{"10.1.*"}, "10.1.2.3", false},
      {{"10.1.*"}, "10.2.1.3", true},
      {{"::1"}, "[::1]", false},
      {{"[::1]"}, "::1", false},
      {{"*"}, "anything.example", false},
      {{"*a*"}, "banana", true},
      {{""}, "host.", false},
      {{""}, "host", true},
      {{"other", "Svc.Example"}, "svc.example", false},
      {{"svc.example"}, std::nullopt, true},
      {{}, "svc.example", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proxy_applies_to_host(c.bypass, c.host), c.proxied)
        << (c.bypass.empty() ? "" : c.bypass.front()) << " / " << c.host.value_or("(none)");
  }
}

TEST(ParseProxySetting, AddsTheMissingSchemeAndSocksPortAndJoinsTheBypassList) {
  auto plain = parse_proxy_setting({"proxy.local:3128", {"a.example", "*.b.example"}, {}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->url, "http://proxy.local:3128/");
  EXPECT_EQ(plain->no_proxy, "a.example,*.b.example");
  auto socks = parse_proxy_setting({"socks5://gateway", {}, {}});
  ASSERT_TRUE(socks);
  EXPECT_EQ(socks->url, "socks5://gateway:1080/");
}

TEST(ParseProxySetting, MalformedAddressIsLoggedWithoutItsCredentials) {
  qh_test::LogCapture log({"quillhaven::util::http"});
  for (const char* text : {"user:s3cret@ho st@bad host", "http://user:s3cret@[bad", "ftp://user:s3cret@host"}) {
    EXPECT_FALSE(parse_proxy_setting({text, {}, {}})) << text;
  }
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 3U);
  for (const auto& message : messages) {
    EXPECT_TRUE(message.starts_with("ignoring malformed proxy URL ")) << message;
    EXPECT_NE(message.find("redacted@"), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
  }
  // An unusable proxy leaves the client direct.
  EXPECT_TRUE(
      app_client_options(ProxyConfig{"http://user:s3cret@[bad", {}, {}}, RedirectRule::no_redirects()).proxy.empty());
}

TEST(AppClientOptions, CarryTheProgramsAgentTimeoutsAndRedirectRule) {
  const auto follow = app_client_options(std::nullopt, RedirectRule::follow_up_to(10));
  EXPECT_EQ(follow.user_agent, "quillhaven/1.0.2");
  EXPECT_EQ(follow.connect_timeout, std::chrono::seconds(15));
  EXPECT_EQ(follow.timeout, std::chrono::seconds(0));
  EXPECT_EQ(follow.read_timeout, std::chrono::seconds(30));
  EXPECT_EQ(follow.max_redirects, 10);
  EXPECT_TRUE(follow.proxy.empty());
  const auto proxied = app_client_options(ProxyConfig{"http://127.0.0.1:9", {"svc"}, {}}, RedirectRule::no_redirects());
  EXPECT_EQ(proxied.proxy, "http://127.0.0.1:9/");
  EXPECT_EQ(proxied.no_proxy, "svc");
  EXPECT_EQ(proxied.max_redirects, 0);
}

class LocalServer : public testing::Test {
 protected:
  qh_test::PythonServer server_{script("scripted_server.py")};
};

TEST_F(LocalServer, RedirectRuleFollowsOrHandsBackTheRedirect) {
  auto following = build_http_client(std::nullopt, RedirectRule::follow_up_to(10));
  ASSERT_TRUE(following);
  auto followed = (*following)->get(server_.url("/status/301"));
  ASSERT_TRUE(followed) << followed.error().text;
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "x");

  auto direct = build_http_client(std::nullopt, RedirectRule::no_redirects());
  ASSERT_TRUE(direct);
  auto kept = (*direct)->get(server_.url("/status/301"));
  ASSERT_TRUE(kept) << kept.error().text;
  EXPECT_EQ(kept->status, 301);
  EXPECT_EQ(kept->header("location"), "/bytes/1");
}

TEST_F(LocalServer, UpdateAgentFetchCapsTheBodyAndRefusesRedirects) {
  constexpr std::size_t kManifestCap = 65'536;
  auto exact = fetch_with_update_agent(server_.url("/bytes/65536"), std::chrono::seconds(20), kManifestCap);
  ASSERT_TRUE(exact) << exact.error().to_string();
  EXPECT_EQ(exact->size(), kManifestCap);

  auto over = fetch_with_update_agent(server_.url("/bytes/65537"), std::chrono::seconds(20), kManifestCap);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, UpdateError::Kind::TooLarge);

  auto moved = fetch_with_update_agent(server_.url("/status/301"), std::chrono::seconds(20), kManifestCap);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, UpdateError::Kind::HttpStatus);
  EXPECT_EQ(moved.error().http_status, 301);

  // The server saw the self-updater's agent and never the redirect's target.
  auto seen = build_http_client(std::nullopt, RedirectRule::no_redirects());
  ASSERT_TRUE(seen);
  auto log = (*seen)->get(server_.url("/_requests"));
  ASSERT_TRUE(log);
  EXPECT_EQ(log->body.find("/bytes/1\""), std::string::npos) << log->body;
  EXPECT_NE(log->body.find("quillhaven-qrv/1.0.6"), std::string::npos) << log->body;
  EXPECT_EQ(log->body.find("quillhaven/1.0.2"), std::string::npos) << log->body;
}

TEST(UpdateAgentFetch, ClosedPortIsAnUnreachableServer) {
  const auto port = qh_test::reserve_loopback_port();
  auto failed = fetch_with_update_agent("http://127.0.0.1:" + std::to_string(port) + "/v", std::chrono::seconds(5), 10);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, UpdateError::Kind::Unreachable);
  EXPECT_FALSE(failed.error().text.empty());
}

TEST_F(LocalServer, ProxyCarriesRequestsExceptToBypassedHosts) {
  qh_test::PythonServer proxy(script("forward_proxy.py"));
  const ProxyConfig config{"127.0.0.1:" + std::to_string(proxy.port()), {"localhost"}, {}};
  auto client = build_http_client(config, RedirectRule::no_redirects());
  ASSERT_TRUE(client);
  auto through = (*client)->get(server_.url("/bytes/3"));
  ASSERT_TRUE(through) << through.error().text;
  EXPECT_EQ(through->body, "xxx");
  auto bypassed = (*client)->get("http://localhost:" + std::to_string(server_.port()) + "/bytes/2");
  ASSERT_TRUE(bypassed) << bypassed.error().text;
  EXPECT_EQ(bypassed->body, "xx");

  auto direct = build_http_client(std::nullopt, RedirectRule::no_redirects());
  ASSERT_TRUE(direct);
  auto targets = (*direct)->get(proxy.url("/_targets"));
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->body, "[\"" + server_.url("/bytes/3") + "\"]");
}

// A certificate authority of the test's own, made by openssl, and a server certificate it signed.
bool make_test_ca(const std::filesystem::path& dir) {
  const std::string d = dir.string();
  const std::string command =
      "cd '" + d +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
      "-subj /CN=qh-test-ca >/dev/null 2>&1 && openssl req -newkey rsa:2048 -nodes -keyout server.key "
      "-out server.csr -subj /CN=127.0.0.1 >/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext "
      "&& openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
      "-extfile san.ext >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(HttpsClient, ACertificateOfAnUnknownAuthorityIsRefused) {
  krev_core::TempDir dir;
  ASSERT_TRUE(make_test_ca(dir.path()));
  qh_test::PythonServer server(script("scripted_server.py"), {"--tls-cert", (dir.path() / "server.pem").string(),
                                                              "--tls-key", (dir.path() / "server.key").string()});
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/bytes/2";
  auto client = build_http_client(std::nullopt, RedirectRule::no_redirects());
  ASSERT_TRUE(client);
  auto refused = (*client)->get(url);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, krev_data_mgr::http::HttpError::Kind::Transport);
  EXPECT_FALSE(refused.error().after_head);
  // The same server is reached once its authority is trusted, so the refusal was the certificate's.
  const std::string trusted = "curl -s --cacert '" + (dir.path() / "ca.pem").string() + "' " + url + " > '" +
                              (dir.path() / "body").string() + "'";
  ASSERT_EQ(std::system(trusted.c_str()), 0);
  std::ifstream body(dir.path() / "body");
  std::string text;
  body >> text;
  EXPECT_EQ(text, "xx");
}

TEST(SharedHttpClient, ConcurrentFirstCallersGetTheOneClientOfTheFirstArguments) {
  constexpr int kThreads = 8;
  std::vector<krev_data_mgr::http::ClientHandle> seen(kThreads);
  std::latch start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        seen[i] = shared_http_client(std::nullopt, RedirectRule::follow_up_to(10));
      });
    }
  }
  ASSERT_TRUE(seen.front());
  for (const auto& client : seen) EXPECT_EQ(client, seen.front());
  EXPECT_EQ(seen.front()->options().max_redirects, 10);
  // A later call's arguments are discarded.
  EXPECT_EQ(shared_http_client(ProxyConfig{"http://127.0.0.1:9", {}, {}}, RedirectRule::no_redirects()), seen.front());
  EXPECT_TRUE(seen.front()->options().proxy.empty());
}

}  // namespace
