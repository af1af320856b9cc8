// The builds index and build metadata read from TOML text, with positioned errors.

#include "krev_data_mgr/builds.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "krev_core/file_bytes.hpp"

namespace krev_data_mgr {
namespace {

// Shared input of several tests. `comment` is a key that BuildMetadata has no field for, so a read
// has to skip it and a save drops it. The plain keys must stand above `[files]`, because in TOML a
// key below a table header belongs to that table.
constexpr std::string_view kMetadata = R"(version = "14.1.0"
build = 123
materialized = false
comment = "ignored"

[files]
"content/GameParams.data" = "ab12"
"scripts/entities.xml" = "cd34"

[derived]
"game_params.rkyv" = "ef56"
)";

// What Python's own TOML reader makes of a document, as compact JSON.
std::string python_reading(std::string_view text) {
  // `dir` is declared before `pipe`, so at return pclose first waits for the Python process, and
  // the folder's own cleanup comes after that.
  krev_core::TempDir dir("qh-toml");
  const auto path = dir.path() / "doc.toml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(path) << text;
  const std::string command =
      "python3 -c 'import tomllib,json,sys; print(json.dumps(tomllib.load(open(sys.argv[1],\"rb\")), "
      "sort_keys=True))' " +
      path.string();
  // A failed popen gives a null pointer, for which unique_ptr does not call pclose. The result is
  // then an empty string, as it is when Python rejects the document, because its error output is
  // not captured. A comparison with expected JSON fails in both cases.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  // fgets takes at most 255 characters a time. A longer line arrives in pieces that are joined in
  // `out`, so the buffer size sets no limit on the document.
  std::array<char, 256> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

// Reads one full document and one with the two required keys alone. ASSERT guards the first
// access, because reading through an `expected` that holds an error is undefined.
TEST(BuildMetadataToml, ReadsTheFiveKeys) {
  const auto metadata = BuildMetadata::from_toml(kMetadata);
  ASSERT_TRUE(metadata) << metadata.error().to_string();
  EXPECT_EQ(metadata->version, "14.1.0");
  EXPECT_EQ(metadata->build, 123U);
  EXPECT_FALSE(metadata->materialized);
  EXPECT_EQ(metadata->files, (std::map<std::string, std::string>{{"content/GameParams.data", "ab12"},
                                                                 {"scripts/entities.xml", "cd34"}}));
  EXPECT_EQ(metadata->derived, (std::map<std::string, std::string>{{"game_params.rkyv", "ef56"}}));
  // Python's reader sees the same document.
  EXPECT_EQ(python_reading(kMetadata),
            "{\"build\": 123, \"comment\": \"ignored\", \"derived\": {\"game_params.rkyv\": \"ef56\"}, \"files\": "
            "{\"content/GameParams.data\": \"ab12\", \"scripts/entities.xml\": \"cd34\"}, \"materialized\": false, "
            "\"version\": \"14.1.0\"}\n");

  // 4294967295 is the largest 32-bit value and must fit. The flag and both tables are left out,
  // which reads as false and as two empty maps, and the single-quoted version shows that literal
  // strings are taken too.
  const auto minimal = BuildMetadata::from_toml("version = '1.0'\nbuild = 4294967295\n");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->build, 4294967295U);
  EXPECT_TRUE(minimal->files.empty() && minimal->derived.empty() && !minimal->materialized);
}

// Each document has one defect, and the error must point to it by a line number that starts at 1,
// by the quoted line or by the key's name.
TEST(BuildMetadataToml, MisfitsNameTheirLine) {
  struct Case {
    std::string_view text;
    // Optional because the error's own `line` is optional. Each case here expects a number.
    std::optional<std::uint32_t> line;
    std::string_view shown;  // part of the message
  };
  const Case cases[] = {
      {"version = \"1\"\n", 1, "missing field `build`"},
      {"version = \"1\"\n\nbuild = -1\n", 3, "3 | build = -1"},
      {"version = \"1\"\nbuild = 4294967296\n", 2, "expected u32"},
      {"version = \"1\"\nbuild = \"7\"\n", 2, "invalid type for `build`: string"},
      {"version = \"1\"\nbuild = 7\nmaterialized = \"yes\"\n", 3, "3 | materialized = \"yes\""},
      {"version = \"1\"\nbuild = 7\n[files]\na = \"x\"\nb = 5\n", 5, "`files.b`"},
      {"version = \"1\"\nbuild = = 7\n", 2, "TOML parse error at line 2"},
  };
  for (const auto& c : cases) {
    const auto metadata = BuildMetadata::from_toml(c.text);
    // `error()` may be read only when there is no value, so an unexpected success has to end the
    // test here.
    ASSERT_FALSE(metadata) << c.text;
    EXPECT_EQ(metadata.error().line, c.line) << c.text;
    // The error keeps the complete document, not just the line it quotes.
    EXPECT_EQ(metadata.error().source, c.text);
    // Only a part of the message is looked for, so the wording around it can change without
    // touching the table.
    EXPECT_NE(metadata.error().to_string().find(c.shown), std::string::npos) << metadata.error().to_string();
  }
}

// Covers the index reader alone, without files: a good index, two spellings of an empty one, and
// two entries that do not fit.
TEST(BuildsIndexToml, EntriesAndErrors) {
  // `extra` is unknown and must be skipped without losing its entry. `dumped_at` is a plain string
  // to the reader, so the seven fraction digits and the zone name in brackets have to come back
  // unchanged.
  constexpr std::string_view kIndex = R"([[builds]]
version = "14.1.0"
build = 123
dir = "14.1.0_123"
dumped_at = "2025-03-14T09:26:53.5897932+01:00[Europe/Paris]"
extra = 1

[[builds]]
version = "14.2.0"
build = 456
dir = "14.2.0_456"
dumped_at = "2025-04-01T10:00:00+00:00[UTC]"
)";
  const auto index = BuildsIndex::from_toml(kIndex);
  ASSERT_TRUE(index) << index.error().to_string();
  ASSERT_EQ(index->builds.size(), 2U);
  // BuildEntry is filled in the order version, build, dir, dumped_at. Three of them are strings,
  // so swapping two would still compile.
  EXPECT_EQ(index->builds[0],
            (BuildEntry{"14.1.0", 123, "14.1.0_123", "2025-03-14T09:26:53.5897932+01:00[Europe/Paris]"}));
  EXPECT_EQ(index->builds[1].build, 456U);

