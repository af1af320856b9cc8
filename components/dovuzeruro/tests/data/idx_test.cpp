/*
 * Checks the index parser and the file tree built from it, first on the sample installation and
 * then on small forged packages with chosen faults. The usual path is to parse the index bytes,
 * join the parsed indexes over a package folder, wrap the result in a VirtualPath and read through
 * it. The parser must refuse a malformed index as a whole, while a bad file record in a
 * well-formed index must fail alone, when that file is opened. Further tests cover the order of
 * walks, how long listings live, reads from several threads and the joining of indexes that
 * overlap.
 */
#include "dovuzeruro/data/idx.hpp"

#include "idx_forge.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include <fmt/format.h>
#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro::data;
using idx_forge::Bytes;
using test_support::bytes_of;
using test_support::error_text;
using test_support::listing_text;
using test_support::TempDir;

const std::filesystem::path kSample = qh_test_paths::sample_dir();

// Takes the first folder found under bin. The order of a directory iterator is not defined, so the
// sample should hold a single build.
std::filesystem::path sample_idx_dir() {
  for (const auto& build : std::filesystem::directory_iterator(kSample / "bin")) return build.path() / "idx";
  return {};
}

std::vector<IdxFile> sample_idx_files() {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(sample_idx_dir())) names.push_back(entry.path());
  // Sorted because the directory order is not defined, while the order of the indexes matters:
  // where two give the same path, the first one wins.
  std::sort(names.begin(), names.end());
  std::vector<IdxFile> files;
  for (const auto& name : names) files.push_back(IdxFile::read(name).value());
  return files;
}

// The sample installation was packed by Python's struct and zlib; every packed file must read back
// byte for byte as the plain copy in unpacked/.
TEST(IdxVfs, ReadsEverySampleFileAsItsPlainCopy) {
  const auto files = sample_idx_files();
  auto vfs = IdxVfs::from_idx_files(files, kSample / "res_packages");
  ASSERT_TRUE(vfs) << vfs.error().to_string();
  const VirtualPath root(*vfs);

  // The loop compares what the tree lists with the plain copies; the set collected here is
  // compared afterwards with the files on disk, so a file missing from the tree is found as well.
  std::set<std::string> listed;
  for (const auto& item : root.walk()) {
    ASSERT_TRUE(item) << item.error().to_string();
    // A leading slash would make the path absolute, and joining it to the sample folder below
    // would then drop that folder.
    ASSERT_NE(item->as_str().front(), '/');
    if (*item->is_dir()) continue;
    listed.emplace(item->as_str());
    const auto plain = idx_forge::read_file(kSample / "unpacked" / item->as_str());
    auto content = item->read_bytes();
    ASSERT_TRUE(content) << item->as_str() << ": " << content.error().to_string();
    EXPECT_EQ(*content, plain) << item->as_str();
    EXPECT_EQ(item->metadata()->len, plain.size());
  }
  std::set<std::string> expected;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSample / "unpacked")) {
    if (entry.is_regular_file()) {
      // The generic form uses forward slashes on each platform, as the tree's paths do.
      expected.insert(std::filesystem::relative(entry.path(), kSample / "unpacked").generic_string());
    }
  }
  EXPECT_EQ(listed, expected);

  // Both kinds of entry and several packages are exercised.
  std::set<std::uint8_t> methods;
  std::set<std::uint32_t> volumes;
  for (const auto& file : files) {
    for (const auto& e : file.files()) methods.insert(e.compression);
    volumes.insert(static_cast<std::uint32_t>(file.volume_count()));
  }
  // Guards the test itself: it would prove little if the sample held only stored or only deflated
  // entries.
  EXPECT_EQ(methods, (std::set<std::uint8_t>{0, 1}));
  EXPECT_GE((*vfs)->volumes().size(), 3u);
  EXPECT_EQ((*vfs)->compressions(), (std::vector<std::string>{"none", "deflate"}));
}

