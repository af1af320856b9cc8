/*
 * Posts a replay to a Discord webhook as two independent messages, a rendered video and a text of
 * statistics, and reports the failure of each. A manual post starts by reserving its key and
 * claiming it in the store, then runs on its own thread, which ends by marking the key as posted
 * or releasing it and by publishing a status. The webhook address holds a secret token, so failure
 * texts pass through the scrubbing functions before they are logged or stored. One accepted
 * message is enough for the key to count as posted.
 */
#include "quillhaven/integrations/discord/discord.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "krev_data_mgr/http.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/db/stored_forms/render_options.hpp"
#include "quillhaven/integrations/discord/stats_text.hpp"
#include "quillhaven/replay/video_export/single.hpp"
#include "quillhaven/state/render_options/minimap_options.hpp"
#include "quillhaven/state/task/text_join.hpp"
#include "quillhaven/task/twitch/twitch_api.hpp"
#include "quillhaven/util/error/debug_form.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace quillhaven::integrations::discord {
namespace {

namespace fs = std::filesystem;
namespace http = krev_data_mgr::http;

// Discord's answers are small JSON objects; nothing larger is read.
constexpr std::size_t kMaxAnswerBytes = 256U << 10;

auto logger() { return krev_core::logging::get("quillhaven::discord"); }

// Searching resumes after the inserted text, so a replacement that contains the searched text
// cannot loop forever. An empty search text would match everywhere and is refused.
void replace_all(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The last segment of the webhook's path: the secret of the address.
std::string_view webhook_token(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is returned.
  return path.substr(path.rfind('/') + 1);
}

// Defines what a word is for replace_token: two of these characters side by side belong to the
// same word.
bool token_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The token quoted in any other form (encoded, escaped, without its path). A real one has 68 characters
// and goes wherever it stands; a short one only where it is a word of its own, so that it cuts no other word.
void replace_token(std::string& text, std::string_view token) {
  if (token.empty()) return;
  constexpr std::string_view with = "…";
  for (auto at = text.find(token); at != std::string::npos;) {
    // The match stands alone when neither neighbour is a token character. A token "abc" is
    // replaced in "id=abc&" but left in "abcd".
    const bool word = (at == 0 || !token_character(text[at - 1])) &&
                      (at + token.size() == text.size() || !token_character(text[at + token.size()]));
    if (token.size() >= 16 || word) {
      text.replace(at, token.size(), with);
      at = text.find(token, at + with.size());
    } else {
      // A kept match advances by one byte, not by the token's length, so an overlapping later
      // match is still seen.
      at = text.find(token, at + 1);
    }
  }
}

// Built from the kind of failure only: the client's own text may quote the address, and with it the token.
Worded transport_text(const http::HttpError& error) {
  switch (error.kind) {
    // These two kinds have a fixed wording; transport errors go on to be sorted by their text.
    case http::HttpError::Kind::TooLarge: return Worded::of("ui.network.response_too_large");
    case http::HttpError::Kind::Cancelled: return Worded::of("ui.network.cancelled");
    case http::HttpError::Kind::Transport: break;
  }
  const std::string& text = error.text;
  if (text == "malformed URL") return Worded::of("ui.network.invalid_address");
  // Tested before the connection words, so a text with both "connect" and "timed out" is reported
  // as a timeout.
  if (text.find("timed out") != std::string::npos || text.find("Timeout") != std::string::npos) {
    return Worded::of("ui.network.timed_out");
  }
  // The search is case-sensitive: "connect" does not match "Connection refused", which is why that
  // needs its own test.
  if (text.find("connect") != std::string::npos || text.find("resolve") != std::string::npos ||
      text.find("Connection refused") != std::string::npos) {
    return Worded::of("ui.network.unreachable");
  }
  return Worded::of("ui.network.network_error");
}

// The texts of one message's failures: with the transport's reason, and with the webhook's status.
struct SendTexts {
  std::string_view failed_key;
  std::string_view status_key;
};
constexpr SendTexts kVideoTexts{"ui.discord.video_send_failed", "ui.discord.video_status"};
constexpr SendTexts kStatsTexts{"ui.discord.text_send_failed", "ui.discord.text_status"};

// Both messages of a post share these options, so the timeout applies to each request and not to
// the post as a whole.
http::HttpOptions client_options(const PostServices& services) {
  http::HttpOptions options;
  options.user_agent = std::string(kDiscordUserAgent);
  options.timeout = services.timeout;
  options.max_body = kMaxAnswerBytes;
  // A redirect would carry the message (and the address's token) somewhere the user did not set.
  options.max_redirects = 0;
  return options;
}

// The failure text of one message, or none when the webhook took it.
std::optional<Worded> send_failure(const std::expected<http::HttpResponse, http::HttpError>& answer,
                                   const SendTexts& texts) {
  if (!answer) return Worded::of(std::string(texts.failed_key), {{"reason", transport_text(answer.error())}});
  // Any 2xx status counts as taken. Every other status becomes a failure that shows the code with
  // its reason, such as "404 Not Found".
  if (answer->status >= 200 && answer->status < 300) return std::nullopt;
  return Worded::of(std::string(texts.status_key), {{"status", status_with_reason(answer->status)}});
}

// Returns 0 when the record, its metadata or the number is absent or mistyped, and also for
// durations of one second or less. NaN fails the comparison and gives 0 too.
float played_duration(const std::optional<nlohmann::ordered_json>& record) {
  if (!record || !record->is_object()) return 0;
  const auto metadata = record->find("metadata");
  if (metadata == record->end() || !metadata->is_object()) return 0;
  const auto played = metadata->find("played_duration");
  if (played == metadata->end() || !played->is_number()) return 0;
  const double seconds = played->get<double>();
  return seconds > 1 ? static_cast<float>(seconds) : 0.0F;
}

// Saved options that are absent or cannot be deserialized fall back to the defaults, so a damaged
// setting does not stop the post.
krev_minimap_renderer::MinimapOptions render_options(const std::optional<std::string>& saved) {
  if (saved) {
    if (auto options = db::stored_forms::deserialize_render_options(*saved)) {
      return state::render_options::export_render_options(*options);
    }
  }
  return state::render_options::export_render_options(state::render_options::SavedRenderOptions{});
}

// Runs in the order read, render, load, send, and the first step that fails ends it with its own
// text. An empty result means that the webhook took the video.
std::optional<Worded> post_video(const DiscordPostJob& job, const PostServices& services,
                                 const http::HttpOptions& options) {
  std::error_code ec;
  fs::create_directories(job.video_path.parent_path(), ec);  // a failure shows in the render
  const float played = played_duration(job.export_value);

  auto replay = krev_replays::ReplayFile::from_file(job.replay_path);
  if (!replay) return Worded::of("ui.discord.replay_unreadable", {{"reason", replay.error().to_string()}});

  const std::string video_text = krev_core::utf8_lossy(job.video_path.native());
  logger()->debug("Discord: rendu video vers {}", video_text);
  // The export takes ownership of its byte buffers. Copying them leaves the replay intact, and its
  // map name is still read in that same call.
  std::vector<std::uint8_t> meta(replay->raw_meta.begin(), replay->raw_meta.end());
  std::vector<std::uint8_t> packets(replay->packet_data.begin(), replay->packet_data.end());
  const float duration_hint = static_cast<float>(replay->meta.duration);
  // Writes the video to job.video_path, which is read back below. The length from the replay's
  // header and the played length from the record are passed separately.
  auto rendered = replay::video_export::export_video_for_post(
      job.video_path, std::move(meta), std::move(packets), replay->meta.mapName, duration_hint,
      render_options(job.render_options_json), job.game_data, kVideoTargetMib, static_cast<float>(job.video_speed),
      played, services.export_video);
  if (!rendered) {
    return Worded::of("ui.discord.render_failed", {{"reason", replay::video_export::worded_reason(rendered.error())}});
  }

  // The attachment needs a name even when the path ends in a separator and so has no filename.
  const std::string file_name =
      job.video_path.has_filename() ? krev_core::utf8_lossy(job.video_path.filename().native()) : "video.mp4";
  std::ifstream in(job.video_path, std::ios::binary);
  if (!in.is_open()) {
    return Worded::of("ui.discord.video_unreadable",
                      {{"reason", std::make_error_code(std::errc::no_such_file_or_directory).message()}});
  }
  // The whole video is held in memory for the request.
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    return Worded::of("ui.discord.video_unreadable", {{"reason", std::make_error_code(std::errc::io_error).message()}});
  }

  nlohmann::ordered_json payload = {{"content", "\xF0\x9F\x8E\xA5 Replay de la partie"}};  // 🎥
  // The message's JSON and the file travel as separate parts of one request, so the caption and
  // the video arrive as a single message.
  const std::vector<http::MultipartPart> parts{{"payload_json", "", "", payload.dump()},
                                               {"files[0]", file_name, "video/mp4", std::move(bytes)}};
  return send_failure(http::http_post_multipart(job.webhook_url, parts, options), kVideoTexts);
}

// Needs the exported record, but neither the replay file nor the video, so it can succeed after
// post_video has failed.
std::optional<Worded> post_stats(const DiscordPostJob& job, const http::HttpOptions& options) {
  if (!job.export_value) return Worded::of("ui.discord.stats_unavailable");
  const nlohmann::ordered_json message = {{"content", discord_stats_text(*job.export_value)}};
  // The statistics can hold names from outside. With the replace handler, invalid UTF-8 becomes a
  // replacement character, while the default strict handler would throw and lose the message.
  const std::string body = message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return send_failure(http::http_post(job.webhook_url, "application/json", body, options), kStatsTexts);
}

// Undoes what a post's start did when the thread ends by a panic.
template <class F>
struct OnExit {
  F fn;
  // Runs on a normal return as well as during unwinding, so the callable itself must tell whether
  // there is anything to undo. A destructor is noexcept by default: an exception leaving the
  // callable terminates the program.
  ~OnExit() { fn(); }
};
template <class F>
OnExit(F) -> OnExit<F>;

}  // namespace

