/*
 * Decodes a binary ship configuration made of little-endian 32-bit words. A fixed head is followed
 * by six lists, each a count and then that many ids, and by up to two single values. Reader moves
 * through the bytes in that order, and the dump must end exactly where the decoding does. The
 * shortest accepted dump is 40 bytes: the head and six zero counts.
 */
#include "dovuzeruro/rpc/ship_config.hpp"

#include <fmt/format.h>

namespace dovuzeruro::rpc {
namespace {

// Four words: the version, the ship id and two that are skipped.
constexpr std::size_t kHeadSize = 16;

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Cannot wrap below zero, since pos_ moves only after u32 has checked that four bytes are left.
  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t pos() const { return pos_; }

  std::optional<std::uint32_t> u32() {
    if (remaining() < 4) return std::nullopt;
    // Each byte is widened before shifting, so a high top byte does not reach the sign bit of an
    // int. The bytes 01 02 00 00 give 513.
    std::uint32_t value = std::uint32_t{bytes_[pos_]} | std::uint32_t{bytes_[pos_ + 1]} << 8 |
                          std::uint32_t{bytes_[pos_ + 2]} << 16 | std::uint32_t{bytes_[pos_ + 3]} << 24;
    pos_ += 4;
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

GameFileError error(std::string field, std::string message) {
  return GameFileError{GameFileError::Kind::Field, "shipConfigDump", std::move(field), std::move(message), {}};
}

}  // namespace

std::expected<ShipConfig, GameFileError> ShipConfig::from_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeadSize) {
    return std::unexpected(error("head", fmt::format("{} bytes, the head alone takes {}", bytes.size(), kHeadSize)));
  }
  Reader reader(bytes);
  ShipConfig config;
  reader.u32();  // format version; every version so far lays out the lists the same way
  // Dereferencing is valid here because the size check above covers all four head words.
  config.ship_params_id = krev_core::GameParamId(*reader.u32());
  reader.u32();
  reader.u32();

  // The order of the pairs is the order in the dump, and the names serve only for error messages.
  for (auto [name, list] : {std::pair{"units", &config.units}, std::pair{"modernization", &config.modernization},
                            std::pair{"exteriors", &config.exteriors}, std::pair{"abilities", &config.abilities},
                            std::pair{"ensigns", &config.ensigns}, std::pair{"ecoboosts", &config.ecoboosts}}) {
    auto count = reader.u32();
    if (!count) return std::unexpected(error(fmt::format("{}.count", name), "missing"));
    // Checked before reserve, so a corrupt count cannot ask for a huge allocation, and every read
    // in the loop below has its bytes. Dividing avoids a 32-bit product that could wrap:
    // 0x40000000 * 4 would be 0.
    if (*count > reader.remaining() / 4) {
      return std::unexpected(error(fmt::format("{}.count", name),
                                   fmt::format("{} ids do not fit in the {} bytes left", *count, reader.remaining())));
    }
    list->reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) list->push_back(*reader.u32());
  }
  // Older dumps end after the lists; 0 means none.
  for (auto [name, field] :
       {std::pair{"naval_flag", &config.naval_flag}, std::pair{"last_boarded_crew", &config.last_boarded_crew}}) {
    // The dump may stop before either value, but one to three stray bytes count as truncated.
    if (reader.remaining() == 0) break;
    auto value = reader.u32();
    if (!value) return std::unexpected(error(name, "truncated"));
    if (*value != 0) *field = *value;
  }
  if (reader.remaining() != 0) {
    return std::unexpected(
        error("end", fmt::format("{} bytes left over at offset {}", reader.remaining(), reader.pos())));
  }
  return config;
}

}  // namespace dovuzeruro::rpc
