#include "quillhaven/integrations/discord/posted_store.hpp"

#include "quillhaven/integrations/discord/party_key.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_files/full_disk.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <variant>

using namespace quillhaven::integrations::discord;
namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Python writes the store as the program lays it out: json.dumps(indent=2, ensure_ascii=False).
void python_writes(const fs::path& path, const std::string& python_dict) {
  const std::string command =
      "python3 -c 'import json,sys; open(sys.argv[1], \"w\", encoding=\"utf-8\").write("
      "json.dumps(" +
      python_dict + ", indent=2, ensure_ascii=False))' '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::ranges::sort(out);
  return out;
}

struct StoreFixture : ::testing::Test {
  krev_core::TempDir dir{"qh-posted"};
  fs::path file = dir.path() / "discord_parties_postees.json";
};

}  // namespace

TEST_F(StoreFixture, FirstPostWritesTheExactLayout) {
  PostedStore store(file);
  EXPECT_TRUE(store.needs_post("42"));
  store.mark_posted("42", "x.krevreplay");
  EXPECT_EQ(read_text(file), "{\n  \"parties\": {\n    \"42\": \"x.krevreplay\"\n  }\n}");
  EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"discord_parties_postees.json"}) << "no temporary file";
  EXPECT_FALSE(store.needs_post("42"));

  // Keys in byte order ("10" before "9"), labels with accents as UTF-8: what Python writes for the same map.
  store.mark_posted("9", "Océan.krevreplay");
  store.mark_posted("10", "b.krevreplay");
  store.mark_posted("42", "y.krevreplay");  // a re-post replaces its label
  const fs::path expected = dir.path() / "expected.json";
  python_writes(expected,
                "{\"parties\": {\"10\": \"b.krevreplay\", \"42\": \"y.krevreplay\", "
                "\"9\": \"Oc\\u00e9an.krevreplay\"}}");
  EXPECT_EQ(read_text(file), read_text(expected));
  EXPECT_EQ(posted_parties_text({}), "{\n  \"parties\": {}\n}");
}

TEST_F(StoreFixture, ClaimsLastUntilReleasedAndTheFileIsReadAnew) {
  python_writes(file, "{\"parties\": {\"7\": \"a.krevreplay\"}, \"other\": 1}");
  PostedStore store(file);
  EXPECT_FALSE(store.needs_post("7")) << "recorded by an earlier run";
  store.release("7");
  EXPECT_FALSE(store.needs_post("7")) << "released, but still in the file";

  EXPECT_TRUE(store.needs_post("8"));
  EXPECT_FALSE(store.needs_post("8")) << "claimed by the first answer";
  store.release("8");
  EXPECT_TRUE(store.needs_post("8"));

  store.claim("9");
  EXPECT_FALSE(store.needs_post("9"));

  // A second ask of a claimed key does not read the file: a file damaged meanwhile is not even noticed.
  write_text(file, "not json");
  EXPECT_FALSE(store.needs_post("8"));
  EXPECT_FALSE(fs::exists(dir.path() / "discord_parties_postees.json.bad"));

  // The empty key is a key like any other.
  python_writes(file, "{\"parties\": {\"7\": \"a.krevreplay\"}, \"other\": 1}");
  EXPECT_TRUE(store.needs_post(""));
  EXPECT_FALSE(store.needs_post(""));

  // The extra member goes at the next write; the older battle stays.
  store.mark_posted("11", "c.krevreplay");
  EXPECT_EQ(read_text(file), "{\n  \"parties\": {\n    \"11\": \"c.krevreplay\",\n    \"7\": \"a.krevreplay\"\n  }\n}");
}

