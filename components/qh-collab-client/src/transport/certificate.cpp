/*
 * Builds the host's self-signed Ed25519 certificate with GnuTLS and reads the key back out of a
 * peer's certificate. Creation runs in a fixed order: import the key, fill in the certificate,
 * sign it, export it as DER, then load certificate and key into credentials. Each GnuTLS handle
 * gets an owner as soon as it exists, so an early return frees what was made so far. Creation
 * reports the failing step as text, while reading a key gives only an empty result.
 */
#include "certificate.hpp"

#include <gnutls/abstract.h>
#include <gnutls/x509.h>
#include <sodium.h>

#include <ctime>
#include <memory>
#include <utility>

#include <fmt/format.h>

namespace qh_collab_client::transport {

namespace {

struct PrivkeyDeleter {
  void operator()(gnutls_x509_privkey_int* key) const { gnutls_x509_privkey_deinit(key); }
};
struct CrtDeleter {
  void operator()(gnutls_x509_crt_int* crt) const { gnutls_x509_crt_deinit(crt); }
};
using Privkey = std::unique_ptr<gnutls_x509_privkey_int, PrivkeyDeleter>;
using Crt = std::unique_ptr<gnutls_x509_crt_int, CrtDeleter>;

std::string gnutls_failure(std::string_view step, int code) {
  return fmt::format("{}: {}", step, gnutls_strerror(code));
}

}  // namespace

std::expected<HostCredentials, std::string> HostCredentials::create(const SecretKey& secret) {
  const PublicKey public_key = public_key_of(secret);

  // The init call writes through a plain pointer, so the handle goes into its owner only after the
  // call has succeeded.
  gnutls_x509_privkey_t raw_key = nullptr;
  if (const int rc = gnutls_x509_privkey_init(&raw_key); rc < 0) {
    return std::unexpected(gnutls_failure("Host key", rc));
  }
  Privkey key(raw_key);
  const gnutls_datum_t x{const_cast<unsigned char*>(public_key.data()), static_cast<unsigned>(public_key.size())};
  const gnutls_datum_t k{const_cast<unsigned char*>(secret.data()), static_cast<unsigned>(secret.size())};
  // The third key argument is null because an Ed25519 public key is a single value with no y
  // coordinate.
  if (const int rc = gnutls_x509_privkey_import_ecc_raw(key.get(), GNUTLS_ECC_CURVE_ED25519, &x, nullptr, &k);
      rc < 0) {
    return std::unexpected(gnutls_failure("Host key", rc));
  }

  gnutls_x509_crt_t raw_crt = nullptr;
  if (const int rc = gnutls_x509_crt_init(&raw_crt); rc < 0) {
    return std::unexpected(gnutls_failure("Host certificate", rc));
  }
  Crt crt(raw_crt);
  std::array<std::uint8_t, 16> serial{};
  randombytes_buf(serial.data(), serial.size());
  // DER integers are signed, so a first byte of 0x9c would read as negative; the mask makes it
  // 0x1c.
  serial[0] &= 0x7f;  // a positive serial number
  const std::time_t now = std::time(nullptr);
  static constexpr std::string_view NAME = "quillhaven-collab";
  // From here each step runs only if the one before succeeded, so rc keeps the first failure for
  // the single check after signing.
  int rc = gnutls_x509_crt_set_version(crt.get(), 3);
  if (rc >= 0) rc = gnutls_x509_crt_set_serial(crt.get(), serial.data(), serial.size());
  // Peers check the key, not the dates; the window only keeps ordinary tools from calling it expired.
  if (rc >= 0) rc = gnutls_x509_crt_set_activation_time(crt.get(), now - 24 * 3600);
  // Together with the day taken off above, the certificate is valid from 24 hours before now until
  // 30 days after.
  if (rc >= 0) rc = gnutls_x509_crt_set_expiration_time(crt.get(), now + 30LL * 24 * 3600);
  if (rc >= 0) {
    rc = gnutls_x509_crt_set_dn_by_oid(crt.get(), GNUTLS_OID_X520_COMMON_NAME, 0, NAME.data(),
                                       static_cast<unsigned>(NAME.size()));
  }
  if (rc >= 0) {
    rc = gnutls_x509_crt_set_issuer_dn_by_oid(crt.get(), GNUTLS_OID_X520_COMMON_NAME, 0, NAME.data(),
                                              static_cast<unsigned>(NAME.size()));
  }
  if (rc >= 0) rc = gnutls_x509_crt_set_key(crt.get(), key.get());
  // Zero marks this as no certificate authority, and -1 leaves out the path length.
  if (rc >= 0) rc = gnutls_x509_crt_set_basic_constraints(crt.get(), 0, -1);
  if (rc >= 0) rc = gnutls_x509_crt_set_key_usage(crt.get(), GNUTLS_KEY_DIGITAL_SIGNATURE);
  // Signing comes last because the signature covers all the fields set above. The certificate is
  // passed as its own issuer, which makes it self-signed.
  if (rc >= 0) rc = gnutls_x509_crt_sign2(crt.get(), crt.get(), key.get(), GNUTLS_DIG_SHA512, 0);
  if (rc < 0) {
    return std::unexpected(gnutls_failure("Host certificate", rc));
  }

  HostCredentials result;
  gnutls_datum_t der{};
  if (rc = gnutls_x509_crt_export2(crt.get(), GNUTLS_X509_FMT_DER, &der); rc < 0) {
    return std::unexpected(gnutls_failure("Host certificate", rc));
  }
  // GnuTLS allocated the DER buffer, so it is copied into the vector and then released with
  // gnutls_free.
  result.der_.assign(der.data, der.data + der.size);
  gnutls_free(der.data);

  // The credentials belong to result from here on, so its destructor frees them if a later step
  // fails.
  if (rc = gnutls_certificate_allocate_credentials(&result.credentials_); rc < 0) {
    return std::unexpected(gnutls_failure("Host credentials", rc));
  }
  gnutls_x509_crt_t chain[] = {crt.get()};
  // GnuTLS lets the certificate and key be freed after this call, so both owners may release them
  // on return.
  if (rc = gnutls_certificate_set_x509_key(result.credentials_, chain, 1, key.get()); rc < 0) {
    return std::unexpected(gnutls_failure("Host credentials", rc));
  }
  return result;
}

HostCredentials::~HostCredentials() {
  if (credentials_ != nullptr) {
    gnutls_certificate_free_credentials(credentials_);
  }
}

// The source is left with null credentials, so its destructor skips the free and the handle is
// released once.
HostCredentials::HostCredentials(HostCredentials&& other) noexcept
    : credentials_(std::exchange(other.credentials_, nullptr)), der_(std::move(other.der_)) {}

std::optional<PublicKey> certificate_ed25519_key(std::span<const std::uint8_t> der) {
  gnutls_x509_crt_t raw_crt = nullptr;
  if (gnutls_x509_crt_init(&raw_crt) < 0) {
    return std::nullopt;
  }
  Crt crt(raw_crt);
  const gnutls_datum_t datum{const_cast<unsigned char*>(der.data()), static_cast<unsigned>(der.size())};
  if (gnutls_x509_crt_import(crt.get(), &datum, GNUTLS_X509_FMT_DER) < 0) {
    return std::nullopt;
  }
  if (gnutls_x509_crt_get_pk_algorithm(crt.get(), nullptr) != GNUTLS_PK_EDDSA_ED25519) {
    return std::nullopt;
  }
  gnutls_ecc_curve_t curve{};
  gnutls_datum_t x{};
  gnutls_datum_t y{};
  if (gnutls_x509_crt_get_pk_ecc_raw(crt.get(), &curve, &x, &y) < 0) {
    return std::nullopt;
  }
  std::optional<PublicKey> key;
  // The size is checked before the copy, which reads exactly KEY_SIZE bytes. Both buffers are
  // freed whether or not the key is accepted.
  if (curve == GNUTLS_ECC_CURVE_ED25519 && x.size == KEY_SIZE) {
    key.emplace();
    std::copy_n(x.data, KEY_SIZE, key->begin());
  }
  gnutls_free(x.data);
  gnutls_free(y.data);
  return key;
}

}  // namespace qh_collab_client::transport
