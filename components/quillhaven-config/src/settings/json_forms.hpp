#pragma once
// JSON helpers shared by the codecs and the credential-aware readers and writers of the settings.

#include "quillhaven_config/settings/types.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace quillhaven_config::settings::detail {

using Json = nlohmann::ordered_json;

// Parses one JSON value with white space around it. An error names the cause and where it was found; with
// `with_position` false (texts that hold credentials) it names only the cause.
[[nodiscard]] std::expected<Json, std::string> parse(std::string_view text, bool with_position = true);
// Compact JSON; fails on text that is not valid UTF-8.
[[nodiscard]] std::expected<std::string, std::string> dump(const Json& value);

// Reads a credential member of a record: the plain JSON string, or its protected form.
using MemberReader = std::function<std::expected<std::string, std::string>(std::string_view member, const Json& value)>;
// Writes a credential member's value.
using MemberWriter = std::function<std::expected<Json, std::string>(std::string_view member, const std::string& plain)>;

[[nodiscard]] std::expected<ReplaySettings, std::string> replay_settings_from_json(const Json& json,
                                                                                   const MemberReader& credential);
[[nodiscard]] std::expected<Json, std::string> replay_settings_to_json(const ReplaySettings& value,
                                                                       const MemberWriter& credential);

[[nodiscard]] std::expected<Token, std::string> token_from_json(const Json& json);
Json token_to_json(const Token& token);

}  // namespace quillhaven_config::settings::detail
