#pragma once
// The Twitch credential that the user pastes in the settings tab: "key=value" pieces separated by ";".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace quillhaven_viewmodel::twitch_token {

// A credential of the user: stored protected at rest, never logged.
struct Token {
  std::string username;
  std::uint64_t user_id = 0;
  std::string client_id;
  std::string oauth_token;
  bool operator==(const Token&) const = default;

  [[nodiscard]] static std::expected<Token, struct TokenParseError> parse(std::string_view text);
};

struct TokenParseError {
  struct MissingField {
    std::string_view name;
  };
  struct UnexpectedKey {
    std::string key;
  };
  struct MissingEquals {
    std::string piece;
  };
  struct InvalidUserId {
    std::string value;
  };
  std::variant<MissingField, UnexpectedKey, MissingEquals, InvalidUserId> kind;
  // Never quotes a value: a piece or value may hold the token itself.
  [[nodiscard]] std::string to_string() const;
};

}  // namespace quillhaven_viewmodel::twitch_token