TEST_F(StoreFixture, ReadsEveryFormTheRecordMayTake) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<PostedParties> parties;  // none: refused
  };
  const Case cases[] = {
      {"object", R"({"parties": {"1": "a"}})", PostedParties{{"1", "a"}}},
      {"no parties", R"({"other": {"1": "a"}})", PostedParties{}},
      {"array form", R"([{"1": "a", "2": "b"}])", PostedParties{{"1", "a"}, {"2", "b"}}},
      {"empty array", "[]", PostedParties{}},
      {"trailing white space", "{\"parties\": {}}\n\t ", PostedParties{}},
      {"escaped key", R"({"parties": {"caf\u00e9": "x"}})", PostedParties{{"caf\xC3\xA9", "x"}}},
      {"parties twice", R"({"parties": {"1": "a"}, "parties": {"2": "b"}})", std::nullopt},
      {"text after", R"({"parties": {}} x)", std::nullopt},
      {"label not text", R"({"parties": {"1": 5}})", std::nullopt},
      {"parties not an object", R"({"parties": [1]})", std::nullopt},
      {"not json", "parties", std::nullopt},
      {"empty file", "", std::nullopt},
      {"a number", "42", std::nullopt},
      {"comment", "{\"parties\": {}} // x", std::nullopt},
      {"two array elements", R"([{}, {}])", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_posted_parties(c.text);
    EXPECT_EQ(parsed.has_value(), c.parties.has_value()) << c.name;
    if (parsed && c.parties) {
      EXPECT_EQ(*parsed, *c.parties) << c.name;
    }
  }
}

TEST_F(StoreFixture, ADamagedFileIsKeptAsideAndNeverOverwritten) {
  qh_test::LogCapture log({"quillhaven::discord"});
  const std::string damaged = "{\"parties\": {\"1\": \"a.krevreplay\", ";  // cut short
  write_text(file, damaged);
  PostedStore store(file);
  EXPECT_TRUE(store.needs_post("2")) << "a damaged file counts as empty";
  EXPECT_EQ(read_text(dir.path() / "discord_parties_postees.json.bad"), damaged);
  store.mark_posted("2", "b.krevreplay");
  EXPECT_EQ(read_text(file), damaged) << "the earlier battles are not lost to an empty record";
  EXPECT_FALSE(store.needs_post("2")) << "the key stays claimed in memory";
  EXPECT_FALSE(log.messages().empty());

  // Something that cannot be read at all (a folder in its place) is left alone the same way.
  const fs::path folder = dir.path() / "folder.json";
  fs::create_directory(folder);
  PostedStore unreadable(folder);
  EXPECT_TRUE(unreadable.needs_post("3"));
  unreadable.mark_posted("3", "c.krevreplay");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(StoreFixture, AFailedWriteIsLoggedAndTheKeyStaysClaimed) {
  qh_test::LogCapture log({"quillhaven::discord"});
  PostedStore store(dir.path() / "missing-folder" / "discord_parties_postees.json");
  EXPECT_TRUE(store.needs_post("5"));
  store.mark_posted("5", "e.krevreplay");
  EXPECT_FALSE(store.needs_post("5"));
  ASSERT_EQ(log.messages().size(), 1U);
  EXPECT_TRUE(log.messages()[0].starts_with("discord : suivi des parties postees non ecrit : ")) << log.messages()[0];

  // Without a file the store answers yes once per key and writes nothing.
  PostedStore memory(std::nullopt);
  EXPECT_TRUE(memory.needs_post("6"));
  memory.mark_posted("7", "g.krevreplay");
  EXPECT_FALSE(memory.needs_post("6"));
  EXPECT_FALSE(memory.needs_post("7"));
}

TEST_F(StoreFixture, ADiskThatFillsDuringAWriteKeepsTheRecordedFile) {
  PostedStore store(file);
  store.mark_posted("1", "a.krevreplay");
  const std::string before = read_text(file);
  qh_test::LogCapture log({"quillhaven::discord"});
  {
    const qh_test::FullDiskBeyond full(before.size());
    store.mark_posted("2", std::string(300, 'b') + ".krevreplay");
  }
  EXPECT_EQ(read_text(file), before);
  EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"discord_parties_postees.json"}) << "no temporary file";
  ASSERT_EQ(log.messages().size(), 1U);
  EXPECT_TRUE(log.messages()[0].starts_with("discord : suivi des parties postees non ecrit : ")) << log.messages()[0];
  // The battle stays claimed in this run; the next run reads what was recorded before.
  EXPECT_FALSE(store.needs_post("2"));
  PostedStore next_run(file);
  EXPECT_FALSE(next_run.needs_post("1"));
  EXPECT_TRUE(next_run.needs_post("2"));
}

