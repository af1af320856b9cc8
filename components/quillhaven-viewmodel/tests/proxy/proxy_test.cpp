#include <gtest/gtest.h>

#include <map>

#include "qh_test_log/capture.hpp"
#include "quillhaven_viewmodel/proxy/proxy.hpp"

using namespace quillhaven_viewmodel::proxy;
using qh_platform::FakeRegistry;
using qh_platform::RegistryHive;

namespace {

const std::string kKey(kInternetSettingsKey);

qh_platform::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

FakeRegistry windows_settings(std::optional<std::uint32_t> enable, std::optional<std::string> server,
                              std::optional<std::string> override_list = std::nullopt,
                              std::optional<std::string> pac = std::nullopt) {
  FakeRegistry registry;
  registry.add_key(RegistryHive::CurrentUser, kKey);
  if (enable) registry.set_dword(RegistryHive::CurrentUser, kKey, "ProxyEnable", *enable);
  auto text = [&](const char* name, const std::optional<std::string>& value) {
    if (value) registry.set_strings(RegistryHive::CurrentUser, kKey, name, qh_platform::kRegSz, {*value});
  };
  text("ProxyServer", server);
  text("ProxyOverride", override_list);
  text("AutoConfigURL", pac);
  return registry;
}

}  // namespace

TEST(ResolveProxy, ManualSettingThenEnvironmentInOrder) {
  const FakeRegistry none;
  struct Case {
    std::optional<std::string> setting;
    std::map<std::string, std::string> env;
    std::optional<ResolvedProxy> expected;
  };
  const Case cases[] = {
      {"proxy.lan:3128", {}, ResolvedProxy{"http://proxy.lan:3128", {}, ProxySource::ManualSetting}},
      {"  socks5://p:1080 ",
       {{"NO_PROXY", "a, ,b"}},
       ResolvedProxy{"socks5://p:1080", {"a", "b"}, ProxySource::ManualSetting}},
      {"   ", {{"HTTP_PROXY", "h:1"}}, ResolvedProxy{"http://h:1", {}, ProxySource::Environment}},
      {std::nullopt,
       {{"HTTPS_PROXY", " "}, {"https_proxy", "s:2"}},
       ResolvedProxy{"http://s:2", {}, ProxySource::Environment}},
      {std::nullopt,
       {{"HTTPS_PROXY", "s:2"}, {"HTTP_PROXY", "h:1"}},
       ResolvedProxy{"http://s:2", {}, ProxySource::Environment}},
      {std::nullopt,
       {{"HTTPS_PROXY", "\xff\xfe"}, {"all_proxy", "a:3"}},
       ResolvedProxy{"http://a:3", {}, ProxySource::Environment}},
      {std::nullopt,
       {{"http_proxy", "h:1"}, {"NO_PROXY", " , ,"}, {"no_proxy", "x"}},
       ResolvedProxy{"http://h:1", {}, ProxySource::Environment}},
      {std::nullopt,
       {{"http_proxy", "h:1"}, {"no_proxy", "x,y"}},
       ResolvedProxy{"http://h:1", {"x", "y"}, ProxySource::Environment}},
      {std::nullopt, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_proxy(c.setting, env_of(c.env), none), c.expected) << c.setting.value_or("(none)");
  }
}

TEST(ResolveProxy, WindowsInternetSettings) {
  struct Case {
    std::optional<std::uint32_t> enable;
    std::optional<std::string> server;
    std::optional<std::string> expected_url;
  };
  const Case cases[] = {
      {0, "p:80", std::nullopt},
      {1, std::nullopt, std::nullopt},
      {std::nullopt, "p:80", std::nullopt},
      {1, "http=h:80;https=s:443", "http://s:443"},
      {1, "HTTP=h:80", "http://h:80"},
      {1, "https= ;http=h:80", "http://h:80"},
      {1, "socks=k:1080", std::nullopt},
      {1, "p:8080", "http://p:8080"},
      {1, "  ", std::nullopt},
  };
  for (const auto& c : cases) {
    auto registry = windows_settings(c.enable, c.server);
    auto got = resolve_proxy(std::nullopt, env_of({{"NO_PROXY", "ignored"}}), registry);
    ASSERT_EQ(got.has_value(), c.expected_url.has_value()) << c.server.value_or("(none)");
    if (got) {
      EXPECT_EQ(got->url, *c.expected_url);
      EXPECT_EQ(got->source, ProxySource::WindowsSettings);
      EXPECT_TRUE(got->bypass.empty()) << "the environment's bypass list is not used for this source";
    }
  }
}

TEST(ResolveProxy, OverrideListAndQwordEnable) {
  auto registry = windows_settings(std::nullopt, "p:1", "<LOCAL>; *.corp ;; 10.*");
  registry.set_qword(RegistryHive::CurrentUser, kKey, "ProxyEnable", 1);
  auto got = resolve_proxy(std::nullopt, env_of({}), registry);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bypass, (std::vector<std::string>{"localhost", "127.0.0.1", "::1", "*.corp", "10.*"}));
  registry.set_qword(RegistryHive::CurrentUser, kKey, "ProxyEnable", 0x100000001ull);
  EXPECT_EQ(resolve_proxy(std::nullopt, env_of({}), registry), std::nullopt) << "a value beyond 32 bits is not 1";
}

TEST(ResolveProxy, PacScriptIsLoggedWithoutSecretsAndNeverFetched) {
  qh_test::LogCapture capture({"quillhaven_viewmodel::proxy"});
  auto disabled = windows_settings(0, "p:1", std::nullopt, "http://u:pw@pac.lan/p.pac?token=s3");
  EXPECT_EQ(resolve_proxy(std::nullopt, env_of({}), disabled), std::nullopt);
  auto enabled = windows_settings(1, "p:1", std::nullopt, "http://pac.lan/p.pac");
  auto got = resolve_proxy(std::nullopt, env_of({}), enabled);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->url, "http://p:1");
  EXPECT_EQ(
      capture.messages(),
      (std::vector<std::string>{
          "system proxy is configured by a PAC script, which this app does not resolve: http://redacted@pac.lan/p.pac",
          "system proxy is configured by a PAC script, which this app does not resolve: http://pac.lan/p.pac"}));
}

TEST(ResolveProxy, UnopenableKeyGivesNone) {
  FakeRegistry registry;
  registry.fail_open(RegistryHive::CurrentUser, kKey, qh_platform::kErrorFileNotFound);
  EXPECT_EQ(resolve_proxy(std::nullopt, env_of({}), registry), std::nullopt);
}

TEST(RedactProxyUrl, ReplacesUserInformation) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://user:pw@host:8080", "http://redacted@host:8080"},
      {"user:pw@host:8080", "redacted@host:8080"},
      {"user:p@ss word@host", "redacted@host"},
      {"user:pw@host//path", "redacted@host//path"},
      {"user:pw//x@host", "redacted@host"},
      {"http://a@b:p@w@host:1", "http://redacted@host:1"},
      {"http://host:1", "http://host:1"},
      {"", ""},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(redact_proxy_url(url), expected) << url;
}
