/*
 * Checks the records kept as JSON under fixed settings keys, and the text form of file paths.
 * Values go in through the save functions or as raw text, and come back through the load
 * functions, which answer a faulty text with defaults and not with an error. Some checks read the
 * table through the sqlite3 shell, so they see the stored bytes without the library's own reader.
 * The skip-set tests also need real files, since whether a file is skipped depends on its present
 * content.
 */
#include "quillhaven_config/tables/records.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/path_text.hpp"
#include "krev_core/utf8.hpp"

#include "../support/migrated_db.hpp"
#include "qh_test_json/cpython.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace quillhaven_config::tables {
namespace {

using qh_test::sqlite3_shell;

using Db = qh_test::MigratedDb;

TEST(ExportDefaults, LoadsStoredChoicesAndFallsBackOnAnyFault) {
  Db db;
  EXPECT_EQ(load_export_defaults(db.pool), ExportDefaults{});
  // An empty optional marks a text that must fall back to the defaults. All three known members
  // are required, so leaving out `lod` rejects the other two choices with it; no part of a faulty
  // text is used.
  const std::pair<std::string_view, std::optional<ExportDefaults>> cases[] = {
      {R"({"contents":"Armor","lod":2,"texture_res":"Px1024","extra":[1]})",
       ExportDefaults{ExportContents::Armor, 2, TextureResolution::Px1024}},
      {R"({"contents":"Armor","texture_res":"Px1024"})", std::nullopt},
      {R"({"contents":"Armor","lod":2,"lod":3,"texture_res":"Px1024"})", std::nullopt},
      {R"({"contents":"Hull","lod":2,"texture_res":"Px1024"})", std::nullopt},
      {R"({"contents":"Armor","lod":-1,"texture_res":"Px1024"})", std::nullopt},
      {R"({"contents":"Armor","lod":1.5,"texture_res":"Px1024"})", std::nullopt},
      {R"({"contents":"Armor","lod":2,"texture_res":"Px1024"} x)", std::nullopt},
  };
  for (const auto& [stored, expected] : cases) {
    ASSERT_TRUE(db::upsert_setting(db.pool, EXPORT_DEFAULTS_KEY, stored));
    qh_test::LogCapture logs({"quillhaven_config::queries"});
    EXPECT_EQ(load_export_defaults(db.pool), expected.value_or(ExportDefaults{})) << stored;
    // A good text logs nothing and a faulty one logs exactly one event, so the fallback never
    // happens silently.
    EXPECT_EQ(logs.events().size(), expected ? 0u : 1u) << stored;
  }
}

TEST(ExportDefaults, StoresItsMembersInOrder) {
  Db db;
  ASSERT_TRUE(save_export_defaults(db.pool, ExportDefaults{}));
  // The trailing newline comes from the sqlite3 shell and is not part of the stored value.
  EXPECT_EQ(sqlite3_shell(db.path, "SELECT value FROM settings WHERE key = 'model_export_defaults';"),
            "{\"contents\":\"MeshAndArmor\",\"lod\":0,\"texture_res\":\"Full\"}\n");
}

TEST(ExportDefaults, WarningsNeverQuoteTheStoredText) {
  Db db;
  ASSERT_TRUE(db::upsert_setting(db.pool, EXPORT_DEFAULTS_KEY, "{\"contents\":\n \"secret-token\" oops}"));
  qh_test::LogCapture logs({"quillhaven_config::queries"});
  load_export_defaults(db.pool);
  ASSERT_EQ(logs.events().size(), 1u);
  EXPECT_EQ(logs.events()[0].message.find("secret"), std::string::npos) << logs.events()[0].message;
  EXPECT_NE(logs.events()[0].message.find("line 2 column"), std::string::npos) << logs.events()[0].message;
}

class StableUploadSkipsFiles : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, std::string_view content) {
    const auto path = dir_.path / name;
    // Opening the stream truncates the file, so a second write under the same name replaces the
    // content. The temporary stream closes at the end of the statement, before anything reads the
    // file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Builds the identity from the bytes given, so the path need not exist and the content may
  // differ from what is on disk.
  static ReplayFileIdentity identity_of(const std::filesystem::path& path, std::string_view content) {
    return ReplayFileIdentity::of(path, std::as_bytes(std::span(content.data(), content.size())));
  }
  qh_test::TempDir dir_;
};

