#pragma once
// Hydrophone detections and contacts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "krev_battle_world/types.hpp"

namespace krev_battle_world {

struct HydrophoneTarget {
  struct Surface {
    EntityId entity_id;
    friend bool operator==(const Surface&, const Surface&) = default;
  };
  struct Submarine {
    EntityId source_id;  // the entity the report was called on
    EntityId entity_id;
    friend bool operator==(const Submarine&, const Submarine&) = default;
  };
  std::variant<Surface, Submarine> value;

  EntityId entity_id() const {
    return std::visit([](const auto& t) { return t.entity_id; }, value);
  }
  friend bool operator==(const HydrophoneTarget&, const HydrophoneTarget&) = default;
};
struct HydrophoneTargetHash {
  std::size_t operator()(const HydrophoneTarget& t) const noexcept {
    const std::uint64_t source =
        std::holds_alternative<HydrophoneTarget::Submarine>(t.value)
            ? std::uint64_t{std::get<HydrophoneTarget::Submarine>(t.value).source_id.value()} + 1
            : 0;
    return std::hash<std::uint64_t>{}((source << 32) ^ t.entity_id().value());
  }
};

struct ContactDetail {
  struct Surface {
    bool broadcast = false;
    std::optional<std::uint8_t> zone_id;
    Vector2 position;  // on the map plane
    friend bool operator==(const Surface&, const Surface&) = default;
  };
  struct Submarine {
    Vector3 position;
    float yaw = 0;
    float pitch = 0;
    std::uint64_t params_id = 0;
    friend bool operator==(const Submarine&, const Submarine&) = default;
  };
  std::variant<Surface, Submarine> value;
  friend bool operator==(const ContactDetail&, const ContactDetail&) = default;
};

struct HydrophoneContact {
  std::optional<float> expires_at;  // none for surface contacts and targets without a lifetime
  ContactDetail detail;
  float clock = 0;  // when the contact was last written
  friend bool operator==(const HydrophoneContact&, const HydrophoneContact&) = default;
};

struct DetectionChange {
  float clock = 0;
  bool detected = false;
  friend bool operator==(const DetectionChange&, const DetectionChange&) = default;
};

struct HydrophoneState {
  std::vector<DetectionChange> detection_changes;  // in arrival order
  std::unordered_map<HydrophoneTarget, HydrophoneContact, HydrophoneTargetHash> contacts;
  std::optional<bool> detected;  // the last report; none until the first
  friend bool operator==(const HydrophoneState&, const HydrophoneState&) = default;
};

}  // namespace krev_battle_world
