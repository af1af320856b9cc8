#include <string>
#include <utility>

#include "krev_core/percent_encode.hpp"
#include "krev_data_mgr/constants/repo.hpp"

namespace krev_data_mgr::constants {
namespace {

class HttpRestClient final : public RestApiClient {
 public:
  HttpRestClient(RestApiConfig config, http::HttpOptions options)
      : RestApiClient(std::move(config)), client_(std::move(options)) {}

  std::expected<RestResponse, krev_core::ErrorReport> get(const RestRequest& request) const override {
    std::string url = config().base_url + request.path;
    char separator = '?';
    for (const auto& [name, value] : request.query) {
      url += separator;
      krev_core::append_percent_encoded(url, name);
      url += '=';
      krev_core::append_percent_encoded(url, value);
      separator = '&';
    }
    http::RequestOptions options;
    options.headers = request.headers;
    options.max_body = request.max_body;
    auto answer = client_.get(url, options);
    RestResponse response;
    if (!answer) {
      // The transport's texts are already redacted.
      auto& error = answer.error();
      if (error.kind != http::HttpError::Kind::Transport || !error.after_head) {
        return std::unexpected(krev_core::ErrorReport(std::move(error.text)));
      }
      response.status = error.head_status;
      response.headers = std::move(error.head_headers);
      response.body_error = krev_core::ErrorReport(std::move(error.text));
      return response;
    }
    response.status = answer->status;
    response.headers = std::move(answer->headers);
    response.body = std::move(answer->body);
    return response;
  }

 private:
  http::Client client_;
};

}  // namespace

http::HttpOptions default_rest_http_options() {
  http::HttpOptions options;
  options.timeout = std::chrono::seconds(60);
  options.connect_timeout = std::chrono::seconds(15);
  // Constants documents run to a few hundred kilobytes; the cap only keeps a hostile answer from growing
  // without bound.
  options.max_body = 64 * 1024 * 1024;
  // The API refuses requests without a User-Agent, which the transport always sends.
  options.headers.push_back("Accept: application/vnd.github+json");
  return options;
}

RestApiClientHandle make_http_rest_client(RestApiConfig config, http::HttpOptions options) {
  return std::make_shared<const HttpRestClient>(std::move(config), std::move(options));
}

}  // namespace krev_data_mgr::constants
