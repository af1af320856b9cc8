/*
 * Keeps hydrophone contacts in a hash map keyed by target, beside a list of detection changes and
 * the last reported flag. Targets and contact details are separate variants with the same two
 * kinds, so the writer must pair a key with its detail. The types are plain data: an expiry clock
 * is only stored here, not acted on.
 */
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

struct HydrophoneTargetSurface {
  EntityId entity_id{};
  friend bool operator==(const HydrophoneTargetSurface&, const HydrophoneTargetSurface&) = default;
};

// The source is part of the identity: reports of entity 9 through sources 5 and 6 give two keys,
// hence two contacts.
struct HydrophoneTargetSubmarine {
  EntityId source_id{};  // the entity the report was called on
  EntityId entity_id{};
  friend bool operator==(const HydrophoneTargetSubmarine&, const HydrophoneTargetSubmarine&) = default;
};

struct HydrophoneTarget {
  using Surface = HydrophoneTargetSurface;
  using Submarine = HydrophoneTargetSubmarine;
  std::variant<Surface, Submarine> value;

  EntityId entity_id() const {
    // Every alternative needs an entity_id member of the same type, or this visit does not
    // compile.
    return std::visit([](const auto& t) { return t.entity_id; }, value);
  }
  friend bool operator==(const HydrophoneTarget&, const HydrophoneTarget&) = default;
};
struct HydrophoneTargetHash {
  std::size_t operator()(const HydrophoneTarget& t) const noexcept {
    // The added 1 keeps a submarine with source 0 apart from a surface target: for entity 7 the
    // surface mixes to 7, the submarine to (1 << 32) ^ 7 = 4294967303.
    const std::uint64_t source =
        std::holds_alternative<HydrophoneTarget::Submarine>(t.value)
            ? std::uint64_t{std::get<HydrophoneTarget::Submarine>(t.value).source_id.value()} + 1
            : 0;
    return std::hash<std::uint64_t>{}((source << 32) ^ t.entity_id().value());
  }
};

struct ContactSurface {
  bool broadcast = false;
  std::optional<std::uint8_t> zone_id{};
  Vector2 position{};  // on the map plane
  friend bool operator==(const ContactSurface&, const ContactSurface&) = default;
};

struct ContactSubmarine {
  Vector3 position{};
  float yaw = 0;
  float pitch = 0;
  std::uint64_t params_id = 0;
  friend bool operator==(const ContactSubmarine&, const ContactSubmarine&) = default;
};

struct ContactDetail {
  using Surface = ContactSurface;
  using Submarine = ContactSubmarine;
  std::variant<Surface, Submarine> value;
  friend bool operator==(const ContactDetail&, const ContactDetail&) = default;
};

struct HydrophoneContact {
  std::optional<float> expires_at{};  // none for surface contacts and targets without a lifetime
  // Default construction picks the first alternative, a surface contact.
  ContactDetail detail{};
  float clock = 0;  // when the contact was last written
  friend bool operator==(const HydrophoneContact&, const HydrophoneContact&) = default;
};

struct DetectionChange {
  float clock = 0;
  bool detected = false;
  friend bool operator==(const DetectionChange&, const DetectionChange&) = default;
};

struct HydrophoneState {
  std::vector<DetectionChange> detection_changes{};  // in arrival order
  std::unordered_map<HydrophoneTarget, HydrophoneContact, HydrophoneTargetHash> contacts{};
  std::optional<bool> detected{};  // the last report; none until the first
  friend bool operator==(const HydrophoneState&, const HydrophoneState&) = default;
};

}  // namespace krev_battle_world
