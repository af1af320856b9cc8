#pragma once
// Credentials at rest: sealed with a per-user key (libsodium secretbox) that is bound to this machine and
// user, so a copied database alone cannot be read. A sealed value is stored as {"protected":"qhp1:<base64>"},
// which no plain form of a credential (a JSON string or a token object) can be mistaken for.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven_config::settings {

enum class CredentialFailure {
  NoKey,           // the key file could not be read or made
  Malformed,       // the stored protected value is damaged
  NotForThisUser,  // sealed under another key, user or machine, or altered
};
std::string_view to_string(CredentialFailure failure);

class CredentialProtector {
 public:
  using Key = std::array<unsigned char, 32>;

  // Reads the key file, making it (32 random bytes, mode 0600, folder 0700) when it does not exist.
  [[nodiscard]] static std::expected<CredentialProtector, CredentialFailure> from_key_file(
      const std::filesystem::path& file);
  // A protector over a given file key, still bound to this machine and user.
  static CredentialProtector from_key(const Key& file_key);

  // `context` names where the value is stored ("twitch_token"): a value moved elsewhere does not open.
  [[nodiscard]] std::expected<std::string, CredentialFailure> seal(std::string_view plain,
                                                                   std::string_view context) const;
  [[nodiscard]] std::expected<std::string, CredentialFailure> open(std::string_view sealed,
                                                                   std::string_view context) const;

 private:
  explicit CredentialProtector(const Key& key) : key_(key) {}
  Key key_;
  bool usable_ = true;
};

// "credentials.key" beside the data folder ("<data root>/Quillhaven/credentials.key"); none without a data root.
std::optional<std::filesystem::path> default_credential_key_path();

}  // namespace quillhaven_config::settings
