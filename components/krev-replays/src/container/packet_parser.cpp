#include <fmt/format.h>

#include <array>

#include "container/byte_reader.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_meta.hpp"

namespace krev_replays {
namespace {

using detail::ByteReader;
using dovuzeruro::rpc::ArgType;
using dovuzeruro::rpc::FixedDict;
using Kind = ArgType::Kind;

constexpr std::size_t kHeaderSize = 12;
// Types come from the build's definitions; deeper nesting than this is a broken definition, not data.
constexpr int kMaxTypeDepth = 32;
// Elements of a type that takes no bytes (an empty FIXED_DICT) cannot be bounded by the bytes left.
constexpr std::uint32_t kMaxZeroSizeElements = 4096;

enum PacketType : std::uint32_t {
  kBasePlayerCreate = 1,
  kCellPlayerCreate = 2,
  kEntityCreate = 3,
  kEntityEnter = 4,
  kEntityLeave = 5,
  kEntityProperty = 6,
  kEntityMethod = 7,
  kNestedProperty = 8,
  kPosition = 9,
  kPlayerOrientation = 10,
  kEntityPositionUpdate = 11,
  kCameraMode = 12,
  kCameraFreeLook = 13,
  kCruiseState = 14,
  kMap = 15,
  kBattleResults = 16,
};

// The fewest bytes one value of `type` takes on the wire.
std::size_t min_wire_size(const ArgType& type, int depth = 0) {
  switch (type.kind) {
    case Kind::Uint8: case Kind::Int8: return 1;
    case Kind::Uint16: case Kind::Int16: return 2;
    case Kind::Uint32: case Kind::Int32: case Kind::Float32: return 4;
    case Kind::Uint64: case Kind::Int64: case Kind::Float64: case Kind::Vector2: return 8;
    case Kind::Vector3: return 12;
    case Kind::String: case Kind::UnicodeString: case Kind::Blob: case Kind::Python: case Kind::Array: return 4;
    case Kind::FixedDict: {
      if (type.allow_none) return 1;
      std::size_t sum = 0;
      if (depth < kMaxTypeDepth) {
        for (const auto& f : type.fields) sum += min_wire_size(*f.type, depth + 1);
      }
      return sum;
    }
  }
  return 1;
}

struct ValueError {
  std::string text;
};

template <class T>
std::expected<ArgValue, ValueError> scalar(ByteReader& r, const char* name) {
  auto v = r.read<T>();
  if (!v) return std::unexpected(ValueError{fmt::format("{} needs {} bytes, {} remain", name, sizeof(T), r.remaining())});
  return ArgValue{*v};
}

std::expected<std::span<const std::uint8_t>, ValueError> sized_bytes(ByteReader& r) {
  auto len = r.read<std::uint32_t>();
  if (!len) return std::unexpected(ValueError{"length prefix cut off"});
  auto bytes = r.take(*len);
  if (!bytes) return std::unexpected(ValueError{fmt::format("length {} runs past the {} bytes left", *len, r.remaining())});
  return *bytes;
}

std::expected<ArgValue, ValueError> read_value(ByteReader& r, const ArgType& type, int depth);

std::expected<FixedDict, ValueError> read_dict_fields(ByteReader& r, const ArgType& type, int depth) {
  std::vector<FixedDict::Field> fields;
  fields.reserve(type.fields.size());
  for (const auto& f : type.fields) {
    auto v = read_value(r, *f.type, depth + 1);
    if (!v) return std::unexpected(ValueError{fmt::format("{}: {}", f.name, v.error().text)});
    fields.push_back({f.name, std::move(*v)});
  }
  return FixedDict(std::move(fields));
}

std::expected<ArgValue, ValueError> read_value(ByteReader& r, const ArgType& type, int depth) {
  if (depth > kMaxTypeDepth) return std::unexpected(ValueError{"type nesting too deep"});
  switch (type.kind) {
    case Kind::Uint8: return scalar<std::uint8_t>(r, "UINT8");
    case Kind::Uint16: return scalar<std::uint16_t>(r, "UINT16");
    case Kind::Uint32: return scalar<std::uint32_t>(r, "UINT32");
    case Kind::Uint64: return scalar<std::uint64_t>(r, "UINT64");
    case Kind::Int8: return scalar<std::int8_t>(r, "INT8");
    case Kind::Int16: return scalar<std::int16_t>(r, "INT16");
    case Kind::Int32: return scalar<std::int32_t>(r, "INT32");
    case Kind::Int64: return scalar<std::int64_t>(r, "INT64");
    case Kind::Float32: return scalar<float>(r, "FLOAT32");
    case Kind::Float64: return scalar<double>(r, "FLOAT64");
    case Kind::Vector2: {
      auto v = r.read<std::array<float, 2>>();
      if (!v) return std::unexpected(ValueError{"VECTOR2 needs 8 bytes"});
      return ArgValue{dovuzeruro::rpc::Vector2{(*v)[0], (*v)[1]}};
    }
    case Kind::Vector3: {
      auto v = r.read<std::array<float, 3>>();
      if (!v) return std::unexpected(ValueError{"VECTOR3 needs 12 bytes"});
      return ArgValue{Vector3{(*v)[0], (*v)[1], (*v)[2]}};
    }
    case Kind::String: {
      auto b = sized_bytes(r);
      if (!b) return std::unexpected(b.error());
      return ArgValue{dovuzeruro::rpc::StringValue{{b->begin(), b->end()}}};
    }
    case Kind::UnicodeString: {
      auto b = sized_bytes(r);
      if (!b) return std::unexpected(b.error());
      std::string text(reinterpret_cast<const char*>(b->data()), b->size());
      if (validate_utf8(text)) return std::unexpected(ValueError{"UNICODE_STRING is not valid UTF-8"});
      return ArgValue{dovuzeruro::rpc::UnicodeValue{std::move(text)}};
    }
    case Kind::Blob:
    case Kind::Python: {
      auto b = sized_bytes(r);
      if (!b) return std::unexpected(b.error());
      return ArgValue{dovuzeruro::rpc::BlobValue{{b->begin(), b->end()}}};
    }
    case Kind::Array: {
      if (!type.element) return std::unexpected(ValueError{"ARRAY without an element type"});
      auto count = r.read<std::uint32_t>();
      if (!count) return std::unexpected(ValueError{"array count cut off"});
      const auto min = min_wire_size(*type.element);
      if ((min == 0 && *count > kMaxZeroSizeElements) || (min != 0 && *count > r.remaining() / min)) {
        return std::unexpected(ValueError{fmt::format("array of {} runs past the {} bytes left", *count, r.remaining())});
      }
      ArgValue::Array items;
      items.reserve(*count);
      for (std::uint32_t i = 0; i < *count; ++i) {
        auto v = read_value(r, *type.element, depth + 1);
        if (!v) return std::unexpected(ValueError{fmt::format("[{}]: {}", i, v.error().text)});
        items.push_back(std::move(*v));
      }
      return ArgValue{std::move(items)};
    }
    case Kind::FixedDict: {
      if (type.allow_none) {
        auto present = r.read<std::uint8_t>();
        if (!present || *present > 1) return std::unexpected(ValueError{"bad presence flag of a FIXED_DICT"});
        if (*present == 0) return ArgValue{dovuzeruro::rpc::NullableFixedDict{}};
        auto d = read_dict_fields(r, type, depth);
        if (!d) return std::unexpected(d.error());
        return ArgValue{dovuzeruro::rpc::NullableFixedDict{std::move(*d)}};
      }
      auto d = read_dict_fields(r, type, depth);
      if (!d) return std::unexpected(d.error());
      return ArgValue{std::move(*d)};
    }
  }
  return std::unexpected(ValueError{"unknown type"});
}

ParseError invalid() { return parse_errors::InvalidPacketData{}; }

template <class T>
std::expected<T, ParseError> need(std::optional<T> v) {
  if (!v) return std::unexpected(invalid());
  return std::move(*v);
}

#define QH_TRY(var, expr)                               \
  auto var##_result = (expr);                           \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)

inline std::expected<Vector3, ParseError> read_vec3(ByteReader& r) {
  auto v = r.read<std::array<float, 3>>();
  if (!v) return std::unexpected(invalid());
  return Vector3{(*v)[0], (*v)[1], (*v)[2]};
}

}  // namespace

EntityType EntityType::from_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Kind>, 6> kNames = {{
      {"Building", Kind::Building},
      {"BattleEntity", Kind::BattleEntity},
      {"BattleLogic", Kind::BattleLogic},
      {"Vehicle", Kind::Vehicle},
      {"InteractiveZone", Kind::InteractiveZone},
      {"SmokeScreen", Kind::SmokeScreen},
  }};
  EntityType type;
  for (const auto& [n, k] : kNames) {
    if (n == name) {
      type.kind_ = k;
      return type;
    }
  }
  type.name_ = std::string(name);
  return type;
}

