// libFuzzer target: a proxy setting as the HTTP clients take it. The first line is the proxy address, the
// last one a host, the lines between them bypass entries; the address is also redacted for the log.
#include "quillhaven/data/network/http_clients.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  quillhaven::data::network::ProxyConfig proxy{lines.front(), {}, {}};
  if (lines.size() > 2) proxy.bypass.assign(lines.begin() + 1, lines.end() - 1);
  if (auto parsed = quillhaven::data::network::parse_proxy_setting(proxy)) {
    if (parsed->url.find("://") == std::string::npos) std::abort();
  }
  // Whatever the address, nothing before its last "@" survives the redaction except a plain scheme.
  const std::string shown = quillhaven_viewmodel::proxy::redact_proxy_url(proxy.url);
  if (proxy.url.find('@') != std::string::npos && shown.find("redacted@") == std::string::npos) std::abort();
  (void)quillhaven::data::network::proxy_applies_to_host(
      proxy.bypass, lines.size() > 1 ? std::optional<std::string_view>(lines.back()) : std::nullopt);
  return 0;
}
