/*
 * Opens forged and sample replay containers and checks what comes out: metadata, extra blocks and
 * the decrypted, inflated packet stream. Containers are built in memory, or written to a temporary
 * directory by the fixture, and then handed to ReplayFile. A refused container is judged by its
 * ParseError kind and by the FileFault drawn from that error. The last test opens the samples on
 * several threads while the cipher is being prepared on another.
 */
#include "krev_replays/replay_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "forge.hpp"
#include "krev_core/error_report.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using krev_replays::FileFault;
using krev_replays::ParseError;
using krev_replays::ReplayFile;
using Kind = ParseError::Kind;
using Fault = FileFault::Kind;

// A file that cannot be opened gives an empty buffer instead of an error, so a caller has to rule
// out a missing file itself.
forge::Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Both the float and the second payload word follow the loop index, so no two packets are alike
// and a lost or reordered one would show.
forge::Bytes some_packets() {
  forge::Bytes stream;
  for (int i = 0; i < 50; ++i) {
    forge::Bytes payload;
    forge::put_u32(payload, 7);
    forge::put_u32(payload, static_cast<std::uint32_t>(i));
    forge::put_bytes(stream, forge::packet(4, static_cast<float>(i), payload));
  }
  return stream;
}

// temp_ must stay declared before dir_: members are initialised in declaration order, and dir_
// takes its value from temp_.path().
class TempDir : public ::testing::Test {
 protected:
  // With an empty path, dir_ / name would be a bare relative name and tests would write into the
  // working directory. A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::filesystem::path write(const std::string& name, const forge::Bytes& bytes) {
    auto path = dir_ / name;
    // The stream is a temporary, flushed and closed at the end of this statement, so the returned
    // path can be read straight away.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  krev_core::TempDir temp_{"qh-replays"};
  std::filesystem::path dir_ = temp_.path();
};

TEST(ReplayContainer, ReadsPythonWrittenReplaysAsTheirPlainStreams) {
  int checked = 0;
  for (const std::filesystem::path& file : qh_test_paths::sample_replays()) {
    auto replay = ReplayFile::from_file(file);
    ASSERT_TRUE(replay) << krev_core::format_error_chain(replay.error());
    // The generator leaves each replay's plain stream beside the sample set for exactly this comparison.
    auto plain = qh_test_paths::sample_dir() / "fixtures" / "streams" / (file.stem().string() + ".stream");
    EXPECT_EQ(replay->packet_data, read_file(plain)) << file;
    EXPECT_FALSE(replay->meta.vehicles.empty());
    EXPECT_EQ(replay->extra_blocks.size(), 1u);
    ++checked;
  }
  // With no samples found the loop would not run, and the test would pass having compared nothing.
  EXPECT_GE(checked, 4);
}

TEST(ReplayContainer, KeepsMetadataTextAndBlocks) {
  forge::Container c;
  c.blocks = {{1, 2, 3}, {}};
  c.packets = some_packets();
  auto replay = ReplayFile::from_bytes(c.build());
  ASSERT_TRUE(replay) << replay.error().debug_string();
  EXPECT_EQ(replay->raw_meta, c.meta);
  EXPECT_EQ(replay->meta.playerName, "Rook");
  ASSERT_EQ(replay->extra_blocks.size(), 2u);
  EXPECT_EQ(replay->extra_blocks[0], (forge::Bytes{1, 2, 3}));
  EXPECT_EQ(replay->packet_data, c.packets);
}

