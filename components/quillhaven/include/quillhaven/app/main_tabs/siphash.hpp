#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds) as a streaming hasher, for fingerprints
// that must stay the same across runs and builds. Not for secrets: the layouts it hashes are no secret.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillhaven::app::main_tabs {

class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t key0 = 0, std::uint64_t key1 = 0);

  void write(std::span<const std::byte> bytes);
  void write(std::string_view bytes) { write(std::as_bytes(std::span(bytes.data(), bytes.size()))); }
  // Little-endian, so the value is the same on every host.
  void write_u64(std::uint64_t value);
  void write_u8(std::uint8_t value);
  // The hash of everything written so far; the hasher can go on being fed afterwards.
  std::uint64_t finish() const;

 private:
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // the bytes not yet compressed, little-endian
  std::size_t tail_len_ = 0;
  std::uint64_t length_ = 0;
};

std::uint64_t siphash13(std::string_view bytes, std::uint64_t key0 = 0, std::uint64_t key1 = 0);

}  // namespace quillhaven::app::main_tabs
