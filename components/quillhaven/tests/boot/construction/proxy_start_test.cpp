#include "quillhaven/boot/construction/proxy_start.hpp"

#include "construction_support.hpp"
#include "krev_core/panic.hpp"
#include "qh_platform/registry.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace quillhaven;
using boot::construction::ProxyStartPorts;
using boot::construction::ResolvedProxy;
using quillhaven_viewmodel::proxy::ProxySource;

std::unique_ptr<state::tab_state::TabState> state_with_proxy_setting(std::optional<std::string> url) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  auto write = state->settings->write();
  state->settings->value().settings.proxy_url = std::move(url);
  return state;
}

// The real resolution over an empty environment and no system proxy.
std::optional<ResolvedProxy> resolve_without_environment(const std::optional<std::string>& setting) {
  static const qh_platform::FakeRegistry registry;
  return quillhaven_viewmodel::proxy::resolve_proxy(
      setting, [](const char*) { return std::optional<std::string>(); }, registry);
}

ProxyStartPorts ports_with(std::function<std::optional<ResolvedProxy>(const std::optional<std::string>&)> resolve) {
  ProxyStartPorts ports = ProxyStartPorts::host();
  ports.resolve = std::move(resolve);
  return ports;
}

using construction_test::joined;

const krev_data_mgr::http::HttpOptions& client_options(const state::tab_state::TabState& state) {
  auto* client = dynamic_cast<const boot::construction::ProxiedHttpClient*>(state.hullforge_client.get());
  EXPECT_NE(client, nullptr);
  static const krev_data_mgr::http::HttpOptions none;
  return client ? client->options() : none;
}

TEST(ProxyStart, ManualProxyWithCredentialsIsLoggedRedactedAndUsed) {
  qh_test::LogCapture log({"quillhaven::app", "quillhaven_viewmodel::proxy"});
  auto state = state_with_proxy_setting("http://u:pw@proxy.invalid:3128");
  int twitch_rebuilds = 0;
  auto ports = ports_with(resolve_without_environment);
  ports.rebuild_twitch_client = [&](state::tab_state::TabState&,
                                    const ResolvedProxy& proxy) -> std::expected<void, std::string> {
    ++twitch_rebuilds;
    // A client builder's error chain may quote the address it was given.
    return std::unexpected("proxy URL is not a valid URI: " + proxy.url);
  };
  boot::construction::choose_proxy_and_build_clients(*state, ports);

  EXPECT_EQ(joined(log),
            "info using proxy http://redacted@proxy.invalid:3128 from the manual setting (no bypass list)\n"
            "warning failed to build proxied Twitch HTTP client, keeping the default: proxy URL is not a valid "
            "URI: http://redacted@proxy.invalid:3128\n");
  for (const auto& message : log.messages()) EXPECT_EQ(message.find("pw"), std::string::npos) << message;
  EXPECT_EQ(twitch_rebuilds, 1);
  ASSERT_TRUE(state->proxy.has_value());
  EXPECT_EQ(state->proxy->source, ProxySource::ManualSetting);
  EXPECT_EQ(client_options(*state).proxy, "http://u:pw@proxy.invalid:3128");
  EXPECT_EQ(client_options(*state).user_agent, "quillhaven/1.0.2");
  EXPECT_EQ(client_options(*state).max_redirects, 0);
}

TEST(ProxyStart, TheTwitchClientTakesTheProxyAndKeepsItsOwnLimits) {
  auto state = state_with_proxy_setting("http://proxy.invalid:3128");
  auto ports = ports_with([](const std::optional<std::string>&) {
    return ResolvedProxy{"http://proxy.invalid:3128", {"localhost", "*.corp"}, ProxySource::ManualSetting};
  });
  boot::construction::choose_proxy_and_build_clients(*state, ports);
  ASSERT_TRUE(state->twitch_client);
  std::shared_lock lock(state->twitch_client->state->lock);
  const auto& options = state->twitch_client->state->client->options();
  EXPECT_EQ(options.proxy, "http://proxy.invalid:3128");
  EXPECT_EQ(options.no_proxy, "localhost,*.corp");
  EXPECT_EQ(options.max_redirects, 0);  // the token header must not follow a redirect
  EXPECT_EQ(options.max_body, task::twitch::MAX_TWITCH_ANSWER_BYTES);
}

