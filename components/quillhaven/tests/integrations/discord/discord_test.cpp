#include "quillhaven/integrations/discord/discord.hpp"

#include "quillhaven/integrations/discord/stats_text.hpp"
#include "quillhaven/replay/video_export/single.hpp"

#include "../../support/locale_scope.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/http.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

using namespace quillhaven::integrations::discord;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::string status_text(std::string_view key) {
  auto status = quillhaven::state::discord_status::discord_post_status(key);
  if (!status) return "<none>";
  if (std::holds_alternative<ManualPostStatus::Posted>(status->value)) return "<posted>";
  if (std::holds_alternative<ManualPostStatus::InProgress>(status->value)) return "<posting>";
  return std::get<ManualPostStatus::Failed>(status->value).message.shown();
}

// A failure as the row or the log would word it now.
std::optional<std::string> shown(const std::optional<Worded>& text) {
  return text ? std::optional<std::string>(text->shown()) : std::nullopt;
}

// A post whose failures are outside words.
PostReplay fixed(std::optional<std::string> video, std::optional<std::string> stats) {
  const auto outside = [](const std::optional<std::string>& text) {
    return text ? std::optional<Worded>(Worded::outside(*text)) : std::nullopt;
  };
  return [video = outside(video), stats = outside(stats)](const DiscordPostJob&) {
    return DiscordPostOutcome{video, stats};
  };
}

const Json& small_export() {
  static const Json record = Json::parse(R"({
    "game_chat": [],
    "metadata": {"played_duration": 600.5, "map": "Océan", "game_mode": "Domination — Standard",
                 "timestamp": "2024-03-07 21:45:12", "battle_result": {"type": "Win", "team_id": 0}},
    "vehicles": [
      {"player": {"name": "Marin", "clan": "ABC", "team_id": 0, "is_replay_perspective": true},
       "name": "Corvid", "tier": 10, "relation": "self", "personal_rating": null,
       "server_results": {"damage": 1234, "kills": 1, "spotting_damage": 50}},
      {"player": {"name": "Loup", "clan": "", "team_id": 1, "is_replay_perspective": false},
       "name": "Brise", "tier": 8, "relation": "enemy", "personal_rating": null,
       "server_results": {"damage": 99, "kills": 0, "spotting_damage": 0}}
    ]})");
  return record;
}

// A fake video export: writes the bytes to the output and records what it was asked for.
struct FakeRender {
  std::string bytes = "MP4DATA";
  std::optional<std::string> fail;
  std::shared_ptr<std::vector<quillhaven::replay::video_export::ExportReplayVideo>> seen =
      std::make_shared<std::vector<quillhaven::replay::video_export::ExportReplayVideo>>();
  PostServices services() const {
    PostServices s;
    s.export_video = [bytes = bytes, fail = fail,
                      seen = seen](const quillhaven::replay::video_export::ExportReplayVideo& request)
        -> std::expected<void, krev_core::ErrorReport> {
      seen->push_back(request);
      if (fail) return std::unexpected(krev_core::ErrorReport(*fail));
      std::ofstream(request.output_path, std::ios::binary) << bytes;
      return {};
    };
    return s;
  }
};

struct FakeWebhook {
  qh_test::PythonServer server{qh_test_paths::source_dir() / "tools" / "test-support" / "discord_webhook_server.py"};
  void script(const std::string& statuses) const {
    krev_data_mgr::http::HttpOptions options;
    ASSERT_TRUE(krev_data_mgr::http::http_post(server.url("/_script"), "application/json", statuses, options));
  }
  Json requests() const {
    krev_data_mgr::http::HttpOptions options;
    options.max_body = 1 << 20;
    auto answer = krev_data_mgr::http::http_get(server.url("/_requests"), options);
    if (!answer) return Json::array();
    return Json::parse(answer->body);
  }
};

