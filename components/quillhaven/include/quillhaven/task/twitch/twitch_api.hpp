#pragma once
// The three Twitch API calls the chat monitor makes (token validation, user lookup by login, the chat's
// chatters) over the program's libcurl client. The token goes only to https addresses (plain http only to
// loopback, for local test servers); no answer is parsed before its size and nesting are bounded; no error
// text carries the token.

#include "krev_data_mgr/http.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::task::twitch {

// Where the calls go; tests point both at 127.0.0.1.
struct TwitchEndpoints {
  std::string helix_base = "https://api.twitch.tv/helix";
  std::string validate_url = "https://id.twitch.tv/oauth2/validate";
};

// Every answer is cut off above this size; a Helix page of chatters is far smaller.
inline constexpr std::size_t MAX_TWITCH_ANSWER_BYTES = 1024 * 1024;
inline constexpr std::size_t MAX_TWITCH_JSON_DEPTH = 16;

// A token the validation accepted.
struct UserToken {
  std::string access_token;
  std::string client_id;
  std::string user_id;
  std::string login;
  // None for a token that never expires.
  std::optional<std::chrono::system_clock::time_point> expires_at;
  bool operator==(const UserToken&) const = default;
};

struct TwitchApiError {
  enum class Kind : std::uint8_t { InvalidToken, Refused, Transport, Status, Decode };
  Kind kind = Kind::Transport;
  std::string text;
  [[nodiscard]] std::string to_string() const { return text; }
};

// Whether a request carrying the token may go to `url`: https, or http to a loopback host.
[[nodiscard]] bool token_may_travel_to(std::string_view url);

// Answers decoded; each refuses an oversized or too deeply nested text first.
[[nodiscard]] std::expected<UserToken, TwitchApiError> parse_validation_answer(
    std::string_view body, std::string access_token, std::chrono::system_clock::time_point now);
// The first user's id; none when the answer lists no user.
[[nodiscard]] std::expected<std::optional<std::string>, TwitchApiError> parse_users_answer(std::string_view body);
// Every record's "user_login", in the answer's order.
[[nodiscard]] std::expected<std::vector<std::string>, TwitchApiError> parse_chatters_answer(std::string_view body);

// The Twitch API client: the HTTP client, the addresses and the stop token that cancels a call in flight.
struct TwitchApi {
  krev_data_mgr::http::ClientHandle client;
  TwitchEndpoints endpoints;
  std::stop_token stop;
};

// The client options of the Twitch client: no redirects (the token header would follow them), the answer cap.
[[nodiscard]] krev_data_mgr::http::HttpOptions twitch_http_options();

[[nodiscard]] std::expected<UserToken, TwitchApiError> validate_token(const TwitchApi& api,
                                                                      const std::string& oauth_token,
                                                                      std::chrono::system_clock::time_point now);
[[nodiscard]] std::expected<std::optional<std::string>, TwitchApiError> lookup_user_id(const TwitchApi& api,
                                                                                       std::string_view login,
                                                                                       const UserToken& token);
// The logins of the first page of the broadcaster's chatters, read with the token owner as moderator.
[[nodiscard]] std::expected<std::vector<std::string>, TwitchApiError> poll_twitch_chatters(
    const TwitchApi& api, std::string_view broadcaster_id, const UserToken& token);

}  // namespace quillhaven::task::twitch
