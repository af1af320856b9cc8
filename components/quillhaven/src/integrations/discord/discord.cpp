#include "quillhaven/integrations/discord/discord.hpp"

#include "krev_data_mgr/http.hpp"
#include "quillhaven/state/task/text_join.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <fstream>
#include <sstream>

namespace quillhaven::integrations::discord {
namespace {

namespace fs = std::filesystem;

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

std::string http_failure(
    std::string_view what,
    const std::expected<krev_data_mgr::http::HttpResponse, krev_data_mgr::http::HttpError>& response) {
  if (!response) return std::string(what) + " non envoyé (" + response.error().text + ")";
  return std::string(what) + " refusé (HTTP " + std::to_string(response->status) + ")";
}

bool success(const std::expected<krev_data_mgr::http::HttpResponse, krev_data_mgr::http::HttpError>& response) {
  return response && response->status >= 200 && response->status < 300;
}

// Clears the marks a job set when it ends, also when it ends by a panic.
template <class F>
struct OnExit {
  F fn;
  ~OnExit() { fn(); }
};
template <class F>
OnExit(F) -> OnExit<F>;

}  // namespace

std::string scrub_webhook(std::string_view text, std::string_view webhook_url) {
  std::string out(text);
  replace_all(out, webhook_url, "[webhook]");
  // The path alone carries the token too.
  const auto scheme = webhook_url.find("://");
  if (scheme != std::string_view::npos) {
    const auto path = webhook_url.find('/', scheme + 3);
    if (path != std::string_view::npos && path + 1 < webhook_url.size())
      replace_all(out, webhook_url.substr(path), "/…");
  }
  return krev_data_mgr::http::redact_urls(out, false);
}

PostOutcomes post_replay_to_discord(const DiscordPostData& data) {
  krev_data_mgr::http::HttpOptions options;
  options.user_agent = "quillhaven/1.0.6";
  options.timeout = std::chrono::seconds(30);
  options.max_body = 1 << 20;
  PostOutcomes outcomes{std::unexpected(std::string()), std::unexpected(std::string())};

  auto message = krev_data_mgr::http::http_post(data.webhook_url, "application/json", data.message_json, options);
  outcomes.text = success(message) ? PostOutcome{} : std::unexpected(http_failure("message Discord", message));

  if (!data.video) {
    outcomes.video = std::unexpected(std::string("vidéo absente"));
    return outcomes;
  }
  std::error_code ec;
  const auto size = fs::file_size(*data.video, ec);
  if (ec) {
    outcomes.video = std::unexpected("vidéo illisible (" + ec.message() + ")");
    return outcomes;
  }
  if (size > data.max_video_bytes) {
    outcomes.video = std::unexpected(std::string("vidéo trop lourde pour Discord"));
    return outcomes;
  }
  std::stringstream bytes;
  bytes << std::ifstream(*data.video, std::ios::binary).rdbuf();
  options.timeout = std::chrono::seconds(300);
  auto upload = krev_data_mgr::http::http_post_multipart(
      data.webhook_url, {{"files[0]", data.video->filename().string(), "video/mp4", bytes.str()}}, options);
  outcomes.video = success(upload) ? PostOutcome{} : std::unexpected(http_failure("vidéo Discord", upload));
  return outcomes;
}

std::optional<std::string> join_post_errors(const PostOutcomes& outcomes) {
  const auto failure = [](const PostOutcome& outcome) {
    return outcome ? std::nullopt : std::optional<std::string>(outcome.error());
  };
  return state::task::join_present_texts(failure(outcomes.text), failure(outcomes.video));
}

void discord_manual_post_thread(ManualPostJob job, const PostReplay& post, PostedStore& store) {
  bool finished = false;
  OnExit on_panic{[&] {
    if (finished) return;
    store.remove(job.party_key);
    state::discord_status::finish_discord_post(job.party_key,
                                               ManualPostStatus{ManualPostStatus::Failed{"publication interrompue"}});
  }};
  const PostOutcomes outcomes = post(job.data);
  const auto failures = join_post_errors(outcomes);
  ManualPostStatus status;
  if (outcomes.text || outcomes.video) {
    store.mark_posted(job.party_key, job.replay_file_name);
    if (failures) {
      status.value = ManualPostStatus::Failed{"posté en partie : " + scrub_webhook(*failures, job.data.webhook_url)};
    } else {
      status.value = ManualPostStatus::Posted{};
    }
  } else {
    // The starter counted the battle as posted while this ran; it can now be posted again.
    store.remove(job.party_key);
    status.value = ManualPostStatus::Failed{scrub_webhook(failures.value_or(""), job.data.webhook_url)};
  }
  state::discord_status::finish_discord_post(job.party_key, std::move(status));
  finished = true;
}

bool spawn_manual_discord_post(ManualPostJob job, PostReplay post, std::shared_ptr<PostedStore> store) {
  if (!state::discord_status::begin_discord_post(job.party_key)) return false;
  store->insert(job.party_key);
  util::threads::spawn_named_thread("discord-manual-post",
                                    [job = std::move(job), post = std::move(post), store = std::move(store)]() mutable {
                                      discord_manual_post_thread(std::move(job), post, *store);
                                    });
  return true;
}

}  // namespace quillhaven::integrations::discord