// The index walks its own tree; the order must be the one of listing directory by directory.
TEST(IdxVfs, WalkFollowsTheDirectoryListings) {
  const VirtualPath root(IdxVfs::from_idx_files(sample_idx_files(), kSample / "res_packages").value());
  // Errors become lines of the list, so a failed walk shows up in the comparison instead of ending
  // it.
  const auto text = [](const std::vector<std::expected<VirtualPath, VfsError>>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
      out.push_back(item ? std::string(item->as_str()) : "error: " + item.error().to_string());
    return out;
  };
  // The reference order: each folder is followed at once by its own contents. It is a
  // std::function because the lambda has to call itself.
  std::function<void(const VirtualPath&, std::vector<std::string>&)> listed = [&](const VirtualPath& dir,
                                                                                  std::vector<std::string>& out) {
    auto children = dir.read_dir();
    ASSERT_TRUE(children);
    for (const auto& child : *children) {
      out.emplace_back(child.as_str());
      if (*child.is_dir()) listed(child, out);
    }
  };
  for (const char* start : {"", "gui", "gui/fla"}) {
    SCOPED_TRACE(start);
    const auto dir = root.join(start).value();
    std::vector<std::string> expected;
    listed(dir, expected);
    // Two empty lists would be equal too, so the start folder must really have contents.
    EXPECT_GT(expected.size(), 3u);
    EXPECT_EQ(text(dir.walk()), expected);
    EXPECT_EQ(listing_text(dir.walk_paths()), expected);
  }
  // A walk that cannot start gives a single error item, not an empty list; walk_paths must report
  // the same texts.
  EXPECT_EQ(text(root.join("content/GameParams.data")->walk()),
            std::vector<std::string>{"error: not a directory: /content/GameParams.data"});
  EXPECT_EQ(text(root.join("no/such")->walk()), std::vector<std::string>{"error: file not found: /no/such"});
  EXPECT_EQ(listing_text(root.join("no/such")->walk_paths()),
            std::vector<std::string>{"error: file not found: /no/such"});
  EXPECT_EQ(listing_text(root.join("content/GameParams.data")->walk_paths()),
            std::vector<std::string>{"error: not a directory: /content/GameParams.data"});
}

// The listing lends the index's own texts: they outlive the handles it came from.
TEST(IdxVfs, PathListingKeepsItsIndexAlive) {
  // The lambda ends the life of the root and the tree handle before the listing is used, so the
  // listing alone has to keep the texts valid.
  PathListing listing = [] {
    const VirtualPath root(IdxVfs::from_idx_files(sample_idx_files(), kSample / "res_packages").value());
    return root.join("gui")->walk_paths();
  }();
  ASSERT_FALSE(listing.empty());
  EXPECT_TRUE(listing.errors().empty());
  const auto last = listing.path(listing.size() - 1);
  EXPECT_EQ(last.fs_path(), listing.fs_path(listing.size() - 1));
  EXPECT_TRUE(last.fs_path().starts_with("/gui/"));
  // A path made from the listing must still reach the file system. An error counts as a failure
  // here, the same as false.
  EXPECT_TRUE(last.exists().value_or(false));
}

