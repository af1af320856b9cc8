/*
 * Checks glob patterns against whole paths: what matches, what fails to compile, and that long
 * texts are handled. Patterns are compiled first and then matched. For patterns made of literal
 * bytes and "*", a slow recursive matcher serves as the reference, and random patterns and texts
 * are run through both.
 */
#include "quillhaven_viewmodel/unpacker/glob.hpp"

#include "krev_core/utf8.hpp"

#include <gtest/gtest.h>

#include <random>

namespace quillhaven_viewmodel::unpacker {
namespace {

TEST(Glob, MatchesWholeTextCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*.xml", "/gui/b.xml", true},       {"*.xml", "/a.XML", false},        {"/gui/*", "/gui/sub/c.txt", true},
      {"gui/*.xml", "/gui/b.xml", false},  {"*", "/.hidden", true},           {"/?.xml", "/a.xml", true},
      {"/?.xml", "/ä.xml", true},          {"/?.xml", "/ab.xml", false},       {"/[ab].xml", "/b.xml", true},
      {"/[!ab].xml", "/b.xml", false},     {"/[a-c]*", "/cat", true},          {"/[]]x", "/]x", true},
      {"/gui/**/b.xml", "/gui/b.xml", true}, {"/gui/**/b.xml", "/gui/x/y/b.xml", true},
      {"/gui/**", "/gui/x/y", true},       {"**/c.txt", "/gui/sub/c.txt", true}, {"*a*b*", "/xaxxbx", true},
      {"*a*b*", "/xbxxax", false},
  };
  for (const Case& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(Glob, RejectsMalformedPatterns) {
  // "**" must fill a whole path component, three stars are refused, and a "[" needs its closing
  // bracket.
  for (const char* bad : {"[abc", "a***", "/a**/b", "/**b", "[!"}) EXPECT_FALSE(GlobPattern::compile(bad)) << bad;
}

TEST(Glob, LongTextsDoNotRecurseOnEveryCharacter) {
  const std::string long_path = "/" + std::string(200000, 'a') + ".xml";
  EXPECT_TRUE(GlobPattern::compile("/a*.xml")->matches(long_path));
  // With no "b" in the text, the star has to be tried at each of some 200,000 places before
  // failing; one stack frame per character could exhaust the stack.
  EXPECT_FALSE(GlobPattern::compile("/a*b")->matches(long_path));
}

// Literal bytes and "*" only, matched the slow way: a "*" stops before every character (or ill-formed
// unit) of the rest of the text.
bool reference_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // The end test comes before the step, so the empty rest is tried once and nothing is decoded
    // past the end. For "*\xA9" on "\xC3\xA9" the star stops at 0 and 2, not at 1, so there is no
    // match.
    for (std::size_t at = 0;; at += krev_core::decode_utf8(text, at).length) {
      if (reference_match(pattern.substr(1), text.substr(at))) return true;
      if (at >= text.size()) return false;
    }
  }
  return !text.empty() && text.front() == pattern.front() && reference_match(pattern.substr(1), text.substr(1));
}

// Star-only patterns are matched by byte search: it must stop where a "*" can, also inside multi-byte and
// ill-formed characters of pattern and text.
TEST(Glob, StarPatternsAgreeWithCharacterWiseMatching) {
  // The lone bytes C3 and A9 can land side by side and form a whole character, or be split by a
  // "*".
  const std::vector<std::string> pattern_parts{"*", "a", "/", "\xC3", "\xA9", "\xC3\xA9", "\x80"};
  const std::vector<std::string> text_parts{"a",    "/",    "\xC3\xA9", "\xC3",
                                            "\xA9", "\x80", "\xE2\x82", "\xF0\x9F\x98\x80"};
  std::mt19937 random(7);
  const auto pick = [&](const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += parts[random() % parts.size()];
    return out;
  };
  int compared = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string pattern = pick(pattern_parts, 1 + random() % 5);
    // Two adjacent stars have their own meaning and may not compile, so such patterns are left
    // out.
    if (pattern.find("**") != std::string::npos) continue;
    const auto compiled = GlobPattern::compile(pattern);
    ASSERT_TRUE(compiled) << pattern;
    const std::string text = pick(text_parts, random() % 7);
    ASSERT_EQ(compiled->matches(text), reference_match(pattern, text)) << pattern << " ~ " << text;
    ++compared;
  }
  // Guards against the skip above leaving too few comparisons to mean anything.
  EXPECT_GT(compared, 10000);
}

}  // namespace
}  // namespace quillhaven_viewmodel::unpacker