std::string to_string(const EntityType& type) {
  switch (type.kind()) {
    case EntityType::Kind::Building: return "Building";
    case EntityType::Kind::BattleEntity: return "BattleEntity";
    case EntityType::Kind::BattleLogic: return "BattleLogic";
    case EntityType::Kind::Vehicle: return "Vehicle";
    case EntityType::Kind::InteractiveZone: return "InteractiveZone";
    case EntityType::Kind::SmokeScreen: return "SmokeScreen";
    case EntityType::Kind::Unknown: break;
  }
  return "Unknown entity type: " + type.unknown_name();
}

PacketParser::PacketParser(std::span<const EntitySpec> specs, krev_core::GameVersion version)
    : specs_(specs), version_(version) {
  client_properties_.reserve(specs.size());
  for (const auto& spec : specs) {
    auto& props = client_properties_.emplace_back();
    for (const auto& prop : spec.properties) {
      if (dovuzeruro::rpc::is_client_visible(prop.flags)) props.push_back(&prop);
    }
  }
}

const EntitySpec* PacketParser::entity_spec(std::uint32_t entity_id) const {
  auto it = entities_.find(entity_id);
  return it == entities_.end() ? nullptr : &specs_[it->second];
}

namespace {

struct Body {
  const std::vector<std::vector<const dovuzeruro::rpc::Property*>>& client_properties;
  std::span<const EntitySpec> specs;
  const std::unordered_map<std::uint32_t, std::uint16_t>& entities;
  // An entity that this packet creates; entered into the table only when the whole packet reads.
  std::optional<std::pair<std::uint32_t, std::uint16_t>> created;