// Packages are mapped lazily on first use; threads that race to it share one mapping.
TEST(IdxVfs, ReadsFromSeveralThreadsAtOnce) {
  const auto files = sample_idx_files();
  // The tree is new and nothing has been read through it, so the threads make the first reads.
  const VirtualPath root(IdxVfs::from_idx_files(files, kSample / "res_packages").value());
  std::vector<VirtualPath> all;
  for (const auto& item : root.walk()) {
    if (item && *item->is_file()) all.push_back(*item);
  }
  // The threads only count failures; the check itself runs on the main thread after all have been
  // joined.
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < all.size(); ++i) {
        // Each thread reads all the files but starts 7 places after the one before, so different
        // files are read at the same time.
        const auto& file = all[(i + t * 7) % all.size()];
        if (!file.read_bytes()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

// Returns a changed copy: the argument is taken by value, so the good index can serve the next
// case. The value is stored with its lowest byte first.
Bytes patched(Bytes bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

TEST(IdxFile, RejectsCorruptIndexesNamingTheField) {
  const auto good = idx_forge::read_file(sample_idx_dir() / "gui.idx");
  ASSERT_TRUE(IdxFile::parse(good));
  // Reads the low two bytes of the node count, which is enough as long as the sample index has
  // fewer than 65536 nodes.
  const std::uint32_t nodes = good[12] | good[13] << 8;
  // The file table follows a header of 32 bytes and 12 bytes for each node: with 10 nodes it would
  // start at 152.
  const std::size_t files_at = 32 + 12 * nodes;

  Bytes longer = good;
  longer.push_back(0);
  Bytes bad_magic = good;
  bad_magic[0] = 'X';
  // Byte 32 is the parent of node 0 and byte 36 the position of its name. Parent 5 is refused
  // because a parent must come before its child, and nothing comes before node 0. The large counts
  // must be answered with an error about the space they need, which the table checks by the start
  // of the message.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"swapped endian", patched(good, 4, 0x04030201), "header.endian: incorrect endianness marker"},
      {"version", patched(good, 8, 2), "header.version: unsupported idx version 2"},
      {"magic", bad_magic, "idx parse error: header.magic: not an idx file"},
      {"node count", patched(good, 12, 0x10000000), "idx parse error: nodes: 268435456 entries need"},
      {"file count", patched(good, 16, 0xFFFFFFFF), "idx parse error: files: 4294967295 entries need"},
      {"trailing", longer, "idx parse error: strings: 1 bytes of trailing data"},
      {"parent", patched(good, 32, 5), "idx parse error: nodes[0].parent: 5 is not an earlier node"},
      {"name range", patched(good, 32 + 4, 0xFFFFFFF0), "idx parse error: nodes[0].name: name at 4294967280"},
      {"file node", patched(good, files_at, 999), "idx parse error: files[0].node: 999 is not below node_count"},
  };
  for (const auto& c : cases) {
    auto parsed = IdxFile::parse(c.bytes);
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_EQ(parsed.error().to_string().substr(0, c.expected.size()), c.expected) << c.what;
  }
  EXPECT_EQ(IdxFile::parse(patched(good, 8, 2)).error().debug_string(), "UnsupportedVersion(2)");

  // Every truncation is an error, never a crash or a read past the end.
  for (std::size_t length = 0; length < good.size(); ++length) {
    // No shorter length passes, and the trailing byte above is refused too, so an index has
    // exactly one valid length.
    EXPECT_FALSE(IdxFile::parse(std::span(good).first(length))) << length;
  }
  EXPECT_EQ(IdxFile::read("/nonexistent/x.idx").error().kind, IdxError::Kind::FileNotFound);
}

TEST(IdxFile, RejectsNamesThatAreNotPathComponents) {
  for (const std::string& name : std::vector<std::string>{"..", "a/b", std::string("a\0b", 3), "\xC3\x28"}) {
    idx_forge::Idx idx;
    Bytes pkg;
    // The entry is added under a harmless name; the forbidden one is put in afterwards, because
    // node_for would split a/b at the slash.
    idx.add("x", pkg, bytes_of("1"), false);
    idx.nodes.clear();
    idx.node_ids.clear();
    idx.nodes.emplace_back(0xFFFFFFFF, name);
    // Registers the whole path as node 0, so bytes() points the file there. For a/b it still adds
    // a node a, then finds /a/b already present and uses node 0, whose name contains the slash.
    idx.node_ids["/" + name] = 0;
    idx.entries[0].path = name;
    EXPECT_FALSE(IdxFile::parse(idx.bytes())) << name;
  }
  // The name table is scanned several bytes at a time: a bad byte is found wherever it lies in a step.
  for (const std::string& bad : std::vector<std::string>{"a/b", std::string("a\0b", 3), "\xC3\x28"}) {
    // The first folder name is pad bytes long and stands first in the name table, so the bad name
    // starts at each position from 1 to 17 in turn.
    for (std::size_t pad = 1; pad <= 17; ++pad) {
      idx_forge::Idx idx;
      Bytes pkg;
      idx.add(std::string(pad, 'p') + "/x", pkg, bytes_of("1"), false);
      // Creates the nodes early: node 0 is the padding and node 1 is x. bytes() later finds both
      // paths already known and does not replace the bad name set below.
      idx.node_for(idx.entries[0].path);
      idx.nodes[1].second = bad;
      EXPECT_FALSE(IdxFile::parse(idx.bytes())) << pad << " " << bad;
    }
  }
  // Names the plain-ASCII shortcut does not answer for are still read one by one.
  for (const std::string& name : std::vector<std::string>{"a\\b", "\xC3\xBC", "plain.txt"}) {
    // A backslash is an ordinary character in a name, and C3 BC is a valid UTF-8 pair, unlike C3
    // 28 above.
    idx_forge::Idx idx;
    Bytes pkg;
    idx.add(name, pkg, bytes_of("1"), false);
    EXPECT_TRUE(IdxFile::parse(idx.bytes())) << name;
  }
  // No files are needed here: the names of the packages are checked even if no entry uses them.
  idx_forge::Idx idx;
  idx.volumes = {"../escape.pkg"};
  auto parsed = IdxFile::parse(idx.bytes());
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().to_string(),
            R"(idx parse error: volumes[0].name: "../escape.pkg" is not a plain file name)");
}

// A build of one index over a package in which each entry has one fault.
class FaultyEntries : public ::testing::Test {
 protected:
  // The packages are written after the last add, because each add appends to the buffer and the
  // corrupt entry is changed in place. Parsing and joining must succeed despite the faults; they
  // may show only when an entry is opened.
  void SetUp() override {
    const Bytes text = bytes_of(std::string(4000, 'q') + "end");
    idx_forge::Idx idx;
    // With three names, 0 to 2 are known methods, and 3 is the first unknown one. Number 2 has a
    // name but no support, which is a different error.
    idx.compressions = {"none", "deflate", "lzma"};
    Bytes pkg;
    idx.add("ok/stored.txt", pkg, text, false);
    idx.add("ok/deflated.txt", pkg, text, true);
    // The record is changed through the returned reference, within the same statement, before
    // another add can move it.
    idx.add("bad/compression2", pkg, text, false).compression = 3;
    idx.add("bad/compression255", pkg, text, false).compression = 255;
    idx.add("bad/lzma", pkg, text, false).compression = 2;
    idx.add("bad/volume", pkg, text, false).volume = 7;
    idx.add("bad/crc", pkg, text, true).crc32 ^= 1;
    idx.add("bad/stored_crc", pkg, text, false).crc32 ^= 1;
    // The claimed size is wrong by one byte in each direction: too large shows when the data ends
    // early, too small when it does not end in time.
    idx.add("bad/claims_more", pkg, text, true).unpacked_size += 1;
    idx.add("bad/claims_less", pkg, text, true).unpacked_size -= 1;
    idx.add("bad/claims_huge", pkg, text, true).unpacked_size = std::uint64_t{1} << 40;
    idx.add("bad/beyond", pkg, text, false).offset = 1u << 20;
    idx.add("bad/stored_size", pkg, text, false).unpacked_size = 10;
    auto& corrupt = idx.add("bad/corrupt", pkg, text, true);
    // The first two bytes of a zlib stream are its header, so this damages the first byte of the
    // compressed data itself.
    pkg[corrupt.offset + 2] ^= 0xFF;
    // Volume 1 is now listed but its package is never written, whereas volume 7 above is not in
    // the list at all.
    idx.volumes.push_back("missing.pkg");
    idx.add("bad/no_package", pkg, text, false).volume = 1;
    idx_forge::write_file(dir.path / "res_packages" / "a.pkg", pkg);
    files.push_back(IdxFile::parse(idx.bytes()).value());
    root.emplace(IdxVfs::from_idx_files(files, dir.path / "res_packages").value());
  }

  std::string open_error(std::string_view path) { return error_text(root->join(path)->open_file()); }

  // Declared first and so destroyed last: the tree and its open packages are gone before the
  // folder is.
  TempDir dir;
  std::vector<IdxFile> files;
  std::optional<VirtualPath> root;
};

TEST_F(FaultyEntries, OneBadEntryFailsAloneWithAClearError) {
  // Both entries hold the same 4003 bytes, so the stored and the deflated way must give equal
  // contents.
  EXPECT_EQ(root->join("ok/stored.txt")->read_bytes(), root->join("ok/deflated.txt")->read_bytes());
  EXPECT_EQ(root->join("ok/deflated.txt")->metadata()->len, 4003u);

  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"bad/compression2", "unknown compression: /bad/compression2"},
      {"bad/compression255", "unknown compression: /bad/compression255"},
      {"bad/lzma", "unsupported compression method \"lzma\": /bad/lzma"},
      {"bad/volume", "unknown volume: /bad/volume"},
      {"bad/crc", "entry in a.pkg: crc32"},
      {"bad/stored_crc", "entry in a.pkg: crc32"},
      {"bad/claims_more", "deflated entry in a.pkg: inflates to 4003 bytes, unpacked_size says 4004"},
      {"bad/claims_less", "deflated entry in a.pkg: inflates to more than unpacked_size 4002"},
      {"bad/claims_huge", "deflated entry in a.pkg: unpacked_size 1099511627776 is more than"},
      {"bad/beyond", "entry at offset 1048576 of size 4003 lies outside package a.pkg"},
      {"bad/stored_size", "stored entry in a.pkg: size 4003 differs from unpacked_size 10"},
      {"bad/corrupt", "deflated entry in a.pkg: corrupt deflate data"},
      {"bad/no_package", "cannot open package: "},
      {"ok", "not a file: /ok"},
      {"ok/none", "file not found: /ok/none"},
  };
  // Opened twice: a failed check is never remembered as a pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      // Only the start of the message is compared, up to the length of the expected text.
      EXPECT_EQ(open_error(c.path).substr(0, std::strlen(c.expected)), c.expected) << c.path << " pass " << pass;
    }
  }
  // The earlier failures leave the good entries readable.
  EXPECT_TRUE(root->join("ok/deflated.txt")->read_bytes());
}