// Shows whether the address, record and options are present without printing their contents, so
// the text does not reveal the token.
std::string debug_string(const DiscordPostJob& job) {
  using util::error::debug_path;
  return util::error::debug_struct(
      "DiscordPostJob", {{"webhook_url", job.webhook_url.empty() ? std::string("\"\"") : std::string("<redacted>")},
                         {"replay_path", debug_path(job.replay_path)},
                         {"video_path", debug_path(job.video_path)},
                         {"export_value", job.export_value ? std::string("Some(..)") : std::string("None")},
                         {"render_options", job.render_options_json ? std::string("Some(..)") : std::string("None")},
                         {"game_data", job.game_data ? std::string("Some(..)") : std::string("None")},
                         {"video_speed", std::to_string(job.video_speed)}});
}

// Applies the same rule as the Twitch token, so a change there also decides which webhooks are
// accepted.
bool webhook_address_allowed(std::string_view url) { return task::twitch::token_may_travel_to(url); }

// Gives the code followed by its phrase: 429 becomes "429 Too Many Requests", and a code missing
// from the table, such as 299, becomes "299 <unknown status code>".
std::string status_with_reason(std::uint16_t status) {
  std::string_view reason;
  switch (status) {
    case 100: reason = "Continue"; break;
    case 101: reason = "Switching Protocols"; break;
    case 102: reason = "Processing"; break;
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 202: reason = "Accepted"; break;
    case 203: reason = "Non Authoritative Information"; break;
    case 204: reason = "No Content"; break;
    case 205: reason = "Reset Content"; break;
    case 206: reason = "Partial Content"; break;
    case 207: reason = "Multi-Status"; break;
    case 208: reason = "Already Reported"; break;
    case 226: reason = "IM Used"; break;
    case 300: reason = "Multiple Choices"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 305: reason = "Use Proxy"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 402: reason = "Payment Required"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 406: reason = "Not Acceptable"; break;
    case 407: reason = "Proxy Authentication Required"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 410: reason = "Gone"; break;
    case 411: reason = "Length Required"; break;
    case 412: reason = "Precondition Failed"; break;
    case 413: reason = "Payload Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 415: reason = "Unsupported Media Type"; break;
    case 416: reason = "Range Not Satisfiable"; break;
    case 417: reason = "Expectation Failed"; break;
    case 418: reason = "I'm a teapot"; break;
    case 421: reason = "Misdirected Request"; break;
    case 422: reason = "Unprocessable Entity"; break;
    case 423: reason = "Locked"; break;
    case 424: reason = "Failed Dependency"; break;
    case 426: reason = "Upgrade Required"; break;
    case 428: reason = "Precondition Required"; break;
    case 429: reason = "Too Many Requests"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 451: reason = "Unavailable For Legal Reasons"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    case 505: reason = "HTTP Version Not Supported"; break;
    case 506: reason = "Variant Also Negotiates"; break;
    case 507: reason = "Insufficient Storage"; break;
    case 508: reason = "Loop Detected"; break;
    case 510: reason = "Not Extended"; break;
    case 511: reason = "Network Authentication Required"; break;
    default: reason = "<unknown status code>"; break;
  }
  return std::to_string(status) + " " + std::string(reason);
}

