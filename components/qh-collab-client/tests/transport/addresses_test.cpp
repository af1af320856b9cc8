/*
 * Checks the JSON text of an endpoint address and how keys come from their seeds. The JSON is
 * compared with an exact string, and cpython_json_mismatches must then find nothing to report in
 * it or in the JSON of an empty address.
 */
#include <gtest/gtest.h>

#include "qh_collab_client/transport/transport.hpp"
#include "qh_test_json/cpython.hpp"

namespace qh_collab_client::transport {
namespace {

TEST(EndpointAddress, JsonNamesKeyAndAddressesInOrder) {
  EndpointAddress address;
  for (std::size_t i = 0; i < KEY_SIZE; ++i) {
    // The cast keeps the low byte, so byte 0 is 0x01, byte 1 is 0x08 and byte 31 is 31 * 7 + 1 =
    // 218, the "da" that ends the expected string.
    address.key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  address.addresses = {HostAddress::v4({192, 168, 0, 2}, 5000), HostAddress::v4({127, 0, 0, 1}, 5000)};
  const std::string json = address.to_json();
  EXPECT_EQ(json,
            R"({"addresses":["192.168.0.2:5000","127.0.0.1:5000"],)"
            R"("key":"01080f161d242b323940474e555c636a71787f868d949ba2a9b0b7bec5ccd3da"})");
  EXPECT_TRUE(qh_test::cpython_json_mismatches({json, EndpointAddress{}.to_json()}).empty());
}

TEST(Keys, PublicKeyIsTheEd25519KeyOfTheSeed) {
  SecretKey seed{};
  for (std::size_t i = 0; i < seed.size(); ++i) {
    seed[i] = static_cast<std::uint8_t>(i);
  }
  // Ed25519PrivateKey.from_private_bytes(bytes(range(32))).public_key() of python3-cryptography.
  const PublicKey expected{0x03, 0xa1, 0x07, 0xbf, 0xf3, 0xce, 0x10, 0xbe, 0x1d, 0x70, 0xdd,
                           0x18, 0xe7, 0x4b, 0xc0, 0x99, 0x67, 0xe4, 0xd6, 0x30, 0x9b, 0xa5,
                           0x0d, 0x5f, 0x1d, 0xdc, 0x86, 0x64, 0x12, 0x55, 0x31, 0xb8};
  EXPECT_EQ(public_key_of(seed), expected);
}

TEST(Keys, EverySecretIsFresh) {
  // A generator that gave a constant or zeroed key would fail here.
  EXPECT_NE(generate_secret_key(), generate_secret_key());
}

}  // namespace
}  // namespace qh_collab_client::transport
