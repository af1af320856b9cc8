/*
 * Checks session tokens and host addresses against an independent implementation, a Python script
 * run as a child process. Its JSON output is parsed once and shared by the tests; from_hex,
 * token_of and addresses_of turn its entries into the values that encode and parse are compared
 * with. One test goes the other way and hands the script a token encoded here. The tests need
 * /usr/bin/python3 and the source tree at run time.
 */
#include "qh_collab_protocol/protocol/token.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qh_test_paths/paths.hpp"
#include "qh_test_run/output.hpp"

namespace qh_collab_protocol::protocol {
namespace {

// Reads two digits at a time. An odd last digit is dropped, so "abc" gives the single byte 0xab,
// and an empty text gives no bytes.
std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The script's fixtures, made once: keys from python3-cryptography, texts from CPython's zlib and base64.
const nlohmann::json& fixtures() {
  // A static local, so the script runs at the first call only. If it throws, the initialisation
  // does not count as done and the next call runs the script again.
  static const nlohmann::json json = [] {
    const auto script = qh_test_paths::source_dir() / "components/qh-collab-protocol/tests/protocol/token_fixtures.py";
    const auto out = qh_test::program_output({"/usr/bin/python3", script.string()});
    if (!out) throw std::runtime_error("token_fixtures.py failed");
    return nlohmann::json::parse(*out);
  }();
  return json;
}

SessionToken token_of(const nlohmann::json& key) {
  SessionToken token;
  // std::copy checks no bounds, so the fixture's key must not have more bytes than host_key has
  // room for.
  const auto raw = from_hex(key["key"]);
  std::copy(raw.begin(), raw.end(), token.host_key.begin());
  return token;
}

std::vector<HostAddress> addresses_of(const nlohmann::json& key) {
  std::vector<HostAddress> out;
  for (const auto& a : key["addresses"]) {
    const auto ip = from_hex(a["ip"]);
    HostAddress address;
    // Any family other than 4 is taken as V6. A V4 address then fills just the first four bytes of
    // ip.
    address.family = a["family"] == 4 ? HostAddress::Family::V4 : HostAddress::Family::V6;
    std::copy(ip.begin(), ip.end(), address.ip.begin());
    address.port = a["port"];
    out.push_back(address);
  }
  return out;
}

TEST(SessionToken, EncodesExactlyAsCPythonAndParsesBack) {
  for (const auto& key : fixtures()["keys"]) {
    SCOPED_TRACE(key["key"].get<std::string>());
    auto token = token_of(key);
    EXPECT_EQ(token.encode(), key["token"]);
    const auto parsed = SessionToken::parse(key["token"].get<std::string>());
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->host_key, token.host_key);
    EXPECT_TRUE(parsed->addresses.empty());

    // The same token is encoded a second time, now with addresses, so both forms are compared for
    // one key.
    token.addresses = addresses_of(key);
    const std::string with_addresses = token.encode();
    EXPECT_EQ(with_addresses, key["with_addresses"]);
    // Base64 normally pads with '='; the token leaves the padding out.
    EXPECT_EQ(with_addresses.find('='), std::string::npos);
    EXPECT_EQ(SessionToken::parse(with_addresses).value(), token);
  }
}

TEST(SessionToken, CPythonInflatesOurTokensToTheKeyAndAddresses) {
  SessionToken token;
  // Steps of 7 give the 32 key bytes the values 0 to 217, all different and without wrapping, so a
  // byte out of place shows.
  for (std::size_t i = 0; i < token.host_key.size(); ++i) token.host_key[i] = static_cast<std::uint8_t>(i * 7);
  token.addresses = {HostAddress::v4({10, 1, 2, 3}, 0x1234), HostAddress::v4({127, 0, 0, 1}, 50000)};
  const auto script = qh_test_paths::source_dir() / "components/qh-collab-protocol/tests/protocol/token_fixtures.py";
  const auto out = qh_test::program_output({"/usr/bin/python3", script.string(), "decode", token.encode()});
  ASSERT_TRUE(out.has_value());
  std::string content;
  for (const auto b : token.host_key) content += fmt::format("{:02x}", b);
  content += "040a010203" "3412" "047f000001" "50c3";
  // 78da are the two header bytes zlib writes at its highest compression levels.
  EXPECT_EQ(*out, "78da " + content + "\n");
}

TEST(SessionToken, OnlyTheInflatedContentMatters) {
  const auto& key = fixtures()["keys"][0];
  const auto parsed = SessionToken::parse(key["level1"].get<std::string>());
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->host_key, token_of(key).host_key);
}