  std::expected<const EntitySpec*, ParseError> spec_of(std::uint32_t entity_id) {
    auto it = entities.find(entity_id);
    if (it == entities.end()) return std::unexpected(parse_errors::UnknownEntity{entity_id});
    return &specs[it->second];
  }

  std::expected<std::uint16_t, ParseError> type_index(ByteReader& r) {
    QH_TRY(type, need(r.read<std::uint16_t>()));
    if (type >= specs.size()) return std::unexpected(parse_errors::EntityTypeOutOfBounds{type, specs.size()});
    return type;
  }

  std::expected<const dovuzeruro::rpc::Property*, ParseError> property(ByteReader& r, const EntitySpec& spec) {
    QH_TRY(id, need(r.read<std::uint16_t>()));
    const auto& props = client_properties[static_cast<std::size_t>(&spec - specs.data())];
    if (id >= props.size()) return std::unexpected(parse_errors::PropertyIdOutOfBounds{id, spec.name});
    return props[id];
  }

  std::expected<PropertyMap, ParseError> property_list(ByteReader& r, const EntitySpec& spec) {
    QH_TRY(count, need(r.read<std::uint16_t>()));
    if (count > r.remaining() / 2) return std::unexpected(invalid());
    PropertyMap props;
    for (std::uint16_t i = 0; i < count; ++i) {
      QH_TRY(prop, property(r, spec));
      auto value = read_value(r, prop->type, 0);
      if (!value) return std::unexpected(invalid());
      props.insert_or_assign(prop->name, std::move(*value));
    }
    return props;
  }

  template <class P>
  std::expected<PacketPayload, ParseError> player_create(ByteReader& r) {
    QH_TRY(id, need(r.read<std::uint32_t>()));
    QH_TRY(type, type_index(r));
    QH_TRY(props, property_list(r, specs[type]));
    created.emplace(id, type);
    return P{id, specs[type].name, std::move(props)};
  }

  std::expected<PacketPayload, ParseError> entity_create(ByteReader& r) {
    QH_TRY(id, need(r.read<std::uint32_t>()));
    QH_TRY(type, type_index(r));
    QH_TRY(pos, read_vec3(r));
    QH_TRY(props, property_list(r, specs[type]));
    created.emplace(id, type);
    return packets::EntityCreate{id, specs[type].name, pos, std::move(props)};
  }

  std::expected<PacketPayload, ParseError> entity_property(ByteReader& r) {
    QH_TRY(id, need(r.read<std::uint32_t>()));
    QH_TRY(spec, spec_of(id));
    QH_TRY(prop, property(r, *spec));
    auto value = read_value(r, prop->type, 0);
    if (!value) return std::unexpected(invalid());
    return packets::EntityProperty{id, prop->name, std::move(*value)};
  }