TEST(ProxyStart, NoProxyConnectsDirectlyWithoutRebuildingTwitch) {
  qh_test::LogCapture log({"quillhaven::app"});
  auto state = state_with_proxy_setting(std::nullopt);
  bool twitch_rebuilt = false;
  auto ports = ports_with(resolve_without_environment);
  ports.rebuild_twitch_client = [&](state::tab_state::TabState&,
                                    const ResolvedProxy&) -> std::expected<void, std::string> {
    twitch_rebuilt = true;
    return {};
  };
  boot::construction::choose_proxy_and_build_clients(*state, ports);
  EXPECT_EQ(joined(log), "info no proxy configured, connecting directly\n");
  EXPECT_FALSE(twitch_rebuilt);
  EXPECT_FALSE(state->proxy.has_value());
  EXPECT_TRUE(client_options(*state).proxy.empty());
}

TEST(ProxyStart, UnusableEnvironmentProxyIsNamedAndSkipped) {
  qh_test::LogCapture log({"quillhaven::app"});
  auto state = state_with_proxy_setting(std::nullopt);
  auto ports = ports_with([](const std::optional<std::string>&) {
    return ResolvedProxy{"ftp://user:secret@gate.invalid:21", {"localhost", "*.corp"}, ProxySource::Environment};
  });
  boot::construction::choose_proxy_and_build_clients(*state, ports);
  EXPECT_EQ(joined(log),
            "warning detected proxy ftp://redacted@gate.invalid:21 from an environment variable but the URL is not "
            "usable, connecting directly (bypass list: localhost, *.corp)\n");
  EXPECT_TRUE(client_options(*state).proxy.empty());
  EXPECT_TRUE(client_options(*state).no_proxy.empty());
  ASSERT_TRUE(state->proxy.has_value());  // kept for the later clients, which skip it the same way
}

TEST(ProxyStart, SystemProxyCarriesItsBypassListIntoTheClient) {
  qh_test::LogCapture log({"quillhaven::app"});
  auto state = state_with_proxy_setting(std::nullopt);
  auto ports = ports_with([](const std::optional<std::string>&) {
    return ResolvedProxy{"http://gate.invalid:8080", {"localhost", "10.*"}, ProxySource::WindowsSettings};
  });
  boot::construction::choose_proxy_and_build_clients(*state, ports);
  EXPECT_EQ(joined(log),
            "info using proxy http://gate.invalid:8080 from the Windows proxy configuration (bypass list: "
            "localhost, 10.*)\n");
  EXPECT_EQ(client_options(*state).no_proxy, "localhost,10.*");
}

TEST(ProxyStart, HullforgeClientThatCannotBeBuiltStopsTheProgram) {
  auto state = state_with_proxy_setting(std::nullopt);
  auto ports = ports_with(resolve_without_environment);
  ports.build_hullforge_client = [](const std::optional<ResolvedProxy>&)
      -> std::expected<std::shared_ptr<state::tab_state::HullforgeClient>, std::string> {
    return std::unexpected(std::string("no TLS"));
  };
  try {
    boot::construction::choose_proxy_and_build_clients(*state, ports);
    FAIL() << "no panic";
  } catch (const krev_core::Panic& panic) {
    EXPECT_STREQ(panic.what(), "failed to build Hullforge HTTP client");
  }
}

TEST(ProxyStart, TextHelpers) {
  EXPECT_EQ(boot::construction::bypass_text({}), "no bypass list");
  EXPECT_EQ(boot::construction::bypass_text({"a", "b"}), "bypass list: a, b");

  const std::map<std::string, std::string> redactions = {
      {"plain text", "plain text"},
      {"http://host:1/path", "http://host:1/path"},
      {"error: socks5://a:b@h:1 failed", "error: socks5://redacted@h:1 failed"},
      {"http://x:y@one/ and https://p:q@two?k=v@", "http://redacted@one/ and https://redacted@two?k=v@"},
      {"trailing ://user@", "trailing ://redacted@"},
  };
  for (const auto& [in, out] : redactions) EXPECT_EQ(boot::construction::redact_credentials(in), out) << in;

  for (const char* usable : {"http://proxy:3128", "https://u:p@proxy", "socks5h://10.0.0.1:1080"}) {
    EXPECT_TRUE(boot::construction::parse_proxy_setting(usable)) << usable;
  }
  for (const char* unusable : {"", "proxy:3128", "ftp://proxy:21", "http://", "http://bad host:1"}) {
    EXPECT_FALSE(boot::construction::parse_proxy_setting(unusable)) << unusable;
  }
}

}  // namespace
