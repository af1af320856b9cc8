#pragma once
// A REST API client for tests that answers from a script, in order, and records every request it got.
// A request beyond the script fails as a client error, so an extra request shows in the results too.

#include <cstddef>
#include <expected>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "krev_data_mgr/constants/repo.hpp"

namespace krev_data_mgr::constants::testing {

inline RestApiConfig scripted_config() { return RestApiConfig{"https://api.test:8443", "owner"}; }

using ScriptedAnswer = std::expected<RestResponse, krev_core::ErrorReport>;

inline ScriptedAnswer reply(std::uint16_t status, std::string body = {},
                            std::vector<std::pair<std::string, std::string>> headers = {}) {
  RestResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers = std::move(headers);
  return response;
}

// A head that arrived and a body that broke off after `partial`.
inline ScriptedAnswer broken_body(std::uint16_t status, std::string partial, std::string error) {
  RestResponse response;
  response.status = status;
  response.body = std::move(partial);
  response.body_error = krev_core::ErrorReport(std::move(error));
  return response;
}

inline ScriptedAnswer no_answer(std::string error) { return std::unexpected(krev_core::ErrorReport(std::move(error))); }

class ScriptedRestClient final : public RestApiClient {
 public:
  explicit ScriptedRestClient(std::vector<ScriptedAnswer> script, RestApiConfig config = scripted_config())
      : RestApiClient(std::move(config)), script_(std::move(script)) {}

  std::expected<RestResponse, krev_core::ErrorReport> get(const RestRequest& request) const override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (next_ >= script_.size()) return std::unexpected(krev_core::ErrorReport("no scripted answer left"));
    return script_[next_++];
  }

  std::vector<RestRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // "<path>?<name>=<value>&…" of each request, unencoded, for comparing sequences.
  std::vector<std::string> routes() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) {
      std::string route = request.path;
      char separator = '?';
      for (const auto& [name, value] : request.query) {
        route += separator + name + "=" + value;
        separator = '&';
      }
      out.push_back(std::move(route));
    }
    return out;
  }

 private:
  std::vector<ScriptedAnswer> script_;
  mutable std::mutex mutex_;
  mutable std::vector<RestRequest> requests_;
  mutable std::size_t next_ = 0;
};

}  // namespace krev_data_mgr::constants::testing