  // An `expected` equals a plain value only when it holds one, so these lines check success and
  // content together. An empty list and a document without `builds` both mean an empty index.
  EXPECT_EQ(BuildsIndex::from_toml("builds = []\n"), BuildsIndex{});
  EXPECT_EQ(BuildsIndex::from_toml("other = 1\n"), BuildsIndex{});

  // `dir = 3` is the fourth line of the document, counting the `[[builds]]` header as the first.
  const auto wrong = BuildsIndex::from_toml("[[builds]]\nversion = \"1\"\nbuild = 2\ndir = 3\ndumped_at = \"x\"\n");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().line, 4U);
  EXPECT_NE(wrong.error().to_string().find("4 | dir = 3"), std::string::npos) << wrong.error().to_string();
  // The entry stops after `build`, so `dir` and `dumped_at` are both absent. The message must name
  // `dir`.
  const auto incomplete = BuildsIndex::from_toml("[[builds]]\nversion = \"1\"\nbuild = 2\n");
  ASSERT_FALSE(incomplete);
  EXPECT_NE(incomplete.error().message.find("missing field `dir`"), std::string::npos);
}

namespace fs = std::filesystem;

// Reads the exact bytes, with no newline translation. A file that cannot be opened gives an empty
// string and no error, so comparing with a non-empty text also proves that the file exists.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Creates missing parent folders, then truncates and rewrites the file in place. Unlike a save
// that renames, this changes the bytes seen through other hard links to the same file.
void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Lists files and folders alike by their last name part. The order of a directory iterator is
// unspecified, hence the sort. A missing folder throws.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// Keys may have several parts and folder names exactly one. Both rules refuse backslashes and
// drive prefixes on every platform, because an index or a metadata file can be carried to another
// system.
TEST(BuildPaths, KeysAndFolderNamesThatStayInsideTheirFolder) {
  for (std::string_view bad : {"", "/etc/passwd", "a//b", "a/", "./a", "a/./b", "a/..", "..", "../../x", "a\\b",
                               "\\\\server\\x", "C:x", "C:\\x", "a:b"}) {
    EXPECT_FALSE(is_safe_relative_key(bad)) << bad;
    // `{:?}` writes the key in double quotes with escapes, so `a\b` becomes `"a\\b"` and TOML
    // reads the original key back. The document is therefore valid TOML, and the refusal comes
    // from the key rule and not from the syntax.
    const std::string document = fmt::format("version = '1'\nbuild = 1\n[derived]\n{:?} = 'ab'\n", bad);
    EXPECT_FALSE(BuildMetadata::parse(document)) << document;
    // `{{` and `}}` print single braces. This gives `files` as an inline table, so the rule is
    // tried on both tables and on both ways to write one.
    const std::string files = fmt::format("version = '1'\nbuild = 1\nfiles = {{ {:?} = 'ab' }}\n", bad);
    EXPECT_FALSE(BuildMetadata::parse(files)) << files;
  }
  // The explicit length keeps the zero byte inside the view. Built from the literal alone, the
  // view would end after `a`.
  EXPECT_FALSE(is_safe_relative_key(std::string_view("a\0b", 3)));
  // Dots are refused only when a whole part is `.` or `..`. In `a..b` and `...` they belong to an
  // ordinary name.
  for (std::string_view good : {"content/GameParams.data", "a..b", "...", "translations/en/LC_MESSAGES/x.mo"}) {
    EXPECT_TRUE(is_safe_relative_key(good)) << good;
    EXPECT_TRUE(BuildMetadata::parse(fmt::format("version = '1'\nbuild = 1\n[files]\n{:?} = 'ab'\n", good)));
  }

  for (std::string_view bad : {"", ".", "..", "a/b", "builds/14.1.0_1", "../x", "/x", "a\\b", "C:", "C:x", "x:y"})
    EXPECT_FALSE(is_plain_dir_name(bad)) << bad;
  // Two characters, the second a zero byte. Without the length this would test the plain name `a`.
  EXPECT_FALSE(is_plain_dir_name(std::string_view("a\0", 2)));
  // The cache's own names: replacing a build folder of that name would take the store or the index with it.
  for (std::string_view own : {"common", "COMMON", "vfs_common", "builds.toml", "Builds.TOML", "builds.toml.tmp",
                               "builds.toml.lock", "builds.toml.bad", "builds.toml.123.AbCdEf.tmp", ".lock", "...",
                               ".14.1.0_1.staging"})
    EXPECT_FALSE(is_plain_dir_name(own)) << own;
  // These come close to the reserved names without being one: `common_1` is not `common`, and `my
  // builds.toml` does not begin with `builds.toml`.
  for (std::string_view good : {"14.1.0_123", "a..b", "notes x", "common_1", "my builds.toml"})
    EXPECT_TRUE(is_plain_dir_name(good)) << good;
}

