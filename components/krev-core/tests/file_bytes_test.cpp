/*
 * Writes files of known bytes into a temporary folder and checks that the three readers return
 * them unchanged. The random bytes come from generators with fixed seeds, so a failure can be
 * repeated. Where the test does not write the content itself, a plain stream read supplies the
 * expected bytes.
 */
#include "krev_core/file_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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
    // The stream is a temporary, so it is closed and its buffer written out at the end of this
    // statement, before the file is read back.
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
  // The explicit length keeps the bytes after the embedded null, where a plain literal would stop.
  // The "\r\n" and the byte 0xFF would show any line-end or encoding conversion.
  const std::string bytes("a\0\xff\r\nb", 6);
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(krev_core::read_file_text(path), bytes);
  EXPECT_EQ(krev_core::read_file_text(dir.path() / "missing").error(), std::errc::no_such_file_or_directory);
  // Linux lets a folder be opened read-only, so a successful open alone does not rule this error
  // out.
  EXPECT_EQ(krev_core::read_file_text(dir.path()).error(), std::errc::is_a_directory);
}

// What a plain stream read of the whole file gives.
std::vector<std::uint8_t> streamed(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sized reads of files around the sizes a single read call or a buffer might split, and a file of /proc
// whose size reads as 0, give what a stream read gives; a folder and a missing file give their errors.
TEST(ReadFileContents, GivesTheBytesAStreamReadGives) {
  krev_core::TempDir dir;
  std::mt19937 rng(11);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{65536},
                                 std::size_t{65537}, std::size_t{(1 << 20) + 3}}) {
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const auto path = dir.path() / ("f" + std::to_string(size));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
    const auto read = krev_core::read_file_contents(path);
    ASSERT_TRUE(read) << size << ": " << read.error().message();
    // The four-iterator form also compares the lengths, so a read that stops early fails here.
    EXPECT_TRUE(std::equal(read->begin(), read->end(), data.begin(), data.end())) << size;
    EXPECT_EQ(krev_core::read_file_text(path), std::string(data.begin(), data.end())) << size;
  }
  // A reader that trusted the reported size of 0 would return nothing for this file.
  const std::filesystem::path proc = "/proc/self/cmdline";
  const auto read = krev_core::read_file_contents(proc);
  ASSERT_TRUE(read) << read.error().message();
  const auto expected = streamed(proc);
  // Without this check, two empty results would pass as equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(std::equal(read->begin(), read->end(), expected.begin(), expected.end()));
  EXPECT_EQ(krev_core::read_file_contents(dir.path() / "missing").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(krev_core::read_file_contents(dir.path()).error(), std::errc::is_a_directory);
}

}  // namespace
