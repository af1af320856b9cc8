#pragma once
// The fake Twitch API of fake_twitch.py, started for one test, with its control calls.

#include "krev_data_mgr/http.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/task/twitch/twitch_api.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace quillhaven::task::twitch::test {

class FakeTwitch {
 public:
  FakeTwitch()
      : server_(qh_test_paths::source_dir() / "components/quillhaven/tests/task/twitch/fake_twitch.py"),
        control_(krev_data_mgr::http::HttpOptions{}) {}

  TwitchEndpoints endpoints() const { return {server_.url("/helix"), server_.url("/oauth2/validate")}; }
  // GET /control/<what>?<query>; the query's values must need no escaping.
  void control(const std::string& what, const std::string& query = {}) {
    auto answer = control_.get(server_.url("/control/" + what + "?" + query));
    ASSERT_TRUE(answer && answer->status == 200) << what;
  }
  nlohmann::json requests() {
    auto answer = control_.get(server_.url("/control/requests"), {.max_body = 16U << 20U});
    EXPECT_TRUE(answer && answer->status == 200);
    return answer ? nlohmann::json::parse(answer->body) : nlohmann::json::array();
  }
  std::uint16_t port() const { return server_.port(); }

 private:
  qh_test::PythonServer server_;
  krev_data_mgr::http::Client control_;
};

inline krev_data_mgr::http::ClientHandle twitch_client() {
  return std::make_shared<const krev_data_mgr::http::Client>(twitch_http_options());
}

}  // namespace quillhaven::task::twitch::test