  std::expected<PacketPayload, ParseError> entity_method(ByteReader& r) {
    QH_TRY(id, need(r.read<std::uint32_t>()));
    QH_TRY(spec, spec_of(id));
    QH_TRY(method_id, need(r.read<std::uint16_t>()));
    const auto* method = spec->client_method(method_id);
    if (method == nullptr) return std::unexpected(parse_errors::MethodIdOutOfBounds{method_id, spec->name});
    QH_TRY(count, need(r.read<std::uint8_t>()));
    if (count != method->args.size()) {
      return std::unexpected(
          parse_errors::ExposedMethodMappingDrift{method->name, method_id, spec->name, method->args.size(), count});
    }
    std::vector<ArgValue> args;
    args.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto& arg = method->args[i];
      auto value = read_value(r, arg.type, 0);
      if (!value) {
        return std::unexpected(
            parse_errors::RpcValueParseFailed{method->name, i, arg.type.describe(), arg.name, value.error().text});
      }
      args.push_back(std::move(*value));
    }
    return packets::EntityMethod{id, method->name, std::move(args)};
  }

  std::expected<PacketPayload, ParseError> nested_property(ByteReader& r) {
    QH_TRY(id, need(r.read<std::uint32_t>()));
    QH_TRY(spec, spec_of(id));
    QH_TRY(prop, property(r, *spec));
    const auto unsupported = [&] { return parse_errors::UnsupportedInternalPropSet{id, spec->name}; };
    const ArgType* type = &prop->type;
    QH_TRY(path_len, need(r.read<std::uint8_t>()));
    std::vector<PathElement> path;
    path.reserve(path_len);
    for (std::uint8_t i = 0; i < path_len; ++i) {
      QH_TRY(tag, need(r.read<std::uint8_t>()));
      if (tag == 0) {
        auto name = sized_bytes(r);
        if (!name) return std::unexpected(invalid());
        const std::string_view field(reinterpret_cast<const char*>(name->data()), name->size());
        if (type->kind != Kind::FixedDict) return std::unexpected(unsupported());
        const ArgType* next = nullptr;
        for (const auto& f : type->fields) {
          if (f.name == field) next = f.type.get();
        }
        if (next == nullptr) return std::unexpected(unsupported());
        type = next;
        path.emplace_back(std::string(field));
      } else if (tag == 1) {
        QH_TRY(index, need(r.read<std::uint32_t>()));
        if (type->kind != Kind::Array || !type->element) return std::unexpected(unsupported());
        type = type->element.get();
        path.emplace_back(std::uint64_t{index});
      } else {
        return std::unexpected(invalid());
      }
    }
    QH_TRY(kind, need(r.read<std::uint8_t>()));
    const bool is_array = type->kind == Kind::Array && type->element;
    NestedUpdate update;
    switch (kind) {
      case 0: {
        auto name = sized_bytes(r);
        if (!name) return std::unexpected(invalid());
        const std::string_view field(reinterpret_cast<const char*>(name->data()), name->size());
        if (type->kind != Kind::FixedDict) return std::unexpected(unsupported());
        const ArgType* field_type = nullptr;
        for (const auto& f : type->fields) {
          if (f.name == field) field_type = f.type.get();
        }
        if (field_type == nullptr) return std::unexpected(unsupported());
        auto value = read_value(r, *field_type, 0);
        if (!value) return std::unexpected(invalid());
        update = nested::SetKey{std::string(field), std::move(*value)};
        break;
      }
      case 1: {
        if (!is_array) return std::unexpected(unsupported());
        QH_TRY(start, need(r.read<std::uint32_t>()));
        QH_TRY(count, need(r.read<std::uint32_t>()));
        const auto min = min_wire_size(*type->element);
        if ((min == 0 && count > kMaxZeroSizeElements) || (min != 0 && count > r.remaining() / min)) {
          return std::unexpected(invalid());
        }
        nested::SetRange range{start, {}};
        range.values.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
          auto value = read_value(r, *type->element, 0);
          if (!value) return std::unexpected(invalid());
          range.values.push_back(std::move(*value));
        }
        update = std::move(range);
        break;
      }
      case 2: {
        if (!is_array) return std::unexpected(unsupported());
        QH_TRY(index, need(r.read<std::uint32_t>()));
        auto value = read_value(r, *type->element, 0);
        if (!value) return std::unexpected(invalid());
        update = nested::SetElement{index, std::move(*value)};
        break;
      }
      case 3: {
        if (!is_array) return std::unexpected(unsupported());
        QH_TRY(start, need(r.read<std::uint32_t>()));
        QH_TRY(end, need(r.read<std::uint32_t>()));
        if (end < start) return std::unexpected(invalid());
        update = nested::RemoveRange{start, end};
        break;
      }
      default: return std::unexpected(invalid());
    }
    return packets::NestedProperty{id, prop->name, std::move(path), std::move(update)};
  }

  std::expected<PacketPayload, ParseError> payload(std::uint32_t type_id, ByteReader& r) {
    switch (type_id) {
      case kBasePlayerCreate: return player_create<packets::BasePlayerCreate>(r);
      case kCellPlayerCreate: return player_create<packets::CellPlayerCreate>(r);
      case kEntityCreate: return entity_create(r);
      case kEntityEnter: {
        QH_TRY(id, need(r.read<std::uint32_t>()));
        return packets::EntityEnter{id};
      }
      case kEntityLeave: {
        QH_TRY(id, need(r.read<std::uint32_t>()));
        return packets::EntityLeave{id};
      }
      case kEntityProperty: return entity_property(r);
      case kEntityMethod: return entity_method(r);
      case kNestedProperty: return nested_property(r);
      case kPosition: {
        QH_TRY(id, need(r.read<std::uint32_t>()));
        QH_TRY(pos, read_vec3(r));
        QH_TRY(rot, read_vec3(r));
        return packets::Position{id, pos, rot};
      }
      case kPlayerOrientation: {
        QH_TRY(id, need(r.read<std::uint32_t>()));
        QH_TRY(parent, need(r.read<std::uint32_t>()));
        QH_TRY(pos, read_vec3(r));
        QH_TRY(rot, read_vec3(r));
        return packets::PlayerOrientation{id, parent, pos, rot};
      }
      case kEntityPositionUpdate: {
        QH_TRY(id, need(r.read<std::uint32_t>()));
        QH_TRY(pos, read_vec3(r));
        return packets::EntityPositionUpdate{id, pos};
      }
      case kCameraMode: {
        QH_TRY(mode, need(r.read<std::uint32_t>()));
        return packets::CameraMode{mode};
      }
      case kCameraFreeLook: {
        QH_TRY(active, need(r.read<std::uint8_t>()));
        return packets::CameraFreeLook{active != 0};
      }
      case kCruiseState: {
        QH_TRY(key, need(r.read<std::uint32_t>()));
        QH_TRY(value, need(r.read<std::int32_t>()));
        return packets::CruiseState{key, value};
      }
      case kMap: {
        QH_TRY(space, need(r.read<std::uint32_t>()));
        auto name = sized_bytes(r);
        if (!name) return std::unexpected(invalid());
        return packets::Map{space, std::string(reinterpret_cast<const char*>(name->data()), name->size())};
      }
      case kBattleResults: {
        QH_TRY(len, need(r.read<std::uint32_t>()));
        auto text = r.take_text(len);
        if (!text) return std::unexpected(parse_errors::BattleResultsLengthMismatch{len, r.remaining()});
        return packets::BattleResults{std::string(*text)};
      }
      default: {
        const auto all = *r.take(r.remaining());
        return packets::Unknown{{all.begin(), all.end()}};
      }
    }
  }
};

}  // namespace

