/*
 * Checks how an assets.bin container is parsed, how its path table is searched and how a packed
 * reference leads to a prototype's bytes. The tests start from one generated sample, and those
 * that need a fault write it into a copy at a fixed offset, so the numbers used here restate the
 * container's layout. Parsing comes first; an index of path ids is then built from the result and
 * handed to the path lookups. The file tree test works one layer higher and sees the prototypes as
 * files.
 */
#include "dovuzeruro/data/assets_bin.hpp"

#include "idx_forge.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro::data;
using idx_forge::Bytes;

// Made by the sample generator with Python's struct module.
Bytes sample_assets_bin() { return idx_forge::read_file(qh_test_paths::sample_dir() / "unpacked/content/assets.bin"); }

// Overwrites width bytes at the given position, lowest byte first: 0x01020000 with width 4 is
// stored as 00 00 02 01. The buffer does not grow, so at + width must not pass its end.
void put(Bytes& b, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Reads eight bytes as a little-endian number. It starts at the highest byte, so each shift moves
// the bytes already read up by one place.
std::uint64_t get(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

TEST(AssetsBinVfs, ServesEachPrototypeAsAFileOfItsRecordSize) {
  auto vfs = AssetsBinVfs::create(SharedBytes::from_vector(sample_assets_bin()));
  ASSERT_TRUE(vfs) << krev_core::format_error_chain(vfs.error());
  const VirtualPath root(*vfs);

  // Files are gathered by full path with the length from their metadata, so the walk and the
  // metadata are tested together.
  std::map<std::string, std::uint64_t> files;
  for (const auto& item : root.walk()) {
    ASSERT_TRUE(item);
    if (*item->is_file()) files.emplace(item->as_str(), item->metadata()->len);
  }
  const std::string ship = "content/gameplay/ships/sample_ship/";
  const std::string ship_hull = "content/gameplay/usa/ship/PASD001/PASD001";
  for (const auto& [path, size] : std::map<std::string, std::uint64_t>{{ship + "sample_ship.model", 40},
                                                                       {ship + "sample_ship.visual", 112},
                                                                       {ship + "hull.mfm", 120},
                                                                       {ship + "sample_ship.skeleton_extender", 32},
                                                                       {ship + "deck.mfm", 120},
                                                                       {"content/effects/smoke.effect", 16},
                                                                       {ship_hull + ".model", 40},
                                                                       {ship_hull + "_ep.skel_ext", 32}}) {
    // A path the walk did not give reads as 0 from the map, which differs from each expected size,
    // so a missing file fails here too.
    EXPECT_EQ(files[path], size) << path;
  }
  auto hull = root.join(ship + "hull.mfm")->read_bytes();
  auto deck = root.join(ship + "deck.mfm")->read_bytes();
  ASSERT_TRUE(hull && deck);
  EXPECT_EQ(hull->size(), 120u);
  EXPECT_NE(*hull, *deck);  // the second record of the database, not the first again
  EXPECT_EQ(root.join("content/gameplay")->open_file().error().to_string(), "not a file: /content/gameplay");
  EXPECT_EQ((*vfs)->assets().lookup_id(0x1000), "MP_Turret_01");
  EXPECT_EQ((*vfs)->assets().lookup_id(0x1000 + 7 * 3), "hull_mat");
  // An id must match exactly: 0x1001 lies right after a known id and still finds nothing.
  EXPECT_EQ((*vfs)->assets().lookup_id(0x1001), std::nullopt);
}

TEST(AssetsBin, RejectsBadContainersWithTheirTexts) {
  const Bytes good = sample_assets_bin();
  // Each case damages one field in a fresh copy, so faults do not add up from case to case.
  auto with = [&](std::size_t at, std::uint64_t value, int width) {
    Bytes b = good;
    put(b, at, value, width);
    return b;
  };
  // The first path entry lies at the offset stored at byte 88, counted from byte 80. The database
  // offset stored at byte 104 counts from byte 16 instead.
  const auto paths_at = 80 + get(good, 88);
  // The offsets are chosen to leave too few bytes. With size - 80 - 8 the first path entry starts
  // 8 bytes before the end and its first 16 bytes do not fit; with size - 80 - 24 those fit and
  // the next 16 do not. In the wrapping case, 16 plus an offset of all ones would wrap round to
  // 15, a position inside the file, so the expected text requires the huge position to be
  // reported.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"15 bytes", Bytes(good.begin(), good.begin() + 15),
       "parse error: header: needs 16 bytes at 0x0, the file has 15"},
      {"magic", with(0, 0x42574443, 4), "invalid magic: 0x42574443 (expected 0x42574442)"},
      {"version", with(4, 0x01020000, 4), "unsupported version: 0x01020000 (expected 0x01010000)"},
      {"body", Bytes(good.begin(), good.begin() + 100), "parse error: body header: needs 112 bytes at 0x10"},
      {"string keys", with(24, 1ull << 40, 8), "data extends beyond file at 0x10000000010"},
      {"string data", with(40, 0xFFFFFFFF, 4), "data extends beyond file at 0x"},
      {"path entry", with(88, good.size() - 80 - 8, 8), "parse error: pathEntry[0]: needs 16 bytes at 0x"},
      {"path name", with(88, good.size() - 80 - 24, 8), "parse error: pathEntry[0] name: needs 16 bytes at 0x"},
      {"path count", with(80, 0xFFFFFFFF, 4), "data extends beyond file at 0x"},
      {"name offset", with(paths_at + 24, 1ull << 32, 8), "data extends beyond file at 0x1"},
      {"database entry", with(104, good.size() - 16 - 8, 8), "parse error: database[0]: needs 24 bytes at 0x"},
      {"wrapping offset", with(104, ~0ull, 8), "parse error: database[0]: needs 24 bytes at 0xFFFFFFFFFFFFFFFF"},
  };
  for (const auto& c : cases) {
    auto parsed = AssetsBin::parse(c.bytes);
    ASSERT_FALSE(parsed) << c.what;
    // The expected texts are only the beginnings of the messages, because what follows can depend
    // on the sample's size.
    EXPECT_EQ(parsed.error().to_string().substr(0, c.expected.size()), c.expected) << c.what;
  }
  // A database of 1 to 7 bytes cannot hold its record count.
  Bytes tiny = good;
  // The four bytes at 8 in the first database entry give the size of its data; 5 is less than the
  // 8 bytes the record count takes.
  const auto databases_at = 16 + get(good, 104);
  put(tiny, databases_at + 8, 5, 4);
  auto tiny_parsed = AssetsBin::parse(tiny);
  ASSERT_FALSE(tiny_parsed);
  EXPECT_EQ(tiny_parsed.error().kind, AssetsBinError::Kind::OutOfBounds);
  // Tries each shorter prefix, the empty one included. A cut may still parse, so neither outcome
  // is demanded, and the index is built from those that do so that later reads are exercised as
  // well.
  for (std::size_t length = 0; length < good.size(); ++length) {
    auto parsed = AssetsBin::parse(std::span(good).first(length));  // an error or a result, never a fault
    if (parsed) (void)parsed->build_path_id_index();
  }
}

