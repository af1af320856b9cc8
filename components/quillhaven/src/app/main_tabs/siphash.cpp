/*
 * Implements SipHash-1-3 as a stream: one round per 8-byte block and three at the end. Input may
 * arrive in pieces of any size, because write keeps up to 7 leftover bytes in the tail until a
 * block is full.
 */
#include "quillhaven/app/main_tabs/siphash.hpp"

#include <bit>

namespace quillhaven::app::main_tabs {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

SipHasher13::SipHasher13(std::uint64_t key0, std::uint64_t key1)
    : v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL) {}

void SipHasher13::write(std::span<const std::byte> bytes) {
  State s{v0_, v1_, v2_, v3_};
  std::size_t i = 0;
  // Top up a partial block first, then whole blocks straight from the input.
  while (tail_len_ != 0 && i < bytes.size()) {
    // Bytes fill the tail from the low end: with 3 bytes held, the next one is shifted left by 24
    // bits.
    tail_ |= static_cast<std::uint64_t>(bytes[i++]) << (8 * tail_len_);
    if (++tail_len_ == 8) {
      s.compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t block = 0;
    for (int b = 7; b >= 0; --b) block = block << 8 | static_cast<std::uint64_t>(bytes[i + b]);
    s.compress(block);
  }
  for (; i < bytes.size(); ++i) tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * tail_len_++);
  length_ += bytes.size();
  v0_ = s.v0;
  v1_ = s.v1;
  v2_ = s.v2;
  v3_ = s.v3;
}

void SipHasher13::write_u64(std::uint64_t value) {
  std::byte bytes[8];
  // Low byte first whatever the machine's byte order, so a value hashes the same everywhere.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::byte>(value >> (8 * i));
  write(bytes);
}

void SipHasher13::write_u8(std::uint8_t value) {
  const std::byte byte{value};
  write(std::span(&byte, 1));
}

// Works on a copy of the state, so more input can follow. The last block holds at most 7 tail
// bytes, which leaves the top byte free for the total length modulo 256.
std::uint64_t SipHasher13::finish() const {
  State s{v0_, v1_, v2_, v3_};
  s.compress(tail_ | (length_ & 0xff) << 56);
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::string_view bytes, std::uint64_t key0, std::uint64_t key1) {
  SipHasher13 hasher(key0, key1);
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace quillhaven::app::main_tabs
