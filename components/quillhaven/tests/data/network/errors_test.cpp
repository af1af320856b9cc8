#include "quillhaven/data/network/errors.hpp"

#include <gtest/gtest.h>

using namespace quillhaven::data::network;
using K = UpdateError::Kind;

TEST(UpdateError, DisplayAndDebugForms) {
  struct Case {
    UpdateError error;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {UpdateError::with_text(K::Unreachable, "délai dépassé"), "serveur du clan injoignable (délai dépassé)",
       "Unreachable(\"délai dépassé\")"},
      {UpdateError::status(404), "le serveur du clan a répondu HTTP 404", "HttpStatus(404)"},
      {UpdateError::with_text(K::ManifestUnreadable, "x"), "fichier de version illisible (x)", nullptr},
      {UpdateError::with_text(K::VersionUnreadable, "1.x"), "numéro de version illisible : 1.x", nullptr},
      {UpdateError::with_text(K::ArchiveNameRefused, "a/b.zip"), "nom de l'archive refusé : a/b.zip", nullptr},
      {UpdateError::of(K::TooLarge), "fichier trop lourd, téléchargement abandonné", "TooLarge"},
      {UpdateError::digest_mismatch("aa", "bb"),
       "empreinte SHA-256 différente de celle annoncée : archive refusée, rien n'a été installé",
       "DigestMismatch(\"aa\", \"bb\")"},
      {UpdateError::with_text(K::ZipUnreadable, "z"), "archive ZIP illisible (z)", nullptr},
      {UpdateError::of(K::ExecutableMissing), "quillhaven.exe absent de l'archive", "ExecutableMissing"},
      {UpdateError::with_text(K::TempFile, "t"), "fichier temporaire : t", nullptr},
      {UpdateError::with_text(K::ReplaceFailed, "EACCES"),
       "remplacement impossible (EACCES) : l'ancien Quillhaven est remis en place", nullptr},
      {UpdateError::of(K::SignatureRefused),
       "signature absente ou invalide : mise à jour refusée, rien n'a été téléchargé", "SignatureRefused"},
      {UpdateError::of(K::SigningKeyInvalid), "clé de signature du Quillhaven invalide", "SigningKeyInvalid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    if (c.debug) {
      EXPECT_EQ(c.error.debug_string(), c.debug);
    }
  }
}

TEST(NetworkErrors, ExpectedValuesAndProxiedClient) {
  const ExpectedValuesError http{ExpectedValuesError::Kind::Http, "connection refused"};
  EXPECT_EQ(http.to_string(), "request failed");
  EXPECT_EQ(http.cause(), "connection refused");
  EXPECT_EQ(http.debug_string(), "Http(\"connection refused\")");
  const ExpectedValuesError json{ExpectedValuesError::Kind::InvalidJson, "eof"};
  EXPECT_EQ(json.to_string(), "response was not valid expected-values JSON");
  EXPECT_EQ(json.cause(), "eof");
  const ExpectedValuesError empty{ExpectedValuesError::Kind::Empty, {}};
  EXPECT_EQ(empty.to_string(), "expected-values response contained no ship data");
  EXPECT_EQ(empty.cause(), std::nullopt);
  EXPECT_EQ(empty.debug_string(), "Empty");

  EXPECT_EQ((ProxiedClientError{ProxiedClientError::Kind::InvalidProxyUri, "bad port"}).to_string(),
            "proxy URL is not a valid URI: bad port");
  EXPECT_EQ((ProxiedClientError{ProxiedClientError::Kind::ProxyConnector, "e"}).to_string(),
            "failed to build the proxy connector: e");
  EXPECT_TRUE(
      (ProxiedClientError{ProxiedClientError::Kind::HttpsConnector, "no roots"}).to_string().ends_with(": no roots"));
}
