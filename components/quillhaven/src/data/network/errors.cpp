#include "quillhaven/data/network/errors.hpp"

#include "quillhaven/util/error/debug_form.hpp"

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
  switch (kind) {
    case Kind::Unreachable: return "serveur du clan injoignable (" + text + ")";
    case Kind::HttpStatus: return "le serveur du clan a répondu HTTP " + std::to_string(http_status);
    case Kind::ManifestUnreadable: return "fichier de version illisible (" + text + ")";
    case Kind::VersionUnreadable: return "numéro de version illisible : " + text;
    case Kind::ArchiveNameRefused: return "nom de l'archive refusé : " + text;
    case Kind::TooLarge: return "fichier trop lourd, téléchargement abandonné";
    case Kind::DigestMismatch:
      return "empreinte SHA-256 différente de celle annoncée : archive refusée, rien n'a été installé";
    case Kind::ZipUnreadable: return "archive ZIP illisible (" + text + ")";
    case Kind::ExecutableMissing: return std::string(UPDATE_EXECUTABLE_NAME) + " absent de l'archive";
    case Kind::TempFile: return "fichier temporaire : " + text;
    case Kind::ReplaceFailed: return "remplacement impossible (" + text + ") : l'ancien Quillhaven est remis en place";
    case Kind::SignatureRefused: return "signature absente ou invalide : mise à jour refusée, rien n'a été téléchargé";
    case Kind::SigningKeyInvalid: return "clé de signature du Quillhaven invalide";
  }
  return {};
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
    default: return debug_tuple(name, {debug_text(text)});
  }
}

}  // namespace quillhaven::data::network
