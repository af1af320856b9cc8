#include "quillhaven/task/twitch/twitch_api.hpp"

#include "fake_twitch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quillhaven::task::twitch {
namespace {

using std::chrono::system_clock;
using test::FakeTwitch;

TEST(TwitchApi, TokenTravelsOnlyOverHttpsOrToLoopback) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://id.twitch.tv/oauth2/validate", true},
      {"HTTPS://api.twitch.tv/helix", true},
      {"http://127.0.0.1:8080/helix", true},
      {"http://127.1.2.3/x", true},
      {"http://localhost:99/x", true},
      {"http://[::1]:99/x", true},
      {"http://api.twitch.tv/helix", false},
      {"http://127.0.0.1.evil.example/x", false},
      {"http://user@10.0.0.1/x", false},
      {"http://localhost.evil.example/", false},
      {"ftp://127.0.0.1/", false},
      {"https://", false},
      {"api.twitch.tv/helix", false},
  };
  for (const auto& c : cases) EXPECT_EQ(token_may_travel_to(c.url), c.allowed) << c.url;
}

TEST(TwitchApi, ValidationGivesTheOwnerAndExpiryAndRefusesAnUnknownToken) {
  FakeTwitch fake;
  fake.control("token", "access=good&client=cid&login=me&id=42&expires=3600");
  const TwitchApi api{test::twitch_client(), fake.endpoints(), {}};
  const auto now = system_clock::now();

  auto token = validate_token(api, "good", now);
  ASSERT_TRUE(token) << token.error().text;
  EXPECT_EQ(*token, (UserToken{"good", "cid", "42", "me", now + std::chrono::seconds(3600)}));
  EXPECT_EQ(fake.requests().at(0).at("headers").at("authorization"), "OAuth good");

  auto refused = validate_token(api, "stale", now);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, TwitchApiError::Kind::InvalidToken);
}

TEST(TwitchApi, ChattersAskForTheFirstPageWithTheOwnerAsModerator) {
  FakeTwitch fake;
  fake.control("token", "access=good&client=cid&login=me&id=42");
  fake.control("chatters", "broadcaster=7&logins=Zed,%C3%A4rger,alpha");
  fake.control("page_size", "size=2");
  const TwitchApi api{test::twitch_client(), fake.endpoints(), {}};
  const UserToken token{"good", "cid", "42", "me", std::nullopt};

  auto logins = poll_twitch_chatters(api, "7", token);
  ASSERT_TRUE(logins) << logins.error().text;
  // Only the first page, logins as sent.
  EXPECT_EQ(*logins, (std::vector<std::string>{"Zed", "\xC3\xA4rger"}));
  const auto request = fake.requests().at(0);
  EXPECT_EQ(request.at("path"), "/helix/chat/chatters");
  EXPECT_EQ(request.at("query"), (nlohmann::json{{"broadcaster_id", {"7"}}, {"moderator_id", {"42"}}}));
  EXPECT_EQ(request.at("headers").at("authorization"), "Bearer good");
  EXPECT_EQ(request.at("headers").at("client-id"), "cid");
  EXPECT_EQ(request.at("headers").at("content-type"), "application/json");

  auto empty = poll_twitch_chatters(api, "8", token);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(TwitchApi, UserLookupEscapesTheLoginAndFindsNoneAsNone) {
  FakeTwitch fake;
  fake.control("token", "access=good&client=cid&login=me&id=42");
  fake.control("user", "login=chan&id=77");
  const TwitchApi api{test::twitch_client(), fake.endpoints(), {}};
  const UserToken token{"good", "cid", "42", "me", std::nullopt};

  auto found = lookup_user_id(api, "chan", token);
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(*found, std::optional<std::string>("77"));
  // A login of outside text stays one query value.
  auto none = lookup_user_id(api, "chan&login=x#y", token);
  ASSERT_TRUE(none) << none.error().text;
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_EQ(fake.requests().at(1).at("query"), (nlohmann::json{{"login", {"chan&login=x#y"}}}));
}

TEST(TwitchApi, ErrorStatusOversizedAndDeepAnswersAreErrors) {
  FakeTwitch fake;
  fake.control("token", "access=good&client=cid&login=me&id=42");
  fake.control("chatters", "broadcaster=7&logins=a");
  const TwitchApi api{test::twitch_client(), fake.endpoints(), {}};
  const UserToken token{"good", "cid", "42", "me", std::nullopt};
  const UserToken wrong{"nope", "cid", "42", "me", std::nullopt};

  auto unauthorised = poll_twitch_chatters(api, "7", wrong);
  ASSERT_FALSE(unauthorised);
  EXPECT_EQ(unauthorised.error().kind, TwitchApiError::Kind::Status);

  fake.control("shape", "path=/helix/chat/chatters&kind=huge");
  auto huge = poll_twitch_chatters(api, "7", token);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, TwitchApiError::Kind::Transport) << huge.error().text;

  fake.control("shape", "path=/helix/chat/chatters&kind=deep");
  auto deep = poll_twitch_chatters(api, "7", token);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, TwitchApiError::Kind::Decode);
}

