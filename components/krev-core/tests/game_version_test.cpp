/*
 * Checks the ways a game version is read (comma-separated client text, a version object, dotted
 * text and JSON), how versions compare and how they are written. The readers differ in strictness:
 * the comma form refuses a bad part with a specific error, while the dotted form skips it. A build
 * of 0 stands for an unknown build in JSON, where it is written as null.
 */
#include "krev_core/game_version.hpp"

#include <gtest/gtest.h>

namespace {

using krev_core::GameVersion;
using krev_core::VersionParseError;

// Spaces around a part and one leading plus sign are accepted, and a part may be as large as 32
// unsigned bits allow.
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
  // Compared as text, "4" would sort after "10"; the parts have to compare as numbers.
  EXPECT_LT((GameVersion{0, 11, 4, 0}), (GameVersion{0, 11, 10, 0}));
  EXPECT_LT((GameVersion{0, 12, 0, 0}), (GameVersion{1, 0, 0, 0}));
  EXPECT_LT((GameVersion{1, 2, 3, 4}), (GameVersion{1, 2, 3, 5}));
  EXPECT_EQ((GameVersion{1, 2, 3, 4}), (GameVersion{1, 2, 3, 4}));
}

}  // namespace

namespace {

TEST(GameVersion, ReadsVersionObjectAndDottedText) {
  using Opt = std::optional<GameVersion>;
  // The text holds major and minor, the patch comes separately, and a build that is not given
  // becomes 0.
  EXPECT_EQ(GameVersion::from_version_object("15.2", 3, std::nullopt), (Opt{{15, 2, 3, 0}}));
  EXPECT_EQ(GameVersion::from_version_object(" +15 . 2 ", 3, 99), (Opt{{15, 2, 3, 99}}));
  // Only the first "." splits, so a third number makes the minor part unreadable.
  for (const char* bad : {"15", "15.", ".2", "15.2.1", "a.2", "15.-2", "4294967296.0"}) {
    EXPECT_EQ(GameVersion::from_version_object(bad, 0, 1), std::nullopt) << bad;
  }

  EXPECT_EQ(GameVersion::from_dotted_text("14.3.0", 8123456), (Opt{{14, 3, 0, 8123456}}));
  // Unreadable parts are skipped and later ones move up: "x" is dropped, so 14, 3 and 9 fill the
  // three places and the last 9 is left over.
  EXPECT_EQ(GameVersion::from_dotted_text(" 14 . x .+3.9.9", 5), (Opt{{14, 3, 9, 5}}));
  EXPECT_EQ(GameVersion::from_dotted_text("14", 5), (Opt{{14, 0, 0, 5}}));
  // A build of 0 is refused here, however good the text is.
  EXPECT_EQ(GameVersion::from_dotted_text("14.3.0", 0), std::nullopt);
  // With no readable part at all there is no version, rather than 0.0.0.
  EXPECT_EQ(GameVersion::from_dotted_text("x.-1.+", 5), std::nullopt);
}

TEST(GameVersion, WritesDebugAndJsonForms) {
  EXPECT_EQ((GameVersion{0, 11, 4, 7}).debug_string(), "Version { major: 0, minor: 11, patch: 4, build: 7 }");
  EXPECT_EQ((GameVersion{15, 2, 0, 0}).to_json_text(), R"({"major":15,"minor":2,"patch":0,"build":null})");
  EXPECT_EQ((GameVersion{15, 2, 0, 9}).to_json_text(), R"({"major":15,"minor":2,"patch":0,"build":9})");

  // The first version goes through "build":null and has to come back as build 0; the second
  // carries the largest build.
  for (GameVersion v : {GameVersion{15, 2, 0, 0}, GameVersion{1, 2, 3, 4294967295u}}) {
    EXPECT_EQ(GameVersion::from_json_text(v.to_json_text()), v);
  }
  EXPECT_EQ(GameVersion::from_json_text(R"({"major":1,"minor":2,"patch":3})"), (GameVersion{1, 2, 3, 0}));
  for (const char* bad : {"", "[1,2,3,4]", R"({"major":1,"minor":2})", R"({"major":-1,"minor":2,"patch":3})",
                          R"({"major":"1","minor":2,"patch":3})", R"({"major":1.5,"minor":2,"patch":3})"}) {
    EXPECT_FALSE(GameVersion::from_json_text(bad)) << bad;
  }
  EXPECT_EQ(GameVersion::from_json_text(R"({"major":4294967296,"minor":2,"patch":3})").error(),
            VersionParseError::OutOfRange);
}

}  // namespace
