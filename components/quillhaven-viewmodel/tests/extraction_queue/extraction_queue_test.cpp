/*
 * Checks that the extraction queue holds one entry per path text: two in-memory file systems both
 * contain a/b.txt, and the second path is refused until the queue has been cleared.
 */
#include <gtest/gtest.h>

#include <memory>

#include "quillhaven_viewmodel/extraction_queue/extraction_queue.hpp"

using namespace quillhaven_viewmodel::extraction_queue;

TEST(ExtractionQueue, OneEntryPerPathText) {
  auto fs_a =
      std::make_shared<dovuzeruro::data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{{"a/b.txt", {1}}});
  auto fs_b =
      std::make_shared<dovuzeruro::data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{{"a/b.txt", {2}}});
  const auto in_a = VirtualPath(fs_a).join("a/b.txt").value();
  const auto dir_a = VirtualPath(fs_a).join("a").value();
  const auto in_b = VirtualPath(fs_b).join("a/b.txt").value();
  ExtractionQueue queue;
  EXPECT_TRUE(push_unique_by_name(queue, in_a));
  // A directory that contains a queued file is still a separate entry, because "a" and "a/b.txt"
  // differ as text.
  EXPECT_TRUE(push_unique_by_name(queue, dir_a));
  EXPECT_FALSE(push_unique_by_name(queue, in_b)) << "the same path text in another file system counts as queued";
  ASSERT_EQ(queue.entries.size(), 2u);
  EXPECT_EQ(queue.entries[0].fs(), fs_a);
  EXPECT_EQ(queue.entries[0].as_str(), "a/b.txt");
  EXPECT_EQ(queue.entries[1].as_str(), "a");
  // Clearing must also forget which texts count as queued, or in_b would be refused again below.
  queue.clear();
  EXPECT_TRUE(queue.entries.empty());
  EXPECT_TRUE(push_unique_by_name(queue, in_b));
}
