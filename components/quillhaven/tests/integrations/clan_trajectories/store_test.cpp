/*
 * Exercises the JSON file that remembers which battles were sent, which replays are ignored and
 * which builds were not found. The text tests cover parsing and serializing alone; the file tests
 * record through the public functions and then look at the bytes, the folder and the log. A
 * recording starts from what the file already holds and writes the whole state back, so the tests
 * check that earlier entries survive damage, a full disk and parallel writers, or that their text
 * is at least kept aside.
 */
#include "quillhaven/integrations/clan_trajectories/store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_files/full_disk.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_run/output.hpp"

namespace quillhaven::integrations::clan_trajectories {
namespace {

namespace fs = std::filesystem;

// A file that cannot be read gives a marker text, so a comparison fails with a readable message
// instead of stopping on an empty result.
std::string read(const fs::path& path) { return krev_core::read_file_text(path).value_or("<none>"); }
// Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
// statement, so the next read sees the full text.
void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

class StoreFile : public testing::Test {
 protected:
  // Must stay declared before file, whose initializer uses dir. The fixture is built anew for each
  // test, so the store does not exist until a test writes it.
  krev_core::TempDir dir{"qh-clan-store"};
  fs::path file = dir.path() / std::string(kStoreFileName);
};

TEST_F(StoreFile, FirstRecordingWritesTheLayoutPythonWrites) {
  EXPECT_EQ(serialize_clan_trajectoires_state({}),
            "{\n  \"parties\": {},\n  \"ignores\": [],\n  \"builds_introuvables\": []\n}");

  mark_clan_party_sent(file, "123", "20260405_201530_clan_battle_Skua.krevreplay");
  EXPECT_EQ(read(file),
            "{\n  \"parties\": {\n    \"123\": \"20260405_201530_clan_battle_Skua.krevreplay\"\n  },\n"
            "  \"ignores\": [],\n  \"builds_introuvables\": []\n}");
  // The same battle id again replaces the file name, so the first name is no longer found by
  // contains_file below.
  mark_clan_party_sent(file, "123", "other.krevreplay");
  mark_clan_party_sent(file, "9", "nine.krevreplay");
  // Ids are sorted as text, not as numbers: 10 comes before 123, and 9 comes last.
  mark_clan_party_sent(file, "10", "ten \"é\"\t\x01.krevreplay");
  mark_clan_replay_ignored(file, "refused.krevreplay");
  set_clan_build_not_found(file, 900, true);
  // The largest unsigned 32-bit value must survive the round trip; one more is damage, as
  // DamagedTexts shows.
  set_clan_build_not_found(file, 4294967295U, true);
  set_clan_build_not_found(file, 70, true);
  set_clan_build_not_found(file, 70, false);

  const auto state = ClanTrajectoiresState::load(file);
  EXPECT_EQ(state.parties,
            (std::map<std::string, std::string>{
                {"10", "ten \"é\"\t\x01.krevreplay"}, {"123", "other.krevreplay"}, {"9", "nine.krevreplay"}}));
  EXPECT_TRUE(state.contains_party("9"));
  EXPECT_TRUE(state.contains_file("other.krevreplay"));
  EXPECT_FALSE(state.contains_file("20260405_201530_clan_battle_Skua.krevreplay"));
  EXPECT_TRUE(state.is_ignored("refused.krevreplay"));
  EXPECT_TRUE(state.build_not_found(900));
  EXPECT_FALSE(state.build_not_found(70));

  // CPython's own pretty printer, given the members in the store's order, writes the same bytes.
  const std::string script =
      "import json,sys\n"
      "d={'parties':{'10':'ten \"\\u00e9\"\\t\\x01.krevreplay','123':'other.krevreplay','9':'nine.krevreplay'},"
      "'ignores':['refused.krevreplay'],'builds_introuvables':[900,4294967295]}\n"
      "sys.stdout.write(json.dumps(d,indent=2,ensure_ascii=False))\n";
  // Python dictionaries keep insertion order, so the script lists the ids in the order of the C++
  // map. It prints with stdout.write, which adds no newline, as the store has none at its end
  // either.
  EXPECT_EQ(qh_test::program_output({"/usr/bin/python3", "-c", script}), read(file));
  EXPECT_FALSE(fs::exists(dir.path() / "clan_trajectoires_envoyees.json.bad"));
}

TEST(StoreText, ReadingIsTolerantOfMissingAndOtherMembers) {
  // Parses and serializes again, so one comparison shows both what was accepted and how it was
  // normalized: unknown members vanish, missing ones come back empty.
  const auto state = [](std::string_view text) {
    auto parsed = parse_clan_trajectoires_state(text);
    return parsed ? serialize_clan_trajectoires_state(*parsed) : "damaged: " + parsed.error();
  };
  const auto one_party =
      "{\n  \"parties\": {\n    \"1\": \"a\"\n  },\n  \"ignores\": [],\n  \"builds_introuvables\": []\n}";
  EXPECT_EQ(state(R"({"parties":{"1":"a"},"autre":{"x":[1,{"y":null}],"z":"t"}})"), one_party);
  EXPECT_EQ(state(" \n\t{ \"autre\" : 1 , \"parties\" : { \"1\" : \"a\" } } \n"), one_party);
  EXPECT_EQ(state(R"({"ignores":["x"]})"),
            "{\n  \"parties\": {},\n  \"ignores\": [\n    \"x\"\n  ],\n  \"builds_introuvables\": []\n}");
  EXPECT_EQ(state(R"([{"1":"a"}])"), one_party) << "the array form, its elements in member order";
  EXPECT_EQ(state(R"([{},[],[5]])"),
            "{\n  \"parties\": {},\n  \"ignores\": [],\n  \"builds_introuvables\": [\n    5\n  ]\n}");
  EXPECT_EQ(state("[]"), serialize_clan_trajectoires_state({}));
  // Repeated entries merge and come out sorted, so b, a, b becomes a, b. A repeated key, in
  // contrast, counts as damage.
  EXPECT_EQ(state(R"({"ignores":["b","a","b"]})"),
            "{\n  \"parties\": {},\n  \"ignores\": [\n    \"a\",\n    \"b\"\n  ],\n  \"builds_introuvables\": []\n}");
}

TEST(StoreText, DamagedTexts) {
  // Tolerance ends at the known members: a wrong type, a null or a key given twice is damage, even
  // when both copies are empty or another member stands between them. 4294967296 is one past the
  // unsigned 32-bit range. The array form takes up to three elements, so a fourth is refused. An
  // empty text is damage as well, unlike a missing file.
  const std::vector<std::string> damaged = {
      R"({"parties":{},"parties":{}})",
      R"({"ignores":[],"autre":1,"ignores":[]})",
      R"({"builds_introuvables":[-1]})",
      R"({"builds_introuvables":[4294967296]})",
      R"({"builds_introuvables":[1.5]})",
      R"({"builds_introuvables":["1"]})",
      R"({"parties":{"1":2}})",
      R"({"parties":{"1":{"a":"b"}}})",
      R"({"parties":[]})",
      R"({"ignores":{}})",
      R"({"ignores":[["a"]]})",
      R"({"parties":null})",
      "\xEF\xBB\xBF{}",
      "{} {}",
      "{}x",
      "{",
      "",
      "null",
      "\"parties\"",
      R"([{},[],[],[]])",
      R"([1])",
      "{\"ignores\":[\"\xFF\"]}",
  };
  for (const auto& text : damaged) EXPECT_FALSE(parse_clan_trajectoires_state(text)) << text;
}

TEST_F(StoreFile, ADamagedStoreIsKeptAsideAndTheNextRecordingStartsAFreshOne) {
  // A store that does not exist yet reads as an empty state, not as an error.
  EXPECT_EQ(read_clan_trajectoires_state(file).value(), ClanTrajectoiresState{});
  const fs::path bad = dir.path() / "clan_trajectoires_envoyees.json.bad";
  const std::string fresh =
      "{\n  \"parties\": {\n    \"2\": \"b.krevreplay\"\n  },\n  \"ignores\": [],\n  \"builds_introuvables\": []\n}";
  struct Case {
    const char* kind;
    std::string text;
  };
  const Case cases[] = {
      {"byte order mark", "\xEF\xBB\xBF{\"parties\":{\"1\":\"a.krevreplay\"}}"},
      {"key given twice", R"({"parties":{"1":"a.krevreplay"},"parties":{}})"},
      {"negative build number", R"({"parties":{"1":"a.krevreplay"},"builds_introuvables":[-3]})"},
      {"not JSON", "{\"parties\": {\"1\": \"a.krev"},
  };
  for (const auto& c : cases) {
    write(file, c.text);
    // Clears the copy left by the previous case, so that the check of bad below proves this case
    // made its own.
    fs::remove(bad);
    const auto read_back = read_clan_trajectoires_state(file);
    ASSERT_FALSE(read_back) << c.kind;
    EXPECT_EQ(read_back.error().kind, StoreReadError::Kind::Damaged) << c.kind;
    // load hides the damage behind an empty state, whereas the read above reports it. Neither may
    // touch the file, since the recording below must still find the damaged text to copy.
    EXPECT_EQ(ClanTrajectoiresState::load(file), ClanTrajectoiresState{}) << c.kind;

    qh_test::LogCapture logs({"quillhaven::clan_trajectoires"});
    mark_clan_party_sent(file, "2", "b.krevreplay");
    EXPECT_EQ(read(file), fresh) << c.kind;
    EXPECT_EQ(read(bad), c.text) << c.kind << ": the damaged text is kept";
    ASSERT_FALSE(logs.messages().empty()) << c.kind;
    EXPECT_TRUE(
        logs.messages().back().starts_with("trajectoires clan : suivi des envois endommage, copie dans "
                                           "clan_trajectoires_envoyees.json.bad et remplace : "))
        << logs.messages().back();
    EXPECT_TRUE(ClanTrajectoiresState::load(file).contains_party("2")) << c.kind << ": recorded from now on";
  }

  // Without its copy a damaged store is not overwritten: its text would be lost.
  const std::string damaged = cases[1].text;
  write(file, damaged);
  fs::remove(bad);
  // A folder with something in it occupies the name of the copy, so a file can neither be written
  // there nor renamed over it.
  fs::create_directories(bad / "inside");
  {
    qh_test::LogCapture logs({"quillhaven::clan_trajectoires"});
    mark_clan_party_sent(file, "3", "c.krevreplay");
    EXPECT_EQ(read(file), damaged);
    ASSERT_FALSE(logs.messages().empty());
    EXPECT_TRUE(logs.messages().back().starts_with("trajectoires clan : suivi des envois non ecrit : "))
        << logs.messages().back();
  }
  fs::remove_all(bad);
}

TEST_F(StoreFile, AStoreThatCannotBeReadIsLeftAlone) {
  // A store that cannot be read at all (here a folder in its place) is left alone.
  const fs::path folder = dir.path() / "folder.json";
  fs::create_directory(folder);
  EXPECT_EQ(read_clan_trajectoires_state(folder).error().kind, StoreReadError::Kind::Unreadable);
  // Unreadable differs from Damaged here: the update gives up and puts nothing aside, because
  // there is no text it could have judged.
  EXPECT_FALSE(update_clan_trajectoires_state(folder, [](ClanTrajectoiresState& s) { s.ignores.insert("x"); }));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(dir.path() / "folder.json.bad"));
}

TEST_F(StoreFile, ARecordingIntoAMissingFolderLogsAndLeavesNoFile) {
  qh_test::LogCapture logs({"quillhaven::clan_trajectoires"});
  const fs::path gone = dir.path() / "removed" / std::string(kStoreFileName);
  mark_clan_party_sent(gone, "1", "a.krevreplay");
  EXPECT_FALSE(fs::exists(gone.parent_path()));
  ASSERT_EQ(logs.events().size(), 1U);
  EXPECT_EQ(logs.events()[0].level, spdlog::level::warn);
  EXPECT_TRUE(logs.messages()[0].starts_with("trajectoires clan : suivi des envois non ecrit : "));
  // The message must be longer than its prefix, so that a reason follows.
  EXPECT_GT(logs.messages()[0].size(), std::string("trajectoires clan : suivi des envois non ecrit : ").size());
}

TEST_F(StoreFile, ADiskThatFillsDuringAWriteKeepsTheRecordedFile) {
  mark_clan_party_sent(file, "1", "a.krevreplay");
  const std::string before = read(file);
  qh_test::LogCapture logs({"quillhaven::clan_trajectoires"});
  {
    // The new text would hold party 1 plus a name of 311 bytes, so it cannot fit within the size
    // of the old text. The scope ends before the checks, which then run without the limit.
    const qh_test::FullDiskBeyond full(before.size());
    mark_clan_party_sent(file, "2", std::string(300, 'b') + ".krevreplay");
  }
  EXPECT_EQ(read(file), before);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), kStoreFileName) << "no temporary file left";
  }
  ASSERT_EQ(logs.messages().size(), 1U);
  EXPECT_TRUE(logs.messages()[0].starts_with("trajectoires clan : suivi des envois non ecrit : "))
      << logs.messages()[0];
  EXPECT_TRUE(ClanTrajectoiresState::load(file).contains_party("1"));
  EXPECT_FALSE(ClanTrajectoiresState::load(file).contains_party("2"));
}