// Pins the saved text byte for byte, then reads it with `load` and with Python, so that the writer
// and the reader cannot drift together unnoticed.
TEST(BuildMetadataFile, WritesTheStatedLayoutThatReadsBackAsTheSameData) {
  krev_core::TempDir dir("qh-metadata");
  const auto path = dir.path() / "metadata.toml";
  auto read = BuildMetadata::parse(std::string(kMetadata) + "\n[files]\n");
  EXPECT_FALSE(read);  // a table given twice
  BuildMetadata metadata = *BuildMetadata::parse(kMetadata);
  // The rows come out in the byte order of std::map, where capitals sort before small letters:
  // `A.txt`, `a/c.txt`, `b.txt`. The order of this list does not matter.
  metadata.files = {{"b.txt", "11"}, {"a/c.txt", "22"}, {"A.txt", "33"}};
  ASSERT_TRUE(metadata.save(path));
  EXPECT_EQ(read_all(path),
            "version = \"14.1.0\"\nbuild = 123\nmaterialized = false\n\n[files]\n\"A.txt\" = \"33\"\n"
            "\"a/c.txt\" = \"22\"\n\"b.txt\" = \"11\"\n\n[derived]\n\"game_params.rkyv\" = \"ef56\"\n");
  EXPECT_EQ(BuildMetadata::load(path), metadata);  // `comment` is gone
  // A save works through a temporary file, and none may remain beside the result.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"metadata.toml"});

  // Texts that need escaping, checked by Python's reader.
  BuildMetadata odd{"1.\"q\"\\\t\x01\x7f é", 4294967295U, true, {{"x y/\"z\"", "h\n"}}, {}};
  ASSERT_TRUE(odd.save(path));
  EXPECT_EQ(BuildMetadata::load(path), odd);
  EXPECT_EQ(python_reading(read_all(path)),
            "{\"build\": 4294967295, \"derived\": {}, \"files\": {\"x y/\\\"z\\\"\": \"h\\n\"}, \"materialized\": "
            "true, \"version\": \"1.\\\"q\\\"\\\\\\t\\u0001\\u007f \\u00e9\"}\n");

  // A missing folder makes `load` report an error. BuildsIndex::load differs here and gives an
  // empty index.
  EXPECT_FALSE(BuildMetadata::load(dir.path() / "missing" / "metadata.toml"));
  // The byte 0xff cannot occur in UTF-8, so the document is refused although its two required keys
  // are fine.
  write_text(path, "version = \"1\"\nbuild = 1\n\xff = 2\n");
  EXPECT_FALSE(BuildMetadata::load(path));
}

// A reader that opens the file during a save should find the old text or the new one, never a
// mixture. The hard link makes the difference between a rename and a rewrite visible.
TEST(BuildMetadataFile, ReplacesTheFileInsteadOfWritingIntoIt) {
  krev_core::TempDir dir("qh-metadata");
  const auto path = dir.path() / "metadata.toml";
  write_text(path, "version = \"0\"\nbuild = 0\n");
  // A second name of the old file keeps the old bytes only when the new file took the name by a rename.
  fs::create_hard_link(path, dir.path() / "old");
  const BuildMetadata metadata{"14.1.0", 7, false, {}, {}};
  ASSERT_TRUE(metadata.save(path));
  // The old file still has its bytes under the second name, so the save did not write into it.
  EXPECT_EQ(read_all(dir.path() / "old"), "version = \"0\"\nbuild = 0\n");
  EXPECT_EQ(BuildMetadata::load(path), metadata);

  // A target that cannot be replaced fails without leaving a temporary file behind.
  fs::create_directories(dir.path() / "taken" / "metadata.toml" / "x");
  // Here `metadata.toml` is a folder with something in it, and a file cannot be renamed onto a
  // folder. The new text has already been written under a temporary name by then, so this is the
  // path that has to clean up.
  const auto failed = metadata.save(dir.path() / "taken" / "metadata.toml");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().to_string().find("Failed to rename"), std::string::npos) << failed.error().to_string();
  EXPECT_EQ(names_in(dir.path() / "taken"), std::vector<std::string>{"metadata.toml"});
}

