/*
 * Appends little-endian fields to a byte vector and builds from them either one framed packet or a
 * whole container. The container holds a magic, a version, length-prefixed metadata and counted
 * blocks, then an optional section with the deflated, encrypted packet stream. An overridden
 * length changes the number written but not the bytes after it, so a header can disagree with its
 * data.
 */
#include "forge.hpp"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace forge {

void put_u8(Bytes& out, std::uint8_t v) { out.push_back(v); }
void put_u16(Bytes& out, std::uint16_t v) {
  // Shifting fixes the order to low byte first on any host: 0x0102 becomes 02 01.
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_f32(Bytes& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  put_u32(out, bits);
}
void put_bytes(Bytes& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void put_bytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Bytes zlib_compress(const Bytes& data) {
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  Bytes out(len);
  if (compress(out.data(), &len, data.data(), static_cast<uLong>(data.size())) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  // compress replaces the worst-case bound in len with the real size, so the unused tail goes.
  out.resize(len);
  return out;
}

Bytes aes_ctr(const Bytes& data, const std::uint8_t (&iv)[16]) {
  static const unsigned char key[16] = {'K', 'r', 'e', 'v', 'R', 'e', 'p', 'l', 'a', 'y', 'F', 'm', 't', 'K', '0', '1'};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(data.size());
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, iv);
  // Counter mode adds no padding, so the output is exactly as long as the input.
  EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

Bytes Container::build() const {
  Bytes out;
  put_bytes(out, magic);
  put_u32(out, version);
  put_u32(out, meta_len.value_or(static_cast<std::uint32_t>(meta.size())));
  put_bytes(out, meta);
  put_u32(out, static_cast<std::uint32_t>(blocks.size()));
  for (const auto& b : blocks) {
    put_u32(out, static_cast<std::uint32_t>(b.size()));
    put_bytes(out, b);
  }
  if (!with_section) return out;
  put_u32(out, packet_len.value_or(static_cast<std::uint32_t>(packets.size())));
  static const std::uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  out.insert(out.end(), std::begin(iv), std::end(iv));
  // A replacement stream is still encrypted, while the default packet_len keeps describing
  // packets.
  put_bytes(out, aes_ctr(compressed.value_or(zlib_compress(packets)), iv));
  return out;
}

Bytes packet(std::uint32_t type_id, float clock, const Bytes& payload) {
  Bytes out;
  // Counts the payload without the 12 header bytes: a 4-byte payload makes a 16-byte packet.
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  put_u32(out, type_id);
  put_f32(out, clock);
  put_bytes(out, payload);
  return out;
}

}  // namespace forge
