#pragma once
// The scripted REST client installed as the process-wide one for a test's life, with the routes and
// warning texts of its repository as the constants module's tests expect them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scripted_rest_client.hpp"

namespace constants_test {

using namespace krev_data_mgr::constants::testing;
using krev_data_mgr::constants::RestApiClientHandle;
using krev_data_mgr::constants::RestApiClients;

// One request the test expects, in order, and the answer it gets.
using Exchange = std::pair<std::string, ScriptedAnswer>;

class InstalledScript {
 public:
  explicit InstalledScript(std::vector<Exchange> exchanges) : previous_(RestApiClients::current()) {
    std::vector<ScriptedAnswer> answers;
    for (auto& [route, answer] : exchanges) {
      expected_.push_back(route);
      answers.push_back(std::move(answer));
    }
    client_ = std::make_shared<ScriptedRestClient>(std::move(answers));
    RestApiClients::install(client_);
  }
  ~InstalledScript() { RestApiClients::install(previous_); }
  InstalledScript(const InstalledScript&) = delete;
  InstalledScript& operator=(const InstalledScript&) = delete;

  const ScriptedRestClient& client() const { return *client_; }
  std::vector<std::string> routes() const { return client_->routes(); }
  const std::vector<std::string>& expected_routes() const { return expected_; }

 private:
  RestApiClientHandle previous_;
  std::shared_ptr<ScriptedRestClient> client_;
  std::vector<std::string> expected_;
};

inline std::string raw(std::string_view path) {
  return "/repos/owner/krev-constants/contents/" + std::string(path) + "?ref=heads/main";
}
inline std::string build_route(std::uint32_t build) { return raw("data/versions/" + std::to_string(build) + ".json"); }
inline const std::string kManifest = raw("manifest.json");
inline const std::string kListing = "/repos/owner/krev-constants/contents/data/versions?ref=main";
inline const std::string kCommits = "/repos/owner/krev-constants/commits?per_page=1";

inline ScriptedAnswer ok(std::string body) { return reply(200, std::move(body)); }

// A contents listing of "data/versions" naming these builds' files.
inline std::string listing(std::initializer_list<std::uint32_t> builds) {
  std::string out = "[";
  for (const auto build : builds) {
    if (out.size() > 1) out += ',';
    out += R"({"name":")" + std::to_string(build) + R"(.json","type":"file"})";
  }
  return out + "]";
}

inline constexpr std::string_view kTarget = "krev_data_mgr::constants";
inline const std::string kHttp500 = "GitHub returned HTTP 500";
inline const std::string kHttp404 = "GitHub returned HTTP 404";
inline const std::string kRateLimited = "GitHub API rate limit is spent for this IP address; it resets hourly";

inline std::string request_event(std::string_view message, std::string_view path, std::string_view err) {
  return std::string(message) + " host=api.test:8443 path=" + std::string(path) + " err=" + std::string(err);
}
inline std::string manifest_failed(std::string_view err) {
  return request_event("fetching constants manifest", "manifest.json", err);
}
inline std::string build_failed(std::uint32_t build, std::string_view err) {
  return request_event("fetching constants build", "data/versions/" + std::to_string(build) + ".json", err);
}
inline std::string fallback_event(std::string_view prefix, std::string_view err, std::uint32_t build) {
  return std::string(prefix) + std::string(err) + " build=" + std::to_string(build);
}

}  // namespace constants_test
