/*
 * Pins down how outside text becomes a single file name: what is replaced, which names are altered
 * and where long ones are cut. The length tests use a two-byte letter, so that a cut at the plain
 * byte limit would split a character.
 */
#include "krev_core/file_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileNameComponent, ReducesOutsideTextToOneSafeComponent) {
  // Separators, reserved punctuation and control characters become underscores, and trailing dots
  // and spaces go. Windows device names get an underscore in front even when an extension follows;
  // COM0 is not treated as one.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"20260403_210509 battle.mp4", "20260403_210509 battle.mp4"},
      {"../../etc/passwd.mp4", ".._.._etc_passwd.mp4"},
      {"a\\b:c*d?e\"f<g>h|i.mp4", "a_b_c_d_e_f_g_h_i.mp4"},
      {std::string("nul\0byte\n.mp4", 13), "nul_byte_.mp4"},
      {"..", "_"},
      {".", "_"},
      {"", "_"},
      {"name. . ", "name"},
      {"con.mp4", "_con.mp4"},
      {"COM7", "_COM7"},
      {"COM0.mp4", "COM0.mp4"},
      {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
      {"Éva.mp4", "Éva.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(krev_core::file_name_component(c.in), c.out) << c.in;
}

TEST(FileNameComponent, CutsLongNamesOnACharacterBoundaryKeepingTheExtension) {
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "é";  // two bytes each
  const std::string name = krev_core::file_name_component(stem + ".mp4");
  EXPECT_LE(name.size(), 255U);
  EXPECT_TRUE(name.ends_with("é.mp4"));
}

TEST(FileNameWithSuffix, CutsTheStemSoTheWholeSuffixFits) {
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "é";  // two bytes each: a cut at 251 or 247 bytes falls inside one
  const std::string first = krev_core::file_name_with_suffix(stem, ".mp4");
  const std::string second = krev_core::file_name_with_suffix(stem, " (2).mp4");
  // Of 255 bytes, ".mp4" leaves 251, room for 125 letters or 250 bytes; " (2).mp4" leaves 247,
  // room for 123 letters or 246 bytes. Both names therefore come to 254.
  EXPECT_EQ(first.size(), 254U);
  EXPECT_EQ(second.size(), 254U);
  EXPECT_TRUE(first.ends_with("é.mp4"));
  EXPECT_TRUE(second.ends_with("é (2).mp4"));
  EXPECT_NE(first, second);
  // Short stems stay whole and are made safe like any other name.
  EXPECT_EQ(krev_core::file_name_with_suffix("../a/b", " (3).mp4"), ".._a_b (3).mp4");
  EXPECT_EQ(krev_core::file_name_with_suffix("con", ".mp4"), "_con.mp4");
}

TEST(JoinFileName, StaysDirectlyInTheFolder) {
  EXPECT_EQ(krev_core::join_file_name("/tmp/qh-x", "../evil.mp4"), std::filesystem::path("/tmp/qh-x/.._evil.mp4"));
  EXPECT_EQ(krev_core::join_file_name("/tmp/qh-x/", "a.mp4"), std::filesystem::path("/tmp/qh-x/a.mp4"));
  EXPECT_EQ(krev_core::join_file_name("/tmp/qh-x", ".."), std::filesystem::path("/tmp/qh-x/_"));
}

}  // namespace
