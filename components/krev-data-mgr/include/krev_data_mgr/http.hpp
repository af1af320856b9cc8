#pragma once
// A small blocking HTTP client (libcurl) for the self-update, the Discord webhook and the clan server,
// with a body cap and error texts that never carry a URL's user information, query or secret path.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace krev_data_mgr::http {

struct HttpOptions {
  std::string user_agent = "quillhaven-maj/1.0.6";
  std::chrono::seconds timeout{20};
  std::size_t max_body = 64 * 1024;         // a longer body fails with TooLarge
  std::chrono::seconds connect_timeout{0};  // 0: the library's default
  long max_redirects = 5;
  std::string proxy;     // empty: direct connections (the environment is never consulted)
  std::string no_proxy;  // hosts reached directly despite the proxy, comma-separated
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;
};

struct HttpError {
  enum class Kind : std::uint8_t { Transport, TooLarge };
  Kind kind = Kind::Transport;
  std::string text;  // already redacted
  // A time-out, a failed connection or a failure while sending or receiving: worth another attempt. A
  // malformed address or a redirect loop is not.
  bool transient = false;
};

struct MultipartPart {
  std::string name;
  std::string file_name;  // empty for a plain field
  std::string content_type;
  std::string data;
};

[[nodiscard]] std::expected<HttpResponse, HttpError> http_get(const std::string& url, const HttpOptions& options);
[[nodiscard]] std::expected<HttpResponse, HttpError> http_post(const std::string& url, std::string_view content_type,
                                                               std::string_view body, const HttpOptions& options);
[[nodiscard]] std::expected<HttpResponse, HttpError> http_post_multipart(const std::string& url,
                                                                         const std::vector<MultipartPart>& parts,
                                                                         const HttpOptions& options);

// Every http(s) URL in `text` without its user information, query and fragment; with `keep_path`
// false the path goes too ("https://host/…"), for addresses whose path is the secret (webhooks).
std::string redact_urls(std::string_view text, bool keep_path = true);

}  // namespace krev_data_mgr::http