// The quick reader takes only what the writer makes; every other text goes to the full document reader, and
// where the quick one reads, both agree.
TEST(BuildMetadataToml, TheQuickReaderAgreesWithTheDocumentReader) {
  // Ends just below the `[files]` header, so a case can append its rows directly. It matches the
  // written layout, which leaves the appended row as the only reason for a refusal.
  const std::string head = "version = \"14.1.0\"\nbuild = 7\nmaterialized = false\n\n[files]\n";
  // Starts with the blank line that the writer puts between the tables. A case without rows can
  // therefore join `head` and `tail` directly and still have the written form.
  const std::string tail = "\n[derived]\n\"d.rkyv\" = \"ef\"\n";
  // `quick` states whether from_written_toml takes the text. What the document reader makes of it
  // is not stated in the table, since some refused texts are valid TOML, such as unsorted keys,
  // and others are not, such as a build of `07`.
  const struct {
    std::string name;
    std::string text;
    bool quick;
  } cases[] = {
      {"written",
       BuildMetadata{"14.1.0",
                     123,
                     false,
                     {{"a/b.bin", "0123456789abcdef0123"}, {"bare-Key_1", "x"}, {"c d#e", "h#1"}},
                     {{"game_params.rkyv", "ef"}}}
           .to_toml(),
       true},
      {"written empty", BuildMetadata{"1", 0, true, {}, {}}.to_toml(), true},
      {"largest build", "version = \"1\"\nbuild = 4294967295\nmaterialized = true\n\n[files]\n\n[derived]\n", true},
      {"one key in both tables", head + "\"a\" = \"h\"\n\n[derived]\n\"a\" = \"h\"\n", true},
      {"build too large", "version = \"1\"\nbuild = 4294967296\nmaterialized = true\n\n[files]\n\n[derived]\n", false},
      {"leading zero", "version = \"1\"\nbuild = 07\nmaterialized = true\n\n[files]\n\n[derived]\n", false},
      {"signed build", "version = \"1\"\nbuild = +7\nmaterialized = true\n\n[files]\n\n[derived]\n", false},
      {"negative build", "version = \"1\"\nbuild = -7\nmaterialized = true\n\n[files]\n\n[derived]\n", false},
      {"repeated key", head + "\"a\" = \"1\"\n\"a\" = \"2\"\n" + tail, false},
      {"bare and quoted key", head + "a = \"1\"\n\"a\" = \"2\"\n" + tail, false},
      {"unsorted keys", head + "\"b\" = \"1\"\n\"a\" = \"2\"\n" + tail, false},
      {"escaped value", head + "\"a\" = \"x\\ty\"\n" + tail, false},
      {"escaped key", head + "\"a\\u0062\" = \"x\"\n" + tail, false},
      {"literal value", head + "\"a\" = 'x'\n" + tail, false},
      {"multi-line value", head + "\"a\" = \"\"\"x\"\"\"\n" + tail, false},
      {"key leaving the folder", head + "\"../x\" = \"h\"\n" + tail, false},
      {"absolute key", head + "\"/x\" = \"h\"\n" + tail, false},
      {"empty key", head + "\"\" = \"h\"\n" + tail, false},
      {"dotted key", head + "a.b = \"h\"\n" + tail, false},
      {"value not a string", head + "\"a\" = 1\n" + tail, false},
      {"comment", head + "\"a\" = \"h\" # note\n" + tail, false},
      {"nul in a value", head + std::string("\"a\" = \"x\0y\"\n", 13) + tail, false},
      {"non-ASCII version", "version = \"1 \xc3\xa9\"\nbuild = 1\nmaterialized = false\n\n[files]\n\n[derived]\n",
       false},
      {"invalid UTF-8", head + "\"a\" = \"\xff\"\n" + tail, false},
      {"CRLF", "version = \"1\"\r\nbuild = 1\r\nmaterialized = false\r\n\r\n[files]\r\n\r\n[derived]\r\n", false},
      {"no final newline", head + tail.substr(0, tail.size() - 1), false},
      {"table twice", head + tail + "\n[files]\n", false},
      {"another table", head + tail + "\n[more]\n", false},
      {"flag not a boolean", "version = \"1\"\nbuild = 1\nmaterialized = 1\n\n[files]\n\n[derived]\n", false},
      {"cut in a row", head + "\"a\" = \"h", false},
      {"cut in a key", head + "\"a", false},
      {"no derived table", head + "\"a\" = \"h\"\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto quick = BuildMetadata::from_written_toml(c.text);
    const auto document = BuildMetadata::from_toml_document(c.text);
    // Checked in both directions: reading too much could let the quick reader disagree, and
    // refusing the writer's own output would send each saved file through the slower path.
    EXPECT_EQ(quick.has_value(), c.quick);
    // An agreement is demanded only where the quick reader gives a value. Its refusal says nothing
    // about whether the document is valid.
    if (quick) {
      ASSERT_TRUE(document) << document.error().to_string();
      EXPECT_EQ(*quick, *document);
    }
    // from_toml must look like the document reader from outside, whichever reader it used. For
    // unsorted keys the quick reader gives nothing, and the result still has to equal the document
    // reader's.
    const auto chosen = BuildMetadata::from_toml(c.text);
    ASSERT_EQ(chosen.has_value(), document.has_value());
    if (chosen) {
      EXPECT_EQ(*chosen, *document);
    } else {
      // The message must come from the document reader too, so a caller cannot tell that a quick
      // attempt came first.
      EXPECT_EQ(chosen.error().to_string(), document.error().to_string());
    }
  }
}

// Generated texts, most of them with nothing to escape and some with quotes, backslashes, control bytes and
// non-ASCII letters, are written as the document reader reads them back.
TEST(BuildMetadataToml, GeneratedTextsReadBackAsWritten) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(17);
  // Keys hold no backslash: a key must not name a folder of another system.
  const std::vector<std::string> odd = {"\"", "\t", "\n", "\x01", "\x1f", "\x7f", " ", "#", "\xc3\xa9", "\\"};
  // Builds a text of 1 to 12 random pieces, so it is never empty. With `key` set, the last entry
  // of `odd`, the backslash, is out of reach.
  const auto text = [&](std::string_view plain, bool key = false) {
    std::string out;
    // Decided once per text: about three in four hold plain characters alone, and in the others
    // about a third of the pieces come from `odd`.
    const bool escapes = random() % 4 == 0;
    for (auto n = 1 + random() % 12; n > 0; --n) {
      if (escapes && random() % 3 == 0) {
        // `odd` has ten entries. A value draws an index from 0 to 9, a key from 0 to 8, which is
        // why the backslash has to stay last in that list.
        out += odd[random() % (odd.size() - (key ? 1 : 0))];
      } else {
        out += plain[random() % plain.size()];
      }
    }
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    // The generator yields 32-bit numbers, so the build covers the whole range of the field, large
    // values included.
    BuildMetadata metadata{text("0123456789."), static_cast<std::uint32_t>(random()), random() % 2 == 0, {}, {}};
    // Up to five rows for each table. Two equal keys overwrite each other in the map, so a table
    // can end up with fewer.
    for (auto rows = random() % 6; rows > 0; --rows) {
      // One folder level, so that no key lies below another; no part is "." or "..".
      metadata.files[text("abc_-", true) + "/" + text("abc", true)] = text("0123456789abcdef");
      metadata.derived[text("xyz", true)] = text("0123456789abcdef");
    }
    const std::string written = metadata.to_toml();
    // PrintToString shows control bytes as escapes, which keeps a failing document readable in the
    // log.
    SCOPED_TRACE(::testing::PrintToString(written));
    // The full reader comes first, as the judge of what was written. from_toml then has to give
    // the same data by whichever reader it chooses.
    const auto read = BuildMetadata::from_toml_document(written);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, metadata);
    EXPECT_EQ(BuildMetadata::from_toml(written), metadata);
  }
}

