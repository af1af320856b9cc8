#pragma once
// The framed packets of a replay's packet stream and the parser that reads them (docs/formats/replay.md).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dovuzeruro/rpc/arg_value.hpp"
#include "dovuzeruro/rpc/entity_defs.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replays/entity_table.hpp"
#include "krev_replays/parse_error.hpp"

namespace krev_replays {

using dovuzeruro::rpc::ArgValue;
using dovuzeruro::rpc::EntitySpec;
using dovuzeruro::rpc::PropertyMap;
using dovuzeruro::rpc::Vector3;

// The kind of an entity by its definition's name.
class EntityType {
 public:
  enum class Kind : std::uint8_t {
    Building,
    BattleEntity,
    BattleLogic,
    Vehicle,
    InteractiveZone,
    SmokeScreen,
    Unknown
  };

  // Exact, case-sensitive comparison of the whole name; any other name gives Unknown carrying it.
  static EntityType from_name(std::string_view name);

  Kind kind() const { return kind_; }
  bool is_known() const { return kind_ != Kind::Unknown; }
  const std::string& unknown_name() const { return name_; }
  bool operator==(const EntityType&) const = default;

 private:
  Kind kind_ = Kind::Unknown;
  std::string name_;  // Unknown only
};

// The kind's name, or "Unknown entity type: {name}" for an unknown one.
std::string to_string(const EntityType& type);

// One step of a nested property path: a FIXED_DICT field name or an array index.
using PathElement = std::variant<std::string, std::uint64_t>;

namespace nested {
struct SetKey {
  std::string name;
  ArgValue value;
  bool operator==(const SetKey&) const = default;
};
struct SetRange {
  std::uint64_t start = 0;
  std::vector<ArgValue> values;
  bool operator==(const SetRange&) const = default;
};
struct SetElement {
  std::uint64_t index = 0;
  ArgValue value;
  bool operator==(const SetElement&) const = default;
};
struct RemoveRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const RemoveRange&) const = default;
};
}  // namespace nested

using NestedUpdate = std::variant<nested::SetKey, nested::SetRange, nested::SetElement, nested::RemoveRange>;

namespace packets {
struct BasePlayerCreate {
  std::uint32_t entity_id = 0;
  std::string entity_type;  // the definition's name
  PropertyMap properties;
};
struct CellPlayerCreate {
  std::uint32_t entity_id = 0;
  std::string entity_type;
  PropertyMap properties;
};
struct EntityCreate {
  std::uint32_t entity_id = 0;
  std::string entity_type;
  Vector3 position;
  PropertyMap properties;
};
struct EntityEnter {
  std::uint32_t entity_id = 0;
};
struct EntityLeave {
  std::uint32_t entity_id = 0;
};
struct EntityProperty {
  std::uint32_t entity_id = 0;
  std::string property;
  ArgValue value;
};
struct EntityMethod {
  std::uint32_t entity_id = 0;
  std::string method;
  std::vector<ArgValue> args;
};
struct NestedProperty {
  std::uint32_t entity_id = 0;
  std::string property;
  std::vector<PathElement> path;
  NestedUpdate update;
};
struct Position {
  std::uint32_t entity_id = 0;
  Vector3 position;  // x and z on the map plane, y up
  Vector3 rotation;  // yaw, pitch, roll in radians
};
struct PlayerOrientation {
  std::uint32_t entity_id = 0;
  std::uint32_t parent_id = 0;
  Vector3 position;
  Vector3 rotation;
};
struct EntityPositionUpdate {
  std::uint32_t entity_id = 0;
  Vector3 position;
};
struct CameraMode {
  std::uint32_t mode = 0;
};
struct CameraFreeLook {
  bool active = false;
};
struct CruiseState {
  std::uint32_t key = 0;
  std::int32_t value = 0;
};
struct Map {
  std::uint32_t space_id = 0;
  std::string name;
};
struct BattleResults {
  std::string text;  // JSON, as bytes; not checked for UTF-8
};
// A packet type this reader does not know; its payload is kept.
struct Unknown {
  std::vector<std::uint8_t> bytes;
};
}  // namespace packets

// Position first: the most common kind is also the trivial default, which packets are built from.
using PacketPayload =
    std::variant<packets::Position, packets::BasePlayerCreate, packets::CellPlayerCreate, packets::EntityCreate,
                 packets::EntityEnter, packets::EntityLeave, packets::EntityProperty, packets::EntityMethod,
                 packets::NestedProperty, packets::PlayerOrientation, packets::EntityPositionUpdate,
                 packets::CameraMode, packets::CameraFreeLook, packets::CruiseState, packets::Map,
                 packets::BattleResults, packets::Unknown>;

struct Packet {
  std::uint32_t payload_size = 0;
  std::uint32_t type_id = 0;
  float clock = 0;  // seconds of battle time; 0 or below before the battle clock starts
  PacketPayload payload;
};

