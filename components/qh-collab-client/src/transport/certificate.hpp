#pragma once

#include <gnutls/gnutls.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

// The host's TLS identity: a self-signed X.509 certificate over its Ed25519 key, as credentials for GnuTLS.
class HostCredentials {
 public:
  [[nodiscard]] static std::expected<HostCredentials, std::string> create(const SecretKey& secret);
  ~HostCredentials();
  HostCredentials(HostCredentials&& other) noexcept;
  HostCredentials& operator=(HostCredentials&&) = delete;
  HostCredentials(const HostCredentials&) = delete;
  HostCredentials& operator=(const HostCredentials&) = delete;

  [[nodiscard]] gnutls_certificate_credentials_t credentials() const { return credentials_; }
  // The certificate in DER form.
  [[nodiscard]] const std::vector<std::uint8_t>& der() const { return der_; }

 private:
  HostCredentials() = default;
  gnutls_certificate_credentials_t credentials_ = nullptr;
  std::vector<std::uint8_t> der_;
};

// The Ed25519 key a DER certificate carries; nothing for any other key or a malformed certificate.
[[nodiscard]] std::optional<PublicKey> certificate_ed25519_key(std::span<const std::uint8_t> der);

}  // namespace qh_collab_client::transport
