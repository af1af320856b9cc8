/*
 * Picks the proxy URL and bypass list to use, trying the explicit setting first, then the proxy
 * environment variables, then the current user's Windows Internet settings. The first source that
 * yields a non-blank address wins, and the result records which source it was. Manual and
 * environment results take their bypass list from NO_PROXY, while the Windows result takes it from
 * the registry's override list. Addresses from all three sources pass through normalize_proxy_url.
 * The environment and registry are parameters of the main overload of resolve_proxy; the short
 * overload binds them to the real host.
 */
#include "quillhaven_viewmodel/proxy/proxy.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "krev_core/ascii.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"
#include "qh_platform/utf16.hpp"

namespace quillhaven_viewmodel::proxy {
namespace {

using qh_platform::RegistryHive;

// Order is precedence: resolve_proxy stops at the first usable entry, so HTTPS_PROXY beats
// ALL_PROXY, which beats HTTP_PROXY, and each uppercase spelling beats its lowercase twin.
constexpr std::array<const char*, 6> kProxyVariables = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                                                        "all_proxy",   "HTTP_PROXY",  "http_proxy"};

std::shared_ptr<spdlog::logger> logger() { return krev_core::logging::get("quillhaven_viewmodel::proxy"); }

// A variable's value only when it is set and valid UTF-8.
std::optional<std::string> read_variable(const qh_platform::EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || !krev_core::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and empty text gives one empty piece, so
// callers must skip them. The views point into `text`, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return pieces;
}

// REG_SZ and REG_EXPAND_SZ count as text; UTF-16LE up to the first NUL.
std::optional<std::string> registry_text(const qh_platform::Registry& registry, const std::string& name) {
  auto value = registry.query_value(RegistryHive::CurrentUser, std::string(kInternetSettingsKey), name);
  if (!value || (value->type != qh_platform::kRegSz && value->type != qh_platform::kRegExpandSz)) return std::nullopt;
  std::u16string units;
  // The `i + 1` bound leaves out a trailing odd byte. The low byte comes first, so 0x41 0x00 reads
  // as U+0041.
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return qh_platform::utf16_to_utf8(units);
}

// Folds the little-endian bytes from the highest down, so a DWORD stored as 01 00 00 00 gives 1.
// Another type, too little data or a QWORD that does not fit in 32 bits reads as no value.
std::optional<std::uint64_t> registry_number(const qh_platform::Registry& registry, const std::string& name) {
  auto value = registry.query_value(RegistryHive::CurrentUser, std::string(kInternetSettingsKey), name);
  if (!value) return std::nullopt;
  std::uint64_t number = 0;
  if (value->type == qh_platform::kRegDword && value->data.size() >= 4) {
    for (int i = 3; i >= 0; --i) number = (number << 8) | value->data[static_cast<std::size_t>(i)];
    return number;
  }
  if (value->type == qh_platform::kRegQword && value->data.size() >= 8) {
    for (int i = 7; i >= 0; --i) number = (number << 8) | value->data[static_cast<std::size_t>(i)];
    if (number > 0xFFFFFFFFu) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

// A PAC address may carry credentials or a token in its query: both stay out of the log.
std::string loggable_address(std::string_view url) {
  std::string out = redact_proxy_url(url);
  if (const auto query = out.find_first_of("?#"); query != std::string::npos) out.resize(query);
  return out;
}

std::optional<ResolvedProxy> from_internet_settings(const qh_platform::Registry& registry) {
  if (!registry.open_key(RegistryHive::CurrentUser, std::string(kInternetSettingsKey))) return std::nullopt;
  if (auto pac = registry_text(registry, "AutoConfigURL"); pac && !krev_core::trim_unicode(*pac).empty()) {
    logger()->info("system proxy is configured by a PAC script, which this app does not resolve: {}",
                   loggable_address(*pac));
  }
  // A PAC address is only logged above; the fixed server still applies, but only when ProxyEnable
  // is exactly 1. A missing or unreadable value counts as off.
  if (registry_number(registry, "ProxyEnable") != 1u) return std::nullopt;
  auto server = registry_text(registry, "ProxyServer");
  if (!server) return std::nullopt;
  std::optional<std::string> url;
  // An "=" marks the per-scheme form, such as "http=a:80;https=b:443". The https entry is
  // preferred, and the http one is used when https is missing or blank.
  if (server->find('=') != std::string::npos) {
    if (auto entry = proxy_server_entry(*server, "https")) url = normalize_proxy_url(*entry);
    if (!url) {
      if (auto entry = proxy_server_entry(*server, "http")) url = normalize_proxy_url(*entry);
    }
  } else {
    url = normalize_proxy_url(*server);
  }
  if (!url) return std::nullopt;
  std::vector<std::string> bypass;
  if (auto override_list = registry_text(registry, "ProxyOverride")) bypass = parse_proxy_override(*override_list);
  return ResolvedProxy{std::move(*url), std::move(bypass), ProxySource::WindowsSettings};
}

}  // namespace

std::optional<std::string> normalize_proxy_url(std::string_view text) {
  const auto trimmed = krev_core::trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.find("://") != std::string_view::npos) return std::string(trimmed);
  return "http://" + std::string(trimmed);
}

std::vector<std::string> no_proxy_list(const qh_platform::EnvLookup& env) {
  auto value = read_variable(env, "NO_PROXY");
  if (!value) value = read_variable(env, "no_proxy");
  std::vector<std::string> list;
  if (!value) return list;
  for (auto piece : split(*value, ',')) {
    piece = krev_core::trim_unicode(piece);
    if (!piece.empty()) list.emplace_back(piece);
  }
  return list;
}

// Returns the first entry whose name matches `scheme` without regard to ASCII case. The split is
// at the first "=", so later ones stay in the address, which is returned untrimmed.
std::optional<std::string> proxy_server_entry(std::string_view value, std::string_view scheme) {
  for (auto piece : split(value, ';')) {
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    if (krev_core::ascii_iequals(krev_core::trim_unicode(piece.substr(0, equals)), scheme)) {
      return std::string(piece.substr(equals + 1));
    }
  }
  return std::nullopt;
}

std::vector<std::string> parse_proxy_override(std::string_view value) {
  std::vector<std::string> list;
  for (auto piece : split(value, ';')) {
    piece = krev_core::trim_unicode(piece);
    if (piece.empty()) continue;
    // The marker stands for several hosts, so "<local>;*.corp" gives four entries: the three
    // loopback names, then "*.corp".
    if (krev_core::ascii_iequals(piece, "<local>")) {
      list.insert(list.end(), {"localhost", "127.0.0.1", "::1"});
    } else {
      list.emplace_back(piece);
    }
  }
  return list;
}

std::optional<ResolvedProxy> resolve_proxy(const std::optional<std::string>& setting, const qh_platform::EnvLookup& env,
                                           const qh_platform::Registry& registry) {
  // A blank setting normalizes to nothing and falls through to the environment; it does not turn
  // the proxy off.
  if (setting) {
    if (auto url = normalize_proxy_url(*setting)) {
      return ResolvedProxy{std::move(*url), no_proxy_list(env), ProxySource::ManualSetting};
    }
  }
  for (const char* name : kProxyVariables) {
    auto value = read_variable(env, name);
    if (!value) continue;
    if (auto url = normalize_proxy_url(*value)) {
      return ResolvedProxy{std::move(*url), no_proxy_list(env), ProxySource::Environment};
    }
  }
  return from_internet_settings(registry);
}

std::optional<ResolvedProxy> resolve_proxy(const std::optional<std::string>& setting) {
  const auto registry = qh_platform::make_host_registry();
  return resolve_proxy(setting, qh_platform::process_env(), *registry);
}

std::string redact_proxy_url(std::string_view url) {
  // The last "@" is the one that counts, because a password may hold one itself; stopping at the
  // first would leave the rest of it visible.
  const auto at = url.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  // Without "scheme://" in front the text is malformed, and all of it up to the last "@" may be secret.
  std::size_t start = 0;
  if (const auto mark = url.substr(0, at).find("://"); mark != std::string_view::npos && mark > 0) {
    const auto scheme = url.substr(0, mark);
    const bool plain = std::all_of(scheme.begin(), scheme.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
             c == '.';
    });
    if (plain) start = mark + 3;
  }
  return std::string(url.substr(0, start)) + "redacted@" + std::string(url.substr(at + 1));
}

}  // namespace quillhaven_viewmodel::proxy