// visit_referenced_hashes hands out the hashes without returning a BuildMetadata. This test ties
// it to `load`: the same files succeed, with the same hashes in the same order.
TEST(BuildMetadataFile, VisitingHashesReadsWhatLoadReads) {
  krev_core::TempDir dir("qh-metadata");
  const auto path = dir.path() / "metadata.toml";
  // The keys are given as `b`, `a`, but the map holds them sorted, so the visit must yield h1, h2,
  // h3.
  const BuildMetadata written{"1", 1, false, {{"b", "h2"}, {"a", "h1"}}, {{"z", "h3"}}};
  // In turn: the written form, the same data in another form, no tables at all, a key that leaves
  // the folder, and a value that is not UTF-8. The last two must fail in both functions.
  const std::string texts[] = {
      written.to_toml(),
      // Read through the document: unsorted and with a comment.
      "version = \"1\"\nbuild = 1\n[files]\nb = \"h2\" # x\na = \"h1\"\n[derived]\nz = \"h3\"\n",
      "version = \"1\"\nbuild = 1\n",
      "version = \"1\"\nbuild = 1\n[files]\n\"../a\" = \"h1\"\n",
      "version = \"1\"\nbuild = 1\n[files]\na = \"\xff\"\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    write_text(path, text);
    std::vector<std::string> hashes;
    // The result counts the rows of `[files]`, not the calls. For the first text the callback runs
    // three times and the result is 2.
    const auto files =
        BuildMetadata::visit_referenced_hashes(path, [&](std::string_view h) { hashes.emplace_back(h); });
    const auto loaded = BuildMetadata::load(path);
    ASSERT_EQ(files.has_value(), loaded.has_value());
    if (!loaded) {
      // A refused file must not have produced a single call. The visit therefore has to judge the
      // document before it hands out the first hash.
      EXPECT_TRUE(hashes.empty());
      continue;
    }
    EXPECT_EQ(*files, loaded->files.size());
    std::vector<std::string> expected;
    // Fixes the order: first `files`, then `derived`, each by key. A hash that several rows share
    // is expected once for each row.
    for (const auto* table : {&loaded->files, &loaded->derived})
      for (const auto& [key, hash] : *table) expected.push_back(hash);
    EXPECT_EQ(hashes, expected);
  }
  // `path` still holds the last text of the loop, the one with the invalid byte, so the result is
  // empty.
  EXPECT_EQ(BuildMetadata::visit_referenced_hashes(path, [](std::string_view) {}), std::nullopt);
  write_text(path, written.to_toml());
  EXPECT_EQ(BuildMetadata::visit_referenced_hashes(path, [](std::string_view) {}), 2U);
  EXPECT_FALSE(BuildMetadata::visit_referenced_hashes(dir.path() / "missing", [](std::string_view) {}));
}