TEST_F(FaultyEntries, AStoredEntryOpenedAgainGivesTheSameMappedBytes) {
  // Both handles are kept alive, so equal addresses mean shared bytes and not a buffer that was
  // freed and used again.
  const auto first = root->join("ok/stored.txt")->open_file();
  const auto again = root->join("ok/stored.txt")->open_file();
  ASSERT_TRUE(first && again);
  EXPECT_EQ(again->content().data(), first->content().data());
  EXPECT_TRUE(std::ranges::equal(again->content().span(), bytes_of(std::string(4000, 'q') + "end")));
}

// Every length around the 16- and 64-byte steps of the CRC check, at every offset a package gives, against
// zlib's CRC: each entry reads back, and one changed byte anywhere is caught.
TEST(IdxVfs, ChecksTheCrcOfStoredEntriesOfEveryLength) {
  TempDir dir;
  // A fixed seed gives the same data on each run, so a failing length can be repeated.
  std::mt19937 rng(11);
  Bytes pkg, data;
  idx_forge::Idx idx;
  std::vector<std::size_t> lengths;
  // Lengths up to 300 pass several 64-byte steps with each possible remainder. As the entries lie
  // one after another, their start positions vary too.
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {4095u, 65536u, 1000003u}) lengths.push_back(n);
  for (std::size_t n : lengths) {
    data.resize(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    idx.add(fmt::format("ok/{}", n), pkg, data, false);
    // An empty entry has no byte to change, and the remainder by n below would divide by zero.
    if (n == 0) continue;
    auto flipped = data;
    // The shift gives a single set bit, never 0, so the copy always differs from the data.
    flipped[rng() % n] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    // The package keeps the true bytes and the record gets the checksum of the changed copy. A
    // CRC-32 tells any two texts apart that differ in one bit, so the check must fail.
    idx.add(fmt::format("bad/{}", n), pkg, data, false).crc32 = idx_forge::crc(flipped);
  }
  idx_forge::write_file(dir.path / "res_packages" / "a.pkg", pkg);
  const std::vector<IdxFile> files{IdxFile::parse(idx.bytes()).value()};
  const VirtualPath root(IdxVfs::from_idx_files(files, dir.path / "res_packages").value());
  for (std::size_t n : lengths) {
    const auto good = root.join(fmt::format("ok/{}", n))->read_bytes();
    ASSERT_TRUE(good) << n << ": " << good.error().to_string();
    EXPECT_EQ(good->size(), n);
    if (n == 0) continue;
    const auto bad = error_text(root.join(fmt::format("bad/{}", n))->open_file());
    EXPECT_NE(bad.find("does not match"), std::string::npos) << n << ": " << bad;
  }
}