TEST_F(StableUploadSkipsFiles, DigestsContentWithSha256) {
  // Digest of "abc" as sha256sum prints it.
  const auto id = identity_of("/x", "abc");
  EXPECT_EQ(id.content_digest[0], 0xba);
  EXPECT_EQ(id.content_digest[31], 0xad);
}

TEST_F(StableUploadSkipsFiles, KeepsOneIdentityPerPathAndNoticesChangedContent) {
  const auto path = write("a.krevreplay", "first");
  StableUploadSkips skips;
  // `record` returns whether the set changed, so the same identity gives false the second time.
  EXPECT_TRUE(skips.record(identity_of(path, "first")));
  EXPECT_FALSE(skips.record(identity_of(path, "first")));
  EXPECT_TRUE(skips.is_skipped(path));

  write("a.krevreplay", "second");
  // The path is still recorded, but the digest of the new content no longer matches. Recording it
  // again replaces the old identity, which keeps the count at one.
  EXPECT_FALSE(skips.is_skipped(path));
  EXPECT_TRUE(skips.record(identity_of(path, "second")));
  EXPECT_EQ(skips.entries.size(), 1u);
  EXPECT_TRUE(skips.is_skipped(path));

  std::filesystem::remove(path);
  // The entry is still in the set, but with the file gone there is no content to compare.
  EXPECT_FALSE(skips.is_skipped(path));
  EXPECT_FALSE(skips.is_skipped(dir_.path / "other.krevreplay"));
}

TEST_F(StableUploadSkipsFiles, InsertOnlyGrowsAndReadsThePairForm) {
  const auto path = write("a.krevreplay", "first");
  StableUploadSkips skips;
  EXPECT_TRUE(skips.insert(identity_of(path, "first")));
  EXPECT_FALSE(skips.insert(identity_of(path, "first")));
  write("a.krevreplay", "second");
  EXPECT_FALSE(skips.is_skipped(path));
  // Unlike `record`, `insert` keeps the earlier identity of the path, so two entries remain, and a
  // match with either is enough to skip the file.
  EXPECT_TRUE(skips.insert(identity_of(path, "second")));
  EXPECT_EQ(skips.entries.size(), 2u);
  EXPECT_TRUE(skips.is_skipped(path));

  // Digests of "abc" and "abd" as Python's hashlib gives them, written in the two-element form.
  const std::string pair_form =
      R"({"entries":[["/r/a",[186,120,22,191,143,1,207,234,65,65,64,222,93,174,34,35,176,3,97,163,150,23,122,156,180,16,255,97,242,0,21,173]],)"
      R"(["/r/a",[165,45,21,159,38,43,44,109,219,114,74,97,132,11,239,195,110,179,12,136,135,122,64,48,182,92,190,134,41,132,73,201]]]})";
  auto read = db::SettingJson<StableUploadSkips>::decode(pair_form);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->entries.size(), 2u);
  EXPECT_EQ(read->entries[0], identity_of("/r/a", "abc"));
  EXPECT_EQ(read->entries[1], identity_of("/r/a", "abd"));
}

