#include "quillhaven/integrations/discord/discord.hpp"

#include "quillhaven/integrations/discord/party_key.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/local_http_server.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <variant>

using namespace quillhaven::integrations::discord;
namespace fs = std::filesystem;

namespace {

std::string status_text(std::string_view key) {
  auto status = quillhaven::state::discord_status::discord_post_status(key);
  if (!status) return "<none>";
  if (std::holds_alternative<ManualPostStatus::Posted>(status->value)) return "<posted>";
  if (std::holds_alternative<ManualPostStatus::InProgress>(status->value)) return "<posting>";
  return std::get<ManualPostStatus::Failed>(status->value).message;
}

PostReplay fixed(PostOutcome text, PostOutcome video) {
  return [=](const DiscordPostData&) { return PostOutcomes{text, video}; };
}

}  // namespace

TEST(ManualPost, OutcomesBecomeStatusesAndPostedRecords) {
  struct Case {
    const char* key;
    PostOutcome text;
    PostOutcome video;
    const char* status;
    bool posted;
  };
  const Case cases[] = {
      {"101", {}, std::unexpected(std::string("e")), "posté en partie : e", true},
      {"102", std::unexpected(std::string("a")), std::unexpected(std::string("b")), "a ; b", false},
      {"103", {}, {}, "<posted>", true},
      {"104", std::unexpected(std::string("a")), {}, "posté en partie : a", true},
      // An empty failure text still counts as a failure and keeps its place before the separator.
      {"105", std::unexpected(std::string()), std::unexpected(std::string("b")), " ; b", false},
  };
  krev_core::TempDir dir{"qh-discord"};
  auto store = PostedStore::load(dir.path() / "discord_parties_postees.json");
  for (const auto& c : cases) {
    store->insert(c.key);  // as the starter does
    discord_manual_post_thread(
        {{"https://discord.test/api/webhooks/1/tok", "{}", {}}, c.key, std::string(c.key) + ".krevreplay"},
        fixed(c.text, c.video), *store);
    EXPECT_EQ(status_text(c.key), c.status) << c.key;
    EXPECT_EQ(store->contains(c.key), c.posted) << c.key;
  }
  // The file holds exactly the posted battles and reads back.
  auto reread = PostedStore::load(dir.path() / "discord_parties_postees.json");
  EXPECT_TRUE(reread->contains("101") && reread->contains("103") && reread->contains("104"));
  EXPECT_FALSE(reread->contains("102"));
}

TEST(ManualPost, NoticeNeverHoldsTheWebhookAddress) {
  qh_test::LocalHttpServer server([](const qh_test::HttpRequest&) {
    return qh_test::HttpReply{400, "{\"message\": \"bad\"}", "application/json"};
  });
  const std::string webhook = server.url("/api/webhooks/42/SECRETTOKEN?wait=true");
  krev_core::TempDir dir{"qh-discord"};
  auto store = PostedStore::load(dir.path() / "p.json");

  discord_manual_post_thread({{webhook, "{\"content\":\"x\"}", dir.path() / "none.mp4"}, "201", "a.krevreplay"},
                             &post_replay_to_discord, *store);
  const std::string text = status_text("201");
  EXPECT_NE(text.find("message Discord refusé (HTTP 400)"), std::string::npos) << text;
  EXPECT_EQ(text.find("SECRETTOKEN"), std::string::npos) << text;

  // A failure text that quotes the address (a stand-in poster here) is scrubbed too.
  const std::string quoted = "POST " + webhook + " failed; token /api/webhooks/42/SECRETTOKEN?wait=true";
  discord_manual_post_thread({{webhook, "{}", {}}, "202", "b.krevreplay"},
                             fixed(std::unexpected(quoted), std::unexpected(std::string("x"))), *store);
  EXPECT_EQ(status_text("202").find("SECRETTOKEN"), std::string::npos) << status_text("202");
  EXPECT_EQ(status_text("202").find("42"), std::string::npos) << status_text("202");

  discord_manual_post_thread({{"http://127.0.0.1:9/api/webhooks/42/SECRETTOKEN", "{}", {}}, "203", "c.krevreplay"},
                             &post_replay_to_discord, *store);
  EXPECT_TRUE(status_text("203").starts_with("message Discord non envoyé (")) << status_text("203");
  EXPECT_EQ(status_text("203").find("SECRETTOKEN"), std::string::npos);
}

