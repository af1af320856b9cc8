#include "quillhaven/data/network/errors.hpp"

#include "quillhaven/util/error/debug_form.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <array>

namespace quillhaven::data::network {

using util::error::debug_text;
using util::error::debug_tuple;

std::string ProxiedClientError::to_string() const {
  switch (kind) {
    case Kind::InvalidProxyUri: return "proxy URL is not a valid URI: " + detail;
    case Kind::HttpsConnector:
      return "failed to build the HTTPS connector with the system's native root certificates: " + detail;
    case Kind::ProxyConnector: return "failed to build the proxy connector: " + detail;
  }
  return {};
}

std::string ProxiedClientError::debug_string() const {
  static constexpr std::array<std::string_view, 3> kNames = {"InvalidProxyUri", "HttpsConnector", "ProxyConnector"};
  return debug_tuple(kNames[static_cast<std::size_t>(kind)], {debug_text(detail)});
}

std::string ExpectedValuesError::to_string() const {
  switch (kind) {
    case Kind::Http: return "request failed";
    case Kind::InvalidJson: return "response was not valid expected-values JSON";
    case Kind::Empty: return "expected-values response contained no ship data";
  }
  return {};
}

std::string ExpectedValuesError::debug_string() const {
  switch (kind) {
    case Kind::Http: return debug_tuple("Http", {debug_text(detail)});
    case Kind::InvalidJson: return debug_tuple("InvalidJson", {debug_text(detail)});
    case Kind::Empty: return "Empty";
  }
  return {};
}

std::optional<std::string_view> ExpectedValuesError::cause() const {
  if (kind == Kind::Empty) return std::nullopt;
  return std::string_view(detail);
}

namespace {
constexpr std::array<std::string_view, 13> kUpdateNames = {
    "Unreachable",   "HttpStatus",       "ManifestUnreadable", "VersionUnreadable", "ArchiveNameRefused",
    "TooLarge",      "DigestMismatch",   "ZipUnreadable",      "ExecutableMissing", "TempFile",
    "ReplaceFailed", "SignatureRefused", "SigningKeyInvalid"};
}

std::string UpdateError::to_string() const {
  const auto tr = [](std::string_view key,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), values);
  };
  const std::string reason = lower_text();
  switch (kind) {
    case Kind::Unreachable: return tr("ui.update.error_unreachable", {{"reason", reason}});
    case Kind::HttpStatus: return tr("ui.update.error_http_status", {{"status", std::to_string(http_status)}});
    case Kind::ManifestUnreadable: return tr("ui.update.error_manifest_unreadable", {{"reason", reason}});
    case Kind::VersionUnreadable: return tr("ui.update.error_version_unreadable", {{"version", reason}});
    case Kind::ArchiveNameRefused: return tr("ui.update.error_archive_name_refused", {{"name", reason}});
    case Kind::TooLarge: return tr("ui.update.error_too_large", {});
    case Kind::DigestMismatch: return tr("ui.update.error_digest_mismatch", {});
    case Kind::ZipUnreadable: return tr("ui.update.error_zip_unreadable", {{"reason", reason}});
    case Kind::ExecutableMissing: return tr("ui.update.error_executable_missing", {{"file", UPDATE_EXECUTABLE_NAME}});
    case Kind::TempFile: return tr("ui.update.error_temp_file", {{"reason", reason}});
    case Kind::ReplaceFailed: return tr("ui.update.error_replace_failed", {{"reason", reason}});
    case Kind::SignatureRefused: return tr("ui.update.error_signature_refused", {});
    case Kind::SigningKeyInvalid: return tr("ui.update.error_signing_key_invalid", {});
  }
  return {};
}

std::string UpdateError::lower_text() const {
  if (text_key.empty()) return text;
  std::vector<std::pair<std::string_view, std::string_view>> values;
  for (const auto& [name, value] : text_fill) values.emplace_back(name, value);
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(text_key), values);
}

std::string UpdateError::debug_string() const {
  const auto name = kUpdateNames[static_cast<std::size_t>(kind)];
  switch (kind) {
    case Kind::HttpStatus: return debug_tuple(name, {std::to_string(http_status)});
    case Kind::DigestMismatch: return debug_tuple(name, {debug_text(text), debug_text(second)});
    case Kind::TooLarge:
    case Kind::ExecutableMissing:
    case Kind::SignatureRefused:
    case Kind::SigningKeyInvalid: return std::string(name);
    default: return debug_tuple(name, {debug_text(lower_text())});
  }
}

}  // namespace quillhaven::data::network
