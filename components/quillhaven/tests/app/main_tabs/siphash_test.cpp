/*
 * Checks the 64-bit SipHash-1-3 in two ways: the one-call function against fixed hashes, and the
 * incremental hasher against the one-call function.
 */
#include "quillhaven/app/main_tabs/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using quillhaven::app::main_tabs::siphash13;
using quillhaven::app::main_tabs::SipHasher13;

// CPython 3.11 hashes bytes with SipHash-1-3; with PYTHONHASHSEED=0 both keys are 0:
//   PYTHONHASHSEED=0 python3 -c "print(hex(hash(b'abc') % 2**64))"
TEST(SipHash13, MatchesCPythonWithZeroKeys) {
  // The lengths sit around the 8-byte block: 1 and 3 bytes, exactly 8, then 15 and 16 for a nearly
  // full and a full second block.
  const struct {
    std::string text;
    std::uint64_t hash;
  } cases[] = {
      {"a", 0x407448d2b89b1813ULL},
      {"abc", 0xc03bc3a0042630f2ULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL},  // exactly one block, then only the length
      {"abcdefghijklmno", 0x1fd27a29b0e9dc7aULL},
      {"abcdefghijklmnop", 0x94f60d3d29e6a312ULL},
      {"quillhaven", 0x135f8284c4f7c0d3ULL},
      {"hello world, this is a longer text", 0xc612613a5932f2adULL},
  };
  for (const auto& c : cases) EXPECT_EQ(siphash13(c.text), c.hash) << c.text;
}

TEST(SipHash13, FeedingInPiecesGivesTheSameHash) {
  const std::string text = "hello world, this is a longer text";
  // Cuts 0 and 34 make one of the writes empty, which must not change the hash.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SipHasher13 hasher;
    hasher.write(std::string_view(text).substr(0, cut));
    hasher.write(std::string_view(text).substr(cut));
    EXPECT_EQ(hasher.finish(), siphash13(text)) << cut;
  }
  SipHasher13 numbers;
  // Byte 0x01 goes in first, and the 9 starts a second block.
  numbers.write_u64(0x0807060504030201ULL);
  numbers.write_u8(9);
  EXPECT_EQ(numbers.finish(), siphash13("\x01\x02\x03\x04\x05\x06\x07\x08\x09")) << "integers go in little-endian";
}

}  // namespace
