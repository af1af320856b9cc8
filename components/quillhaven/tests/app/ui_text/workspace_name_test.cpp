// The short workspace names of tab titles and task labels, in both path styles.
#include "quillhaven/app/ui_text/workspace_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quillhaven::app::ui_text;

// Components before the last shrink to their first character, while a drive or a server and share
// prefix stays whole. The last is kept up to 24 characters; a longer one becomes its first 12, two
// dots and its last 12, so 25 characters turn into 26. Lengths count characters, not bytes.
TEST(WorkspaceDisplayName, ShortensLikeAShellPrompt) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {R"(C:\Users\me\Documents\replays)", R"(C:\U\m\D\replays)"},
      {"/home/me/replays", "/h/m/replays"},
      {"replays/2024", "r/2024"},
      {R"(C:\r\abcdefghijklmnopqrstuvwxyz0123)", R"(C:\r\abcdefghijkl..stuvwxyz0123)"},
      {R"(\\server\share\replays)", R"(\\server\share\replays)"},
      {R"(\\?\UNC\server\share\games\replays)", R"(\\?\UNC\server\share\g\replays)"},
      {R"(\\?\unc\server\share\games\replays)", R"(\\?\unc\server\share\g\replays)"},
      {R"(\\?\C:\games\replays)", R"(\\?\C:\g\replays)"},
      {R"(\\.\pipe\x)", R"(\\.\pipe\x)"},
      {R"(C:\)", "C:"},
      {"/", ""},
      {"", ""},
      {R"(C:\replays\)", R"(C:\replays)"},
      {"C:/games/replays", "C:/g/replays"},
      {"C:replays", R"(C:/replays)"},
      {"//", ""},
      {"/home//me///replays/", "/h/m/replays"},
      {"/data/abcdefghijklmnopqrstuvwx", "/d/abcdefghijklmnopqrstuvwx"},  // exactly 24: kept
      {"/data/abcdefghijklmnopqrstuvwxy", "/d/abcdefghijkl..nopqrstuvwxy"},  // 25: one longer than before
      {"/Ärger/Übersicht", "/Ä/Übersicht"},
      {"/日本語/リプレイ", "/日/リプレイ"},
      {"/a/ÄÄÄÄÄÄÄÄÄÄÄÄÄbbbbbbbbbbbbb", "/a/ÄÄÄÄÄÄÄÄÄÄÄÄ..bbbbbbbbbbbb"},
  };
  // A std::string converts to both a string view and a path, so the cast picks the overload; the
  // path one is checked below.
  for (const auto& c : cases) EXPECT_EQ(workspace_display_name(std::string_view(c.path)), c.expected) << c.path;
  EXPECT_EQ(workspace_display_name(std::filesystem::path("/home/me/replays")), "/h/m/replays");
}

TEST(WorkspaceDisplayName, ShowsBytesThatAreNotUtf8AsReplacementCharacters) {
  // The replaced byte counts as the first character of its component. In these literals a hex
  // escape must not be followed by a hex digit, which it would swallow.
  EXPECT_EQ(workspace_display_name(std::string_view("/\xFFgames/re\xC3plays")), "/\xEF\xBF\xBD/re\xEF\xBF\xBDplays");
}

TEST(WorkspaceDisplayName, Helpers) {
  EXPECT_EQ(first_char_string(""), "");
  EXPECT_EQ(first_char_string("Übersicht"), "Ü");
  // The result is the index of the next separator of either style, or the length of the text; a
  // start beyond the end, 7 in "ab", gives the length 2.
  EXPECT_EQ(component_end("ab/cd", 0), 2U);
  EXPECT_EQ(component_end(R"(ab\cd)", 3), 5U);
  EXPECT_EQ(component_end("ab", 7), 2U);
  EXPECT_EQ(abbreviate_path_component("short"), "short");
}

}  // namespace
