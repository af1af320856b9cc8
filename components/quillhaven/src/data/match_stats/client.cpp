#include "quillhaven/data/match_stats/client.hpp"

#include "krev_core/logging.hpp"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace quillhaven::data::match_stats {
namespace {

namespace vm = quillhaven_viewmodel::match_stats;
constexpr std::string_view kLogTarget = "quillhaven::data::match_stats";

std::uint64_t whole_seconds(MatchStatsClient::Clock::duration d) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

MatchStatsError unreachable(std::string text) { return MatchStatsError{MatchStatsError::Unreachable{std::move(text)}}; }

// The key goes into a header line: anything that could end or split that line is refused.
bool header_safe(std::string_view value) {
  return std::ranges::all_of(value, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F;
  });
}

}  // namespace

bool may_carry_api_key(std::string_view address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) return false;
  const auto part = [&](CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
    std::string out(text);
    curl_free(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string scheme = part(CURLUPART_SCHEME);
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  const std::string host = part(CURLUPART_HOST);
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as a dotted quad.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

std::uint64_t retry_after_seconds(std::optional<std::string_view> header) {
  constexpr std::uint64_t kDefault = 1200;
  if (!header || header->empty()) return kDefault;
  for (char c : *header) {
    if (c < '0' || c > '9') return kDefault;
  }
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(header->data(), header->data() + header->size(), seconds);
  if (error != std::errc() || end != header->data() + header->size()) return kDefault;
  return seconds;
}

MatchStatsClient::MatchStatsClient(krev_data_mgr::http::HttpOptions options, std::function<BuildSite()> site,
                                   std::function<Clock::time_point()> now)
    : options_(std::move(options)), site_(std::move(site)), now_(std::move(now)) {
  // Redirects would carry the key to another address.
  options_.max_redirects = 0;
  options_.max_body = kMaxMatchStatsAnswer;
}

std::expected<MatchStatsResponse, MatchStatsError> MatchStatsClient::fetch(const MatchStatsRequest& request) {
  const auto log = krev_core::logging::get(kLogTarget);
  const std::uint64_t arena = request.arena_id;
  if (const auto cached = answers_.find(arena); cached != answers_.end()) {
    log->debug("match_stats cache hit, no request sent arena_id={}", arena);
    return cached->second;
  }
  const auto now = now_();
  if (const auto failed = failures_.find(arena); failed != failures_.end()) {
    const auto elapsed = now - failed->second;
    if (elapsed < kCooldown) {
      const auto remaining = whole_seconds(kCooldown - elapsed);
      log->debug("match_stats refused: recent failure cooldown arena_id={} retry_after_secs={}", arena, remaining);
      return std::unexpected(MatchStatsError{MatchStatsError::Cooldown{remaining}});
    }
  }
  if (request.players.empty()) return std::unexpected(MatchStatsError{MatchStatsError::NoPlayers{}});
  if (request.players.size() > vm::kMaxLookupPlayers) {
    return std::unexpected(MatchStatsError{MatchStatsError::TooManyPlayers{request.players.size()}});
  }
  if (const auto wait = window_.count_in_window(now)) {
    const auto seconds = whole_seconds(*wait);
    log->debug("match_stats refused: rate limited retry_after_secs={}", seconds);
    return std::unexpected(MatchStatsError{MatchStatsError::RateLimited{seconds}});
  }
  auto body = vm::encode_match_stats_request(request);
  if (!body) return std::unexpected(MatchStatsError{MatchStatsError::Encode{body.error()}});

  // Nothing is sent (and no slot of the window is used) when the key could leak.
  const BuildSite site = site_ ? site_() : BuildSite{};
  if (!may_carry_api_key(site.address)) {
    return std::unexpected(unreachable("the build site address must use https"));
  }
  if (!header_safe(site.api_key)) return std::unexpected(unreachable("the API key holds characters a header cannot"));

  window_.record_in_window(now);
  auto options = options_;
  // "Name;" sends the header with an empty value; "Name:" would drop it.
  options.headers.push_back(site.api_key.empty() ? std::string("X-API-Key;") : "X-API-Key: " + site.api_key);
  std::string address = site.address;
  while (address.ends_with('/')) address.pop_back();
  const std::string_view bytes(reinterpret_cast<const char*>(body->data()), body->size());
  auto answer = krev_data_mgr::http::http_post(address + "/api/match_stats", "application/cbor", bytes, options);
  if (!answer) return std::unexpected(unreachable(answer.error().text));

  const auto announced = answer->header("content-length");
  log->debug("match_stats response received status={} body_len={}", answer->status,
             announced ? std::string(*announced) : std::string("unknown"));
  if (answer->status == 429) {
    return std::unexpected(
        MatchStatsError{MatchStatsError::RateLimited{retry_after_seconds(answer->header("retry-after"))}});
  }
  if (answer->status >= 200 && answer->status <= 299) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(answer->body.data());
    auto decoded = vm::decode_match_stats_response(std::span(data, answer->body.size()));
    if (!decoded) {
      failures_[arena] = now_();
      return std::unexpected(MatchStatsError{MatchStatsError::Decode{decoded.error()}});
    }
    answers_.insert_or_assign(arena, *decoded);
    return std::move(*decoded);
  }
  failures_[arena] = now_();
  return std::unexpected(MatchStatsError{MatchStatsError::HttpStatus{answer->status}});
}

}  // namespace quillhaven::data::match_stats