struct PostFixture : ::testing::Test {
  krev_core::TempDir dir{"qh-discord-post"};
  FakeWebhook webhook;
  FakeRender render;
  DiscordPostJob job;
  void SetUp() override {
    job.webhook_url = webhook.server.url("/api/webhooks/42/SECRETTOKEN");
    job.replay_path = qh_test_paths::sample_replays().at(0);
    job.video_path = dir.path() / "videos" / "Bataille du soir.mp4";
    job.export_value = small_export();
    job.video_speed = 0;
  }
};

}  // namespace

TEST_F(PostFixture, SendsTheVideoThenTheStatsToTheWebhook) {
  const auto outcome = post_replay_to_discord(job, render.services());
  EXPECT_EQ(outcome, DiscordPostOutcome{});

  const Json requests = webhook.requests();
  ASSERT_EQ(requests.size(), 2U) << requests.dump();
  const Json& video = requests[0];
  EXPECT_EQ(video["path"], "/api/webhooks/42/SECRETTOKEN");
  EXPECT_EQ(video["headers"]["user-agent"], "Quillhaven-Discord/1.0 (+https://quillhaven-app.github.io)");
  ASSERT_EQ(video["parts"].size(), 2U) << video.dump();
  EXPECT_EQ(video["parts"][0]["name"], "payload_json");
  EXPECT_EQ(video["parts"][0]["filename"], nullptr);
  EXPECT_EQ(video["parts"][0]["text"], "{\"content\":\"\xF0\x9F\x8E\xA5 Replay de la partie\"}");
  EXPECT_EQ(video["parts"][1]["name"], "files[0]");
  EXPECT_EQ(video["parts"][1]["filename"], "Bataille du soir.mp4");
  EXPECT_EQ(video["parts"][1]["content_type"], "video/mp4");
  EXPECT_EQ(video["parts"][1]["size"], 7);

  const Json& stats = requests[1];
  EXPECT_EQ(stats["content_type"], "application/json");
  EXPECT_EQ(stats["headers"]["user-agent"], video["headers"]["user-agent"]);
  EXPECT_EQ(stats["json"], Json({{"content", discord_stats_text(small_export())}}));

  // The render got the post's settings: its own folder made, the default speed, the battle's played time.
  ASSERT_EQ(render.seen->size(), 1U);
  const auto& request = render.seen->front();
  EXPECT_EQ(request.output_path, job.video_path);
  EXPECT_EQ(request.speed_multiplier, 20.0);
  ASSERT_TRUE(request.encoder_settings.bitrate);
  EXPECT_EQ(*request.encoder_settings.bitrate,
            quillhaven::replay::video_export::post_bitrate(
                9, quillhaven::replay::video_export::post_clip_seconds(20, 600.5F, request.duration_hint)));
  EXPECT_TRUE(fs::exists(job.video_path)) << "the video stays in the render folder";
}

TEST_F(PostFixture, ARefusedVideoStillSendsTheStats) {
  webhook.script("[413]");
  auto outcome = post_replay_to_discord(job, render.services());
  EXPECT_EQ(shown(outcome.video_error), "Discord status 413 Payload Too Large (video too large?)");
  EXPECT_EQ(outcome.stats_error, std::nullopt);
  EXPECT_EQ(webhook.requests().size(), 2U);

  webhook.script("[204, 599]");
  outcome = post_replay_to_discord(job, render.services());
  EXPECT_EQ(outcome.video_error, std::nullopt);
  EXPECT_EQ(shown(outcome.stats_error), "Discord status 599 <unknown status code>");
}

