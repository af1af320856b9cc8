/*
 * Exercises whole-file replacement against real temporary folders. Each test compares the target's
 * contents and the folder's listing, since a stray temporary file would show up only in the
 * listing. Replacing in one call, staging with a later commit, parallel writers and two failing
 * steps are covered.
 */
#include "krev_core/replace_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "krev_core/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing target fails the comparison
// with its expected contents.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Directory order is unspecified, so callers compare only with lists of a single name.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(ReplaceFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  // Each flush mode gets a new folder, so the first write creates the target and the second
  // replaces an existing one.
  for (const auto flush : {krev_core::ReplaceFlush::Durable, krev_core::ReplaceFlush::Ordered}) {
    SCOPED_TRACE(static_cast<int>(flush));
    krev_core::TempDir dir;
    const auto target = dir.path() / "cache.json";
    ASSERT_TRUE(krev_core::replace_file(target, std::string_view("first"), flush));
    ASSERT_TRUE(krev_core::replace_file(target, std::string_view("second, longer"), flush));
    EXPECT_EQ(slurp(target), "second, longer");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"cache.json"});
  }
}

// Writers of one target in one process each use their own temporary file, so the target always holds one
// writer's whole contents.
TEST(ReplaceFile, ConcurrentWritersNeverMixTheirContents) {
  krev_core::TempDir dir;
  const auto target = dir.path() / "shared.bin";
  std::vector<std::string> contents;
  // Eight contents, 'a' to 'h', each one letter repeated 200000 times, so a mix of two writers
  // equals none of them. The vector is complete before the threads start, as they hold references
  // to its elements.
  for (char c = 'a'; c < 'i'; ++c) contents.emplace_back(std::size_t{200000}, c);
  std::vector<std::thread> writers;
  std::atomic<int> failures = 0;
  for (const auto& text : contents) {
    writers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        if (!krev_core::replace_file(target, std::string_view(text))) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Readable only after the joins; ASSERT is not used in the writers because it would leave just
  // the lambda.
  EXPECT_EQ(failures, 0);
  const auto result = slurp(target);
  EXPECT_TRUE(std::set<std::string>(contents.begin(), contents.end()).contains(result));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shared.bin"});
}

TEST(ReplaceFile, ReportsTheFailingStepAndCleansUp) {
  krev_core::TempDir dir;
  // The parent folders do not exist and are not created, so the very first step fails.
  const auto missing = krev_core::replace_file(dir.path() / "no" / "such" / "file", std::string_view("x"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().step, krev_core::ReplaceFileError::Step::CreateTemporary);
  // Finding the text at position 0 with rfind limited to 0 is a prefix test.
  EXPECT_EQ(missing.error().to_string().rfind("could not create a temporary file beside ", 0), 0u);

  // A non-empty folder cannot be renamed over.
  const auto folder = dir.path() / "taken";
  fs::create_directories(folder / "inside");
  const auto taken = krev_core::replace_file(folder, std::string_view("x"));
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().step, krev_core::ReplaceFileError::Step::Rename);
  // The error still names the temporary file after its removal, which lets the test check that it
  // is gone.
  EXPECT_FALSE(fs::exists(taken.error().temporary));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
}

TEST(ReplaceFile, StagedFilesReplaceNothingUntilCommitted) {
  krev_core::TempDir dir;
  const auto target = dir.path() / "kept.json";
  ASSERT_TRUE(krev_core::replace_file(target, std::string_view("old")));
  {
    // The inner scope ends the staged file's life without a commit; its destructor does the
    // cleanup checked below.
    auto staged = krev_core::stage_file(target, std::string_view("new"));
    ASSERT_TRUE(staged);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_TRUE(fs::exists(staged->temporary()));
  }
  // Dropped without a commit: the old file stays and the temporary file is gone.
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.json"});

  auto staged = krev_core::stage_file(target, std::string_view("new"));
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->commit());
  // An empty path marks that the temporary file has become the target, leaving nothing for the
  // destructor to remove.
  EXPECT_TRUE(staged->temporary().empty());
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.json"});
}

}  // namespace