// After the first two cases, each one takes a container that would parse, breaks one thing in it
// and names the expected error. The loop at the end runs the whole table.
TEST(ReplayContainer, RejectsMalformedContainers) {
  const auto packets = some_packets();
  const auto good = [&] {
    forge::Container c;
    c.packets = packets;
    return c;
  };
  struct Case {
    const char* what;
    forge::Bytes bytes;
    Kind kind;
    Fault fault;  // what a person is told
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", {}, Kind::InvalidPacketData, Fault::Empty});
  cases.push_back({"short head", {'K', 'R', 'V', 'R', 1, 0}, Kind::InvalidPacketData, Fault::CutShort});
  {
    auto c = good();
    c.magic = "KRVX";
    cases.push_back({"wrong magic", c.build(), Kind::InvalidPacketData, Fault::NotAReplay});
  }
  {
    auto c = good();
    c.version = 2;
    cases.push_back({"future version", c.build(), Kind::UnsupportedReplayVersion, Fault::UnsupportedVersion});
  }
  {
    auto c = good();
    c.meta_len = 0xFFFFFFF0u;
    cases.push_back({"metadata length beyond the file", c.build(), Kind::InvalidMetaLength, Fault::CutShort});
  }
  {
    auto c = good();
    // 0xff cannot occur in UTF-8. The text is otherwise well-formed JSON, so the encoding alone
    // causes the refusal.
    c.meta = "{\"playerName\":\"\xff\"}";
    cases.push_back({"metadata not UTF-8", c.build(), Kind::InvalidUtf8, Fault::Damaged});
  }
  {
    auto c = good();
    c.meta = "{\"playerName\":";
    cases.push_back({"metadata not JSON", c.build(), Kind::InvalidJson, Fault::Damaged});
  }
  {
    auto c = good();
    c.with_section = false;
    auto bytes = c.build();
    // Without blocks or a packet section the container ends in its four-byte block count, which is
    // replaced here. Each block needs at least a four-byte length, so 0x40000000 blocks take 4
    // GiB, a product that wraps to 0 in 32-bit arithmetic.
    bytes.resize(bytes.size() - 4);
    forge::put_u32(bytes, 0x40000000u);
    cases.push_back({"block count beyond the file", bytes, Kind::IncompleteReplay, Fault::CutShort});
  }
  {
    auto c = good();
    c.with_section = false;
    auto bytes = c.build();
    bytes.resize(bytes.size() - 4);
    forge::put_u32(bytes, 1);
    forge::put_u32(bytes, 1000);
    forge::put_bytes(bytes, std::string_view("abc"));
    cases.push_back({"block length beyond the file", bytes, Kind::IncompleteReplay, Fault::CutShort});
  }
  {
    auto c = good();
    c.with_section = false;
    cases.push_back({"no packet section", c.build(), Kind::IncompleteReplay, Fault::CutShort});
  }
  {
    auto c = good();
    c.packet_len = 0xFFFFFFFFu;
    cases.push_back({"inflated size above the cap", c.build(), Kind::InvalidPacketData, Fault::Damaged});
  }
  {
    auto c = good();
    // Together with the next case: a declared size one byte off in either direction is refused.
    c.packet_len = static_cast<std::uint32_t>(packets.size() - 1);
    cases.push_back({"stream larger than declared", c.build(), Kind::InvalidPacketData, Fault::Damaged});
  }
  {
    auto c = good();
    c.packet_len = static_cast<std::uint32_t>(packets.size() + 1);
    cases.push_back({"stream smaller than declared", c.build(), Kind::InvalidPacketData, Fault::Damaged});
  }
  {
    auto c = good();
    auto z = forge::zlib_compress(packets);
    z[z.size() / 2] ^= 0x55;
    c.compressed = z;
    cases.push_back({"corrupt zlib stream", c.build(), Kind::InvalidPacketData, Fault::Damaged});
  }
  {
    auto c = good();
    auto z = forge::zlib_compress(packets);
    // Drops the four checksum bytes and the last two of the deflate data. Input that runs out
    // counts as cut short, while wrong bytes count as damage.
    z.resize(z.size() - 6);
    c.compressed = z;
    cases.push_back({"zlib stream cut short", c.build(), Kind::IncompleteReplay, Fault::CutShort});
  }
  {
    // A zlib stream opens with a two-byte header and closes with a four-byte Adler-32, so keeping
    // 1 byte splits the header and dropping 2 splits the checksum.
    const auto full = forge::zlib_compress(packets);
    const struct {
      const char* what;
      std::size_t keep;
    } cuts[] = {{"zlib stream cut in its header", 1},
                {"zlib stream cut in the middle", full.size() / 2},
                {"zlib stream cut in its checksum", full.size() - 2}};
    for (const auto& cut : cuts) {
      auto c = good();
      c.compressed = forge::Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut.keep));
      cases.push_back({cut.what, c.build(), Kind::IncompleteReplay, Fault::CutShort});
    }
  }
  {
    auto c = good();
    auto z = forge::zlib_compress(packets);
    z.push_back(0);
    c.compressed = z;
    cases.push_back({"bytes after the zlib stream", c.build(), Kind::InvalidPacketData, Fault::Damaged});
  }
  {
    auto c = good();
    // Deflate shrinks data by at most about 1032 to 1, so this size needs some 48,000 compressed
    // bytes, far more than fifty small packets give. It lies below the cap, since exceeding that
    // is reported as Damaged.
    c.packet_len = 50'000'000;  // more than the ciphertext can inflate to
    cases.push_back({"ciphertext too short for its declared size", c.build(), Kind::IncompleteReplay, Fault::CutShort});
  }
  {
    auto bytes = good().build();
    bytes.back() ^= 0x01;  // the last byte of the Adler-32 check
    cases.push_back({"wrong checksum", bytes, Kind::InvalidPacketData, Fault::Damaged});
  }
  for (const auto& c : cases) {
    auto replay = ReplayFile::from_bytes(c.bytes);
    ASSERT_FALSE(replay) << c.what;
    EXPECT_EQ(replay.error().kind(), c.kind) << c.what << ": " << replay.error().debug_string();
    // The kind alone does not settle the fault: in this table InvalidPacketData goes with Empty,
    // CutShort, NotAReplay and Damaged.
    const auto fault = FileFault::of(replay.error(), c.bytes);
    EXPECT_EQ(fault.kind, c.fault) << c.what;
    EXPECT_EQ(fault.size, c.bytes.size()) << c.what;
    // A file still being written looks empty or cut short; more bytes at the end would not cure
    // the other faults.
    EXPECT_EQ(fault.may_still_be_written(), c.fault == Fault::Empty || c.fault == Fault::CutShort) << c.what;
  }
}