TEST_F(PostFixture, EachFailureHasItsTextAndNoneQuotesTheWebhook) {
  const qh_test::LocaleScope french("fr");
  qh_test::LogCapture log({"quillhaven::discord"});
  // Nothing listens on port 1 of the loopback address.
  const std::string closed = "http://127.0.0.1:1/api/webhooks/42/SECRETTOKEN";
  struct Case {
    const char* name;
    std::function<void(DiscordPostJob&, FakeRender&)> edit;
    std::optional<std::string> video;  // a prefix of the expected text
    std::optional<std::string> stats;
    std::size_t requests;
  };
  const Case cases[] = {
      {"no export record", [](DiscordPostJob& j, FakeRender&) { j.export_value.reset(); }, std::nullopt,
       "statistiques indisponibles", 1},
      {"unreadable replay", [&](DiscordPostJob& j, FakeRender&) { j.replay_path = dir.path() / "none.krevreplay"; },
       "relecture du replay : ", std::nullopt, 1},
      {"render fails", [](DiscordPostJob&, FakeRender& r) { r.fail = "encoder missing"; },
       "rendu vidéo échoué : encoder missing", std::nullopt, 1},
      {"nothing listens", [&](DiscordPostJob& j, FakeRender&) { j.webhook_url = closed; },
       "envoi video: serveur injoignable", "envoi texte: serveur injoignable", 0},
      {"plain http elsewhere",
       [](DiscordPostJob& j, FakeRender&) { j.webhook_url = "http://discord.example/api/webhooks/42/SECRETTOKEN"; },
       "envoi video: adresse refusée (https requis)", "envoi texte: adresse refusée (https requis)", 0},
      {"not an address", [](DiscordPostJob& j, FakeRender&) { j.webhook_url = "SECRETTOKEN"; },
       "envoi video: adresse refusée", "envoi texte: adresse refusée", 0},
  };
  std::size_t before = 0;
  for (const auto& c : cases) {
    DiscordPostJob edited = job;
    FakeRender fake;
    c.edit(edited, fake);
    const auto outcome = post_replay_to_discord(edited, fake.services());
    EXPECT_EQ(outcome.video_error.has_value(), c.video.has_value()) << c.name;
    EXPECT_EQ(outcome.stats_error.has_value(), c.stats.has_value()) << c.name;
    if (c.video && outcome.video_error) {
      EXPECT_TRUE(outcome.video_error->shown().starts_with(*c.video)) << outcome.video_error->shown();
    }
    if (c.stats && outcome.stats_error) {
      EXPECT_TRUE(outcome.stats_error->shown().starts_with(*c.stats)) << outcome.stats_error->shown();
    }
    for (const auto& text : {shown(outcome.video_error), shown(outcome.stats_error)}) {
      if (text) {
        EXPECT_EQ(text->find("SECRETTOKEN"), std::string::npos) << *text;
      }
    }
    const std::size_t now = webhook.requests().size();
    EXPECT_EQ(now - before, c.requests) << c.name;
    before = now;
  }
  EXPECT_FALSE(log.messages().empty());
  for (const auto& message : log.messages()) EXPECT_EQ(message.find("SECRETTOKEN"), std::string::npos) << message;
}

TEST_F(PostFixture, FailureTextsFollowTheWindowLanguage) {
  struct Case {
    const char* locale;
    std::function<void(DiscordPostJob&)> edit;
    const char* video;
    const char* stats;
  };
  const auto closed = [](DiscordPostJob& j) { j.webhook_url = "http://127.0.0.1:1/api/webhooks/42/SECRETTOKEN"; };
  const auto plain = [](DiscordPostJob& j) { j.webhook_url = "http://discord.example/api/webhooks/42/SECRETTOKEN"; };
  const auto no_record = [](DiscordPostJob& j) { j.export_value.reset(); };
  const Case cases[] = {
      {"en", closed, "sending the video: server unreachable", "sending the text: server unreachable"},
      {"fr", closed, "envoi video: serveur injoignable", "envoi texte: serveur injoignable"},
      {"en", plain, "sending the video: address refused (https required)",
       "sending the text: address refused (https required)"},
      {"fr", plain, "envoi video: adresse refusée (https requis)", "envoi texte: adresse refusée (https requis)"},
      {"en", no_record, nullptr, "statistics unavailable"},
      {"fr", no_record, nullptr, "statistiques indisponibles"},
  };
  for (const auto& c : cases) {
    const qh_test::LocaleScope scope(c.locale);
    DiscordPostJob edited = job;
    c.edit(edited);
    const auto outcome = post_replay_to_discord(edited, render.services());
    EXPECT_EQ(shown(outcome.video_error), c.video ? std::optional<std::string>(c.video) : std::nullopt) << c.locale;
    EXPECT_EQ(shown(outcome.stats_error), std::optional<std::string>(c.stats)) << c.locale;
  }

  webhook.script("[413]");
  const qh_test::LocaleScope french("fr");
  EXPECT_EQ(shown(post_replay_to_discord(job, render.services()).video_error),
            "statut Discord 413 Payload Too Large (vidéo trop lourde ?)");

  PostedStore store(dir.path() / "p.json");
  const struct {
    const char* locale;
    const char* partly;
    const char* interrupted;
  } statuses[] = {{"en", "posted in part: b", "post interrupted"},
                  {"fr", "posté en partie : b", "publication interrompue"}};
  for (const auto& c : statuses) {
    const qh_test::LocaleScope scope(c.locale);
    store.claim("401");
    discord_manual_post_thread(job, "401", "a.krevreplay", fixed(std::nullopt, "b"), store);
    EXPECT_EQ(status_text("401"), c.partly);
    store.claim("402");
    EXPECT_THROW(discord_manual_post_thread(
                     job, "402", "b.krevreplay",
                     [](const DiscordPostJob&) -> DiscordPostOutcome { throw std::runtime_error("boom"); }, store),
                 std::runtime_error);
    EXPECT_EQ(status_text("402"), c.interrupted);
  }
}

