/*
 * Checks how rating data is stored on disk and how it is loaded in the background. The first test
 * writes over a longer file and then into a folder that does not exist; the second starts two
 * loads and polls each one until an outcome arrives or five seconds pass.
 */
#include "quillhaven/data/versioned_constants/expected_values_store.hpp"

#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace vc = quillhaven::data::versioned_constants;
namespace task = quillhaven::state::task;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The span borrows the characters of `text`, so the string behind it must outlive the call that
// reads it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ExpectedValuesStore, ReplacesTheCacheWholeAndLeavesNoSibling) {
  krev_core::TempDir dir("qh-evs");
  const fs::path file = dir.path() / "pr_expected_values.json";
  // 4096 bytes is far longer than the new document, so writing over it without truncating would
  // leave a tail of x. The temporary stream closes at the end of this statement, before the save
  // starts.
  std::ofstream(file) << std::string(4096, 'x');
  const std::string doc = R"({"time":5,"data":{"7":[1000,0.5,50]}})";
  ASSERT_TRUE(vc::save_expected_values(file, bytes_of(doc)).has_value());
  EXPECT_EQ(slurp(file), doc);
  // One entry means the target alone; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // The folder is not created; the error names the file and the old one stays.
  const fs::path elsewhere = dir.path() / "missing" / "pr_expected_values.json";
  auto failed = vc::save_expected_values(elsewhere, bytes_of(doc));
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("pr_expected_values.json"), std::string::npos) << failed.error();
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(ExpectedValuesStore, LoadDeliversTheParsedValuesOrAnError) {
  auto outcome_of = [](task::BackgroundTask task) -> task::BackgroundTaskOutcome {
    // The thread sends once; poll until it has, as the status area does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto outcome = task.poll(nullptr)) return std::move(*outcome);
      std::this_thread::yield();
    }
    // Records the failure without returning, so a timeout cannot pass for the parse error expected
    // at the end of the test.
    ADD_FAILURE() << "no outcome";
    return std::unexpected(krev_core::ErrorReport("timed out"));
  };
  // The two newlines after the closing brace must be tolerated, while the stray word in the last
  // load must not.
  auto loaded = outcome_of(vc::start_personal_rating_load(R"({"time":9,"data":{"7":[1000,0.5,52]}})"
                                                          "\n\n"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
  const auto* data = std::get_if<task::BackgroundTaskResult::PersonalRatingDataLoaded>(&loaded->value);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data->time, 9u);
  ASSERT_TRUE(data->data->data.at("7").has_value());
  EXPECT_DOUBLE_EQ(data->data->data.at("7")->win_rate, 52.0);

  EXPECT_FALSE(outcome_of(vc::start_personal_rating_load(R"({"time":9,"data":{}} trailing)")).has_value());
}

}  // namespace