TEST(ReplayContainer, AcceptsAnEmptyPacketStream) {
  // The packet section is present but holds nothing, unlike the refused case above that has no
  // section.
  forge::Container c;
  auto replay = ReplayFile::from_bytes(c.build());
  ASSERT_TRUE(replay) << replay.error().debug_string();
  EXPECT_TRUE(replay->packet_data.empty());
}

using ReplayFileOnDisk = TempDir;

TEST_F(ReplayFileOnDisk, EveryFailureNamesThePath) {
  auto missing = ReplayFile::from_file("/nonexistent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(krev_core::format_error_chain(missing.error()), "path: /nonexistent: I/O error: No such file or directory");
  // The typed cause can still be found once the path is wrapped round it, so callers need not read
  // the text.
  ASSERT_NE(missing.error().find<ParseError>(), nullptr);
  EXPECT_EQ(missing.error().find<ParseError>()->kind(), Kind::Io);

  forge::Container c;
  c.version = 9;
  const auto path = write("bad.krevreplay", c.build());
  auto bad = ReplayFile::from_file(path);
  ASSERT_FALSE(bad);
  EXPECT_EQ(krev_core::format_error_chain(bad.error()),
            "path: " + path.string() + ": unsupported replay format version 9");

  auto directory = ReplayFile::from_file(dir_);
  ASSERT_FALSE(directory);
  // Only the path is pinned here, because the way opening or reading a directory fails depends on
  // the platform.
  EXPECT_NE(krev_core::format_error_chain(directory.error()).find("path: " + dir_.string()), std::string::npos);

  // The fault travels with the path, the text unchanged.
  const auto* unreadable = missing.error().find<FileFault>();
  ASSERT_NE(unreadable, nullptr);
  EXPECT_EQ(unreadable->kind, Fault::Unreadable);
  EXPECT_EQ(unreadable->path, "/nonexistent");
  const auto* unsupported = bad.error().find<FileFault>();
  ASSERT_NE(unsupported, nullptr);
  EXPECT_EQ(unsupported->kind, Fault::UnsupportedVersion);
  EXPECT_EQ(unsupported->path, path);
  EXPECT_EQ(unsupported->size, c.build().size());
}

TEST_F(ReplayFileOnDisk, MetadataReadTakesOnlyTheHeadAndTheMetadata) {
  forge::Container c;
  c.with_section = false;
  auto bytes = c.build();
  // Whatever follows the metadata is never looked at: make it garbage.
  bytes.resize(12 + c.meta.size());
  // What was kept is the 12-byte head, four bytes each for magic, version and metadata length, and
  // then the metadata.
  forge::put_bytes(bytes, std::string_view("\xde\xad\xbe\xef not a block count"));
  const auto path = write("meta-only.krevreplay", bytes);

  auto meta_bytes = krev_replays::read_replay_meta_bytes(path);
  ASSERT_TRUE(meta_bytes) << meta_bytes.error().debug_string();
  EXPECT_EQ(std::string(meta_bytes->begin(), meta_bytes->end()), c.meta);
  auto meta = krev_replays::ReplayMeta::from_file(path);
  ASSERT_TRUE(meta) << krev_core::format_error_chain(meta.error());
  EXPECT_EQ(meta->playerName, "Rook");

  c.meta_len = 5000;
  auto too_long = krev_replays::read_replay_meta_bytes(write("long.krevreplay", c.build()));
  ASSERT_FALSE(too_long);
  const auto* e = too_long.error().get_if<krev_replays::parse_errors::InvalidMetaLength>();
  ASSERT_NE(e, nullptr) << too_long.error().debug_string();
  EXPECT_EQ(e->meta_len, 5000u);
  EXPECT_EQ(e->file_len, c.build().size());
}

TEST(ReplayFromParts, ChecksTheMetadataAndKeepsBothBuffers) {
  // The two arguments are the metadata and the packet stream, with no container round them. The
  // very first byte is invalid, hence valid_up_to 0.
  auto not_utf8 = ReplayFile::from_parts({0xff}, {});
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().to_string(), "invalid UTF-8 in replay data");
  EXPECT_EQ(not_utf8.error().debug_string(), "InvalidUtf8(Utf8Error { valid_up_to: 0 })");

  auto not_json = ReplayFile::from_parts({'{'}, {});
  ASSERT_FALSE(not_json);
  EXPECT_EQ(not_json.error().to_string(), "invalid JSON in replay data");
  EXPECT_TRUE(not_json.error().debug_string().starts_with("InvalidJson(\""));

  auto arena_info = read_file(qh_test_paths::sample_dir() / "replays" / "tempArenaInfo.json");
  ASSERT_FALSE(arena_info.empty());
  forge::Bytes live{1, 2, 3};
  auto replay = ReplayFile::from_parts(arena_info, live);
  ASSERT_TRUE(replay) << replay.error().debug_string();
  EXPECT_EQ(replay->raw_meta, std::string(arena_info.begin(), arena_info.end()));
  EXPECT_EQ(replay->packet_data, live);
  EXPECT_FALSE(replay->meta.vehicles.empty());
}

}  // namespace

