#include "quillhaven_viewmodel/unpacker/search.hpp"

#include <gtest/gtest.h>

namespace quillhaven_viewmodel::unpacker {
namespace {

TEST(SearchSnippet, ValidTextTakesCharactersAroundTheMatch) {
  const std::string text = "line one\r\nfind me here\r\nend";
  const std::size_t me = text.find("me");
  EXPECT_EQ(search_match_snippet(text, me, me + 2, 8), "e find me here e");
  EXPECT_EQ(search_match_snippet(text, me, me + 2, 5), "find me here");
  EXPECT_EQ(search_match_snippet(text, 0, 4, 3), "line on");
  EXPECT_EQ(search_match_snippet(text, text.size() - 3, text.size(), 3), "e end");
  EXPECT_EQ(search_match_snippet(text, 0, 0, 4), "line");

  const std::string letters = "xäöüMATCH";
  const std::size_t at = letters.find("MATCH");
  EXPECT_EQ(search_match_snippet(letters, at, at + 5, 3), "äöüMATCH");
  // Bounds inside a character are moved to its edges instead of failing.
  EXPECT_EQ(search_match_snippet(letters, 2, 3, 0), "ä");
  EXPECT_EQ(search_match_snippet(letters, 50, 60, 2), "CH");
}

TEST(SearchSnippet, BinaryContentUsesALossyWindow) {
  const std::string bytes = std::string("ab\xff") + "cdKEYef\xfe" + "gh";
  const std::size_t key = bytes.find("KEY");
  EXPECT_EQ(search_match_snippet(bytes, key, key + 3, 2), "cdKEYef");
  EXPECT_EQ(search_match_snippet(bytes, key, key + 3, 4), "b\xEF\xBF\xBD" "cdKEYef\xEF\xBF\xBD" "g");

  // The decoded match occurs earlier in the window: the snippet is built around that one.
  const std::string twice = std::string("xKEYx\xff") + "yyKEY";
  const std::size_t second = twice.rfind("KEY");
  EXPECT_EQ(search_match_snippet(twice, second, second + 3, 2), "xKEYx\xEF\xBF\xBDy");
  // An empty match is found at the window's start: 2 x context characters from there.
  EXPECT_EQ(search_match_snippet(twice, 0, 0, 2), "xKEY");
}

TEST(SearchSnippet, FlattensLineBreaks) { EXPECT_EQ(flatten_snippet_lines("a\r\nb\nc\r"), "a b c"); }

}  // namespace
}  // namespace quillhaven_viewmodel::unpacker
