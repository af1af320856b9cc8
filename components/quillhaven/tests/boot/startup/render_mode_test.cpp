/*
 * Checks how a render mode is carried from one start to the next through two files in a data
 * folder: a record holding the mode name and a fingerprint, and a marker that exists while a start
 * is unproven. Arming writes both files, clearing removes just the marker, and choosing reads
 * both. A marker beside a matching record moves the choice one rung down; a record that does not
 * match is ignored and the ladder starts again at pinned-vulkan.
 */
#include "quillhaven/boot/startup/render_mode.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using namespace quillhaven::boot::startup;
namespace fs = std::filesystem;

class DataFolder : public testing::Test {
 protected:
  void write(const char* name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string read(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  krev_core::TempDir temp_;
  // Initialised from temp_, so it has to stay declared after it.
  fs::path dir_ = temp_.path();
};

TEST(RenderMode, NamesAndLadder) {
  const RenderMode all[] = {RenderMode::PinnedVulkan,     RenderMode::PinnedDx12, RenderMode::PinnedVulkanAlternate,
                            RenderMode::UnpinnedHardened, RenderMode::Unpinned,   RenderMode::CpuRenderer};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    EXPECT_EQ(parse_render_mode(to_string(all[i])), all[i]);
    // The index is clamped to the last rung: for i = 5, min(6, 5) is 5, so CpuRenderer steps to
    // itself.
    EXPECT_EQ(next_safer(all[i]), all[std::min(i + 1, std::size(all) - 1)]);
  }
  // The parser takes exact names only; the trimming seen in the "spaces and CR" case below belongs
  // to reading the file.
  EXPECT_EQ(parse_render_mode("PINNED-DX12"), std::nullopt);
  EXPECT_EQ(parse_render_mode(" unpinned"), std::nullopt);
}

TEST(RenderMode, FingerprintIgnoresOrderButNotNamesOrManifests) {
  const ProbedAdapter a{1, "B card", "/d/b.json", {}};
  const ProbedAdapter b{2, "A card", "/d/a.json", {"/d/x.json"}};
  const std::vector<ProbedAdapter> one{a, b};
  const std::vector<ProbedAdapter> other{b, a};
  // Entries come out sorted by name, and neither the leading number nor b's extra "/d/x.json"
  // shows up in the text.
  EXPECT_EQ(adapter_fingerprint(one), "A card=/d/a.json;B card=/d/b.json");
  EXPECT_EQ(adapter_fingerprint(other), adapter_fingerprint(one));
  const std::vector<ProbedAdapter> renamed{a, {2, "A card", "/d/a2.json", {}}};
  EXPECT_NE(adapter_fingerprint(renamed), adapter_fingerprint(one));
  // With no adapters the space after the version remains, which is why the records below read
  // "1.0.2 " before the newline.
  EXPECT_EQ(render_fingerprint(""), "1.0.2 ");
}

TEST_F(DataFolder, ChoosesFromTheBootFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> mode_file;
    bool marker;
    RenderMode expected;
  };
  const Case cases[] = {
      {"nothing", std::nullopt, false, RenderMode::PinnedVulkan},
      {"marker without record", std::nullopt, true, RenderMode::PinnedVulkan},
      {"saved, no marker", "unpinned\n1.0.2 \n", false, RenderMode::Unpinned},
      {"dx12 died", "pinned-dx12\n1.0.2 \n", true, RenderMode::PinnedVulkanAlternate},
      {"hardened died", "unpinned-hardened\n1.0.2 \n", true, RenderMode::Unpinned},
      {"bottom rung", "cpu-renderer\n1.0.2 \n", true, RenderMode::CpuRenderer},
      {"capitals", "PINNED-DX12\n1.0.2 \n", true, RenderMode::PinnedVulkan},
      {"spaces and CR", "  pinned-dx12 \r\n 1.0.2 \r\n", true, RenderMode::PinnedVulkanAlternate},
      {"no second line", "unpinned\n", false, RenderMode::PinnedVulkan},
      {"other version", "unpinned\n1.0.1 \n", true, RenderMode::PinnedVulkan},
      {"other adapters", "unpinned\n1.0.2 X=/y.json\n", true, RenderMode::PinnedVulkan},
      {"not UTF-8", "unpinned\n1.0.2 \xff\n", false, RenderMode::PinnedVulkan},
  };
  for (const auto& c : cases) {
    // Both files go before each case, so a marker or record from the previous row cannot decide
    // this one.
    fs::remove(dir_ / kRenderModeFile);
    fs::remove(dir_ / kStartupMarkerFile);
    if (c.mode_file) write(kRenderModeFile, *c.mode_file);
    if (c.marker) write(kStartupMarkerFile, "x");
    EXPECT_EQ(choose_render_mode("", dir_), c.expected) << c.name;
  }
  EXPECT_EQ(choose_render_mode("", std::nullopt), RenderMode::PinnedVulkan);
}

TEST_F(DataFolder, ArmWritesExactBytesAndAFailedStartWalksDown) {
  // Neither folder level exists yet, so arming has to create them.
  const auto nested = dir_ / "Quillhaven" / "data";
  ASSERT_TRUE(try_arm_startup_marker("", RenderMode::PinnedVulkan, nested));
  dir_ = nested;
  EXPECT_EQ(read(kRenderModeFile), "pinned-vulkan\n1.0.2 \n");
  EXPECT_EQ(read(kStartupMarkerFile), "pinned-vulkan");
  // The start died before its second frame: the next tries one rung down and records that.
  const RenderMode next = choose_render_mode("", dir_);
  EXPECT_EQ(next, RenderMode::PinnedDx12);
  ASSERT_TRUE(try_arm_startup_marker("", next, dir_));
  // Clearing leaves the record at pinned-dx12. If the marker stayed, the last choice would be
  // PinnedVulkanAlternate instead.
  ASSERT_TRUE(try_clear_startup_marker(dir_));
  EXPECT_FALSE(fs::exists(dir_ / kStartupMarkerFile));
  EXPECT_TRUE(try_clear_startup_marker(dir_)) << "already gone is fine";
  EXPECT_EQ(choose_render_mode("", dir_), RenderMode::PinnedDx12)
      << "a start that reached its second frame keeps its mode";
}

TEST_F(DataFolder, FailedMarkerKeepsTheNewRecordAndNamesTheMarker) {
  fs::create_directory(dir_ / kStartupMarkerFile);  // cannot be opened as a file
  auto armed = try_arm_startup_marker("", RenderMode::Unpinned, dir_);
  ASSERT_FALSE(armed);
  EXPECT_EQ(armed.error().path, dir_ / kStartupMarkerFile);
  EXPECT_TRUE(armed.error().to_string().starts_with("failed to write " + (dir_ / kStartupMarkerFile).string() + ": "));
  // The record is in place although the marker failed, so the record is written first.
  EXPECT_EQ(read(kRenderModeFile), "unpinned\n1.0.2 \n");
  // An empty folder can be removed much like a file; a child inside it makes the removal fail.
  fs::create_directory(dir_ / kStartupMarkerFile / "child");
  EXPECT_FALSE(try_clear_startup_marker(dir_));
}

}  // namespace
