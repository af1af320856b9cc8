#pragma once
// A REST API client for tests that answers by route from a table the test fills, records every request in
// order, and is installed as the process-wide client while it lives.

#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "krev_data_mgr/constants/repo.hpp"

namespace constants_test {

using krev_data_mgr::constants::RestApiClient;
using krev_data_mgr::constants::RestApiClientHandle;
using krev_data_mgr::constants::RestApiClients;
using krev_data_mgr::constants::RestRequest;
using krev_data_mgr::constants::RestResponse;

// The client's outcome for one route: an answer whose head arrived, or a failure before it.
using Answer = std::expected<RestResponse, krev_core::ErrorReport>;

inline Answer ok(std::string body) { return RestResponse{200, {}, std::move(body), std::nullopt}; }
inline Answer status(std::uint16_t code, std::vector<std::pair<std::string, std::string>> headers = {}) {
  return RestResponse{code, std::move(headers), {}, std::nullopt};
}
inline Answer cut_body(std::string received, std::string why) {
  return RestResponse{200, {}, std::move(received), krev_core::ErrorReport(std::move(why))};
}
inline Answer unreachable(std::string why) { return std::unexpected(krev_core::ErrorReport(std::move(why))); }

// Routes as the client sees them: the path with its query pairs, "k=v" joined by "&", after a "?".
inline std::string route_of(const RestRequest& request) {
  std::string route = request.path;
  for (std::size_t i = 0; i < request.query.size(); ++i) {
    route += (i == 0 ? '?' : '&') + request.query[i].first + '=' + request.query[i].second;
  }
  return route;
}

class RoutedRestClient final : public RestApiClient {
 public:
  RoutedRestClient() : RestApiClient({}) {}

  // A route without an answer is answered 404.
  void answer(std::string route, Answer outcome) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(std::move(route), std::move(outcome));
  }
  std::vector<RestRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> routes() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) out.push_back(route_of(request));
    return out;
  }

  std::expected<RestResponse, krev_core::ErrorReport> get(const RestRequest& request) const override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto it = answers_.find(route_of(request));
    if (it == answers_.end()) return RestResponse{404, {}, {}, std::nullopt};
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  mutable std::vector<RestRequest> requests_;
};

// Installs a fresh scripted client for the test's life; the client that was current comes back after.
class InstalledClient {
 public:
  InstalledClient() : previous_(RestApiClients::current()) { RestApiClients::install(client_); }
  ~InstalledClient() { RestApiClients::install(previous_); }
  InstalledClient(const InstalledClient&) = delete;
  InstalledClient& operator=(const InstalledClient&) = delete;

  RoutedRestClient& operator*() const { return *client_; }
  RoutedRestClient* operator->() const { return client_.get(); }

 private:
  RestApiClientHandle previous_;
  std::shared_ptr<RoutedRestClient> client_ = std::make_shared<RoutedRestClient>();
};

// The routes of the default owner's constants repository.
inline std::string raw(std::string_view path) {
  return "/repos/krev-data/krev-constants/contents/" + std::string(path) + "?ref=heads/main";
}
inline std::string build_route(std::uint32_t build) { return raw("data/versions/" + std::to_string(build) + ".json"); }
inline const std::string kManifest = raw("manifest.json");
inline const std::string kListing = "/repos/krev-data/krev-constants/contents/data/versions?ref=main";
inline const std::string kCommits = "/repos/krev-data/krev-constants/commits?per_page=1";

}  // namespace constants_test
