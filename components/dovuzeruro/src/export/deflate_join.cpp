/*
 * Locates the last block of a raw deflate stream and copies the stream so that another one can
 * follow it. find_deflate_ends reads block after block through a BitReader, stepping over stored
 * blocks by their length and over Huffman blocks code by code, with two HuffmanTable objects that
 * are rebuilt for each such block. No decompressed output is kept. append_joinable needs the bit
 * positions found for that same stream, because it edits single bits at those places.
 */
#include "export/deflate_join.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace dovuzeruro::model_export::detail {
namespace {

// Reads bits from the low end of each byte upwards, as deflate packs them. pos_ must stay at or
// below size_bits_: has() subtracts the two as unsigned numbers, so a position past the end would
// wrap and make it answer true.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes), size_bits_(bytes.size() * 8) {}

  std::size_t position() const { return pos_; }
  std::size_t size_bits() const { return size_bits_; }
  bool has(std::size_t n) const { return size_bits_ - pos_ >= n; }

  // The next n (at most 32) bits, least significant first; zeros past the end.
  std::uint32_t peek(unsigned n) const {
    const std::size_t byte = pos_ / 8;
    std::uint64_t word = 0;
    // With eight bytes left, one copy fills the word; it agrees with the loop below on a
    // little-endian machine. At most 7 bits are shifted out afterwards, which leaves 57, enough
    // for the 32 a caller may ask for.
    if (byte + 8 <= bytes_.size()) {
      std::memcpy(&word, bytes_.data() + byte, 8);
    } else {
      for (std::size_t i = byte; i < bytes_.size(); ++i) word |= std::uint64_t{bytes_[i]} << (8 * (i - byte));
    }
    return static_cast<std::uint32_t>((word >> (pos_ % 8)) & ((std::uint64_t{1} << n) - 1));
  }
  // Callers check has(n) first.
  std::uint32_t take(unsigned n) {
    const std::uint32_t v = peek(n);
    pos_ += n;
    return v;
  }
  void skip(std::size_t n) { pos_ += n; }
  // Rounds up to a whole byte: 13 becomes 16, and 16 stays. Since size_bits_ is a multiple of 8,
  // this cannot step past the end.
  void align() { pos_ = (pos_ + 7) / 8 * 8; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t size_bits_;
  std::size_t pos_ = 0;
};

// A canonical Huffman code as one lookup table over its longest code length: entry = symbol << 4 | length,
// 0 for bit patterns that start no code.
class HuffmanTable {
 public:
  // False for an over-subscribed code. A code without any length decodes nothing (a block that has
  // no distances may send one).
  bool build(std::span<const std::uint8_t> lengths) {
    std::array<std::uint16_t, 16> count{};
    for (const std::uint8_t l : lengths) ++count[l];
    count[0] = 0;
    // left is the number of codes still free at each length and doubles with every added bit;
    // below zero there are more codes than patterns. A positive rest is accepted, and its patterns
    // keep the entry 0.
    std::int32_t left = 1;
    bits_ = 0;
    for (unsigned l = 1; l < 16; ++l) {
      left = left * 2 - count[l];
      if (left < 0) return false;
      if (count[l] != 0) bits_ = l;
    }
    std::array<std::uint32_t, 16> next{};
    // Computes the first code of each length. Lengths {2, 1, 3, 3} give next[1] = 0, next[2] = 2
    // and next[3] = 6, so the four symbols get the codes 10, 0, 110 and 111.
    for (unsigned l = 1, code = 0; l < 16; ++l) {
      code = (code + count[l - 1]) << 1;
      next[l] = code;
    }
    table_.assign(std::size_t{1} << bits_, 0);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      const unsigned l = lengths[symbol];
      if (l == 0) continue;
      std::uint32_t c = next[l]++, reversed = 0;
      // Codes are packed from their highest bit, while peek() puts the first bit read lowest, so
      // the code is reversed. Each value of the bits above it then gets the same entry: with the
      // lengths above, 10 becomes 01 and fills entries 1 and 5 of 8.
      for (unsigned i = 0; i < l; ++i, c >>= 1) reversed = reversed << 1 | (c & 1);
      for (std::size_t at = reversed; at < table_.size(); at += std::size_t{1} << l) {
        table_[at] = static_cast<std::uint16_t>(symbol << 4 | l);
      }
    }
    return true;
  }

  // The next symbol, or -1 when the bits start no code or run past the end.
  int decode(BitReader& in) const {
    // Near the end peek() pads with zeros, so a match may rest on bits that are not there; the
    // has(l) test turns that into -1.
    const std::uint16_t entry = table_[in.peek(bits_)];
    const unsigned l = entry & 15;
    if (l == 0 || !in.has(l)) return -1;
    in.skip(l);
    return entry >> 4;
  }

