#pragma once
// A small blocking HTTP client (libcurl) for the self-update, the Discord webhook and the clan server,
// with a body cap and error texts that never carry a URL's user information, query or secret path.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krev_data_mgr::http {

struct HttpOptions {
  std::string user_agent = "quillhaven-maj/1.0.6";
  std::chrono::seconds timeout{20};
  std::size_t max_body = 64 * 1024;         // a longer body fails with TooLarge
  std::chrono::seconds connect_timeout{0};  // 0: the library's default
  long max_redirects = 5;                   // 0: a 3xx answer is returned as it came; https goes to https only
  std::string proxy = {};                   // empty: direct connections (the environment is never consulted)
  std::string no_proxy = {};                // hosts reached directly despite the proxy, comma-separated
  std::vector<std::string> headers = {};    // "Name: value" sent with every request of a Client
  // A transfer that receives nothing for this long ends as a transient failure; 0: no such limit. Unlike
  // `timeout` it never cuts a large download that keeps arriving.
  std::chrono::seconds read_timeout{0};
  bool https_only = false;   // plain http is refused, also as the target of a redirect
  std::string ca_file = {};  // empty: the system's certificate store
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;
  // The final answer's headers (after redirects): names in lower case, values trimmed, in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (given in lower case).
  [[nodiscard]] std::optional<std::string_view> header(std::string_view lower_name) const;
};

struct HttpError {
  // Cancelled: the request's stop token was triggered.
  enum class Kind : std::uint8_t { Transport, TooLarge, Cancelled };
  Kind kind = Kind::Transport;
  std::string text;  // already redacted
  // A time-out, a failed connection or a failure while sending or receiving: worth another attempt. A
  // malformed address or a redirect loop is not.
  bool transient = false;
  std::uint16_t status = 0;  // not 0: the answer arrived and its status made it a failure
  bool after_head = false;   // the answer's head had arrived: reading the body failed
  // With after_head: that head's status and headers (as in HttpResponse), so a caller can judge the
  // answer before its body.
  std::uint16_t head_status = 0;
  std::vector<std::pair<std::string, std::string>> head_headers = {};
  // Why a transport failure happened, for callers that word it themselves.
  bool timed_out = false;       // the request's time-out expired
  bool connect_failed = false;  // the host could not be resolved or reached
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

struct RequestOptions {
  std::vector<std::string> headers = {};     // "Name: value", replacing a standing header of that name
  std::stop_token stop = {};                 // aborts the transfer
  std::optional<std::size_t> max_body = {};  // overrides the client's cap for this request
  // Called after each piece of a successful (2xx) answer's body arrived: the bytes received so far and the
  // length the answer announced (0 when it announced none).
  std::function<void(std::uint64_t received, std::uint64_t total)> on_body = {};
  // When set, the pieces of a 2xx answer's body go here instead of into HttpResponse::body, so a large body
  // is never held whole; false ends the transfer with a Transport error. The body cap still applies.
  std::function<bool(std::string_view piece)> on_data = {};
};

// One connection pool shared by all requests; any number of threads may call get() at once.
class Client {
 public:
  explicit Client(HttpOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  [[nodiscard]] std::expected<HttpResponse, HttpError> get(const std::string& url,
                                                           const RequestOptions& request = {}) const;
  [[nodiscard]] const HttpOptions& options() const;

 private:
  struct Pool;
  HttpOptions options_;
  std::unique_ptr<Pool> pool_;
};

using ClientHandle = std::shared_ptr<const Client>;

// Every http(s) URL in `text` without its user information, query and fragment; with `keep_path`
// false the path goes too ("https://host/…"), for addresses whose path is the secret (webhooks).
std::string redact_urls(std::string_view text, bool keep_path = true);

}  // namespace krev_data_mgr::http