TEST(TwitchApi, NoErrorTextCarriesTheToken) {
  const std::string secret = "SECRET-OAUTH-123";
  const UserToken token{secret, "cid", "42", "me", std::nullopt};
  const std::uint16_t closed = qh_test::reserve_loopback_port();
  const std::string closed_base = "http://127.0.0.1:" + std::to_string(closed);
  const TwitchApi plain{test::twitch_client(), {"http://api.twitch.tv/helix", "http://id.twitch.tv/v"}, {}};
  const TwitchApi unreachable{test::twitch_client(), {closed_base + "/helix", closed_base + "/v"}, {}};

  auto refused = validate_token(plain, secret, system_clock::now());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, TwitchApiError::Kind::Refused);
  for (const auto& error :
       {refused.error(), poll_twitch_chatters(plain, "7", token).error(),
        validate_token(unreachable, secret, system_clock::now()).error(),
        poll_twitch_chatters(unreachable, "7", token).error(), lookup_user_id(unreachable, "x", token).error()}) {
    EXPECT_FALSE(error.text.empty());
    EXPECT_EQ(error.text.find(secret), std::string::npos) << error.text;
  }
}

TEST(TwitchApi, ATokenThatWouldSplitAHeaderIsNeverSent) {
  FakeTwitch fake;
  const TwitchApi api{test::twitch_client(), fake.endpoints(), {}};
  for (const std::string& bad :
       std::vector<std::string>{"good\r\nX-Injected: 1", "two words", std::string("nul\0", 4), ""}) {
    auto validated = validate_token(api, bad, system_clock::now());
    ASSERT_FALSE(validated);
    EXPECT_EQ(validated.error().kind, TwitchApiError::Kind::Refused);
    auto polled = poll_twitch_chatters(api, "7", UserToken{"good", bad, "42", "me", std::nullopt});
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().kind, TwitchApiError::Kind::Refused);
  }
  EXPECT_TRUE(fake.requests().empty());
}

TEST(TwitchApi, AnswersOfTheWrongShapeAreDecodeErrors) {
  const auto now = system_clock::now();
  for (const char* body : {"", "[]", "{\"data\":{}}", "{\"data\":[{\"user_name\":\"a\"}]}",
                           "{\"data\":[{\"user_login\":5}]}", "{\"data\":[1]}", "{\"data\":[]} x"}) {
    auto parsed = parse_chatters_answer(body);
    ASSERT_FALSE(parsed) << body;
    EXPECT_EQ(parsed.error().kind, TwitchApiError::Kind::Decode);
  }
  for (const char* body : {"{\"login\":\"me\",\"user_id\":\"1\",\"expires_in\":1}",
                           "{\"client_id\":\"c\",\"login\":\"me\",\"user_id\":\"\",\"expires_in\":1}",
                           "{\"client_id\":\"c\",\"login\":\"me\",\"user_id\":\"1\",\"expires_in\":-1}"}) {
    EXPECT_FALSE(parse_validation_answer(body, "t", now)) << body;
  }
  auto forever = parse_validation_answer(R"({"client_id":"c","login":"me","user_id":"1","expires_in":0})", "t", now);
  ASSERT_TRUE(forever);
  EXPECT_EQ(forever->expires_at, std::nullopt);
  EXPECT_FALSE(parse_users_answer(R"({"data":[{"login":"x"}]})"));
}

}  // namespace
}  // namespace quillhaven::task::twitch