 private:
  unsigned bits_ = 0;
  std::vector<std::uint16_t> table_;
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

bool read_dynamic_tables(BitReader& in, HuffmanTable& literals, HuffmanTable& distances) {
  if (!in.has(14)) return false;
  // The fields can reach 288, 32 and 19. Anything above 286 or 30 is refused, so the array of 316
  // lengths below can hold both sets.
  const unsigned hlit = in.take(5) + 257, hdist = in.take(5) + 1, hclen = in.take(4) + 4;
  if (hlit > 286 || hdist > 30 || !in.has(3 * hclen)) return false;
  std::array<std::uint8_t, 19> code_lengths{};
  for (unsigned i = 0; i < hclen; ++i) code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.take(3));
  HuffmanTable lengths_code;
  if (!lengths_code.build(code_lengths)) return false;
  std::array<std::uint8_t, 286 + 30> lengths{};
  // Literal and distance lengths form one sequence, and a repeat may run from the first set into
  // the second. They are split only when the two tables are built.
  for (unsigned i = 0; i < hlit + hdist;) {
    const int symbol = lengths_code.decode(in);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    unsigned repeat = 0;
    std::uint8_t value = 0;
    if (symbol == 16) {
      if (i == 0 || !in.has(2)) return false;
      value = lengths[i - 1];
      repeat = 3 + in.take(2);
    } else if (symbol == 17) {
      if (!in.has(3)) return false;
      repeat = 3 + in.take(3);
    } else {
      if (!in.has(7)) return false;
      repeat = 11 + in.take(7);
    }
    // Tested before the fill, which could otherwise write past the array: at i = 310 of 316, a
    // repeat of 11 is refused.
    if (i + repeat > hlit + hdist) return false;
    std::fill_n(lengths.begin() + i, repeat, value);
    i += repeat;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  return literals.build(std::span(lengths).first(hlit)) && distances.build(std::span(lengths).subspan(hlit, hdist));
}

// Symbols 286 and 287 get lengths because they help shape the code, though skip_codes refuses them
// when they occur. Thirty distance codes of 5 bits leave two of the 32 patterns without a symbol,
// and those decode to -1.
bool fixed_tables(HuffmanTable& literals, HuffmanTable& distances) {
  std::array<std::uint8_t, 288> lengths{};
  std::fill_n(lengths.begin(), 144, 8);
  std::fill_n(lengths.begin() + 144, 112, 9);
  std::fill_n(lengths.begin() + 256, 24, 7);
  std::fill_n(lengths.begin() + 280, 8, 8);
  std::array<std::uint8_t, 30> distance_lengths{};
  distance_lengths.fill(5);
  return literals.build(lengths) && distances.build(distance_lengths);
}

// Skips the codes of one Huffman block up to and including its end-of-block code.
bool skip_codes(BitReader& in, const HuffmanTable& literals, const HuffmanTable& distances) {
  for (;;) {
    const int symbol = literals.decode(in);
    if (symbol < 0 || symbol > 285) return false;
    if (symbol < 256) continue;
    if (symbol == 256) return true;
    const unsigned extra = kLengthExtra[static_cast<std::size_t>(symbol - 257)];
    if (!in.has(extra)) return false;
    in.skip(extra);
    const int distance = distances.decode(in);
    if (distance < 0 || distance > 29) return false;
    // The extra bits grow by one with every second distance symbol: 4 and 5 have 1, 28 and 29 have
    // 13.
    const unsigned distance_extra = distance < 4 ? 0 : static_cast<unsigned>(distance / 2 - 1);
    if (!in.has(distance_extra)) return false;
    in.skip(distance_extra);
  }
}

}  // namespace

std::optional<DeflateEnds> find_deflate_ends(std::span<const std::uint8_t> stream) {
  BitReader in(stream);
  HuffmanTable literals, distances;
  for (;;) {
    // This is the block's first header bit, the one that marks it as final; append_joinable clears
    // exactly this bit through last_block_bit.
    const std::size_t start = in.position();
    if (!in.has(3)) return std::nullopt;
    const bool final = in.take(1) != 0;
    const unsigned type = in.take(2);
    if (type == 0) {
      in.align();
      if (!in.has(32)) return std::nullopt;
      const std::uint32_t length = in.take(16), complement = in.take(16);
      if ((length ^ 0xFFFF) != complement || !in.has(std::size_t{length} * 8)) return std::nullopt;
      in.skip(std::size_t{length} * 8);
    } else if (type == 1 || type == 2) {
      const bool tables = type == 1 ? fixed_tables(literals, distances) : read_dynamic_tables(in, literals, distances);
      if (!tables || !skip_codes(in, literals, distances)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (final) {
      if (in.size_bits() - in.position() >= 8) return std::nullopt;
      return DeflateEnds{start, in.position()};
    }
  }
}

void append_joinable(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> stream, const DeflateEnds& ends) {
  const std::size_t offset = out.size();
  out.insert(out.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>((ends.end_bit + 7) / 8));
  out[offset + ends.last_block_bit / 8] &= static_cast<std::uint8_t>(~(1U << (ends.last_block_bit % 8)));
  // The bits after the end code become the header of the empty block, so they must be zero. With
  // end_bit 13 the three header bits still fit into the second byte and 6 bytes are appended in
  // all; with 14 a third byte is needed, which makes 7.
  if (ends.end_bit % 8 != 0) out.back() &= static_cast<std::uint8_t>((1U << (ends.end_bit % 8)) - 1);
  // An empty stored block: three zero header bits (not final, stored), zeros to the byte boundary, then
  // its length 0 and the length's complement.
  out.resize(offset + (ends.end_bit + 3 + 7) / 8, 0);
  out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
}

}  // namespace dovuzeruro::model_export::detail
