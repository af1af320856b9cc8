#include "krev_data_mgr/http.hpp"

#include "qh_test_http/local_http_server.hpp"

#include <gtest/gtest.h>

using namespace krev_data_mgr::http;

TEST(Http, GetPostAndTheBodyCap) {
  qh_test::LocalHttpServer server([](const qh_test::HttpRequest& request) {
    if (request.target == "/big") return qh_test::HttpReply{200, std::string(2000, 'x')};
    if (request.target == "/missing") return qh_test::HttpReply{404, "no"};
    return qh_test::HttpReply{200, request.method + ":" + request.body};
  });
  HttpOptions options;
  options.max_body = 1000;

  auto got = http_get(server.url("/a"), options);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "GET:");
  auto posted = http_post(server.url("/p"), "application/json", "{\"a\":1}", options);
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->body, "POST:{\"a\":1}");
  EXPECT_EQ(server.requests().back().headers.at("content-type"), "application/json");
  EXPECT_EQ(server.requests().front().headers.at("user-agent"), options.user_agent);

  EXPECT_EQ(http_get(server.url("/missing"), options)->status, 404);
  auto big = http_get(server.url("/big"), options);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, HttpError::Kind::TooLarge);
}

TEST(Http, MultipartCarriesFileAndFields) {
  qh_test::LocalHttpServer server([](const qh_test::HttpRequest&) { return qh_test::HttpReply{200, "ok"}; });
  auto done = http_post_multipart(
      server.url("/up"), {{"payload_json", "", "application/json", "{}"}, {"file", "v.mp4", "video/mp4", "VIDEO"}}, {});
  ASSERT_TRUE(done);
  const auto request = server.requests().at(0);
  EXPECT_TRUE(request.headers.at("content-type").starts_with("multipart/form-data"));
  EXPECT_NE(request.body.find("filename=\"v.mp4\""), std::string::npos);
  EXPECT_NE(request.body.find("VIDEO"), std::string::npos);
}

TEST(Http, TransportErrorsNeverCarryTheAddress) {
  // Nothing listens on port 9 of the loopback address.
  auto failed = http_get("http://user:pw@127.0.0.1:9/api/webhooks/1/SECRET?token=abc", {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text.find("SECRET"), std::string::npos);
  EXPECT_EQ(failed.error().text.find("pw"), std::string::npos);
}

TEST(Http, RedactUrls) {
  struct Case {
    const char* text;
    bool keep_path;
    const char* redacted;
  };
  const Case cases[] = {
      {"GET https://u:p@h.example:8443/a/b?q=1#f failed", true, "GET https://h.example:8443/a/b failed"},
      {"see (https://discord.com/api/webhooks/1/tok)", false, "see (https://discord.com/…)"},
      {"HTTP://Host", true, "HTTP://Host"},
      {"no url here", true, "no url here"},
      {"http://x/?a http://y/p", true, "http://x/ http://y/p"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_urls(c.text, c.keep_path), c.redacted) << c.text;
}
