/*
 * Checks what is stored about replay uploads against independent readers. Skip entries are encoded
 * to JSON and read by Python, then JSON written by Python is decoded here. The first-seen times go
 * through a migrated SQLite database that the sqlite3 command line tool inspects and alters from
 * outside. Both helpers start external programs, so python3 and sqlite3 must be on the path.
 */
#include "krev_core/temp_dir.hpp"
#include "quillhaven/state/upload_records/first_seen.hpp"
#include "quillhaven/state/upload_records/raw_upload_deadline.hpp"
#include "quillhaven_config/db/migrations.hpp"
#include "quillhaven_config/tables/records.hpp"

#include <gtest/gtest.h>

#include <cstdio>

using namespace quillhaven::state::upload_records;
using quillhaven_config::db::SettingJson;
using quillhaven_config::tables::ReplayFileIdentity;
using quillhaven_config::tables::StableUploadSkips;

namespace {

// The input goes into a temporary file whose name the script gets as sys.argv[1]. The script is
// wrapped in single quotes for the shell, so it must not contain one itself. If the pipe cannot be
// opened the result is empty.
std::string python(const std::string& script, const std::string& input) {
  // mkstemp writes the final name over the X characters, so this has to be a writable array and
  // not a string literal pointer.
  char name[] = "/tmp/qh-skips-XXXXXX";
  const int fd = ::mkstemp(name);
  ::write(fd, input.data(), input.size());
  ::close(fd);
  std::string out;
  FILE* pipe = ::popen(("python3 -c '" + script + "' " + name).c_str(), "r");
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) ::pclose(pipe);
  std::remove(name);
  return out;
}

}  // namespace

TEST(StableUploadSkipsSetting, StoredFormReadByPython) {
  StableUploadSkips skips;
  // Backslashes, quotes and a non-ASCII letter are the characters that JSON escaping could damage.
  ReplayFileIdentity identity{"C:\\Games\\\"quoted\" é.krevreplay", {}};
  // One non-zero byte between zeros shows both the order and that bytes are plain unsigned
  // numbers: the first three print as [0, 255, 0].
  identity.content_digest[1] = 255;
  skips.entries.push_back(identity);
  const auto text = SettingJson<StableUploadSkips>::encode(skips);
  ASSERT_TRUE(text);
  // Python sees the members in order, all 32 bytes (zeros included) and the path unchanged.
  const std::string seen = python(
      "import json,sys; v=json.load(open(sys.argv[1]), object_pairs_hook=lambda p: p); e=v[0][1][0]; "
      "print([k for k,_ in v], [k for k,_ in e], len(e[1][1]), e[1][1][:3]); print(e[0][1])",
      *text);
  EXPECT_EQ(seen, "['entries'] ['path', 'content_digest'] 32 [0, 255, 0]\n" + identity.path + "\n");
  EXPECT_EQ(SettingJson<StableUploadSkips>::decode(*text), skips);

  EXPECT_EQ(SettingJson<StableUploadSkips>::encode(StableUploadSkips{}), "{\"entries\":[]}");
  // Written by Python, read back here.
  const std::string from_python = python(
      "import json,sys; print(json.dumps({\"entries\": [{\"path\": \"a\\\\b\", \"content_digest\": "
      "list(range(32))}]}))",
      "");
  // The text still ends with the newline that print added, so the decoder has to accept trailing
  // whitespace.
  auto read = SettingJson<StableUploadSkips>::decode(from_python);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->entries.at(0).path, "a\\b");
  EXPECT_EQ(read->entries.at(0).content_digest[31], 31);
  // A record may be stored as the sequence of its fields; an empty one lacks `entries`.
  EXPECT_EQ(SettingJson<StableUploadSkips>::decode("[]").error(), "invalid length 0, expected struct StableUploadSkips");
  EXPECT_EQ(SettingJson<StableUploadSkips>::decode("1").error(), "invalid type: expected struct StableUploadSkips");
  // The message names the inner record, which shows that the error comes from the element and not
  // from the outer struct.
  EXPECT_EQ(SettingJson<StableUploadSkips>::decode("{\"entries\":[1]}").error(),
            "invalid type: expected struct ReplayFileIdentity");
}

// The second field is nanoseconds: 250'000'000 prints as .25 without trailing zeros, and 0 prints
// no fraction at all.
TEST(RawUploadDeadline, DebugFormIsRfc3339Utc) {
  EXPECT_EQ(debug_string(RawUploadDeadline{{1717237800, 0}}), "RawUploadDeadline(2024-06-01T10:30:00Z)");
  EXPECT_EQ(debug_string(RawUploadDeadline{{0, 250'000'000}}), "RawUploadDeadline(1970-01-01T00:00:00.25Z)");
}

namespace {

using quillhaven_config::db::DbPool;

// Member order matters: the path is built from the directory and the pool from the path.
// Destruction runs in reverse, so the pool goes before the directory.
struct AnchorDb {
  krev_core::TempDir dir{"qh-first-seen"};
  std::filesystem::path file = dir.path() / "app.db";
  DbPool pool = *DbPool::connect(file, {});
  AnchorDb() {
    auto conn = pool.acquire();
    EXPECT_TRUE(conn && quillhaven_config::db::run_migrations(**conn, quillhaven_config::db::migrations()));
  }
  // Runs in another process, so it sees only committed data. The statement stands in double quotes
  // for the shell and may therefore use single quotes only.
  std::string shell(const std::string& sql) const {
    std::string out;
    FILE* pipe = ::popen(("sqlite3 '" + file.string() + "' \"" + sql + "\"").c_str(), "r");
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return out;
  }
};

// Times are kept in whole seconds, so even the first call returns 1700000000 with its 123
// nanoseconds dropped. The later call gets that same stored time, not its own.
TEST(RawUploadFirstSeen, FirstSightStaysAndOutOfRangeGivesNow) {
  AnchorDb db;
  const auto first = record_raw_upload_first_seen(db.pool, "/r/a.krevreplay", krev_core::Instant{1700000000, 123});
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (krev_core::Instant{1700000000, 0}));
  const auto later = record_raw_upload_first_seen(db.pool, "/r/a.krevreplay", krev_core::Instant{1700000500, 9});
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, (krev_core::Instant{1700000000, 0}));
  EXPECT_EQ(db.shell("SELECT replay_path, first_seen FROM raw_upload_first_seen"), "/r/a.krevreplay|1700000000\n");

  db.shell("INSERT INTO raw_upload_first_seen VALUES ('/r/far', 253402207201)");
  const krev_core::Instant now{1700000900, 7};
  // The row exists but its value is not usable as a time, so the caller's now comes back
  // unchanged, including its 7 nanoseconds.
  EXPECT_EQ(record_raw_upload_first_seen(db.pool, "/r/far", now), now);

  // With the table gone the call must report failure instead of falling back to now.
  db.shell("DROP TABLE raw_upload_first_seen");
  EXPECT_FALSE(record_raw_upload_first_seen(db.pool, "/r/a.krevreplay", now));
}

}  // namespace
