#include <gtest/gtest.h>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {
namespace {

TEST(HostAddress, ParsesWhatItPrints) {
  struct Case {
    std::string_view text;
    bool valid;
    bool loopback;
  };
  const Case cases[] = {
      {"192.168.1.5:4433", true, false},
      {"127.0.0.1:1", true, true},
      {"127.9.9.9:65535", true, true},
      {"[::1]:4433", true, true},
      {"[fe80::1]:80", true, false},
      {"10.0.0.1", false, false},
      {"10.0.0.1:0", false, false},
      {"10.0.0.1:65536", false, false},
      {"10.0.0.1:44a", false, false},
      {"10.0.0.1:+44", false, false},
      {"10.0.0.256:1", false, false},
      {"::1:4433", false, false},
      {"[::1]4433", false, false},
      {"[1.2.3.4]:5", false, false},
      {"host.example:443", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    const auto parsed = HostAddress::parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->to_string(), c.text);
      EXPECT_EQ(parsed->is_loopback(), c.loopback) << c.text;
    }
  }
}

TEST(HostAddress, KeepsPortAndFamily) {
  const auto address = HostAddress::parse("10.1.2.3:4433");
  ASSERT_TRUE(address);
  EXPECT_EQ(*address, HostAddress::v4({10, 1, 2, 3}, 4433));
  EXPECT_EQ(address->family, HostAddress::Family::V4);
  EXPECT_EQ(HostAddress::parse("[::1]:7")->family, HostAddress::Family::V6);
}

TEST(EndpointAddress, JsonKeepsKeyAndAddressesInOrder) {
  EndpointAddress address;
  for (std::size_t i = 0; i < KEY_SIZE; ++i) {
    address.key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  address.addresses = {HostAddress::v4({192, 168, 0, 2}, 5000), HostAddress::v4({127, 0, 0, 1}, 5000)};
  const std::string json = address.to_json();
  EXPECT_EQ(json,
            R"({"addresses":["192.168.0.2:5000","127.0.0.1:5000"],)"
            R"("key":"01080f161d242b323940474e555c636a71787f868d949ba2a9b0b7bec5ccd3da"})");
  const auto parsed = EndpointAddress::from_json(json);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, address);
}

TEST(EndpointAddress, RefusesMalformedInputWithClearTexts) {
  const std::string key(64, 'a');
  struct Case {
    std::string json;
    std::string_view error;
  };
  const Case cases[] = {
      {"[]", "Endpoint address is not a JSON object"},
      {"{", "Endpoint address is not a JSON object"},
      {R"({"addresses":[]})", "Endpoint address has no key"},
      {R"({"key":"ab","addresses":[]})", "Endpoint key: expected 64 hex digits, got 2"},
      {R"({"key":")" + std::string(64, 'g') + R"(","addresses":[]})", "Endpoint key is not hexadecimal"},
      {R"({"key":")" + key + R"("})", "Endpoint address has no address list"},
      {R"({"key":")" + key + R"(","addresses":[5]})", "Invalid host address: not a text"},
      {R"({"key":")" + key + R"(","addresses":["1.2.3.4:0"]})", "Invalid host address: 1.2.3.4:0"},
  };
  for (const auto& c : cases) {
    const auto parsed = EndpointAddress::from_json(c.json);
    ASSERT_FALSE(parsed) << c.json;
    EXPECT_EQ(parsed.error(), c.error) << c.json;
  }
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
  EXPECT_NE(generate_secret_key(), generate_secret_key());
}

}  // namespace
}  // namespace qh_collab_client::transport