// A manual post's failure stays on its row: kept worded, it reads in the language shown now, also after a change
// of language, while the outside words (a status line, an encoder's text) stay as they came, without the webhook.
TEST_F(PostFixture, AKeptFailureFollowsAChangeOfLanguage) {
  const qh_test::LocaleScope english("en");
  qh_test::LogCapture log({"quillhaven::discord"});
  struct Case {
    const char* key;
    std::function<void(DiscordPostJob&, FakeRender&)> edit;
    const char* script;  // the webhook's answers
    const char* en;
    const char* fr;
  };
  const Case cases[] = {
      {"501",
       [](DiscordPostJob& j, FakeRender&) { j.webhook_url = "http://discord.example/api/webhooks/42/SECRETTOKEN"; },
       "[]", "sending the video: address refused (https required) ; sending the text: address refused (https required)",
       "envoi video: adresse refusée (https requis) ; envoi texte: adresse refusée (https requis)"},
      {"502", [](DiscordPostJob&, FakeRender&) {}, "[413]",
       "posted in part: Discord status 413 Payload Too Large (video too large?)",
       "posté en partie : statut Discord 413 Payload Too Large (vidéo trop lourde ?)"},
      {"503", [](DiscordPostJob& j, FakeRender& r) { r.fail = "no encoder for " + j.webhook_url; }, "[]",
       "posted in part: video render failed: no encoder for [webhook]",
       "posté en partie : rendu vidéo échoué : no encoder for [webhook]"},
      {"504", [](DiscordPostJob&, FakeRender&) {}, "[500, 404]",
       "Discord status 500 Internal Server Error (video too large?) ; Discord status 404 Not Found",
       "statut Discord 500 Internal Server Error (vidéo trop lourde ?) ; statut Discord 404 Not Found"},
  };
  PostedStore store(dir.path() / "p.json");
  for (const auto& c : cases) {
    quillhaven_i18n::set_current_locale("en");
    DiscordPostJob edited = job;
    FakeRender fake;
    c.edit(edited, fake);
    webhook.script(c.script);
    store.claim(c.key);
    discord_manual_post_thread(
        edited, c.key, "r.krevreplay",
        [&](const DiscordPostJob& posted) { return post_replay_to_discord(posted, fake.services()); }, store);
    EXPECT_EQ(status_text(c.key), c.en) << c.key;
    quillhaven_i18n::set_current_locale("fr");
    EXPECT_EQ(status_text(c.key), c.fr) << c.key;
  }
  for (const auto& message : log.messages()) EXPECT_EQ(message.find("SECRETTOKEN"), std::string::npos) << message;
}

