#pragma once
// Writes small replay containers with chosen faults, independently of the reader's code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forge {

using Bytes = std::vector<std::uint8_t>;

void put_u8(Bytes& out, std::uint8_t v);
void put_u16(Bytes& out, std::uint16_t v);
void put_u32(Bytes& out, std::uint32_t v);
void put_u64(Bytes& out, std::uint64_t v);
void put_f32(Bytes& out, float v);
void put_bytes(Bytes& out, std::string_view bytes);
void put_bytes(Bytes& out, const Bytes& bytes);

Bytes zlib_compress(const Bytes& data);
Bytes aes_ctr(const Bytes& data, const std::uint8_t (&iv)[16]);

struct Container {
  std::string magic = "KRVR";
  std::uint32_t version = 1;
  std::string meta = R"({"clientVersionFromExe":"14,3,0,8123456","dateTime":"01.02.2026 10:11:12",)"
                     R"("mapName":"spaces/10_sample","playerName":"Rook","vehicles":[]})";
  std::optional<std::uint32_t> meta_len;  // the real length when unset
  std::vector<Bytes> blocks;
  Bytes packets;                            // the plain packet stream
  std::optional<std::uint32_t> packet_len;  // the real inflated length when unset
  std::optional<Bytes> compressed;          // the zlib stream of `packets` when unset
  bool with_section = true;

  Bytes build() const;
};

// One framed packet: size, type id, clock, payload.
Bytes packet(std::uint32_t type_id, float clock, const Bytes& payload);

}  // namespace forge
