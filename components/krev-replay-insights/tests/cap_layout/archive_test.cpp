/*
 * Checks the stored form of a layout set and of a single layout blob from both sides: bytes made
 * by the struct script must decode here, and bytes written here must read back in the script. Both
 * sides are compared as JSON that holds floats as bit patterns. The fixture runs the script once
 * and shares its folder and listing with the tests on that fixture. The plain tests build their
 * own layouts and pin exact bytes, refused input, and what a save leaves on disk when it fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/cap_layout/archive.hpp"
#include "qh_test_log/capture.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cap_layout_test;
using namespace krev_replay_insights::cap_layout;

constexpr const char* kTarget = "krev_replay_insights::cap_layout";

// Takes two digits at a time, so "0AFF" gives {10, 255}. The bound i + 1 < size drops an odd last
// digit instead of reading past the end.
std::vector<std::uint8_t> from_hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Counts direct children without descending, so a directory with something in it still counts as
// one.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The struct script's fixtures, made once for the whole binary.
class StructFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder has to exist before the script runs, because its path is the script's argument.
    dir_ = new krev_core::TempDir("qh-caplayout");
    listing_ = new nlohmann::json(struct_script({"fixtures", dir_->path().string()}));
  }
  static void TearDownTestSuite() {
    delete listing_;
    delete dir_;
  }
  static fs::path file(const std::string& name) { return dir_->path() / name; }
  static const nlohmann::json& listing() { return *listing_; }

 private:
  static inline krev_core::TempDir* dir_ = nullptr;
  static inline nlohmann::json* listing_ = nullptr;
};

TEST_F(StructFixtures, FilesFromTheScriptLoadFieldForFieldOrAreRejectedWhole) {
  // A null in the listing marks a file that must be rejected; for the others the listing holds the
  // entries to expect.
  for (const auto& [name, expected] : listing()["files"].items()) {
    // A fresh capture for each file, so that the message count below belongs to this file alone.
    qh_test::LogCapture log({kTarget});
    const auto db = CapLayoutDb::load(file(name));
    const auto messages = log.messages();
    if (!expected.is_null()) {
      ASSERT_TRUE(db.has_value()) << name << ": " << (messages.empty() ? "" : messages[0]);
      EXPECT_EQ(entries_json(*db), expected["entries"]) << name;
      EXPECT_TRUE(messages.empty()) << name;
      continue;
    }
    EXPECT_FALSE(db.has_value()) << name;
    ASSERT_EQ(messages.size(), 1U) << name;
    EXPECT_EQ(log.events()[0].level, spdlog::level::warn) << name;
    const auto size = fs::file_size(file(name));
    // The order of the cases matters: the size is judged before the version, since a file shorter
    // than the 8-byte head is reported as too small whatever its first bytes say.
    if (size < 8) {
      EXPECT_EQ(messages[0], "cap layout db too small, discarding") << name;
    } else if (name == "version0.bin" || name == "version1.bin") {
      // Character 7 of "version0.bin" is the digit after "version", so the expected text names
      // version 0.
      EXPECT_EQ(messages[0], "cap layout db version " + name.substr(7, 1) + " < current 2, discarding");
    } else {
      // The middle of the message is the decoder's own reason, so just the fixed ends are
      // compared.
      EXPECT_TRUE(messages[0].starts_with("cap layout db v2 deserialization failed: ")) << messages[0];
      EXPECT_TRUE(messages[0].ends_with(", discarding")) << messages[0];
    }
  }
}

TEST_F(StructFixtures, RowBlobsFromTheScriptDecode) {
  for (const auto& [name, row] : listing()["rows"].items()) {
    auto layout = deserialize_layout(from_hex(row["hex"]));
    ASSERT_TRUE(layout) << name << ": " << layout.error().to_string();
    EXPECT_EQ(to_json(*layout), row["layout"]) << name;
    // Our writer makes the same bytes.
    EXPECT_EQ(serialize_layout(*layout).value(), from_hex(row["hex"])) << name;
  }
}

TEST_F(StructFixtures, FilesWeWriteReadBackInTheScript) {
  auto db = CapLayoutDb::load(file("three.bin")).value();
  krev_core::TempDir out;
  const auto path = out.path() / "cap_layouts.bin";
  ASSERT_TRUE(db.save(path));
  const auto read = struct_script({"read-file", path.string()});
  EXPECT_EQ(read["version"], 2);
  EXPECT_EQ(read["entries"], listing()["files"]["three.bin"]["entries"]);
  // And they load back equal, NaN payloads and signed zeros included.
  EXPECT_EQ(entries_json(CapLayoutDb::load(path).value()), read["entries"]);
}

TEST_F(StructFixtures, TableCapacityFollowsTheEntryCount) {
  krev_core::TempDir out;
  // Pairs of entry count and table capacity. The capacity is a power of two with room to spare, so
  // 7 entries take 8 slots and 14 take 16; an empty set has none.
  for (const auto& [n, capacity] : std::vector<std::pair<std::uint32_t, int>>{{0, 0}, {1, 2}, {7, 8}, {14, 16}}) {
    CapLayoutDb db;
    for (std::uint32_t i = 0; i < n; ++i) db.put({i, i}, layout(i, i, {point(i, 1, 2, 3)}));
    const auto path = out.path() / ("set" + std::to_string(n) + ".bin");
    ASSERT_TRUE(db.save(path));
    const auto read = struct_script({"read-file", path.string()});
    EXPECT_EQ(read["capacity"], capacity) << n;
    EXPECT_EQ(read["count"], n);
    EXPECT_EQ(CapLayoutDb::load(path).value().len(), n);
  }
}

TEST(CapLayoutArchive, ShortTextsStayInlineAndLongerOnesMoveOut) {
  // Eight bytes is the longest text that fits in its field and nine the shortest that does not, so
  // this layout has one of each.
  auto l = layout(1, 2, {}, 3, "eightchr");
  l.scenario = "ninechars";
  const auto blob = serialize_layout(l).value();
  // No points and one 9-byte text: text bytes, padding to 8, then the 36-byte record.
  ASSERT_EQ(blob.size(), 16U + 36U);
  // The 9 text bytes are padded with 7 more, which puts the record at byte 16.
  const auto* record = blob.data() + 16;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 8), 8), "eightchr");
  EXPECT_EQ(record[16], 0x89);  // 9 | 0x80
  // Offset and count are copied out with memcpy because the blob is a plain byte array. Both start
  // at a value other than the expected one, so a copy that did nothing would fail the check.
  std::int32_t offset = 0;
  std::memcpy(&offset, record + 20, 4);
  EXPECT_EQ(offset, -(16 + 16));  // from the text record back to the blob's start
  std::uint32_t count = 1;
  std::memcpy(&count, record + 32, 4);
  EXPECT_EQ(count, 0U);
  const auto back = deserialize_layout(blob).value();
  EXPECT_EQ(to_json(back), to_json(l));

  // A short text is padded with 0xFF; the empty text is all 0xFF.
  l.map_name = "abc";
  l.scenario = "";
  const auto small = serialize_layout(l).value();
  // Both texts fit in their fields and there are no points, so nothing comes before the 36-byte
  // record.
  ASSERT_EQ(small.size(), 36U);
  // Bytes 8 to 23 are the two 8-byte text fields side by side: "abc" with five fill bytes, then
  // eight for the empty text.
  EXPECT_EQ(std::vector<std::uint8_t>(small.begin() + 8, small.begin() + 24),
            (std::vector<std::uint8_t>{'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF}));
}

TEST(CapLayoutArchive, WriterRefusesWhatItCannotStore) {
  auto l = layout(1, 2, {});
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
  l.map_name = std::string("\xC3\x28", 2);
  EXPECT_FALSE(serialize_layout(l));
  CapLayoutDb db;
  db.put({1, 2}, l);
  krev_core::TempDir dir;
  auto saved = db.save(dir.path() / "cap_layouts.bin");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().to_string(), "text is not valid UTF-8");
  // Neither the target nor a temporary may be left behind when the set cannot be written.
  EXPECT_EQ(entries_in(dir.path()), 0U);
}

TEST(CapLayoutArchive, CutRowBlobsAreReadWithinTheirBytes) {
  auto l = layout(1, 2, {point(0, 1, 2, 3), point(1, 4, 5, 6)}, 0, "a long map name");
  const auto blob = serialize_layout(l).value();
  // The record must end the blob on a 4-byte boundary; other cuts may happen to look like a smaller layout,
  // and only the sanitizers can tell that nothing outside the bytes given was read.
  for (std::size_t cut = 0; cut < blob.size(); ++cut) {
    // The head keeps the first `cut` bytes and the tail drops the first `cut + 1`, so the two
    // lengths are `cut` and `size - cut - 1`. Both ends of the loop include an empty span.
    const auto head = deserialize_layout(std::span(blob).first(cut));
    const auto tail = deserialize_layout(std::span(blob).subspan(cut + 1));
    if (cut % 4 != 0) {
      EXPECT_FALSE(head) << cut;
    }
    if ((blob.size() - cut - 1) % 4 != 0) {
      EXPECT_FALSE(tail) << cut;
    }
  }
}

// An absent file is not worth a warning, unlike a short or damaged one.
TEST(CapLayoutArchive, MissingFileGivesNothingQuietly) {
  krev_core::TempDir dir;
  qh_test::LogCapture log({kTarget});
  EXPECT_FALSE(CapLayoutDb::load(dir.path() / "cap_layouts.bin"));
  EXPECT_TRUE(log.messages().empty());
}

TEST(CapLayoutArchive, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  krev_core::TempDir dir;
  const auto path = dir.path() / "cap_layouts.bin";
  CapLayoutDb db;
  db.put({1, 1}, layout(1, 1, {point(0, 1, 2, 3)}));
  ASSERT_TRUE(db.save(path));
  const auto before = krev_core::read_file_bytes(path).value();

  // Make the folder unwritable in a way that stops root too: put a directory where the temporary would go.
  fs::remove(path);
  // A file cannot be renamed onto a directory, so the save fails at its last step, after the bytes
  // were written elsewhere.
  fs::create_directories(path / "x");
  auto failed = db.save(path);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().to_string().starts_with("could not rename ")) << failed.error().to_string();
  // The one entry is the directory itself; a leftover temporary would make it two.
  EXPECT_EQ(entries_in(dir.path()), 1U);
  // The directory has to go first, or the next save would fail in the same way.
  fs::remove_all(path);

  // Writing again restores it.
  ASSERT_TRUE(db.save(path));
  EXPECT_EQ(krev_core::read_file_bytes(path).value(), before);
  EXPECT_EQ(entries_in(dir.path()), 1U);
}

TEST(CapLayoutArchive, EmptySetRoundTrips) {
  krev_core::TempDir dir;
  const auto path = dir.path() / "cap_layouts.bin";
  ASSERT_TRUE(CapLayoutDb().save(path));
  // The set takes 24 bytes: 8 of head, 12 of table header and 4 of root. The root 0xFFFFFFF4 is
  // -12, counted from its own place at byte 20 back to the table header at byte 8.
  const auto bytes = krev_core::read_file_bytes(path).value();
  // Head, then the table header (offset 1, no entries, capacity 0) and the root.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 1,    0,    0,    0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(CapLayoutDb::load(path).value().len(), 0U);
}

}  // namespace
