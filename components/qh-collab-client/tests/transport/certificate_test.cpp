/*
 * Checks host certificates against the openssl command line program in both directions: openssl
 * reads and verifies a certificate made here, and certificate_ed25519_key reads the ones openssl
 * made. Files in a temporary directory carry the data between the two, and the text that openssl
 * prints is searched for fixed phrases. The tests need openssl on the PATH; without it they fail
 * on a missing phrase or an empty file.
 */
#include "certificate.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "krev_core/temp_dir.hpp"

namespace qh_collab_client::transport {
namespace {

std::string run(const std::string& command) {
  std::string output;
  // The exit status is dropped, so a command that fails gives whatever text it printed, possibly
  // none. Callers judge by that text or by the files written, and add 2>&1 because the pipe
  // carries standard output alone.
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, count);
    }
    ::pclose(pipe);
  }
  return output;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto byte : bytes) {
    text += fmt::format("{:02x}", byte);
  }
  return text;
}

// The hex digits of the lines after "pub:" in `openssl x509 -text`, which lists the key as "0b:8d:...".
std::string listed_key(const std::string& text) {
  std::istringstream lines(text.substr(std::min(text.size(), text.find("pub:") + 4)));
  std::string line;
  std::string digits;
  while (std::getline(lines, line)) {
    const auto start = line.find_first_not_of(' ');
    // The rest of the "pub:" line itself is empty. It is skipped here, or the scan would end
    // before the first digits.
    if (start == std::string::npos) {
      continue;
    }
    // A character other than lower-case hex or a colon marks the next heading, which keeps the
    // digits of later fields out of the key.
    if (line.find_first_not_of("0123456789abcdef:", start) != std::string::npos) {
      break;
    }
    for (const char c : line.substr(start)) {
      if (c != ':') {
        digits += c;
      }
    }
  }
  return digits;
}

TEST(HostCertificate, OpensslSeesOurEd25519KeySelfSigned) {
  const SecretKey secret = generate_secret_key();
  const auto credentials = HostCredentials::create(secret);
  ASSERT_TRUE(credentials) << credentials.error();
  krev_core::TempDir dir("qh-cert");
  const auto der_path = dir.path() / "host.der";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before openssl opens it.
  std::ofstream(der_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(credentials->der().data()),
             static_cast<std::streamsize>(credentials->der().size()));

  const std::string text = run("openssl x509 -inform DER -noout -text -in '" + der_path.string() + "' 2>&1");
  EXPECT_NE(text.find("Public Key Algorithm: ED25519"), std::string::npos) << text;
  EXPECT_NE(text.find("Signature Algorithm: ED25519"), std::string::npos) << text;
  // The "pub:" block lists the key as colon-separated hex over a few lines.
  EXPECT_EQ(listed_key(text), hex(public_key_of(secret))) << text;

  // Self-signed: openssl verifies the certificate with its own key.
  const auto pem_path = dir.path() / "host.pem";
  run("openssl x509 -inform DER -in '" + der_path.string() + "' -out '" + pem_path.string() + "' 2>&1");
  const std::string verified = run("openssl verify -CAfile '" + pem_path.string() + "' -partial_chain '" +
                                   pem_path.string() + "' 2>&1");
  EXPECT_NE(verified.find(": OK"), std::string::npos) << verified;
}

TEST(HostCertificate, ReadsTheKeyOfACertificateOpensslMade) {
  krev_core::TempDir dir("qh-cert");
  const auto key = dir.path() / "key.pem";
  const auto cert = dir.path() / "cert.der";
  const auto pub = dir.path() / "pub.der";
  run("openssl req -x509 -newkey ed25519 -nodes -subj /CN=peer -days 1 -keyout '" + key.string() + "' -outform DER -out '" +
      cert.string() + "' 2>&1");
  run("openssl pkey -in '" + key.string() + "' -pubout -outform DER -out '" + pub.string() + "' 2>&1");
  const auto der = read_file(cert);
  const auto spki = read_file(pub);
  // An openssl that failed leaves no file, which read_file turns into an empty vector. Both sizes
  // are checked before last(KEY_SIZE) needs that many bytes.
  ASSERT_FALSE(der.empty());
  ASSERT_GE(spki.size(), KEY_SIZE);
  const auto read = certificate_ed25519_key(der);
  ASSERT_TRUE(read);
  // The raw key is the last 32 bytes of the SubjectPublicKeyInfo.
  EXPECT_EQ(hex(*read), hex(std::span(spki).last(KEY_SIZE)));
}

TEST(HostCertificate, RefusesOtherKeysAndGarbage) {
  krev_core::TempDir dir("qh-cert");
  const auto cert = dir.path() / "rsa.der";
  run("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=peer -days 1 -keyout '" + (dir.path() / "k").string() +
      "' -outform DER -out '" + cert.string() + "' 2>&1");
  const auto der = read_file(cert);
  // Without this check a failed openssl run could pass the test without any RSA certificate having
  // been read.
  ASSERT_FALSE(der.empty());
  EXPECT_FALSE(certificate_ed25519_key(der));
  // In DER, 0x30 0x82 opens a sequence whose length takes two bytes. One of them is here, so the
  // data ends inside the header.
  const std::vector<std::uint8_t> garbage{0x30, 0x82, 0x01};
  EXPECT_FALSE(certificate_ed25519_key(garbage));
}

}  // namespace
}  // namespace qh_collab_client::transport
