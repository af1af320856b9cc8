#include "quillhaven/integrations/sharing/sharing.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_core/utf8.hpp"
#include "krev_data_mgr/http.hpp"
#include "quillhaven/state/task/text_join.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace quillhaven::integrations::sharing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxPostedFileBytes = 16 << 20;

auto logger() { return krev_core::logging::get("quillhaven::sharing"); }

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

// Keys and replay file names are bytes, the file is UTF-8 JSON. A text that is UTF-8 without NUL is stored as
// it is; any other as NUL followed by its bytes percent-encoded. No file name holds a NUL, so the two forms
// never meet.
std::string stored_text(std::string_view bytes) {
  if (krev_core::is_valid_utf8(bytes) && bytes.find('\0') == std::string_view::npos) return std::string(bytes);
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out(1, '\0');
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '%' || byte < 0x20 || byte >= 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes a stored text stands for; a "%" without two hex digits after it stands for itself.
std::string bytes_of(std::string_view text) {
  if (!text.starts_with('\0')) return std::string(text);
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

ClanHistorySlot& clan_history_progress() {
  static ClanHistorySlot slot{ClanHistoryProgress{}};
  return slot;
}

PostedStore::PostedStore(fs::path file) : file_(std::move(file)) {}

std::shared_ptr<PostedStore> PostedStore::load(fs::path file) {
  auto store = std::make_shared<PostedStore>(file);
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxPostedFileBytes) return store;
  std::stringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return from_text(std::move(file), text.str());
}

std::shared_ptr<PostedStore> PostedStore::from_text(fs::path file, std::string_view text) {
  auto store = std::make_shared<PostedStore>(std::move(file));
  auto json = nlohmann::json::parse(text, nullptr, false, true);
  if (json.is_discarded() || !json.is_object()) {
    logger()->warn("discord : suivi des parties postees illisible, il repart de zero");
    return store;
  }
  for (const auto& [key, name] : json.items()) {
    auto bytes = bytes_of(key);
    store->keys_.insert(bytes);
    store->files_[std::move(bytes)] = name.is_string() ? bytes_of(name.get<std::string>()) : std::string();
  }
  return store;
}

bool PostedStore::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return keys_.contains(key);
}

void PostedStore::insert(std::string key) {
  std::lock_guard lock(mutex_);
  keys_.insert(std::move(key));
}

void PostedStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = keys_.find(key); it != keys_.end()) keys_.erase(it);
}

void PostedStore::mark_posted(const std::string& key, const std::string& replay_file_name) {
  std::lock_guard lock(mutex_);
  keys_.insert(key);
  files_[key] = replay_file_name;
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [k, name] : files_) json[stored_text(k)] = stored_text(name);
  // Every stored text is UTF-8, so the dump cannot throw.
  if (auto written = krev_core::replace_file(file_, json.dump(2)); !written) {
    logger()->warn("discord : suivi des parties postees non ecrit : {}", written.error().to_string());
  }
}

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

void clan_trajectoires_history_thread(const ClanHistoryJob& job, const SendClanTrajectoires& send,
                                      ClanHistorySlot& progress) {
  OnExit clear{[&progress] {
    progress.with([](std::optional<ClanHistoryProgress>& record) {
      if (record) record->running = false;
    });
  }};
  send(job, progress);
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

bool spawn_clan_history_thread(ClanHistoryJob job, SendClanTrajectoires send, ClanHistorySlot& progress) {
  const bool start = progress.with([](std::optional<ClanHistoryProgress>& record) {
    if (!record || record->running) return false;
    *record = ClanHistoryProgress{};
    record->running = true;
    return true;
  });
  if (!start) return false;
  util::threads::spawn_named_thread("clan-trajectoires-historique",
                                    [job = std::move(job), send = std::move(send), &progress] {
                                      clan_trajectoires_history_thread(job, send, progress);
                                    });
  return true;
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

data::game_data_download::ProgressSink clan_status_sink(sharing::ClanHistorySlot& slot) {
  return [&slot](std::uint64_t done, std::uint64_t total) {
    slot.with([&](std::optional<sharing::ClanHistoryProgress>& progress) {
      if (!progress || !progress->downloading_build) return;
      progress->files_done = done;
      progress->files_total = total;
    });
  };
}

}  // namespace quillhaven::integrations::sharing
