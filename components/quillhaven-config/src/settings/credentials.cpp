/*
 * Seals short strings into printable text and opens them again with libsodium. from_key_file reads
 * the key file, or creates it with random bytes, and hands the key to from_key, which mixes in the
 * machine and user ids. seal and open then derive a further key from the result for each context,
 * so a value opens only under the context it was sealed with. Failures come back as
 * CredentialFailure values.
 */
#include "quillhaven_config/settings/credentials.hpp"

#include "qh_platform/data_folder.hpp"
#include "quillhaven_config/paths.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace quillhaven_config::settings {
namespace {

// Marks the format of a sealed value. open refuses text that does not start with it, so changing
// it makes stored values unreadable.
constexpr std::string_view PREFIX = "qhp1:";

// The machine's id and the user's id, so the key file alone does not open the values elsewhere.
std::string binding() {
  std::string machine;
  // The first file with a non-empty first line wins. Id "abc" and user 1000 give "abc:1000"; a
  // change in either part makes earlier values unopenable.
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(file);
    if (in && std::getline(in, machine) && !machine.empty()) break;
  }
  return machine + ":" + std::to_string(::getuid());
}

// A hash of the context, keyed with the protector's key, so different contexts get different keys.
CredentialProtector::Key subkey(const CredentialProtector::Key& key, std::string_view context) {
  CredentialProtector::Key out{};
  const std::string message = "quillhaven credential:" + std::string(context);
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     key.data(), key.size());
  return out;
}

}  // namespace

std::string_view to_string(CredentialFailure failure) {
  switch (failure) {
    case CredentialFailure::NoKey: return "the credential key is not available";
    case CredentialFailure::Malformed: return "the protected value is damaged";
    case CredentialFailure::NotForThisUser: return "the protected value cannot be opened by this user on this machine";
  }
  return "unknown failure";
}

CredentialProtector CredentialProtector::from_key(const Key& file_key) {
  // Fails only when no randomness is available; seal() then fails on its own.
  if (sodium_init() < 0) {
    CredentialProtector unusable(Key{});
    unusable.usable_ = false;
    return unusable;
  }
  const std::string bind = binding();
  Key key{};
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(bind.data()), bind.size(),
                     file_key.data(), file_key.size());
  return CredentialProtector(key);
}

std::expected<CredentialProtector, CredentialFailure> CredentialProtector::from_key_file(
    const std::filesystem::path& file) {
  // Must come before randombytes_buf below. from_key calls it again, which libsodium allows.
  if (sodium_init() < 0) return std::unexpected(CredentialFailure::NoKey);
  Key file_key{};
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // The result can be ignored: if the directory is still missing, creating the file fails and
    // the function ends in NoKey.
    if (file.has_parent_path()) (void)qh_platform::create_private_dir(file.parent_path());
    randombytes_buf(file_key.data(), file_key.size());
    // O_EXCL: when two processes race, the loser reads the winner's key below.
    int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out >= 0) {
      const bool ok = ::write(out, file_key.data(), file_key.size()) == static_cast<ssize_t>(file_key.size());
      const bool synced = ::fsync(out) == 0;
      ::close(out);
      if (!ok || !synced) return std::unexpected(CredentialFailure::NoKey);
      return from_key(file_key);
    }
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(CredentialFailure::NoKey);
  }
  // A file shorter than a key is refused as NoKey.
  const auto n = ::read(fd, file_key.data(), file_key.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(file_key.size())) return std::unexpected(CredentialFailure::NoKey);
  return from_key(file_key);
}

std::expected<std::string, CredentialFailure> CredentialProtector::seal(std::string_view plain,
                                                                        std::string_view context) const {
  if (!usable_) return std::unexpected(CredentialFailure::NoKey);
  const Key k = subkey(key_, context);
  // Layout is nonce, tag, ciphertext: 24 + 16 + 10 = 50 bytes for a 10-byte text.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  // A fresh nonce for each call, because reusing one under the same key would expose relations
  // between the texts.
  randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), box.data(),
                            k.data()) != 0)
    return std::unexpected(CredentialFailure::NoKey);
  std::string b64(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating zero byte, which is cut off here.
  b64.resize(std::strlen(b64.c_str()));
  return std::string(PREFIX) + b64;
}

std::expected<std::string, CredentialFailure> CredentialProtector::open(std::string_view sealed,
                                                                        std::string_view context) const {
  if (!usable_) return std::unexpected(CredentialFailure::NoKey);
  if (!sealed.starts_with(PREFIX)) return std::unexpected(CredentialFailure::Malformed);
  sealed.remove_prefix(PREFIX.size());
  // Decoded base64 is never longer than its text, so this size is enough.
  std::vector<unsigned char> box(sealed.size());
  std::size_t len = 0;
  if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::unexpected(CredentialFailure::Malformed);
  const Key k = subkey(key_, context);
  // The length check above keeps this subtraction from wrapping; a box of exactly 40 bytes gives
  // an empty string.
  std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  // The tag check fails alike for another machine, user, key file or context and for altered
  // bytes, so all of these report NotForThisUser.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 box.data() + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES,
                                 box.data(), k.data()) != 0)
    return std::unexpected(CredentialFailure::NotForThisUser);
  return plain;
}

std::optional<std::filesystem::path> default_credential_key_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  // Placed beside the data directory, not in it: /x/app gives /x/credentials.key.
  return dir->parent_path() / "credentials.key";
}

}  // namespace quillhaven_config::settings