TEST(ManualPost, PostsTheMessageThenTheVideo) {
  qh_test::LocalHttpServer server([](const qh_test::HttpRequest&) { return qh_test::HttpReply{204, ""}; });
  krev_core::TempDir dir{"qh-discord"};
  std::ofstream(dir.path() / "battle.mp4", std::ios::binary) << "MP4DATA";
  const auto outcomes = post_replay_to_discord(
      {server.url("/api/webhooks/1/t"), "{\"content\":\"Victoire\"}", dir.path() / "battle.mp4"});
  EXPECT_TRUE(outcomes.text && outcomes.video);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].body, "{\"content\":\"Victoire\"}");
  EXPECT_NE(requests[1].body.find("filename=\"battle.mp4\""), std::string::npos);
  EXPECT_NE(requests[1].body.find("MP4DATA"), std::string::npos);

  auto too_big = post_replay_to_discord({server.url("/w"), "{}", dir.path() / "battle.mp4", 3});
  EXPECT_EQ(too_big.video, PostOutcome(std::unexpected(std::string("vidéo trop lourde pour Discord"))));
}

TEST(ManualPost, APanickingPostLeavesNoBattleStuck) {
  krev_core::TempDir dir{"qh-discord"};
  auto store = PostedStore::load(dir.path() / "p.json");
  store->insert("301");
  EXPECT_THROW(discord_manual_post_thread(
                   {{"https://w/x", "{}", {}}, "301", "r"},
                   [](const DiscordPostData&) -> PostOutcomes { throw std::runtime_error("boom"); }, *store),
               std::runtime_error);
  EXPECT_FALSE(store->contains("301"));
  EXPECT_EQ(status_text("301"), "publication interrompue");
}

TEST(PostedRecord, NamesThatAreNotUtf8AreKeptAndNeverStopLaterWrites) {
  krev_core::TempDir dir{"qh-discord"};
  const fs::path file = dir.path() / "discord_parties_postees.json";
  {
    auto store = PostedStore::load(file);
    store->mark_posted("\xff key", "20260403_\xff\xfe%.krevreplay");
    store->mark_posted("42", "b.krevreplay");  // each later write still goes through
  }
  // Python reads the file as UTF-8 JSON and the NUL-marked texts as percent-encoded bytes.
  const std::string read =
      "python3 -c 'import json,sys,urllib.parse as u; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
      "b=lambda s: u.unquote_to_bytes(s[1:]) if s.startswith(chr(0)) else s.encode(); "
      "sys.exit(0 if {b(k): b(v) for k, v in d.items()} == "
      "{b\"\\xff key\": b\"20260403_\\xff\\xfe%.krevreplay\", b\"42\": b\"b.krevreplay\"} else 1)' '" +
      file.string() + "'";
  EXPECT_EQ(std::system(read.c_str()), 0);

  // Read back to the same bytes, and written again unchanged.
  std::ifstream before_in(file, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(before_in), {}};
  auto reread = PostedStore::load(file);
  EXPECT_TRUE(reread->contains("\xff key"));
  EXPECT_TRUE(reread->contains("42"));
  reread->mark_posted("42", "b.krevreplay");
  std::ifstream after_in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after_in), {}), before);

  // The same form written by another tool.
  const fs::path other = dir.path() / "other.json";
  const std::string write =
      "python3 -c 'import json,sys,urllib.parse as u; "
      "json.dump({chr(0) + u.quote_from_bytes(b\"\\xfe r.krevreplay\"): \"x\"}, open(sys.argv[1], \"w\"))' '" +
      other.string() + "'";
  ASSERT_EQ(std::system(write.c_str()), 0);
  EXPECT_TRUE(PostedStore::load(other)->contains("\xfe r.krevreplay"));
}

TEST(ManualPost, PostedRecordWrittenByAnotherToolIsRead) {
  krev_core::TempDir dir{"qh-discord"};
  const fs::path file = dir.path() / "discord_parties_postees.json";
  const std::string command =
      "python3 -c 'import json,sys; json.dump({\"777\": \"x.krevreplay\", \"a b\": \"\\\\\\\\y\"}, "
      "open(sys.argv[1], \"w\"))' '" +
      file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto store = PostedStore::load(file);
  EXPECT_TRUE(store->contains("777"));
  EXPECT_TRUE(store->contains("a b"));
  EXPECT_FALSE(PostedStore::load(dir.path() / "missing.json")->contains("777"));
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

TEST(PartyKey, FindsTheBattlesThatEarlierVersionsRecorded) {
  // Earlier versions keyed a battle by its arena id in signed decimal.
  krev_core::TempDir dir{"qh-discord"};
  const fs::path file = dir.path() / "discord_parties_postees.json";
  const std::string command =
      "python3 -c 'import json,sys; ids=[4242, 2**63 - 1, 2**63, 2**64 - 7]; "
      "json.dump({str(i - 2**64 if i >= 2**63 else i): \"r.krevreplay\" for i in ids}, open(sys.argv[1], \"w\"))' '" +
      file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto store = PostedStore::load(file);
  for (const std::uint64_t id : {4242ULL, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, 0xFFFFFFFFFFFFFFF9ULL}) {
    EXPECT_TRUE(store->contains(party_key(signed_arena_id(id)))) << id;
  }
  EXPECT_FALSE(store->contains(party_key(signed_arena_id(4243))));
}
