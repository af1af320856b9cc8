/*
 * Checks how a credential text of "key=value" pieces joined by ";" becomes a Token. One test
 * covers accepted spellings, the other the message given for the first problem found.
 */
#include <gtest/gtest.h>

#include "quillhaven_viewmodel/twitch_token/twitch_token.hpp"

using namespace quillhaven_viewmodel::twitch_token;

TEST(TwitchToken, ParsesPiecesInAnyOrder) {
  const Token expected{"me", 42, "cid", "tok"};
  // Empty pieces are skipped, a leading "+" is allowed, the last of a repeated key wins, and a
  // value ends at a second "=".
  for (auto text : {"username=me;user_id=42;client_id=cid;oauth_token=tok",
                    "oauth_token=tok;;client_id=cid;user_id=+42;username=me;",
                    "username=old;username=me;user_id=42;client_id=cid=ignored;oauth_token=tok=x"}) {
    auto token = Token::parse(text);
    ASSERT_TRUE(token) << text << ": " << token.error().to_string();
    EXPECT_EQ(*token, expected) << text;
  }
  // The largest 64-bit value still fits; empty client_id and oauth_token values are accepted.
  auto max = Token::parse("username=a;user_id=18446744073709551615;client_id=;oauth_token=");
  ASSERT_TRUE(max);
  EXPECT_EQ(max->user_id, 18446744073709551615u);
}

TEST(TwitchToken, ReportsTheFirstProblem) {
  // Bad pieces are reported before missing keys: "User_id=1;username=me" names the unknown key,
  // not the absent user_id. A piece without "=" is not echoed.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"username=me;client_id=c;oauth_token=t", "the credential text has no user_id"},
      {"User_id=1;username=me", "the credential text has an unknown key: User_id"},
      {"username=me;user_id=-42", "the user_id is not a whole number: -42"},
      {"username=me;user_id=", "the user_id is not a whole number: "},
      {"username=me;user_id=+", "the user_id is not a whole number: +"},
      {"username=me;user_id=18446744073709551616", "the user_id is not a whole number: 18446744073709551616"},
      {"secretvalue;username=me", "a piece of the credential text has no \"=\""},
      {"", "the credential text has no username"},
  };
  for (const auto& [text, message] : cases) {
    auto token = Token::parse(text);
    ASSERT_FALSE(token) << text;
    EXPECT_EQ(token.error().to_string(), message) << text;
  }
}