TEST_F(StoreFixture, LabelsThatAreNotUtf8AreWrittenReadably) {
  PostedStore store(file);
  store.mark_posted("\xEF\xBF\xBD key", "20260403_\xff\xfe%.krevreplay");
  store.mark_posted("42", "b.krevreplay");  // each later write still goes through
  const std::string read =
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\"))[\"parties\"]; "
      "sys.exit(0 if d == {\"\\ufffd key\": \"20260403_\\ufffd\\ufffd%.krevreplay\", \"42\": \"b.krevreplay\"} "
      "else 1)' '" +
      file.string() + "'";
  EXPECT_EQ(std::system(read.c_str()), 0);
}

TEST(PartyKey, SignedArenaIdOrTheFileName) {
  const std::pair<PartySource, std::string> cases[] = {
      {std::int64_t{-5}, "-5"},
      {std::int64_t{0}, "0"},
      {signed_arena_id(4242), "4242"},
      {signed_arena_id(0x7FFFFFFFFFFFFFFF), "9223372036854775807"},
      {signed_arena_id(0x8000000000000000), "-9223372036854775808"},
      {signed_arena_id(0xFFFFFFFFFFFFFFFF), "-1"},
      {fs::path("/r/20240101_120000_ship.krevreplay"), "20240101_120000_ship.krevreplay"},
      {fs::path("a.b.krevreplay"), "a.b.krevreplay"},
      {fs::path("/r/\u00DCber \u6D77.krevreplay"), "\u00DCber \u6D77.krevreplay"},
      {fs::path("/r/\xFF\xC3(\xE6\xB5.krevreplay"), "\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD.krevreplay"},
      {fs::path(""), ""},
      {fs::path("/"), ""},
      {fs::path("/r/.."), ""},
      {fs::path(".."), ""},
      {fs::path("/r/."), ""},
      {fs::path("/r/"), ""},
  };
  for (const auto& [source, key] : cases) {
    const auto* path = std::get_if<fs::path>(&source);
    EXPECT_EQ(party_key(source), key) << (path != nullptr ? path->string() : std::to_string(std::get<0>(source)));
  }
  // Python's lossy decoding of the same bytes agrees.
  const std::string python =
      "python3 -c 'import sys; sys.exit(0 if b\"\\xff\\xc3(\\xe6\\xb5.krevreplay\".decode(\"utf-8\", \"replace\")"
      " == \"\\ufffd\\ufffd(\\ufffd.krevreplay\" else 1)'";
  EXPECT_EQ(std::system(python.c_str()), 0);
}

TEST_F(StoreFixture, FindsTheBattlesThatEarlierVersionsRecorded) {
  // Battles are keyed by their arena id in signed decimal.
  const std::string command =
      "python3 -c 'import json,sys; ids=[4242, 2**63 - 1, 2**63, 2**64 - 7]; "
      "json.dump({\"parties\": {str(i - 2**64 if i >= 2**63 else i): \"r.krevreplay\" for i in ids}}, "
      "open(sys.argv[1], \"w\"), indent=2)' '" +
      file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  PostedStore store(file);
  for (const std::uint64_t id : {4242ULL, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, 0xFFFFFFFFFFFFFFF9ULL}) {
    EXPECT_FALSE(store.needs_post(party_key(signed_arena_id(id)))) << id;
  }
  EXPECT_TRUE(store.needs_post(party_key(signed_arena_id(4243))));
}
