#include "quillhaven/data/network/errors.hpp"

#include "../../support/locale_scope.hpp"

#include <gtest/gtest.h>

using namespace quillhaven::data::network;
using K = UpdateError::Kind;

TEST(UpdateError, DisplayFormsInEachLanguageAndDebugForms) {
  struct Case {
    UpdateError error;
    const char* english;
    const char* french;
    const char* debug;
  };
  const Case cases[] = {
      {UpdateError::with_text(K::Unreachable, "timed out"), "clan server unreachable (timed out)",
       "serveur du clan injoignable (timed out)", "Unreachable(\"timed out\")"},
      {UpdateError::status(404), "the clan server answered HTTP 404", "le serveur du clan a répondu HTTP 404",
       "HttpStatus(404)"},
      {UpdateError::with_text(K::ManifestUnreadable, "x"), "version file unreadable (x)",
       "fichier de version illisible (x)", nullptr},
      {UpdateError::with_text(K::VersionUnreadable, "1.x"), "version number unreadable: 1.x",
       "numéro de version illisible : 1.x", nullptr},
      {UpdateError::with_text(K::ArchiveNameRefused, "a/b.zip"), "archive name refused: a/b.zip",
       "nom de l'archive refusé : a/b.zip", nullptr},
      {UpdateError::of(K::TooLarge), "file too large, download abandoned",
       "fichier trop lourd, téléchargement abandonné", "TooLarge"},
      {UpdateError::digest_mismatch("aa", "bb"),
       "SHA-256 digest differs from the announced one: archive refused, nothing was installed",
       "empreinte SHA-256 différente de celle annoncée : archive refusée, rien n'a été installé",
       "DigestMismatch(\"aa\", \"bb\")"},
      {UpdateError::with_text(K::ZipUnreadable, "z"), "ZIP archive unreadable (z)", "archive ZIP illisible (z)",
       nullptr},
      {UpdateError::of(K::ExecutableMissing), "quillhaven.exe missing from the archive",
       "quillhaven.exe absent de l'archive", "ExecutableMissing"},
      {UpdateError::with_text(K::TempFile, "t"), "temporary file: t", "fichier temporaire : t", nullptr},
      {UpdateError::with_text(K::ReplaceFailed, "EACCES"),
       "replacement failed (EACCES): the old Quillhaven is put back",
       "remplacement impossible (EACCES) : l'ancien Quillhaven est remis en place", nullptr},
      {UpdateError::of(K::SignatureRefused), "signature missing or invalid: update refused, nothing was downloaded",
       "signature absente ou invalide : mise à jour refusée, rien n'a été téléchargé", "SignatureRefused"},
      {UpdateError::of(K::SigningKeyInvalid), "Quillhaven's signing key is invalid",
       "clé de signature du Quillhaven invalide", "SigningKeyInvalid"},
  };
  for (const auto& c : cases) {
    {
      const qh_test::LocaleScope english("en");
      EXPECT_EQ(c.error.to_string(), c.english);
    }
    {
      const qh_test::LocaleScope french("fr");
      EXPECT_EQ(c.error.to_string(), c.french);
      // The debug form is the same in every language.
      if (c.debug) {
        EXPECT_EQ(c.error.debug_string(), c.debug);
      }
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
