// libFuzzer target: proxy addresses and the Internet Settings values.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillhaven_viewmodel/proxy/proxy.hpp"

// Runs the same raw bytes through each proxy function and drops the results, so only a fault
// counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace proxy = quillhaven_viewmodel::proxy;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)proxy::normalize_proxy_url(text);
  (void)proxy::redact_proxy_url(text);
  (void)proxy::parse_proxy_override(text);
  // The entry taken from the text is a second input for normalization; without one this is
  // skipped.
  if (auto entry = proxy::proxy_server_entry(text, "https")) (void)proxy::normalize_proxy_url(*entry);
  return 0;
}
