#pragma once
// A ship's equipped configuration, decoded from a player's shipConfigDump bytes.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "dovuzeruro/rpc/error.hpp"
#include "krev_core/ids.hpp"

namespace dovuzeruro::rpc {

struct ShipConfig {
  krev_core::GameParamId ship_params_id;     // bytes 4 to 7 of the 16-byte head
  std::vector<std::uint64_t> units;          // installed modules
  std::vector<std::uint64_t> modernization;  // installed modernizations
  std::vector<std::uint64_t> exteriors;      // mounted exteriors
  std::vector<std::uint64_t> abilities;      // consumables
  std::vector<std::uint64_t> ensigns;
  std::vector<std::uint64_t> ecoboosts;
  std::optional<std::uint64_t> naval_flag;
  std::optional<std::uint64_t> last_boarded_crew;

  // Errors name the field ("shipConfigDump: units.count: …") and never read past the bytes.
  [[nodiscard]] static std::expected<ShipConfig, GameFileError> from_bytes(std::span<const std::uint8_t> bytes);
  friend bool operator==(const ShipConfig&, const ShipConfig&) = default;
};

}  // namespace dovuzeruro::rpc