// A file tree cannot hold a path both as a file and as a folder: "a/b" would open, but no listing would reach
// it. Such metadata does not read, through either reader, and neither does a load or a visit of its hashes.
TEST(BuildMetadataToml, RefusesAFileThatOtherFilesLieBelow) {
  // A finding from outside the project, byte for byte.
  constexpr std::string_view kFound =
      "version = \"1\"\nbuild = 1\nmaterialized = false\n\n[files]\n\"a\" = \"0123456789abcdef0123\"\n"
      "\"a/b\" = \"0123456789abcdef0124\"\n";
  // Goes through `to_toml`, which writes such a set of keys without objection. The refusal tested
  // here belongs to reading.
  const auto metadata_with = [](std::vector<std::string> files, std::vector<std::string> derived = {}) {
    BuildMetadata metadata{"1", 1, false, {}, {}};
    for (const auto& key : files) metadata.files.emplace(key, "0123456789abcdef0123");
    for (const auto& key : derived) metadata.derived.emplace(key, "0123456789abcdef0123");
    return metadata.to_toml();
  };
  // `refused` is empty for texts that must read. Otherwise it is a part of the message, with the
  // offending keys in quotes.
  struct Case {
    std::string what;
    std::string text;
    std::optional<std::string> refused;  // the key named in the message
  };
  // The keys sort by bytes, and `-` and `.` come before `/`. In `a`, `a-x`, `a.txt`, `a/b` the
  // file and the key below it are thus not neighbours, and comparing adjacent rows would miss the
  // clash. A shared start is no clash unless it ends at a slash: `a` and `ab/c` can both exist.
  // Keys in `derived` are not checked against each other.
  const std::vector<Case> cases = {
      {"the finding", std::string(kFound), "\"a\" is a file, but \"a/b\" lies below it"},
      {"the written form", metadata_with({"a", "a/b"}), "\"a/b\" lies below"},
      {"keys between the file and the one below it", metadata_with({"a", "a-x", "a.txt", "a/b"}), "\"a/b\" lies below"},
      {"deeper", metadata_with({"x/a", "x/a/b/c", "x/b"}), "\"x/a\" is a file"},
      {"a folder under a file of a folder", metadata_with({"a/b", "a/b/c"}), "\"a/b\" is a file"},
      {"siblings that share a start", metadata_with({"a-b", "ab", "a/b", "a/c"}), std::nullopt},
      {"names differing in case", metadata_with({"A", "a/b"}), std::nullopt},
      {"a longer folder name", metadata_with({"a", "ab/c"}), std::nullopt},
      {"derived files are no tree", metadata_with({"a/b"}, {"a", "a/b"}), std::nullopt},
  };
  krev_core::TempDir dir("qh-metadata");
  const auto path = dir.path() / "metadata.toml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = BuildMetadata::parse(c.text);
    write_text(path, c.text);
    const auto visited = BuildMetadata::visit_referenced_hashes(path, [](std::string_view) {});
    if (!c.refused) {
      ASSERT_TRUE(parsed) << parsed.error().to_string();
      EXPECT_TRUE(BuildMetadata::load(path));
      // The visit counts `files` alone, so the case with two derived rows still gives 1.
      EXPECT_EQ(visited, parsed->files.size());
      continue;
    }
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().message.find(*c.refused), std::string::npos) << parsed.error().message;
    EXPECT_TRUE(parsed.error().line.has_value());
    // The quick reader has to refuse as well. If it accepted the text, from_toml would return it
    // without asking the document reader.
    EXPECT_FALSE(BuildMetadata::from_written_toml(c.text));
    EXPECT_FALSE(BuildMetadata::load(path));
    EXPECT_FALSE(visited);
  }
}

// Both queries look through `files` and `derived` together. `h1` stands in three rows: it appears
// once in the set, while its paths come back as a, b, z although `b` was given first.
TEST(BuildMetadataFile, HashQueries) {
  const BuildMetadata metadata{"1", 1, false, {{"b", "h1"}, {"a", "h1"}, {"c", "h2"}}, {{"z", "h1"}, {"y", "h3"}}};
  EXPECT_EQ(metadata.referenced_hashes(), (std::unordered_set<std::string>{"h1", "h2", "h3"}));
  EXPECT_EQ(metadata.paths_with_hash("h1"), (std::vector<std::string>{"a", "b", "z"}));
  EXPECT_TRUE(metadata.paths_with_hash("h9").empty());
  const BuildMetadata shared{"1", 1, false, {{"a", "h"}, {"b", "h"}}, {{"c", "h"}}};
  EXPECT_EQ(shared.referenced_hashes().size(), 1U);
}

// `load` returns a plain index and has no way to report an error, so whatever cannot be read
// counts as empty. Code that must tell a broken index from an empty one has to use `parse`.
TEST(BuildsIndexFile, LoadsBadFilesAsEmpty) {
  krev_core::TempDir dir("qh-index");
  const auto path = dir.path() / "builds.toml";
  // The file does not exist yet at this point, which is the state of a new cache.
  EXPECT_EQ(BuildsIndex::load(path), BuildsIndex{});
  // One unusable entry empties the whole index. Among the cases are a missing `dumped_at`,
  // `builds` as a string, a key given twice and a negative build.
  for (std::string_view text : {"", "not toml [", "[[builds]]\nversion = '1'\nbuild = 1\ndir = 'd'\n", "builds = 'x'\n",
                                "[[builds]]\nversion = '1'\nversion = '2'\nbuild = 1\ndir = 'd'\ndumped_at = 'x'\n",
                                "[[builds]]\nversion = '1'\nbuild = -1\ndir = 'd'\ndumped_at = 'x'\n", "other = 1\n"}) {
    write_text(path, text);
    EXPECT_EQ(BuildsIndex::load(path), BuildsIndex{}) << text;
  }
  // An array of inline tables is the same data to TOML as `[[builds]]` blocks, and unknown keys
  // are skipped at both levels.
  write_text(path, "builds = [{version = '1', build = 5, dir = 'd', dumped_at = 'x', more = 1}]\nx = 2\n");
  EXPECT_EQ(BuildsIndex::load(path), (BuildsIndex{{{"1", 5, "d", "x"}}}));
}

