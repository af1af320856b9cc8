#include "krev_core/logging.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace krev_core;

std::string read_all_logs(const fs::path& dir) {
  std::string all;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

TEST(Logging, WritesOnlyWhileFileLoggingIsOn) {
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  const auto dir = temp.path() / "logs";
  logging::get("krev_replays::before")->info("not written");
  ASSERT_TRUE(logging::start_file_logging(dir, "quillhaven"));
  logging::get("dovuzeruro::game_params::cache")->info("loaded cache entries={}", 3);
  logging::get("dovuzeruro::game_params::cache")->debug("debug hidden for library targets");
  logging::get("quillhaven::app")->debug("debug shown for the application");
  logging::stop_file_logging();
  logging::get("quillhaven::app")->info("after stop");

  const auto text = read_all_logs(dir);
  EXPECT_NE(text.find("dovuzeruro::game_params::cache: loaded cache entries=3"), std::string::npos);
  EXPECT_NE(text.find("debug shown for the application"), std::string::npos);
  EXPECT_EQ(text.find("debug hidden"), std::string::npos);
  EXPECT_EQ(text.find("not written"), std::string::npos);
  EXPECT_EQ(text.find("after stop"), std::string::npos);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("quillhaven_"));
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(Logging, SameTargetGivesSameLogger) {
  EXPECT_EQ(logging::get("krev_replays::x"), logging::get("krev_replays::x"));
  EXPECT_TRUE(logging::is_debug_target("quillhaven::ui"));
  EXPECT_TRUE(logging::is_debug_target("krev_replay_insights::timeline"));
  EXPECT_FALSE(logging::is_debug_target("krev_data_mgr::store"));
}

}  // namespace