TEST(ManualPost, OutcomesBecomeStatusesAndPostedRecords) {
  const qh_test::LocaleScope french("fr");
  struct Case {
    const char* key;
    std::optional<std::string> video;
    std::optional<std::string> stats;
    const char* status;
    bool recorded;
  };
  const Case cases[] = {
      {"101", std::nullopt, "statistiques indisponibles", "posté en partie : statistiques indisponibles", true},
      {"102", "a", "b", "a ; b", false},
      {"103", std::nullopt, std::nullopt, "<posted>", true},
      {"104", "v", std::nullopt, "posté en partie : v", true},
      // An empty failure text still counts and keeps its place before the separator.
      {"105", "", "b", " ; b", false},
  };
  krev_core::TempDir dir{"qh-discord"};
  const fs::path file = dir.path() / "discord_parties_postees.json";
  PostedStore store(file);
  DiscordPostJob job;
  job.webhook_url = "https://discord.test/api/webhooks/1/tok";
  for (const auto& c : cases) {
    store.claim(c.key);  // as the starter does
    discord_manual_post_thread(job, c.key, std::string(c.key) + ".krevreplay", fixed(c.video, c.stats), store);
    EXPECT_EQ(status_text(c.key), c.status) << c.key;
  }
  // Claimed keys answer no; released ones (both messages failed) may be posted again.
  PostedStore reread(file);
  for (const auto& c : cases) EXPECT_EQ(reread.needs_post(c.key), !c.recorded) << c.key;
  EXPECT_FALSE(store.needs_post("101"));
  EXPECT_TRUE(store.needs_post("102"));
}

TEST(ManualPost, FailureTextsAreScrubbedOfTheWebhook) {
  krev_core::TempDir dir{"qh-discord"};
  PostedStore store(dir.path() / "p.json");
  DiscordPostJob job;
  job.webhook_url = "https://discord.test/api/webhooks/42/SECRETTOKEN?wait=true";
  const std::string quoted = "POST " + job.webhook_url + " failed; token /api/webhooks/42/SECRETTOKEN?wait=true";
  discord_manual_post_thread(job, "202", "b.krevreplay", fixed(quoted, "x"), store);
  EXPECT_EQ(status_text("202").find("SECRETTOKEN"), std::string::npos) << status_text("202");
  EXPECT_EQ(status_text("202").find("42"), std::string::npos) << status_text("202");
}