// Goes from the longest form to the shortest, because replacing the token first would break up the
// address and the longer forms would no longer match. With the path "/a/1/tok?w=1", it looks for
// that text, then "/a/1/tok", then "tok". An empty address skips these steps and leaves the
// general URL redaction.
std::string scrub_webhook(std::string_view text, std::string_view webhook_url) {
  std::string out(text);
  replace_all(out, webhook_url, "[webhook]");
  // The path alone carries the token too, with or without the address's query and fragment.
  const auto scheme = webhook_url.find("://");
  if (scheme != std::string_view::npos) {
    // The search starts after the three characters of "://", so it finds the slash that ends the
    // host and not one of the scheme.
    const auto path = webhook_url.find('/', scheme + 3);
    // A path of a lone slash is left out, since replacing it would alter every slash in the text.
    if (path != std::string_view::npos && path + 1 < webhook_url.size()) {
      const auto full = webhook_url.substr(path);
      replace_all(out, full, "/…");
      const auto bare = full.substr(0, full.find_first_of("?#"));
      // The same holds once the query is cut off: "/?w=1" leaves a bare "/", which must not be
      // replaced.
      if (bare.size() > 1) replace_all(out, bare, "/…");
      replace_token(out, webhook_token(bare));
    }
  }
  return http::redact_urls(out, false);
}