TEST_F(StoreFile, ConcurrentRecordingsAllSurvive) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        // Ids run from 0 to 24, 100 to 124, 200 to 224 and 300 to 324, so none collide. If two
        // threads read the same state and both wrote it back, one id would be lost and the count
        // below would fall short of 100.
        mark_clan_party_sent(file, std::to_string(t * 100 + i), "r" + std::to_string(t) + ".krevreplay");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ClanTrajectoiresState::load(file).parties.size(), 100U);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), kStoreFileName) << "no temporary file left";
  }
}

TEST(StorePath, InTheApplicationDataFolder) {
  krev_core::TempDir dir{"qh-clan-appdata"};
  const char* before = std::getenv("APPDATA");
  // Copied at once, because the setenv call below may invalidate the pointer from getenv.
  const std::string saved = before ? before : "";
  ::setenv("APPDATA", dir.path().c_str(), 1);
  const auto path = clan_trajectoires_state_path();
  // The variable belongs to the whole process, so it is restored before the ASSERT, which would
  // leave the test early on failure. One that was unset is removed again, not left empty.
  if (before) {
    ::setenv("APPDATA", saved.c_str(), 1);
  } else {
    ::unsetenv("APPDATA");
  }
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, dir.path() / "Quillhaven" / "data" / "clan_trajectoires_envoyees.json");
  EXPECT_FALSE(fs::exists(*path)) << "computing the path touches no file";
}

}  // namespace
}  // namespace quillhaven::integrations::clan_trajectories
