#include "quillhaven_viewmodel/unpacker/glob.hpp"

#include <gtest/gtest.h>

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
  for (const char* bad : {"[abc", "a***", "/a**/b", "/**b", "[!"}) EXPECT_FALSE(GlobPattern::compile(bad)) << bad;
}

TEST(Glob, LongTextsDoNotRecurseOnEveryCharacter) {
  const std::string long_path = "/" + std::string(200000, 'a') + ".xml";
  EXPECT_TRUE(GlobPattern::compile("/a*.xml")->matches(long_path));
  EXPECT_FALSE(GlobPattern::compile("/a*b")->matches(long_path));
}

}  // namespace
}  // namespace quillhaven_viewmodel::unpacker