TEST(IdxVfs, JoinsIndexesWithTheFirstEntryWinning) {
  TempDir dir;
  Bytes pkg_a, pkg_b;
  // The two indexes clash in two ways: gui/a.txt is in both, and gui/b is a file in the first but
  // a folder in the second.
  idx_forge::Idx first, second;
  first.add("gui/a.txt", pkg_a, bytes_of("first"), false);
  first.add("gui/b", pkg_a, bytes_of("a file"), false);
  second.volumes = {"b.pkg"};
  second.add("gui/a.txt", pkg_b, bytes_of("second"), false);
  second.add("gui/b/c.txt", pkg_b, bytes_of("under a file"), false);
  second.add("gui/d.txt", pkg_b, bytes_of("d"), true);
  second.add("scripts/e.xml", pkg_b, bytes_of("<e/>"), true);
  idx_forge::write_file(dir.path / "a.pkg", pkg_a);
  idx_forge::write_file(dir.path / "b.pkg", pkg_b);
  const std::vector<IdxFile> files{IdxFile::parse(first.bytes()).value(), IdxFile::parse(second.bytes()).value()};
  auto vfs = IdxVfs::from_idx_files(files, dir.path).value();
  const VirtualPath root(vfs);

  EXPECT_EQ(root.join("gui/a.txt")->read_bytes(), bytes_of("first"));
  // Volume 0 of the second index is b.pkg, which is number 1 in the joined list, so this read
  // works only if the number was translated.
  EXPECT_EQ(root.join("gui/d.txt")->read_bytes(), bytes_of("d"));
  // The earlier file gui/b stays a file, so what the second index puts below it is dropped.
  EXPECT_EQ(root.join("gui/b/c.txt")->exists(), false);
  // Names of the first index come first, and the new ones of the second follow; gui itself appears
  // once.
  EXPECT_EQ(*root.fs()->read_dir("/gui"), (std::vector<std::string>{"a.txt", "b", "d.txt"}));
  EXPECT_EQ(*root.fs()->read_dir(""), (std::vector<std::string>{"gui", "scripts"}));
  EXPECT_EQ(vfs->volumes(), (std::vector<std::string>{"a.pkg", "b.pkg"}));

  // An id taken from a path must lead back to the same path.
  const auto id = vfs->find("/gui/d.txt").value();
  EXPECT_EQ(vfs->paths().get(id), "/gui/d.txt");
  EXPECT_EQ(debug_string(*vfs->node(vfs->find("/scripts").value())),
            fmt::format("Directory {{ children: [{}] }}", vfs->find("/scripts/e.xml").value()));
  // The entry is the one of the first index: 5 bytes at the start of a.pkg, with the checksum of
  // the text first.
  EXPECT_EQ(
      debug_string(*vfs->node(vfs->find("/gui/a.txt").value())),
      "File(VfsFileEntry { offset: 0, size: 5, unpacked_size: 5, crc32: 2456940119, volume: 0, compression: 0 })");
}

}  // namespace