Worded scrub_webhook(Worded text, std::string_view webhook_url) {
  // The words of the interface and the names of their fills are the program's own: only outside words can quote it.
  if (text.key.empty()) text.words = scrub_webhook(text.words, webhook_url);
  // Fills and parts are worded texts themselves, so the recursion reaches outside words at any
  // depth, such as a transport reason inside a send failure.
  for (Worded::Fill& fill : text.fill) fill.value = scrub_webhook(std::move(fill.value), webhook_url);
  for (Worded& part : text.parts) part = scrub_webhook(std::move(part), webhook_url);
  return text;
}

// Runs on the calling thread and returns after both attempts. An empty error in the outcome means
// that this message was accepted.
DiscordPostOutcome post_replay_to_discord(const DiscordPostJob& job, const PostServices& services) {
  DiscordPostOutcome outcome;
  const http::HttpOptions options = client_options(services);
  if (!webhook_address_allowed(job.webhook_url)) {
    // Refused before anything is rendered or sent: the token would travel in clear.
    const Worded refused = Worded::of("ui.discord.address_refused");
    outcome.video_error = Worded::of(std::string(kVideoTexts.failed_key), {{"reason", refused}});
    outcome.stats_error = Worded::of(std::string(kStatsTexts.failed_key), {{"reason", refused}});
  } else {
    // The statistics are sent whatever became of the video, and after it, so a failed render costs
    // one message and not both.
    outcome.video_error = post_video(job, services, options);
    outcome.stats_error = post_stats(job, options);
  }
  // Outside words (a library's or an encoder's text) could quote the address; none is logged or kept with it.
  for (auto* error : {&outcome.video_error, &outcome.stats_error}) {
    if (*error) *error = scrub_webhook(std::move(**error), job.webhook_url);
  }
  // Logging comes after the scrubbing loop and must stay there, or a quoted address would reach
  // the log.
  if (outcome.video_error) logger()->error("Discord video: {}", outcome.video_error->shown());
  if (outcome.stats_error) logger()->error("Discord stats: {}", outcome.stats_error->shown());
  return outcome;
}

