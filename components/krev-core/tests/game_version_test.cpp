#include "krev_core/game_version.hpp"

#include <gtest/gtest.h>

namespace {

using krev_core::GameVersion;
using krev_core::VersionParseError;

TEST(GameVersion, ParsesClientExeText) {
  struct Case {
    const char* text;
    GameVersion expected;
  } cases[] = {
      {"0,11,4,0", {0, 11, 4, 0}},
      {" 13 , 5, 0 ,  7891234 ", {13, 5, 0, 7891234}},
      {"+1,+2,3,4", {1, 2, 3, 4}},
      {"4294967295,0,0,1", {4294967295u, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    auto parsed = GameVersion::from_client_exe(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
    EXPECT_EQ(GameVersion::try_from_client_exe(c.text), c.expected) << c.text;
  }
}

TEST(GameVersion, RejectsMalformedTextWithoutAborting) {
  struct Case {
    const char* text;
    VersionParseError error;
  } cases[] = {
      {"", VersionParseError::WrongPartCount},
      {"1,2,3", VersionParseError::WrongPartCount},
      {"1,2,3,4,5", VersionParseError::WrongPartCount},
      {"1,2,,4", VersionParseError::NotANumber},
      {"1,2,x,4", VersionParseError::NotANumber},
      {"1,-2,3,4", VersionParseError::NotANumber},
      {"1,2,3,4294967296", VersionParseError::OutOfRange},
      {"1.2.3.4", VersionParseError::WrongPartCount},
      {"++1,2,3,4", VersionParseError::NotANumber},
  };
  for (const auto& c : cases) {
    auto parsed = GameVersion::from_client_exe(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
    EXPECT_FALSE(GameVersion::try_from_client_exe(c.text)) << c.text;
  }
}

TEST(GameVersion, OrdersPartByPart) {
  EXPECT_LT((GameVersion{0, 11, 4, 0}), (GameVersion{0, 11, 10, 0}));
  EXPECT_LT((GameVersion{0, 12, 0, 0}), (GameVersion{1, 0, 0, 0}));
  EXPECT_LT((GameVersion{1, 2, 3, 4}), (GameVersion{1, 2, 3, 5}));
  EXPECT_EQ((GameVersion{1, 2, 3, 4}), (GameVersion{1, 2, 3, 4}));
}

}  // namespace