TEST(BuildsIndexFile, SavesTheStatedLayout) {
  krev_core::TempDir dir("qh-index");
  // Neither `new` nor `folder` exists, so the save has to create both.
  const auto path = dir.path() / "new" / "folder" / "builds.toml";
  ASSERT_TRUE(BuildsIndex{}.save(path));
  // Without entries there is no `[[builds]]` header to write, so the empty list is spelled out.
  EXPECT_EQ(read_all(path), "builds = []\n");
  EXPECT_EQ(BuildsIndex::load(path), BuildsIndex{});

  // The second `dumped_at` is no time at all. It holds quotes and a backslash to show that the
  // field is escaped as free text.
  const BuildsIndex index{{{"14.1.0", 123, "14.1.0_123", "2025-03-14T09:26:53.5897932+01:00[Europe/Paris]"},
                           {"14.2.0", 456, "14.2.0_456", "a \"b\" \\ c"}}};
  ASSERT_TRUE(index.save(path));
  EXPECT_EQ(
      read_all(path),
      "[[builds]]\nversion = \"14.1.0\"\nbuild = 123\ndir = \"14.1.0_123\"\n"
      "dumped_at = \"2025-03-14T09:26:53.5897932+01:00[Europe/Paris]\"\n\n"
      "[[builds]]\nversion = \"14.2.0\"\nbuild = 456\ndir = \"14.2.0_456\"\ndumped_at = \"a \\\"b\\\" \\\\ c\"\n");
  EXPECT_EQ(BuildsIndex::load(path), index);
  EXPECT_EQ(python_reading(read_all(path)),
            "{\"builds\": [{\"build\": 123, \"dir\": \"14.1.0_123\", \"dumped_at\": "
            "\"2025-03-14T09:26:53.5897932+01:00[Europe/Paris]\", \"version\": \"14.1.0\"}, {\"build\": 456, \"dir\": "
            "\"14.2.0_456\", \"dumped_at\": \"a \\\"b\\\" \\\\ c\", \"version\": \"14.2.0\"}]}\n");
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"builds.toml"});
}