std::expected<std::optional<Packet>, ParseError> PacketParser::parse_packet(std::span<const std::uint8_t>& cursor) {
  if (cursor.empty()) return std::nullopt;
  ByteReader head(cursor);
  const auto size = head.read<std::uint32_t>();
  const auto type_id = head.read<std::uint32_t>();
  const auto clock = head.read<float>();
  if (!clock || *size > head.remaining()) return std::unexpected(parse_errors::IncompleteReplay{});
  ByteReader body(cursor.subspan(kHeaderSize, *size));
  Body reader{client_properties_, specs_, entities_, std::nullopt};
  // Built in place: a packet is moved no further than to the caller.
  std::expected<std::optional<Packet>, ParseError> result(std::in_place, std::in_place);
  Packet& packet = **result;
  packet.payload_size = *size;
  packet.type_id = *type_id;
  packet.clock = *clock;
  auto payload = reader.payload(*type_id, body);
  if (!payload) return std::unexpected(std::move(payload.error()));
  if (!body.empty()) return std::unexpected(invalid());
  packet.payload = std::move(*payload);
  if (reader.created) entities_.insert_or_assign(reader.created->first, reader.created->second);
  cursor = cursor.subspan(kHeaderSize + *size);
  return result;
}

std::expected<std::vector<Packet>, ParseError> parse_all_packets(PacketParser& parser,
                                                                 std::span<const std::uint8_t> stream) {
  std::vector<Packet> out;
  while (true) {
    auto next = parser.parse_packet(stream);
    if (!next) return std::unexpected(next.error());
    if (!*next) return out;
    out.push_back(std::move(**next));
  }
}

}  // namespace krev_replays