// The result is tested by the posting thread: an empty one, with a message sent, makes the post a
// full success.
std::optional<Worded> join_post_errors(const DiscordPostOutcome& outcome) {
  return state::task::join_present_texts(outcome.video_error, outcome.stats_error);
}

// Expects the key to be already begun in the status and claimed in the store, as
// spawn_manual_discord_post does, and settles both before it returns.
void discord_manual_post_thread(const DiscordPostJob& job, const std::string& key, const std::string& label,
                                const PostReplay& post, PostedStore& store) {
  // Set as the last step, so an exception anywhere before it makes the guard release the key and
  // report an interruption.
  bool finished = false;
  OnExit on_panic{[&] {
    if (finished) return;
    store.release(key);
    state::discord_status::finish_discord_post(
        key, ManualPostStatus{ManualPostStatus::Failed{Worded::of("ui.discord.post_interrupted")}});
  }};
  // The post function is supplied by the caller, so this thread does not rely on it having
  // scrubbed its texts and does so again below.
  const DiscordPostOutcome outcome = post(job);
  // The failure stays on the row: kept worded, with its outside words scrubbed before they are stored.
  auto failures = join_post_errors(outcome);
  if (failures) failures = scrub_webhook(std::move(*failures), job.webhook_url);
  ManualPostStatus status;
  // True when at least one message got through. The key is then marked as posted even if the other
  // failed, and the status lists what is missing.
  if (!outcome.video_error || !outcome.stats_error) {
    store.mark_posted(key, label);
    if (failures) {
      status.value =
          ManualPostStatus::Failed{Worded::of("ui.discord.posted_partly", {{"errors", std::move(*failures)}})};
    } else {
      status.value = ManualPostStatus::Posted{};
    }
  } else {
    // Nothing was sent, so the claim is given up and the key is not kept as posted.
    store.release(key);
    status.value = ManualPostStatus::Failed{failures.value_or(Worded::outside(""))};
  }
  // The store is settled before the status is published, so whoever reacts to the status finds the
  // store up to date.
  state::discord_status::finish_discord_post(key, std::move(status));
  finished = true;
}

// Returns false, with nothing claimed or started, when the status refuses to begin a post for this
// key. True means that the thread was started, not that the post succeeded.
bool spawn_manual_discord_post(std::string key, std::string label, DiscordPostJob job, PostReplay post,
                               std::shared_ptr<PostedStore> store) {
  if (!state::discord_status::begin_discord_post(key)) return false;
  // Claimed before the thread exists, so the key is already taken when this function returns,
  // however late the thread runs.
  store->claim(key);
  try {
    // The key and the store pointer are copied into the thread's function because the handler
    // below still needs them. The shared pointer also keeps the store alive while the thread runs.
    // The other values are moved, so they must not be used after this call.
    util::threads::spawn_named_thread(
        "discord-manual-post", [key, label = std::move(label), job = std::move(job), post = std::move(post), store] {
          discord_manual_post_thread(job, key, label, post, *store);
        });
  } catch (...) {
    // No thread: nothing else would ever end this post.
    store->release(key);
    state::discord_status::finish_discord_post(
        key, ManualPostStatus{ManualPostStatus::Failed{Worded::of("ui.discord.post_interrupted")}});
    // The caller still receives the original exception, after the claim and the status have been
    // settled.
    throw;
  }
  return true;
}

}  // namespace quillhaven::integrations::discord
