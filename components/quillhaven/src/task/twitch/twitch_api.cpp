/*
 * Talks to Twitch over HTTP: validates a user token, looks up a user id and fetches the logins in
 * a chat. validate_token comes first, since its UserToken carries the client id and user id that
 * the other two calls send. Each call checks its credentials for characters a header cannot hold,
 * goes through get(), tests the status and hands the body to a parse function. Those parse
 * functions do no network work and limit the answer's size and nesting before decoding it.
 * Failures come back as a TwitchApiError with a kind.
 */
#include "quillhaven/task/twitch/twitch_api.hpp"

#include "krev_core/json_depth.hpp"
#include "krev_core/percent_encode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <utility>

namespace quillhaven::task::twitch {
namespace {

using Json = nlohmann::json;
using Kind = TwitchApiError::Kind;

std::unexpected<TwitchApiError> fail(Kind kind, std::string text) {
  return std::unexpected(TwitchApiError{kind, std::move(text)});
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host of "scheme://[user@]host[:port]/...", brackets kept for IPv6.
std::string_view host_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  // Path, query and fragment are cut off before the search for '@', so an '@' further along the
  // address is not mistaken for the end of a user part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // Colons inside the brackets belong to the address, not to a port. Without a closing bracket,
  // npos + 1 wraps to 0 and the host comes out empty.
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

bool is_loopback_host(std::string_view host) {
  const std::string h = lower(host);
  if (h == "localhost" || h == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal parts.
  if (!h.starts_with("127.")) return false;
  int parts = 0;
  std::size_t digits = 0;
  for (const char c : h) {
    if (c == '.') {
      if (digits == 0 || digits > 3) return false;
      ++parts;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      ++digits;
    } else {
      return false;
    }
  }
  // The last part has no dot after it, so its length is checked here; "127.0.0." ends with zero
  // digits and is rejected.
  return parts == 3 && digits > 0 && digits <= 3;
}

// Size and nesting are checked on the raw text, because a deeply nested document would already
// cost memory and stack while being parsed.
std::optional<Json> parse_bounded(std::string_view body) {
  if (body.size() > MAX_TWITCH_ANSWER_BYTES || !krev_core::json_nesting_within(body, MAX_TWITCH_JSON_DEPTH)) {
    return std::nullopt;
  }
  // With exceptions turned off, malformed text gives a discarded value, which the next line turns
  // into an empty result.
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

// A member that is absent, null or not a string gives the same empty result, so callers need one
// test.
std::optional<std::string> text_member(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The transport's text without the token, should a library ever quote a header.
std::string scrubbed(std::string text, std::string_view secret) {
  // An empty secret would match at every position, and the loop below would never end.
  if (secret.empty()) return text;
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "redacted");
  }
  return text;
}

// A credential from the settings goes into a header line: a blank or control character would end or split it.
bool header_safe(std::string_view value) {
  // Accepts 0x21 to 0x7E. Bytes above ASCII fail whether char is signed or not: they are either
  // negative or above the upper bound.
  return !value.empty() && std::ranges::all_of(value, [](char c) { return c > 0x20 && c < 0x7F; });
}

// Common path of all requests. The address is checked before anything is sent, and the HTTP status
// is left to the callers, because each reads it in its own way.
std::expected<krev_data_mgr::http::HttpResponse, TwitchApiError> get(const TwitchApi& api, const std::string& url,
                                                                     std::vector<std::string> headers,
                                                                     std::string_view secret) {
  if (!token_may_travel_to(url)) return fail(Kind::Refused, "refusing to send the Twitch token over plain http");
  if (!api.client) return fail(Kind::Transport, "no Twitch HTTP client");
  krev_data_mgr::http::RequestOptions request;
  request.headers = std::move(headers);
  request.stop = api.stop;
  request.max_body = MAX_TWITCH_ANSWER_BYTES;
  auto response = api.client->get(url, request);
  // The error text may end up in front of a user or in a log, so the secret is replaced before it
  // leaves this function.
  if (!response) return fail(Kind::Transport, "Twitch request failed: " + scrubbed(response.error().text, secret));
  return std::move(*response);
}

std::unexpected<TwitchApiError> unsafe_token() {
  return fail(Kind::Refused, "the Twitch token holds characters a request cannot carry");
}

std::vector<std::string> helix_headers(const UserToken& token) {
  return {"Authorization: Bearer " + token.access_token, "Client-Id: " + token.client_id,
          "Content-Type: application/json"};
}

TwitchApiError status_error(std::uint16_t status) {
  return {Kind::Status, "Twitch answered HTTP " + std::to_string(status)};
}

}  // namespace

bool token_may_travel_to(std::string_view url) {
  const std::string scheme = lower(url.substr(0, url.find("://")));
  // Without "://" the text above was taken whole as the scheme, so an address such as "https" has
  // to be turned away here.
  if (url.find("://") == std::string_view::npos) return false;
  if (scheme == "https") return !host_of(url).empty();
  return scheme == "http" && is_loopback_host(host_of(url));
}

krev_data_mgr::http::HttpOptions twitch_http_options() {
  krev_data_mgr::http::HttpOptions options;
  options.user_agent = "quillhaven/1.0.2";
  options.timeout = std::chrono::seconds(30);
  options.connect_timeout = std::chrono::seconds(15);
  options.max_body = MAX_TWITCH_ANSWER_BYTES;
  // get() checks just the address it is given. Following a redirect would take the request to one
  // that token_may_travel_to has not seen.
  options.max_redirects = 0;
  return options;
}

// Takes the access token from the caller, as the answer is not read for it, and counts the
// lifetime from now. A missing or mistyped member fails the whole answer.
std::expected<UserToken, TwitchApiError> parse_validation_answer(std::string_view body, std::string access_token,
                                                                 std::chrono::system_clock::time_point now) {
  const auto json = parse_bounded(body);
  if (!json || !json->is_object()) return fail(Kind::Decode, "could not decode the token validation");
  auto client_id = text_member(*json, "client_id");
  auto login = text_member(*json, "login");
  auto user_id = text_member(*json, "user_id");
  const auto expires = json->find("expires_in");
  // A negative or fractional expires_in is not an unsigned number and counts as a decoding
  // failure.
  if (!client_id || !login || !user_id || user_id->empty() || expires == json->end() ||
      !expires->is_number_unsigned()) {
    return fail(Kind::Decode, "could not decode the token validation");
  }
  // Twitch gives 0 for a token that never expires; a lifetime beyond a century is treated the same.
  const auto seconds = expires->get<std::uint64_t>();
  std::optional<std::chrono::system_clock::time_point> expires_at;
  // The limit is 3153600000 seconds and also keeps the addition within the clock's range. A value
  // of 3600 sets the expiry one hour after now; 0 leaves it empty.
  if (seconds > 0 && seconds < 100ULL * 365 * 24 * 3600) expires_at = now + std::chrono::seconds(seconds);
  return UserToken{std::move(access_token), std::move(*client_id), std::move(*user_id), std::move(*login), expires_at};
}

// Has three outcomes: an error for an unreadable answer, an empty optional when no such user
// exists, and otherwise the id from the first record.
std::expected<std::optional<std::string>, TwitchApiError> parse_users_answer(std::string_view body) {
  const auto json = parse_bounded(body);
  if (!json || !json->is_object()) return fail(Kind::Decode, "could not decode the user lookup");
  const auto data = json->find("data");
  if (data == json->end() || !data->is_array()) return fail(Kind::Decode, "could not decode the user lookup");
  // An empty list is a valid answer, so it must be handled before front(), which needs at least
  // one element.
  if (data->empty()) return std::optional<std::string>();
  const Json& first = data->front();
  auto id = first.is_object() ? text_member(first, "id") : std::nullopt;
  if (!id || id->empty()) return fail(Kind::Decode, "could not decode the user lookup");
  return std::optional<std::string>(std::move(*id));
}

// One record without a login fails the page, so a caller does not mistake a partial list for a
// full one. An empty array gives an empty list.
std::expected<std::vector<std::string>, TwitchApiError> parse_chatters_answer(std::string_view body) {
  const auto json = parse_bounded(body);
  if (!json || !json->is_object()) return fail(Kind::Decode, "could not decode the chatters page");
  const auto data = json->find("data");
  if (data == json->end() || !data->is_array()) return fail(Kind::Decode, "could not decode the chatters page");
  std::vector<std::string> logins;
  logins.reserve(data->size());
  for (const Json& record : *data) {
    auto login = record.is_object() ? text_member(record, "user_login") : std::nullopt;
    if (!login) return fail(Kind::Decode, "could not decode the chatters page");
    logins.push_back(std::move(*login));
  }
  return logins;
}

std::expected<UserToken, TwitchApiError> validate_token(const TwitchApi& api, const std::string& oauth_token,
                                                        std::chrono::system_clock::time_point now) {
  if (!header_safe(oauth_token)) return unsafe_token();
  auto response = get(api, api.endpoints.validate_url, {"Authorization: OAuth " + oauth_token}, oauth_token);
  if (!response) return std::unexpected(std::move(response.error()));
  // Status 401 gets its own kind, so callers can tell a rejected token from other HTTP failures.
  if (response->status == 401) return fail(Kind::InvalidToken, "the Twitch token is invalid");
  if (response->status != 200) return std::unexpected(status_error(response->status));
  return parse_validation_answer(response->body, oauth_token, now);
}

std::expected<std::optional<std::string>, TwitchApiError> lookup_user_id(const TwitchApi& api, std::string_view login,
                                                                         const UserToken& token) {
  // The client id travels in a header as well, so it has to pass the same test as the token.
  if (!header_safe(token.access_token) || !header_safe(token.client_id)) return unsafe_token();
  // The login is percent-encoded, since a character such as '&' would otherwise start a new query
  // parameter.
  auto response = get(api, api.endpoints.helix_base + "/users?login=" + krev_core::percent_encode(login),
                      helix_headers(token), token.access_token);
  if (!response) return std::unexpected(std::move(response.error()));
  if (response->status != 200) return std::unexpected(status_error(response->status));
  return parse_users_answer(response->body);
}

// Asks for the chatters of broadcaster_id, which lookup_user_id can supply, and names the token's
// own user as the moderator.
std::expected<std::vector<std::string>, TwitchApiError> poll_twitch_chatters(const TwitchApi& api,
                                                                             std::string_view broadcaster_id,
                                                                             const UserToken& token) {
  if (!header_safe(token.access_token) || !header_safe(token.client_id)) return unsafe_token();
  const std::string url = api.endpoints.helix_base +
                          "/chat/chatters?broadcaster_id=" + krev_core::percent_encode(broadcaster_id) +
                          "&moderator_id=" + krev_core::percent_encode(token.user_id);
  auto response = get(api, url, helix_headers(token), token.access_token);
  if (!response) return std::unexpected(std::move(response.error()));
  if (response->status != 200) return std::unexpected(status_error(response->status));
  return parse_chatters_answer(response->body);
}

}  // namespace quillhaven::task::twitch