TEST(AssetsBin, FindsTheFirstEntryWhoseFullPathEndsWithTheQuery) {
  const Bytes bytes = sample_assets_bin();
  const auto bin = AssetsBin::parse(bytes).value();
  const auto index = bin.build_path_id_index();
  // Gives the found path as text, and on the way checks that the path returned with the entry is
  // the one full_path builds for it.
  auto found = [&](std::string_view query) {
    const auto entry = bin.find_path_entry(query, index);
    if (!entry) return std::string("(none)");
    EXPECT_EQ(bin.full_path(entry->first, index), entry->second);
    return entry->second;
  };
  // Byte-wise tails: an entry whose own name only ends with the query's file name matches too.
  EXPECT_EQ(found("ship.model"), "content/gameplay/ships/sample_ship/sample_ship.model");
  // A query may span folders but must be an unbroken tail of the full path. That is why
  // ships/sample_ship.model finds nothing below: the real path has a sample_ship folder in
  // between.
  EXPECT_EQ(found("PJSB002/PJSB002.model"), "content/gameplay/japan/ship/PJSB002/PJSB002.model");
  EXPECT_EQ(found("content/effects/smoke.effect"), "content/effects/smoke.effect");
  EXPECT_EQ(found("ships/sample_ship.model"), "(none)");
  EXPECT_EQ(found("nothing.model"), "(none)");
}