TEST(Scrub, EveryFormOfTheAddressLosesItsToken) {
  const std::string token = "Tk_0123456789-abcdefghijklmnopqrstuvwxyz";
  struct Case {
    const char* address;  // the setting; "{T}" stands for the token
    const char* text;
    const char* scrubbed;
  };
  const Case cases[] = {
      {"https://discord.test/api/webhooks/42/{T}", "POST https://discord.test/api/webhooks/42/{T} failed",
       "POST [webhook] failed"},
      {"https://discord.test/api/webhooks/42/{T}?wait=true", "POST https://discord.test/api/webhooks/42/{T}?wait=true",
       "POST [webhook]"},
      // The path without the address's query or fragment, before a space, at the end, before punctuation.
      {"https://discord.test/api/webhooks/42/{T}?wait=true", "POST /api/webhooks/42/{T} failed", "POST /… failed"},
      {"https://discord.test/api/webhooks/42/{T}?wait=true", "POST /api/webhooks/42/{T}", "POST /…"},
      {"https://discord.test/api/webhooks/42/{T}#x", "(/api/webhooks/42/{T}).", "(/…)."},
      {"https://discord.test/api/webhooks/42/{T}", "POST /api/webhooks/42/{T}?wait=true", "POST /…?wait=true"},
      // Another host, another letter case, another query: any URL's path goes.
      {"https://discord.test/api/webhooks/42/{T}", "at HTTPS://Discord.Test/api/webhooks/42/{T}?thread_id=5 now",
       "at HTTPS://Discord.Test/… now"},
      {"https://discord.test/api/webhooks/42/{T}?wait=true", "to https://discord.test/api/webhooks/42/{T}",
       "to https://discord.test/…"},
      // The token out of its path, escaped or encoded.
      {"https://discord.test/api/webhooks/42/{T}", "webhooks/42/{T} unknown", "webhooks/42/… unknown"},
      {"https://discord.test/api/webhooks/42/{T}/", "token {T} refused", "token … refused"},
      {"https://discord.test/api/webhooks/42/{T}", R"({"url":"https:\/\/discord.test\/api\/webhooks\/42\/{T}"})",
       R"({"url":"https:\/\/discord.test\/api\/webhooks\/42\/…"})"},
      {"https://discord.test/api/webhooks/42/{T}", "u=https%3A%2F%2Fdiscord.test%2Fapi%2Fwebhooks%2F42%2F{T}%3Fwait",
       "u=https%3A%2F%2Fdiscord.test%2Fapi%2Fwebhooks%2F42%2F…%3Fwait"},
  };
  const auto with_token = [&](std::string text) {
    for (auto at = text.find("{T}"); at != std::string::npos; at = text.find("{T}", at)) text.replace(at, 3, token);
    return text;
  };
  for (const auto& c : cases) {
    const std::string scrubbed = scrub_webhook(with_token(c.text), with_token(c.address));
    EXPECT_EQ(scrubbed, c.scrubbed) << c.text;
    EXPECT_EQ(scrubbed.find(token), std::string::npos) << c.text;
  }
  // A short token goes only as a word of its own, and cuts no other word.
  EXPECT_EQ(scrub_webhook("token tok expired: /api/webhooks/1/tok", "https://discord.test/api/webhooks/1/tok?a=b"),
            "token … expired: /…");
}

TEST(ManualPost, APanickingPostReleasesItsBattleAndFails) {
  const qh_test::LocaleScope french("fr");
  krev_core::TempDir dir{"qh-discord"};
  PostedStore store(dir.path() / "p.json");
  store.claim("301");
  EXPECT_THROW(
      discord_manual_post_thread(
          {}, "301", "r", [](const DiscordPostJob&) -> DiscordPostOutcome { throw std::runtime_error("boom"); }, store),
      std::runtime_error);
  EXPECT_TRUE(store.needs_post("301"));
  EXPECT_EQ(status_text("301"), "publication interrompue");
}

TEST(ManualPost, OnlyOnePostOfABattleRunsAtATime) {
  krev_core::TempDir dir{"qh-discord"};
  auto store = std::make_shared<PostedStore>(dir.path() / "p.json");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;
  auto calls = std::make_shared<std::atomic<int>>(0);
  const PostReplay post = [released, calls](const DiscordPostJob&) {
    ++*calls;
    released.wait();
    return DiscordPostOutcome{};
  };
  ASSERT_TRUE(spawn_manual_discord_post("401", "a.krevreplay", {}, post, store));
  EXPECT_EQ(status_text("401"), "<posting>");
  EXPECT_FALSE(store->needs_post("401")) << "the automatic post leaves a battle being posted alone";
  EXPECT_FALSE(spawn_manual_discord_post("401", "a.krevreplay", {}, post, store));
  release.set_value();
  // The thread's last step is the status: wait for it.
  for (int i = 0; i < 3000 && status_text("401") == "<posting>"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status_text("401"), "<posted>");
  EXPECT_EQ(calls->load(), 1);
  // Once it ended, the same battle may be posted again.
  ASSERT_TRUE(spawn_manual_discord_post("401", "a.krevreplay", {}, post, store));
  for (int i = 0; i < 3000 && status_text("401") == "<posting>"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(calls->load(), 2);
}

TEST(StatusReason, StandardPhraseOrUnknown) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {413, "413 Payload Too Large"},     {404, "404 Not Found"},
      {429, "429 Too Many Requests"},     {500, "500 Internal Server Error"},
      {299, "299 <unknown status code>"}, {0, "0 <unknown status code>"}};
  for (const auto& [status, text] : cases) EXPECT_EQ(status_with_reason(status), text);
}
