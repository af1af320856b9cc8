#include "quillhaven_viewmodel/unpacker/search.hpp"

#include "krev_core/utf8.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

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

// The snippet computed literally: the content as a list of characters (units of the lossy decoding),
// counted from its start.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const auto unit = krev_core::decode_utf8(text, at);
    out.emplace_back(unit.valid ? std::string(text.substr(at, unit.length)) : std::string(krev_core::kReplacementUtf8));
    at += unit.length;
  }
  return out;
}

std::string joined(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < std::min(to, chars.size()); ++i) {
    out += chars[i] == "\n" ? " " : chars[i] == "\r" ? "" : chars[i];
  }
  return out;
}

std::string reference_snippet(std::string_view content, std::size_t start, std::size_t end, std::size_t context) {
  if (krev_core::is_valid_utf8(content)) {
    const std::size_t before = characters(content.substr(0, start)).size();
    const std::size_t length = characters(content.substr(start, end - start)).size();
    return joined(characters(content), before > context ? before - context : 0, before + length + context);
  }
  const std::size_t from = start > 4 * context ? start - 4 * context : 0;
  const std::size_t to = std::min(content.size(), end + 4 * context);
  const std::string window = krev_core::utf8_lossy(content.substr(from, to - from));
  const std::string match = krev_core::utf8_lossy(content.substr(start, end - start));
  const std::size_t found = window.find(match);
  if (found == std::string::npos) return joined(characters(match), 0, std::string::npos);
  const std::size_t before = characters(std::string_view(window).substr(0, found)).size();
  const std::size_t first = before > context ? before - context : 0;
  return joined(characters(window), first, first + characters(match).size() + 2 * context);
}

// Long runs of plain text, several-byte characters, line breaks and stray bytes, with matches on
// character edges: the word-at-a-time stepping must land where counting one character at a time does.
TEST(SearchSnippet, AgreesWithCountingCharacterByCharacter) {
  std::mt19937 random(11);
  for (const bool binary : {false, true}) {
    std::vector<std::string> parts{"abcdefgh", "x", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\r\n", "\n", "\r"};
    if (binary) parts.insert(parts.end(), {"\xFF", "\x80", "\xE2\x82"});
    for (int round = 0; round < 400; ++round) {
      std::string content;
      std::vector<std::size_t> edges{0};
      const std::size_t count = random() % 60;
      for (std::size_t i = 0; i < count; ++i) {
        content += parts[random() % parts.size()];
        edges.push_back(content.size());
      }
      std::size_t start = edges[random() % edges.size()];
      std::size_t end = edges[random() % edges.size()];
      if (start > end) std::swap(start, end);
      const std::size_t context = random() % 40;
      ASSERT_EQ(search_match_snippet(content, start, end, context), reference_snippet(content, start, end, context))
          << testing::PrintToString(content) << " " << start << ".." << end << " context " << context;
    }
  }
}

}  // namespace
}  // namespace quillhaven_viewmodel::unpacker
