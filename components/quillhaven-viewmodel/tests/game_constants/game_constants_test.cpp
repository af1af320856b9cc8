/*
 * Checks how a constants document is matched with the game version in use and which document is
 * chosen when several are at hand. The first test feeds small JSON texts to the comparison,
 * including malformed ones, which must give an answer and not an exception. The second shows that
 * the choice goes by presence alone and that a mismatch is reported beside the chosen document.
 */
#include <gtest/gtest.h>

#include "quillhaven_viewmodel/game_constants/game_constants.hpp"

using namespace quillhaven_viewmodel::game_constants;
using krev_core::GameVersion;

TEST(ConstantsVersion, MatchesByBuildOrByVersion) {
  const GameVersion in_use{14, 3, 2, 9000};
  struct Case {
    const char* document;
    std::uint32_t build;
    std::optional<GameVersion> version;
    bool mismatch;
  };
  // An equal build settles the match even if the versions differ. Otherwise major, minor and patch
  // must all agree, and with no version to compare the result is a mismatch. A patch is forced
  // into range: -3 becomes 0, 12.9 becomes 12, 1e12 becomes 4294967295, and a missing or text
  // patch counts as 0. The version itself must be a text with a minor part, so 14.3 as a number
  // and "14" both fail.
  const Case cases[] = {
      {R"({"VERSION":{"VERSION":"13.1","PATCH":0,"BUILD":9000}})", 9000, in_use, false},  // build wins
      {R"({"VERSION":{"VERSION":"13.1","PATCH":0,"BUILD":9000}})", 9000, std::nullopt, false},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":2,"BUILD":0}})", 9000, in_use, false},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":2}})", 9000, in_use, false},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":2}})", 9000, std::nullopt, true},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":1}})", 9000, in_use, true},
      {R"({"VERSION":{"VERSION":"15.3","PATCH":2}})", 9000, in_use, true},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":-3}})", 0, GameVersion{14, 3, 0, 0}, false},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":12.9}})", 0, GameVersion{14, 3, 12, 0}, false},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":1e12}})", 0, GameVersion{14, 3, 4294967295u, 0}, false},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":"2"}})", 0, GameVersion{14, 3, 0, 0}, false},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":2,"BUILD":-1}})", 0, GameVersion{14, 3, 2, 0}, false},
      {R"({"VERSION":{"VERSION":"14.3","PATCH":2,"BUILD":4294967296}})", 9000, std::nullopt, true},
      {R"({"VERSION":{"VERSION":14.3}})", 0, GameVersion{14, 3, 0, 0}, true},
      {R"({"VERSION":{"VERSION":"14"}})", 0, GameVersion{14, 0, 0, 0}, true},
      {R"({"OTHER":1})", 0, GameVersion{14, 3, 0, 0}, true},
      {R"([1,2])", 0, GameVersion{14, 3, 0, 0}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(constants_version_mismatch(JsonValue::parse(c.document), c.build, c.version), c.mismatch) << c.document;
  }
}

TEST(ConstantsVersion, PicksPreferredThenKeptThenBuiltin) {
  const auto builtin = JsonValue::parse(R"({"name":"builtin"})");
  const auto doc = [](const char* name) {
    return JsonValue::parse(std::string(R"({"name":")") + name + R"(","VERSION":{"VERSION":"1.2","BUILD":7}})");
  };
  auto chosen = pick_constants_document(doc("new"), doc("kept"), builtin, 7, std::nullopt);
  EXPECT_EQ(chosen.document["name"], "new");
  EXPECT_FALSE(chosen.mismatch);
  // The kept document has build 7 and build 8 is asked for, yet it is still chosen over the
  // built-in one; the caller learns of the difference from the flag.
  chosen = pick_constants_document(std::nullopt, doc("kept"), builtin, 8, std::nullopt);
  EXPECT_EQ(chosen.document["name"], "kept");
  EXPECT_TRUE(chosen.mismatch);
  chosen = pick_constants_document(std::nullopt, std::nullopt, builtin, 7, std::nullopt);
  EXPECT_EQ(chosen.document, builtin);
  EXPECT_TRUE(chosen.mismatch) << "the built-in document has no version";
}
