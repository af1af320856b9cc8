/*
 * Turns a text of key=value pieces separated by semicolons into a Token, or into a typed error
 * that says what stopped it. Token::parse walks the text once and returns at the first bad piece;
 * absent fields are looked for only after the walk. TokenParseError::to_string turns such an error
 * into a sentence.
 */
#include "quillhaven_viewmodel/twitch_token/twitch_token.hpp"

#include <array>
#include <charconv>
#include <optional>

namespace quillhaven_viewmodel::twitch_token {
namespace {

// Joins several lambdas into one callable, so std::visit picks the one whose parameter type fits
// the alternative held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Takes one optional "+" and then decimal digits only: "+42" gives 42, while "++42", "-42" and ""
// give none. A number too large for 64 bits is refused through the error of from_chars.
std::optional<std::uint64_t> parse_user_id(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

}  // namespace

std::expected<Token, TokenParseError> Token::parse(std::string_view text) {
  Token token;
  std::array<bool, 4> seen{};  // username, user_id, client_id, oauth_token
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = std::min(text.find(';', start), text.size());
    const auto piece = text.substr(start, end - start);
    start = end + 1;
    // Doubled or trailing semicolons are harmless: "a=b;" ends with one empty piece at start 4,
    // then start becomes 5 and the loop stops.
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      return std::unexpected(TokenParseError{TokenParseError::MissingEquals{std::string(piece)}});
    }
    const auto key = piece.substr(0, equals);
    auto value = piece.substr(equals + 1);
    value = value.substr(0, value.find('='));  // a further "=" and what follows it are not part of the value
    // A repeated key overwrites the earlier value, so the last one counts.
    if (key == "username") {
      token.username = value;
      seen[0] = true;
    } else if (key == "user_id") {
      const auto id = parse_user_id(value);
      if (!id) return std::unexpected(TokenParseError{TokenParseError::InvalidUserId{std::string(value)}});
      token.user_id = *id;
      seen[1] = true;
    } else if (key == "client_id") {
      token.client_id = value;
      seen[2] = true;
    } else if (key == "oauth_token") {
      token.oauth_token = value;
      seen[3] = true;
    } else {
      return std::unexpected(TokenParseError{TokenParseError::UnexpectedKey{std::string(key)}});
    }
  }
  // Must keep the order of the indices in `seen`. Of several absent fields the first in this order
  // is reported; a text field with an empty value counts as present.
  constexpr std::array<std::string_view, 4> kNames = {"username", "user_id", "client_id", "oauth_token"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (!seen[i]) return std::unexpected(TokenParseError{TokenParseError::MissingField{kNames[i]}});
  }
  return token;
}

std::string TokenParseError::to_string() const {
  return std::visit(Overloaded{
                        [](const MissingField& e) { return "the credential text has no " + std::string(e.name); },
                        [](const UnexpectedKey& e) { return "the credential text has an unknown key: " + e.key; },
                        // The piece may be the token itself, so it is not shown.
                        [](const MissingEquals&) { return std::string("a piece of the credential text has no \"=\""); },
                        [](const InvalidUserId& e) { return "the user_id is not a whole number: " + e.value; },
                    },
                    kind);
}

}  // namespace quillhaven_viewmodel::twitch_token
