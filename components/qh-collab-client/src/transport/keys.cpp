#include <sodium.h>

#include <cstdlib>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

namespace {

void ensure_sodium() {
  // sodium_init is safe to call repeatedly; it fails only when no random source exists at all.
  static const int status = sodium_init();
  if (status < 0) {
    std::abort();
  }
}

}  // namespace

SecretKey generate_secret_key() {
  ensure_sodium();
  SecretKey secret;
  randombytes_buf(secret.data(), secret.size());
  return secret;
}

PublicKey public_key_of(const SecretKey& secret) {
  ensure_sodium();
  PublicKey public_key;
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> expanded{};
  crypto_sign_seed_keypair(public_key.data(), expanded.data(), secret.data());
  sodium_memzero(expanded.data(), expanded.size());
  return public_key;
}

}  // namespace qh_collab_client::transport