TEST_F(StableUploadSkipsFiles, StoresAndReadsTheSet) {
  Db db;
  ASSERT_TRUE(save_stable_upload_skips(db.pool, StableUploadSkips{}));
  EXPECT_EQ(sqlite3_shell(db.path, "SELECT value FROM settings WHERE key = 'replay_stable_upload_skips';"),
            "{\"entries\":[]}\n");

  StableUploadSkips skips;
  skips.record(identity_of("/r/é.krevreplay", "x"));
  ASSERT_TRUE(save_stable_upload_skips(db.pool, skips));
  EXPECT_EQ(load_stable_upload_skips(db.pool), skips);

  // Both record forms, a repeated identity held once, and two digests of one path kept apart.
  std::string digest = "[0";
  // Builds the 32 numbers 0 to 30 and then 255, the largest value a byte can hold.
  for (int i = 1; i < 32; ++i) digest += "," + std::to_string(i == 31 ? 255 : i);
  digest += "]";
  const std::string a = R"({"path":"a","content_digest":)" + digest + "}";
  // Replaces the leading 0 with 9, which gives the same path a second digest.
  const std::string a_other = R"(["a",)" + std::string(digest).replace(1, 1, "9") + "]";
  // The outer array is the record in positional form, with `entries` as its only element. Of the
  // three entries inside, the repeated one is dropped and two remain.
  const auto decoded = db::SettingJson<StableUploadSkips>::decode(R"([[)" + a + "," + a + "," + a_other + R"(]])");
  ASSERT_TRUE(decoded) << decoded.error();
  const auto& read = *decoded;
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].content_digest[31], 255);
  EXPECT_EQ(read.entries[1].content_digest[0], 9);
  const auto written = db::SettingJson<StableUploadSkips>::encode(read).value();
  EXPECT_EQ(db::SettingJson<StableUploadSkips>::decode(written).value(), read);
  EXPECT_TRUE(qh_test::cpython_json_mismatches({written}).empty());

  // One number more than a digest holds, 33 in all; the next line keeps the count but raises the
  // last number to 256, which no byte can hold.
  const std::string too_long = std::string(digest).insert(1, "1,");
  const std::string too_big = std::string(digest).replace(digest.rfind("255"), 3, "256");
  // `entries` is required, so the empty array fails here, and `[[],[]]` has one element too many.
  // Each of these texts must load as the empty set.
  for (std::string broken :
       {std::string(R"({"entries":[{"path":"a","content_digest":[1,2]}]})"),
        std::string(R"({"entries":[{"path":"a"}]})"), std::string(R"({"other":[]})"),
        std::string(R"({"entries":[],"entries":[]})"), std::string(R"({"entries":null})"), std::string("[]"),
        std::string("[[],[]]"), std::string("null"), R"({"entries":[{"path":"a","content_digest":)" + too_long + "}]}",
        R"({"entries":[{"path":"a","content_digest":)" + too_big + "}]}"}) {
    ASSERT_TRUE(db::upsert_setting(db.pool, STABLE_UPLOAD_SKIPS_KEY, broken));
    EXPECT_EQ(load_stable_upload_skips(db.pool), StableUploadSkips{}) << broken;
  }
}

// The texts were worked out with Python's own UTF-8 codec: each byte outside a valid character, and each
// byte of a character of the escape range, is the character U+10FF00 + that byte.
TEST(PathText, EveryNameComesBackFromItsText) {
  // For example, byte 0xff becomes U+10FFFF, which is F4 8F BF BF in UTF-8. A name that already
  // contains such a character has its bytes escaped as well; otherwise it would share one text
  // with the name holding the raw byte. Some literals are split because a hex escape would swallow
  // a following `b` or `A` as another digit.
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"/r/b\xc3\xa9.krevreplay", "/r/b\xc3\xa9.krevreplay"},  // valid text is its own
      {"/r/a\xff"
       "b.krevreplay",
       "/r/a\xF4\x8F\xBF\xBF"
       "b.krevreplay"},
      {"\xed\xa0\x80", "\xF4\x8F\xBF\xAD\xF4\x8F\xBE\xA0\xF4\x8F\xBE\x80"},  // an encoded surrogate
      // U+10FF41 in the name itself, then the byte 0x41 that it would stand for.
      {"\xF4\x8F\xBD\x81"
       "A",
       "\xF4\x8F\xBF\xB4\xF4\x8F\xBE\x8F\xF4\x8F\xBE\xBD\xF4\x8F\xBE\x81"
       "A"},
      {"\xF4\x90\x80\x80", "\xF4\x8F\xBF\xB4\xF4\x8F\xBE\x90\xF4\x8F\xBE\x80\xF4\x8F\xBE\x80"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(path_to_text(c.path), c.text);
    EXPECT_EQ(path_from_text(c.text).native(), c.path);
  }
  // A text stored before, with U+FFFD for what it lost, reads as it is.
  EXPECT_EQ(path_from_text("/r/a\xEF\xBF\xBD").native(), "/r/a\xEF\xBF\xBD");
  // The fixed seed gives the same names on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int n = 0; n < 2000; ++n) {
    std::string bytes(random() % 12, '\0');
    // About a third of the bytes are forced to 0xF4, the lead byte of the escape range and of
    // values past U+10FFFF, which evenly spread bytes would seldom form.
    for (auto& b : bytes) b = static_cast<char>(random() % 3 == 0 ? 0xF4 : random() % 256);
    const std::string text = path_to_text(bytes);
    ASSERT_TRUE(krev_core::is_valid_utf8(text));
    ASSERT_EQ(path_from_text(text).native(), bytes);
  }
}

}  // namespace
}  // namespace quillhaven_config::tables