namespace detail {
// A definition's client-visible properties by wire id (the definition's own look-up walks the list), and by
// wire id the place of each one's name among the sorted names, a name given twice having one place: a
// property list read in wire order is sorted by these, not by the names. The places are set on the
// definition's first property list, as a replay creates entities of few definitions.
struct ClientProperties {
  std::vector<const dovuzeruro::rpc::Property*> by_id;
  std::vector<std::uint32_t> name_ranks;
};

// The fewest bytes a value of a type takes on the wire, kept per type for the parser's definitions.
class WireSizes {
 public:
  std::size_t of(const dovuzeruro::rpc::ArgType& type);

 private:
  struct Slot {
    const dovuzeruro::rpc::ArgType* type = nullptr;
    std::size_t size = 0;
  };
  std::array<Slot, 32> slots_{};
};
}  // namespace detail

// Reads one replay's packet stream. Keeps the table of entities created so far, which the type of every
// later property or method packet is looked up in.
class PacketParser {
 public:
  // `specs` is borrowed and must outlive the parser. The version would choose the packet type table; the
  // format has one table for every version.
  PacketParser(std::span<const EntitySpec> specs, krev_core::GameVersion version);

  // Reads the next packet from the front of `cursor` and advances it past the packet. Nothing when the
  // cursor is empty; IncompleteReplay when the stream ends inside a packet (the cursor is then unchanged).
  [[nodiscard]] std::expected<std::optional<Packet>, ParseError> parse_packet(std::span<const std::uint8_t>& cursor);
  // The same into a packet the caller keeps from call to call (no packet is built or moved per call).
  // Returns false at the clean end; `out` holds the packet only after true.
  // Inline for the common case, a position packet read into a packet that holds one: most of a stream.
  [[nodiscard]] std::expected<bool, ParseError> parse_packet_into(std::span<const std::uint8_t>& cursor, Packet& out);

  // The definition of a known entity, or null. Inline: the decoder asks it for every method packet.
  const EntitySpec* entity_spec(std::uint32_t entity_id) const {
    const auto spec = entities_.find(entity_id);
    return spec ? &specs_[*spec] : nullptr;
  }
  std::span<const EntitySpec> specs() const { return specs_; }
  const krev_core::GameVersion& version() const { return version_; }

 private:
  // Every other packet.
  [[nodiscard]] std::expected<bool, ParseError> parse_any(std::span<const std::uint8_t>& cursor, Packet& out);

  std::span<const EntitySpec> specs_;
  std::vector<detail::ClientProperties> client_properties_;  // per definition
  krev_core::GameVersion version_;
  detail::EntityTable entities_;  // entity id -> index into specs_
  // A method packet's argument buffer and name, kept while packets of other kinds pass, for the next method
  // packet: most method names are too long to be stored without an allocation.
  std::vector<ArgValue> spare_args_;
  std::string spare_method_;
  detail::WireSizes wire_sizes_;
};

namespace detail {

inline constexpr std::size_t kPacketHeaderSize = 12;  // size, type id, clock
inline constexpr std::uint32_t kPositionType = 9;
inline constexpr std::uint32_t kPositionSize = 4 + 2 * sizeof(Vector3);  // entity id, position, rotation
static_assert(sizeof(Vector3) == 12);

// The type and the clock in one store, as they lie in the head: the decoder reads the two as one word, and a
// load that spans two smaller stores waits for both to reach the cache instead of taking their values.
inline void copy_type_and_clock(const std::uint8_t* head, Packet& out) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"  // the variant after them makes Packet non-standard-layout
  static_assert(offsetof(Packet, clock) == offsetof(Packet, type_id) + sizeof(Packet::type_id));
#pragma GCC diagnostic pop
  std::memcpy(&out.type_id, head + 4, sizeof(Packet::type_id) + sizeof(Packet::clock));
}

// Copies a whole position packet whose head says it is one (type and size checked by the caller) and moves
// the cursor past it.
inline void copy_position(std::span<const std::uint8_t>& cursor, Packet& out, packets::Position& p) {
  const std::uint8_t* at = cursor.data();
  out.payload_size = kPositionSize;
  copy_type_and_clock(at, out);
  at += kPacketHeaderSize;
  std::memcpy(&p.entity_id, at, sizeof p.entity_id);
  std::memcpy(&p.position, at + 4, sizeof p.position);
  std::memcpy(&p.rotation, at + 16, sizeof p.rotation);
  cursor = cursor.subspan(kPacketHeaderSize + kPositionSize);
}

}  // namespace detail

inline std::expected<bool, ParseError> PacketParser::parse_packet_into(std::span<const std::uint8_t>& cursor,
                                                                       Packet& out) {
  auto* p = std::get_if<packets::Position>(&out.payload);
  if (p != nullptr && cursor.size() >= detail::kPacketHeaderSize + detail::kPositionSize) {
    std::uint32_t head[2];
    std::memcpy(head, cursor.data(), sizeof head);
    if (head[0] == detail::kPositionSize && head[1] == detail::kPositionType) {
      detail::copy_position(cursor, out, *p);
      return true;
    }
  }
  return parse_any(cursor, out);
}

// Every packet of a stream, stopping at the first error.
[[nodiscard]] std::expected<std::vector<Packet>, ParseError> parse_all_packets(PacketParser& parser,
                                                                               std::span<const std::uint8_t> stream);

}  // namespace krev_replays