TEST(SessionToken, SurroundingWhiteSpaceIsIgnored) {
  const std::string text = fixtures()["keys"][1]["token"];
  // The last one is U+3000, the ideographic space. It takes three bytes in UTF-8, so trimming byte
  // by byte with an ASCII test would leave it in place.
  for (const std::string& around : {std::string(" \t"), std::string("\n"), std::string("\xE3\x80\x80")}) {
    EXPECT_TRUE(SessionToken::parse(around + text + around + "\r\n")) << around;
  }
}

TEST(SessionToken, HostileTextsFailAtTheirStep) {
  for (const auto& [name, c] : fixtures()["hostile"].items()) {
    SCOPED_TRACE(name);
    const std::string text = c["text"];
    const auto parsed = SessionToken::parse(text);
    ASSERT_FALSE(parsed);
    const std::string& message = parsed.error().message;
    EXPECT_TRUE(message.starts_with(c["starts_with"].get<std::string>())) << message;
    // The failure never quotes the token.
    if (text.size() > 12) {
      // Looks for a piece from the middle of the text, up to 12 characters from position 11. The
      // length check keeps that position inside the text, as substr throws when it starts past the
      // end.
      EXPECT_EQ(message.find(text.substr(11, 12)), std::string::npos) << message;
    }
  }
}

TEST(SessionToken, ExactTextsOfTheCountAndAddressFailures) {
  const auto& hostile = fixtures()["hostile"];
  // Meant for texts that fail to parse, since it goes straight to the error.
  auto error = [&](const char* name) {
    return SessionToken::parse(hostile[name]["text"].get<std::string>()).error().message;
  };
  EXPECT_EQ(error("31 bytes"), "Expected 32 bytes, got 31");
  // The first address starts at byte 32, right after the key. A V4 entry needs 1 + 4 + 2 = 7
  // bytes.
  EXPECT_EQ(error("cut address"), "Invalid host address: entry 0 at byte 32 is cut off after 3 of 7 bytes");
  EXPECT_EQ(error("unknown family"), "Invalid host address: entry 0 at byte 32 has unknown family 5");
  EXPECT_EQ(error("port zero"), "Invalid host address: entry 0 at byte 32 has port 0");
  EXPECT_EQ(error("content past the cap"), "Decompression failed: more than 4096 bytes");
}

TEST(HostAddress, PrintsAndTellsLoopback) {
  struct Case {
    HostAddress address;
    std::string_view text;
    bool loopback;
  };
  // Both V6 addresses end in 1 and differ only in their first two bytes, so the last byte alone
  // cannot tell loopback.
  const std::array<std::uint8_t, 16> v6_loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const std::array<std::uint8_t, 16> link_local{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const Case cases[] = {
      {HostAddress::v4({192, 168, 1, 5}, 4433), "192.168.1.5:4433", false},
      {HostAddress::v4({127, 0, 0, 1}, 1), "127.0.0.1:1", true},
      {HostAddress::v4({127, 9, 9, 9}, 65535), "127.9.9.9:65535", true},
      {HostAddress::v4({128, 0, 0, 1}, 80), "128.0.0.1:80", false},
      {HostAddress::v6(v6_loopback, 4433), "[::1]:4433", true},
      {HostAddress::v6(link_local, 80), "[fe80::1]:80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.address.to_string(), c.text);
    EXPECT_EQ(c.address.is_loopback(), c.loopback) << c.text;
  }
}

}  // namespace
}  // namespace qh_collab_protocol::protocol