TEST(AssetsBin, FindsThePrototypeOfAResourcePath) {
  const Bytes bytes = sample_assets_bin();
  const auto bin = AssetsBin::parse(bytes).value();
  const auto index = bin.build_path_id_index();
  const auto model = bin.find_prototype("sample_ship/sample_ship.model", index);
  ASSERT_TRUE(model) << model.error().to_string();
  // A prototype's database number equals the kind number of its extension, 3 for .model in the
  // table below.
  EXPECT_EQ(model->database, classify_resource_extension(".model"));
  EXPECT_EQ(bin.find_prototype("absent.model", index).error().to_string(), "path not found: absent.model");
  // A folder has a path entry but no prototype.
  const auto folder = bin.find_prototype("content/gameplay", index);
  ASSERT_FALSE(folder);
  // The id in the middle of the message comes from the sample, so its two ends are compared
  // separately.
  EXPECT_TRUE(folder.error().to_string().starts_with("path not found: content/gameplay (selfId=0x"))
      << folder.error().to_string();
  EXPECT_TRUE(folder.error().to_string().ends_with(" not in r2p map)"));

  // The dot belongs to the extension: .model gives 3, but model without it gives 255, the answer
  // for anything that has no kind.
  for (const auto& [extension, kind] : std::map<std::string, int>{{".mfm", 0},
                                                                  {".visual", 1},
                                                                  {".skeleton_extender", 2},
                                                                  {".model", 3},
                                                                  {".atlas_contour", 9},
                                                                  {".geometry", 255},
                                                                  {"model", 255},
                                                                  {"", 255}}) {
    EXPECT_EQ(classify_resource_extension(extension), kind) << extension;
  }
  EXPECT_EQ(prototype_kind_name(PrototypeKind::SkeletonExtender), "SkeletonExtender");
}

TEST(AssetsBin, DecodesReferencesAndStopsParentLoops) {
  Bytes bytes = sample_assets_bin();
  auto bin = AssetsBin::parse(bytes).value();
  // The low byte of a reference is the database number times 4, and the bits above it are the
  // record number. In 0x302 the low byte is 2, which no database number gives; in 0x28 it is 40,
  // so database 10, one past the last of ten.
  EXPECT_EQ(bin.decode_r2p(0x00000302).error().to_string(),
            "parse error: r2p value 0x00000302: low byte 0x02 is not a multiple of 4");
  EXPECT_EQ(bin.decode_r2p(0x00000028).error().to_string(),
            "parse error: r2p value 0x00000028: blob_index 10 >= database count 10");
  // The record count shifted up by 8 names database 0 and the record just past its last one.
  const auto& materials = bin.databases()[0];
  EXPECT_EQ(bin.decode_r2p(static_cast<std::uint32_t>(materials.record_count) << 8).error().to_string(),
            fmt::format("prototype index {0} out of range for blob 0 (count: {0})", materials.record_count));
  // A record runs to the end of its database's data, the arrays behind the records included.
  const auto deck = bin.decode_r2p(0x00000100).value();
  // Records start 16 bytes into the data, so record 1, at 120 bytes a record, begins at 16 + 120.
  EXPECT_EQ(bin.record_at(deck.database, deck.record, 120)->size(), materials.data.size() - 16 - 120);
  // The caller's record size sets the position: 16 + 1 * 0x100000 is the 0x100010 in the message.
  EXPECT_EQ(bin.record_at(0, 1, 1u << 20).error().to_string(), "data extends beyond file at 0x100010");

  // An entry that is its own parent: the path stops after 100 names.
  const auto paths_at = 80 + get(bytes, 88);
  // An entry holds its own id in its first 8 bytes and its parent's in the next 8, so copying one
  // over the other closes the loop.
  put(bytes, paths_at + 8, get(bytes, paths_at), 8);
  auto looped = AssetsBin::parse(bytes).value();
  const auto path = looped.full_path(0, looped.build_path_id_index());
  // 100 names are joined by 99 slashes.
  EXPECT_EQ(std::count(path.begin(), path.end(), '/'), 99);
}

}  // namespace
