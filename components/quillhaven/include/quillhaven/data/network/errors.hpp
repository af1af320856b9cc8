#pragma once
// Errors of the networking code: building the proxied HTTP client, downloading the personal-rating
// expected values, and this build's self-update (whose texts are French).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::data::network {

struct ProxiedClientError {
  enum class Kind : std::uint8_t { InvalidProxyUri, HttpsConnector, ProxyConnector };
  Kind kind = Kind::InvalidProxyUri;
  std::string detail;  // the underlying error's text

  std::string to_string() const;
  std::string debug_string() const;
};

struct ExpectedValuesError {
  enum class Kind : std::uint8_t { Http, InvalidJson, Empty };
  Kind kind = Kind::Empty;
  std::string detail;  // the HTTP or JSON error's text; empty for Empty

  std::string to_string() const;
  std::string debug_string() const;
  // The wrapped error's text, which an error chain prints after this one; none for Empty.
  std::optional<std::string_view> cause() const;
};

struct UpdateError {
  enum class Kind : std::uint8_t {
    Unreachable,
    HttpStatus,
    ManifestUnreadable,
    VersionUnreadable,
    ArchiveNameRefused,
    TooLarge,
    DigestMismatch,
    ZipUnreadable,
    ExecutableMissing,
    TempFile,
    ReplaceFailed,
    SignatureRefused,
    SigningKeyInvalid,
  };
  Kind kind = Kind::Unreachable;
  std::string text;               // the lower-level error's text; for DigestMismatch the expected digest
  std::string second;             // DigestMismatch: the digest found
  std::uint16_t http_status = 0;  // HttpStatus
  // Set: the lower-level error is words of the interface, this catalogue key and its fill, worded with the rest.
  std::string text_key;
  std::vector<std::pair<std::string, std::string>> text_fill;

  static UpdateError with_text(Kind kind, std::string text) { return {kind, std::move(text), {}, 0, {}, {}}; }
  static UpdateError of(Kind kind) { return {kind, {}, {}, 0, {}, {}}; }
  static UpdateError status(std::uint16_t code) { return {Kind::HttpStatus, {}, {}, code, {}, {}}; }
  static UpdateError digest_mismatch(std::string expected, std::string found) {
    return {Kind::DigestMismatch, std::move(expected), std::move(found), 0, {}, {}};
  }

  static UpdateError worded(Kind kind, std::string key, std::vector<std::pair<std::string, std::string>> fill) {
    UpdateError error = of(kind);
    error.text_key = std::move(key);
    error.text_fill = std::move(fill);
    return error;
  }

  std::string to_string() const;
  std::string debug_string() const;
  // The lower-level error's words in the interface language shown now.
  std::string lower_text() const;
};

// The program file inside an update archive.
inline constexpr std::string_view UPDATE_EXECUTABLE_NAME = "quillhaven.exe";

}  // namespace quillhaven::data::network
