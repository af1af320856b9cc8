#include "krev_core/file_bytes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "krev_core/temp_dir.hpp"

namespace {

TEST(ReadFileBytes, ReadsWholeFilesAndRefusesMissingOnes) {
  krev_core::TempDir dir;
  EXPECT_FALSE(krev_core::read_file_bytes(dir.path() / "missing").has_value());
  EXPECT_FALSE(krev_core::read_file_bytes(dir.path()).has_value()) << "a folder is not a file";

  std::mt19937 rng(7);
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{300001}}) {
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const auto path = dir.path() / ("f" + std::to_string(size));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
    auto back = krev_core::read_file_bytes(path);
    ASSERT_TRUE(back.has_value()) << size;
    EXPECT_EQ(*back, data) << size;
  }
}

TEST(ReadFileText, ReadsBytesUnchangedAndNamesTheError) {
  krev_core::TempDir dir;
  const auto path = dir.path() / "text";
  const std::string bytes("a\0\xff\r\nb", 6);
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(krev_core::read_file_text(path), bytes);
  EXPECT_EQ(krev_core::read_file_text(dir.path() / "missing").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(krev_core::read_file_text(dir.path()).error(), std::errc::is_a_directory);
}

}  // namespace