// The cipher set-up the program runs at start may still be under way on its thread when the first replays
// open: every open on every thread reads its replay whole.
TEST(ReplayContainer, OpensWhileTheCipherIsSetUpOnAnotherThread) {
  const std::vector<std::filesystem::path> files = qh_test_paths::sample_replays();
  // This has to come before the first thread starts: a fatal assertion returns from the test, and
  // destroying an unjoined std::thread ends the program.
  ASSERT_FALSE(files.empty());
  std::thread setup(krev_replays::prepare_packet_cipher);
  std::vector<std::thread> readers;
  // Sized before any reader runs, so each thread writes its own element without a lock. Elements
  // of a vector<bool> can share a byte and would race.
  std::vector<int> whole(files.size(), 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // i is captured by value because the loop moves on while the thread runs; everything captured
    // by reference outlives the joins below.
    readers.emplace_back([&, i] {
      auto replay = ReplayFile::from_file(files[i]);
      const auto plain = qh_test_paths::sample_dir() / "fixtures" / "streams" / (files[i].stem().string() + ".stream");
      whole[i] = replay && replay->packet_data == read_file(plain) ? 1 : 0;
    });
  }
  setup.join();
  for (auto& reader : readers) reader.join();
  krev_replays::prepare_packet_cipher();
  EXPECT_EQ(std::count(whole.begin(), whole.end(), 1), static_cast<std::ptrdiff_t>(files.size()));
}
