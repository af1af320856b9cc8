#pragma once
// The constants repository on the source host and the REST API client every request to it goes through:
// the process-wide client holder, the raw-file request shared by the document fetches, and its failures.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/http.hpp"

namespace krev_data_mgr::constants {

inline constexpr std::string_view CONSTANTS_REPO_NAME = "krev-constants";
inline constexpr std::string_view CONSTANTS_REPO_BRANCH = "main";
// The defaults of the two settings a client carries (RestApiConfig); tests point them elsewhere.
inline constexpr std::string_view CONSTANTS_REPO_OWNER = "krev-data";
inline constexpr std::string_view CONSTANTS_API_HOST = "api.github.com";
inline constexpr std::string_view RAW_MEDIA_TYPE = "application/vnd.github.v3.raw";

// The failure of one request to the constants repository.
class ConstantsFetchError {
 public:
  enum class Kind : std::uint8_t { RateLimited, HttpStatus, Network, InvalidJson };

  static ConstantsFetchError rate_limited() { return ConstantsFetchError(Kind::RateLimited, 0, {}); }
  static ConstantsFetchError http_status(std::uint16_t status) {
    return ConstantsFetchError(Kind::HttpStatus, status, {});
  }
  static ConstantsFetchError network(std::string text) {
    return ConstantsFetchError(Kind::Network, 0, std::move(text));
  }
  // `reader_error` is the JSON reader's own text.
  static ConstantsFetchError invalid_json(std::string reader_error) {
    return ConstantsFetchError(Kind::InvalidJson, 0, std::move(reader_error));
  }

  Kind kind() const { return kind_; }
  std::uint16_t status() const { return status_; }       // HttpStatus only
  const std::string& detail() const { return detail_; }  // Network's text, InvalidJson's reader error
  std::string to_string() const;

  friend bool operator==(const ConstantsFetchError&, const ConstantsFetchError&) = default;

 private:
  ConstantsFetchError(Kind kind, std::uint16_t status, std::string detail)
      : kind_(kind), status_(status), detail_(std::move(detail)) {}
  Kind kind_;
  std::uint16_t status_;
  std::string detail_;
};

// One GET of the REST API: `path` below the API base ("/repos/…"), query pairs the client form-encodes, and
// headers ("Name: value") that replace the client's standing ones of the same name.
struct RestRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::string> headers;
  std::optional<std::size_t> max_body = {};  // a tighter cap than the client's for this answer
};

// An answer whose head arrived. `body_error` is set when the body broke off after the head; `body` then
// holds what came before the break.
struct RestResponse {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in arrival order
  std::string body;
  std::optional<krev_core::ErrorReport> body_error;

  // The first value of a header, by its lower-case name.
  std::optional<std::string_view> header(std::string_view lower_name) const;
};

// Where a client sends its requests and whose repository it reads: settings with defaults, so tests can
// aim a client at a local stand-in.
struct RestApiConfig {
  std::string base_url = "https://" + std::string(CONSTANTS_API_HOST);  // scheme, host and port, no path
  std::string owner = std::string(CONSTANTS_REPO_OWNER);
};

// The REST API client. Implementations are safe to use from several threads at once.
class RestApiClient {
 public:
  explicit RestApiClient(RestApiConfig config);
  virtual ~RestApiClient() = default;
  RestApiClient(const RestApiClient&) = delete;
  RestApiClient& operator=(const RestApiClient&) = delete;

  const RestApiConfig& config() const { return config_; }
  // The host the client talks to (the "host" of the warning events): the base URL's host and port.
  const std::string& host() const { return host_; }

  // Sends the request and waits for the answer; an error when it could not be built or sent, or no head
  // came back.
  [[nodiscard]] virtual std::expected<RestResponse, krev_core::ErrorReport> get(const RestRequest& request) const = 0;

 private:
  RestApiConfig config_;
  std::string host_;
};

using RestApiClientHandle = std::shared_ptr<const RestApiClient>;

// The transport settings of the default client: the REST API's standing Accept, time-outs, a body cap.
http::HttpOptions default_rest_http_options();

// The client over krev_data_mgr::http::Client (TLS verified). The networking subsystem builds its own with
// the user's proxy and time-outs and installs it.
[[nodiscard]] RestApiClientHandle make_http_rest_client(RestApiConfig config = {},
                                                        http::HttpOptions options = default_rest_http_options());

// The process-wide client. A request takes current() once, when it starts, and keeps that handle to its
// end, so install() never disturbs a request under way. Until something is installed a default client
// (make_http_rest_client()) serves.
class RestApiClients {
 public:
  static RestApiClientHandle current();
  static void install(RestApiClientHandle client);
};

// "/repos/<owner>/<name>/contents/<path>" with each part percent-encoded (the "/" of `path` kept).
std::string contents_route(const RestApiConfig& config, std::string_view path);

// The WARN event of a failing request (target "krev_data_mgr::constants"): message, host, path, err in
// that order; without a path the field is left out.
void warn_fetch_failure(std::string_view message, std::string_view host, std::optional<std::string_view> path,
                        const ConstantsFetchError& error);

// Reads one file of the constants repository raw at the branch, through the client current at the call:
// the whole body, or the failure (never InvalidJson), which is also logged once with the step's message.
[[nodiscard]] std::expected<std::string, ConstantsFetchError> fetch_raw_constants_file(std::string_view path,
                                                                                       std::string_view fetch_message,
                                                                                       std::string_view body_message);
// The same through a given client.
[[nodiscard]] std::expected<std::string, ConstantsFetchError> fetch_raw_constants_file(const RestApiClient& client,
                                                                                       std::string_view path,
                                                                                       std::string_view fetch_message,
                                                                                       std::string_view body_message);

// A build number written as the repository names its files: an optional "+", then one or more ASCII
// digits (leading zeros allowed) up to 4294967295. Nothing else.
std::optional<std::uint32_t> parse_build_number(std::string_view text);

}  // namespace krev_data_mgr::constants
