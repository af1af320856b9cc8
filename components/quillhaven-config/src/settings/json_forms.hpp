#pragma once
// The credential-holding records' forms, shared by the plain codecs and the settings load and write, which
// seal and open the credential members.

#include "quillhaven_config/settings/stored_json.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace quillhaven_config::settings::detail {

// Reads a credential member's stored value (its JSON string) into the plain text.
using CredentialReader =
    std::function<std::expected<std::string, std::string>(std::string_view member, const stored::Value& value)>;
// Gives the text stored in a credential member's JSON string.
using CredentialWriter =
    std::function<std::expected<std::string, std::string>(std::string_view member, const std::string& plain)>;

[[nodiscard]] std::expected<ReplaySettings, std::string> replay_settings_from_value(const stored::Value& v,
                                                                                    const CredentialReader& credential);
[[nodiscard]] std::expected<std::string, std::string> replay_settings_text(const ReplaySettings& value,
                                                                           const CredentialWriter& credential);

[[nodiscard]] std::expected<Token, std::string> token_from_value(const stored::Value& v,
                                                                 const CredentialReader& credential);
[[nodiscard]] std::expected<std::string, std::string> token_text(const Token& token,
                                                                 const CredentialWriter& credential);

}  // namespace quillhaven_config::settings::detail