// The entries stay sorted by build, and the build number alone is the key of an entry.
TEST(BuildsIndexFile, UpsertAndFind) {
  BuildsIndex index;
  // The higher build goes in first, so the order checked below cannot come from the order of
  // insertion.
  index.upsert({"14.1.3", 300, "b", "t1"});
  index.upsert({"14.1.0", 100, "a", "t0"});
  ASSERT_EQ(index.builds.size(), 2U);
  EXPECT_EQ(index.builds.front().build, 100U);
  // The same build with another version replaces the entry as a whole and does not add a second
  // one.
  index.upsert({"14.9.9", 300, "c", "t2"});
  ASSERT_EQ(index.builds.size(), 2U);
  EXPECT_EQ(index.builds.back(), (BuildEntry{"14.9.9", 300, "c", "t2"}));
  // Puts the version back, so that the lookups below work on 14.1.0 with build 100 and 14.1.3 with
  // build 300.
  index.builds.back().version = "14.1.3";

  struct Case {
    std::uint32_t build;
    std::optional<std::string_view> version;
    std::optional<std::uint32_t> found;
    bool exact;
  };
  // An equal build wins whatever version is asked for, and counts as exact. Otherwise the version
  // must match, and the nearest build is taken: 199 is 99 away from 100 and 101 away from 300, so
  // it finds 100, while 201 finds 300. At 200 the distances are equal and the lower build wins.
  // Without a version there is no fallback.
  const Case cases[] = {
      {100, std::nullopt, 100, true},     {101, std::nullopt, std::nullopt, false},
      {199, "14.1", 100, false},          {201, "14.1", 300, false},
      {200, "14.1", 100, false},          {100, "15.0", 100, true},
      {4294967295U, "14", 300, false},    {0, "14.1.3", 300, false},
      {150, "14.2", std::nullopt, false}, {150, "", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto found = index.find(c.build, c.version);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.build << " " << c.version.value_or("-");
    if (!found) continue;
    EXPECT_EQ(found->entry->build, *c.found) << c.build;
    EXPECT_EQ(found->exact, c.exact) << c.build;
  }
  // An empty wanted version matches versions whose first part is empty, here `` and `.5`. Build 30
  // would be closest to 28, but its version `5` does not match, so 20 is chosen over 10.
  const BuildsIndex blank{{{"", 10, "x", "t"}, {".5", 20, "y", "t"}, {"5", 30, "z", "t"}}};
  EXPECT_EQ(blank.find(28, "")->entry->build, 20U);
}

// Versions are split at the dots, and the wanted parts must equal the leading parts as text.
// `14.1` therefore does not match `14.10`, nor `01` match `1`. A trailing dot adds an empty part:
// `14.` matches `14..1`, whose second part is empty, but not `14`, which has no second part.
TEST(BuildsIndexFile, VersionsMatchByLeadingParts) {
  struct Case {
    std::string_view version, wanted;
    bool matches;
  };
  const Case cases[] = {
      {"14.1.0", "14.1", true},   {"14.1.5", "14.1", true},   {"14.1.0", "14", true},        {"14.1.0", "14.1.0", true},
      {"14.1.0", "14.10", false}, {"14.1.0", "14.01", false}, {"14.1.0", "14.1.0.1", false}, {"", "", true},
      {".1", "", true},           {"1", "", false},           {"14..1", "14.", true},        {"14", "14.", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(version_matches(c.version, c.wanted), c.matches) << c.version << " " << c.wanted;
}

TEST(BuildsIndexFile, DataFolders) {
  const char* saved = std::getenv("APPDATA");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("APPDATA", "/home/u/AppData", 1);
  EXPECT_EQ(data_dir(), fs::path("/home/u/AppData/Quillhaven/data"));
  EXPECT_EQ(build_override_dir(0), fs::path("/home/u/AppData/Quillhaven/data/build_overrides/0"));
  EXPECT_EQ(build_override_dir(123), fs::path("/home/u/AppData/Quillhaven/data/build_overrides/123"));
  ::unsetenv("APPDATA");
  // The variable is read at each call, so removing it takes effect at once. Without it there is no
  // folder, and no fallback is made up.
  EXPECT_FALSE(data_dir());
  EXPECT_FALSE(build_override_dir(1));
  // Restores the environment for the tests that follow in this process. If the variable was not
  // set before, the unsetenv above has already left it that way.
  if (old) ::setenv("APPDATA", old->c_str(), 1);
}

// The cache starts with two usable build folders, three unusable ones and an index that does not
// read.
TEST(BuildsIndexWriter, KeepsAnInvalidIndexAndRebuildsItFromTheFolders) {
  krev_core::TempDir dir("qh-index");
  const auto cache = dir.path();
  // The comma operator creates the folder first and then yields the path for the save.
  ASSERT_TRUE((BuildMetadata{"14.0.0", 100, false, {}, {}}.save(
      (fs::create_directories(cache / "14.0.0_100"), cache / "14.0.0_100" / "metadata.toml"))));
  // The folder name says nothing about the version on purpose: the rebuilt entry must take the
  // version from the metadata and `dir` from the folder.
  ASSERT_TRUE((BuildMetadata{"13.9.0", 50, false, {}, {}}.save(
      (fs::create_directories(cache / "old_50"), cache / "old_50" / "metadata.toml"))));
  write_text(cache / "notes_x" / "readme.txt", "no metadata");
  write_text(cache / "broken_1" / "metadata.toml", "version = ");
  fs::create_directories(cache / "folder_2" / "metadata.toml");
  // `dumped_at` is missing, so the whole index is invalid although the rest of the entry is right.
  constexpr std::string_view kBad = "[[builds]]\nversion = '14.0.0'\nbuild = 100\ndir = '14.0.0_100'\n";
  write_text(cache / "builds.toml", kBad);

  ASSERT_TRUE(record_build(cache, {"14.1.0", 200, "14.1.0_200", "now"}));
  // The unreadable index is set aside byte for byte before a new one takes its name.
  EXPECT_EQ(read_all(cache / "builds.toml.bad"), kBad);
  // Uses `parse`, since `load` would turn an invalid result into an empty index and hide the
  // cause.
  const auto index = BuildsIndex::parse(read_all(cache / "builds.toml"));
  ASSERT_TRUE(index);
  // Two entries come from the folders and one from the call. The folders without metadata, with
  // broken metadata and with a folder of that name add nothing.
  ASSERT_EQ(index->builds.size(), 3U);
  EXPECT_EQ(index->builds[0].dir, "old_50");
  EXPECT_EQ(index->builds[0].version, "13.9.0");
  // The metadata holds no dump time, so the rebuild supplies one, written in UTC. The moment is
  // not fixed, hence only the ending is compared.
  EXPECT_TRUE(index->builds[0].dumped_at.ends_with("+00:00[UTC]")) << index->builds[0].dumped_at;
  EXPECT_EQ(index->builds[1].dir, "14.0.0_100");
  EXPECT_EQ(index->builds[2], (BuildEntry{"14.1.0", 200, "14.1.0_200", "now"}));

  // A valid index is kept as it is apart from the new entry.
  ASSERT_TRUE(record_build(cache, {"14.1.0", 200, "14.1.0_200", "later"}));
  const auto again = BuildsIndex::load(cache / "builds.toml");
  // No folder `14.1.0_200` was ever created, yet its entry stays. With a valid index the folders
  // are not consulted.
  ASSERT_EQ(again.builds.size(), 3U);
  EXPECT_EQ(again.builds[2].dumped_at, "later");
  EXPECT_EQ(read_all(cache / "builds.toml.bad"), kBad);

  // Forgetting goes through the same writer: only the named entries leave.
  ASSERT_TRUE(forget_builds(cache, {"old_50", "not_there"}));
  const auto forgotten = BuildsIndex::load(cache / "builds.toml");
  ASSERT_EQ(forgotten.builds.size(), 2U);
  EXPECT_EQ(forgotten.builds[0].dir, "14.0.0_100");
  EXPECT_EQ(forgotten.builds[1].dir, "14.1.0_200");
  // In a cache without an index, forgetting must succeed and must not create the file.
  krev_core::TempDir empty("qh-index");
  ASSERT_TRUE(forget_builds(empty.path(), {"old_50"}));
  EXPECT_FALSE(fs::exists(empty.path() / "builds.toml")) << "nothing to forget makes no index";
}

// Each record_build reads the index, changes it and writes it back. If two of these overlapped,
// the later write would drop the other's entry.
TEST(BuildsIndexWriter, ConcurrentWritersLoseNoEntry) {
  krev_core::TempDir dir("qh-index");
  constexpr int kWriters = 8;
  constexpr int kEach = 25;
  // Lets the threads begin together once all eight have been started, which makes overlapping
  // calls likely.
  std::latch start(kWriters);
  std::vector<std::thread> threads;
  for (int writer = 0; writer < kWriters; ++writer) {
    // `writer` is captured by value because the loop changes it while the threads run. The other
    // names outlive the joins below and can be shared.
    threads.emplace_back([&, writer] {
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        // Gives each call its own build from 0 to 199: writer 3 at step 4 records 79.
        const auto build = static_cast<std::uint32_t>(writer * kEach + i);
        EXPECT_TRUE(record_build(dir.path(), {"1.0.0", build, fmt::format("1.0.0_{}", build), "t"}));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto index = BuildsIndex::load(dir.path() / "builds.toml");
  ASSERT_EQ(index.builds.size(), static_cast<std::size_t>(kWriters * kEach));
  // The index is sorted by build, so entry i must hold build i. Together with the size this rules
  // out both a lost and a doubled entry.
  for (std::size_t i = 0; i < index.builds.size(); ++i) EXPECT_EQ(index.builds[i].build, i);
}

}  // namespace
}  // namespace krev_data_mgr
