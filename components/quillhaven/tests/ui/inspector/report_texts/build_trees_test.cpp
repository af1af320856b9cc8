/*
 * Drives open_build_trees with stub callbacks keyed on the folder name, so no disk is touched.
 * Each entry goes through two steps: the first callback opens a path under the root, the second
 * turns that result into a tree, and nullopt from either drops the entry.
 */
#include "quillhaven/ui/inspector/report_texts/build_trees.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quillhaven::ui::inspector::report_texts;
using krev_data_mgr::BuildEntry;

BuildEntry entry(std::string dir) { return {"14.1.0", 1, std::move(dir), ""}; }

TEST(OpenBuildTrees, KeepsTheTreesThatOpenInOrder) {
  // The good entry 9000 comes last, so a failed or refused entry before it must not end the loop.
  const std::vector<BuildEntry> entries = {entry("9001"),      entry("no-build"), entry("no-tree"),
                                           entry("../escape"), entry("/abs"),     entry("a\\b"),
                                           entry(".."),        entry(""),         entry("9000")};
  std::vector<std::string> opened;
  const auto trees = open_build_trees(
      entries, "/store",
      [&](const std::filesystem::path& path) -> std::optional<std::string> {
        // Recorded before the nullopt return, so a build that fails to open still counts as tried.
        opened.push_back(path.string());
        if (path.filename() == "no-build") return std::nullopt;
        return path.filename().string();
      },
      [](std::string build) -> std::optional<std::string> {
        if (build == "no-tree") return std::nullopt;
        return "tree:" + build;
      });
  EXPECT_EQ(trees, (std::vector<std::string>{"tree:9001", "tree:9000"}));
  EXPECT_EQ(opened, (std::vector<std::string>{"/store/9001", "/store/no-build", "/store/no-tree", "/store/9000"}))
      << "a folder name that is not one plain component is never opened";

  // Both callbacks would succeed here, so an empty result can only come from the empty span.
  const auto none = open_build_trees(
      std::span<const BuildEntry>{}, "/store", [](const std::filesystem::path&) -> std::optional<int> { return 1; },
      [](int) -> std::optional<int> { return 2; });
  EXPECT_TRUE(none.empty());
}

}  // namespace
