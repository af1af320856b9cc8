#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "container/byte_reader.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"
#include "krev_replays/packet.hpp"

namespace krev_replays {
namespace {

using detail::ByteReader;
using detail::WireSizes;
using dovuzeruro::rpc::ArgType;
using dovuzeruro::rpc::FixedDict;
using Kind = ArgType::Kind;

constexpr std::size_t kHeaderSize = detail::kPacketHeaderSize;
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

// The fewest bytes one value of a kind other than FIXED_DICT takes on the wire.
constexpr std::size_t leaf_wire_size(Kind kind) {
  switch (kind) {
    case Kind::Uint8:
    case Kind::Int8: return 1;
    case Kind::Uint16:
    case Kind::Int16: return 2;
    case Kind::Uint32:
    case Kind::Int32:
    case Kind::Float32: return 4;
    case Kind::Uint64:
    case Kind::Int64:
    case Kind::Float64:
    case Kind::Vector2: return 8;
    case Kind::Vector3: return 12;
    case Kind::String:
    case Kind::UnicodeString:
    case Kind::Blob:
    case Kind::Python:
    case Kind::Array: return 4;
    case Kind::FixedDict: break;
  }
  return 1;
}

// The fewest bytes one value of `type` takes on the wire. Number fields are summed here: the recursion is for
// nested dicts only, as arrays of dicts are bounded by this on every read.
std::size_t min_wire_size(const ArgType& type, int depth = 0) {
  if (type.kind != Kind::FixedDict) return leaf_wire_size(type.kind);
  if (type.allow_none) return 1;
  std::size_t sum = 0;
  if (depth < kMaxTypeDepth) {
    for (const auto& f : type.fields) {
      sum += f.type->kind == Kind::FixedDict ? min_wire_size(*f.type, depth + 1) : leaf_wire_size(f.type->kind);
    }
  }
  return sum;
}

}  // namespace

// A type's fewest wire bytes, looked up by the type's address: every read of an array bounds its count by
// its element's, and most arrays are of dicts, whose sum walks their fields. The types belong to the
// definitions, which outlive the parser, so an address stands for one type for as long as the cache lives.
std::size_t detail::WireSizes::of(const ArgType& type) {
  auto& slot = slots_[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % slots_.size()];
  if (slot.type != &type) slot = {&type, min_wire_size(type)};
  return slot.size;
}

namespace {

struct ValueError {
  std::string text;
};

using ValueRead = std::expected<void, ValueError>;

// The alternative `T` of `out`, reused when it already holds one (its buffers stay), else made.
template <class T>
T& hold(ArgValue& out) {
  if (auto* held = std::get_if<T>(&out.value)) return *held;
  return out.value.emplace<T>();
}

template <class T>
[[nodiscard]] ValueRead scalar(ByteReader& r, const char* name, ArgValue& out) {
  T v{};
  if (!r.read_into(v)) {
    return std::unexpected(ValueError{fmt::format("{} needs {} bytes, {} remain", name, sizeof(T), r.remaining())});
  }
  hold<T>(out) = v;
  return {};
}

[[nodiscard]] std::expected<std::span<const std::uint8_t>, ValueError> sized_bytes(ByteReader& r) {
  auto len = r.read<std::uint32_t>();
  if (!len) return std::unexpected(ValueError{"length prefix cut off"});
  auto bytes = r.take(*len);
  if (!bytes)
    return std::unexpected(ValueError{fmt::format("length {} runs past the {} bytes left", *len, r.remaining())});
  return *bytes;
}

// Reads one value of `type` into `out`, whose earlier value (and its buffers) it reuses.
[[nodiscard]] ValueRead read_value(ByteReader& r, WireSizes& sizes, const ArgType& type, int depth, ArgValue& out);

// Always inlined, as are the reads of the packets' own fields below: the property lists' reads of them would
// otherwise take them out of line for every packet.
template <class T>
[[gnu::always_inline]] inline bool fixed_into(ByteReader& r, ArgValue& out) {
  T v;
  if (!r.read_into(v)) return false;
  hold<T>(out) = v;
  return true;
}

// A value of a number or vector kind, read without read_value's frame: most dict fields and array elements are
// such values. False for other kinds, past the depth limit and when the bytes run out: read_value then answers.
[[gnu::always_inline]] inline bool read_fixed(ByteReader& r, Kind kind, int depth, ArgValue& out) {
  if (depth > kMaxTypeDepth) return false;
  switch (kind) {
    case Kind::Uint8: return fixed_into<std::uint8_t>(r, out);
    case Kind::Uint16: return fixed_into<std::uint16_t>(r, out);
    case Kind::Uint32: return fixed_into<std::uint32_t>(r, out);
    case Kind::Uint64: return fixed_into<std::uint64_t>(r, out);
    case Kind::Int8: return fixed_into<std::int8_t>(r, out);
    case Kind::Int16: return fixed_into<std::int16_t>(r, out);
    case Kind::Int32: return fixed_into<std::int32_t>(r, out);
    case Kind::Int64: return fixed_into<std::int64_t>(r, out);
    case Kind::Float32: return fixed_into<float>(r, out);
    case Kind::Float64: return fixed_into<double>(r, out);
    case Kind::Vector2: return fixed_into<dovuzeruro::rpc::Vector2>(r, out);
    case Kind::Vector3: return fixed_into<Vector3>(r, out);
    default: return false;
  }
}

// Fills `out` in place: a dict of the same type read before keeps its names' and values' buffers.
[[nodiscard]] ValueRead read_dict_fields(ByteReader& r, WireSizes& sizes, const ArgType& type, int depth,
                                         FixedDict& out) {
  auto& fields = out.fields_to_fill();
  const std::size_t n = type.fields.size();
  if (fields.size() != n) fields.resize(n);
  // The count and the first field held in locals: the stores into the fields would make the compiler
  // reload them through the vector for every field.
  auto* field = fields.data();
  const auto* spec = type.fields.data();
  for (std::size_t i = 0; i < n; ++i, ++field, ++spec) {
    if (!read_fixed(r, spec->type->kind, depth + 1, field->value)) {
      auto v = read_value(r, sizes, *spec->type, depth + 1, field->value);
      if (!v) return std::unexpected(ValueError{fmt::format("{}: {}", spec->name, v.error().text)});
    }
    // A dict read again keeps its names: compared, not copied.
    if (!dovuzeruro::rpc::same_field_name(field->name, spec->name)) field->name = spec->name;
  }
  return {};
}

ValueRead read_value(ByteReader& r, WireSizes& sizes, const ArgType& type, int depth, ArgValue& out) {
  if (depth > kMaxTypeDepth) return std::unexpected(ValueError{"type nesting too deep"});
  switch (type.kind) {
    case Kind::Uint8: return scalar<std::uint8_t>(r, "UINT8", out);
    case Kind::Uint16: return scalar<std::uint16_t>(r, "UINT16", out);
    case Kind::Uint32: return scalar<std::uint32_t>(r, "UINT32", out);
    case Kind::Uint64: return scalar<std::uint64_t>(r, "UINT64", out);
    case Kind::Int8: return scalar<std::int8_t>(r, "INT8", out);
    case Kind::Int16: return scalar<std::int16_t>(r, "INT16", out);
    case Kind::Int32: return scalar<std::int32_t>(r, "INT32", out);
    case Kind::Int64: return scalar<std::int64_t>(r, "INT64", out);
    case Kind::Float32: return scalar<float>(r, "FLOAT32", out);
    case Kind::Float64: return scalar<double>(r, "FLOAT64", out);
    case Kind::Vector2: {
      dovuzeruro::rpc::Vector2 v;
      if (!r.read_into(v)) return std::unexpected(ValueError{"VECTOR2 needs 8 bytes"});
      hold<dovuzeruro::rpc::Vector2>(out) = v;
      return {};
    }
    case Kind::Vector3: {
      Vector3 v;
      if (!r.read_into(v)) return std::unexpected(ValueError{"VECTOR3 needs 12 bytes"});
      hold<Vector3>(out) = v;
      return {};
    }
    case Kind::String: {
      auto b = KREV_TRY(sized_bytes(r));
      hold<dovuzeruro::rpc::StringValue>(out).bytes.assign(b.begin(), b.end());
      return {};
    }
    case Kind::UnicodeString: {
      auto b = KREV_TRY(sized_bytes(r));
      const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
      if (!krev_core::is_valid_utf8(text)) return std::unexpected(ValueError{"UNICODE_STRING is not valid UTF-8"});
      hold<dovuzeruro::rpc::UnicodeValue>(out).text.assign(text);
      return {};
    }
    case Kind::Blob:
    case Kind::Python: {
      auto b = KREV_TRY(sized_bytes(r));
      hold<dovuzeruro::rpc::BlobValue>(out).bytes.assign(b.begin(), b.end());
      return {};
    }
    case Kind::Array: {
      if (!type.element) return std::unexpected(ValueError{"ARRAY without an element type"});
      auto count = r.read<std::uint32_t>();
      if (!count) return std::unexpected(ValueError{"array count cut off"});
      // An empty array fits whatever its elements take.
      const auto min = *count == 0 ? 0 : sizes.of(*type.element);
      if ((min == 0 && *count > kMaxZeroSizeElements) || (min != 0 && *count > r.remaining() / min)) {
        return std::unexpected(
            ValueError{fmt::format("array of {} runs past the {} bytes left", *count, r.remaining())});
      }
      auto& items = hold<ArgValue::Array>(out);
      // Guarded: a list read again is mostly of the same length, and the call costs more than the test.
      if (items.size() != *count) items.resize(*count);
      const ArgType& element = *type.element;
      // Dicts of a fixed shape, the usual elements, are filled without another read_value frame.
      const bool plain_dicts = element.kind == Kind::FixedDict && !element.allow_none && depth + 1 <= kMaxTypeDepth;
      for (std::uint32_t i = 0; i < *count; ++i) {
        if (read_fixed(r, element.kind, depth + 1, items[i])) continue;
        auto v = plain_dicts ? read_dict_fields(r, sizes, element, depth + 1, hold<FixedDict>(items[i]))
                             : read_value(r, sizes, element, depth + 1, items[i]);
        if (!v) return std::unexpected(ValueError{fmt::format("[{}]: {}", i, v.error().text)});
      }
      return {};
    }
    case Kind::FixedDict: {
      if (type.allow_none) {
        auto present = r.read<std::uint8_t>();
        if (!present || *present > 1) return std::unexpected(ValueError{"bad presence flag of a FIXED_DICT"});
        if (*present == 0) {
          hold<dovuzeruro::rpc::NullableFixedDict>(out).value.reset();
          return {};
        }
        auto& held = hold<dovuzeruro::rpc::NullableFixedDict>(out).value;
        return read_dict_fields(r, sizes, type, depth, held ? *held : held.emplace());
      }
      return read_dict_fields(r, sizes, type, depth, hold<FixedDict>(out));
    }
  }
  return std::unexpected(ValueError{"unknown type"});
}

ParseError invalid() { return parse_errors::InvalidPacketData{}; }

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
  // Sized before filling: a small replay's whole decode is a few hundred packets, where growing these lists
  // entry by entry would be a sizeable share of its allocations.
  client_properties_.reserve(specs.size());
  for (const auto& spec : specs) {
    auto& props = client_properties_.emplace_back().by_id;
    props.reserve(
        static_cast<std::size_t>(std::count_if(spec.properties.begin(), spec.properties.end(), [](const auto& p) {
          return dovuzeruro::rpc::is_client_visible(p.flags);
        })));
    for (const auto& prop : spec.properties) {
      if (dovuzeruro::rpc::is_client_visible(prop.flags)) props.push_back(&prop);
    }
  }
}

namespace {

// The alternative `P` of the payload, reused when it already holds one: a packet of the kind before it
// then costs no allocation.
template <class P>
P& reuse(PacketPayload& out) {
  if (auto* held = std::get_if<P>(&out)) return *held;
  return out.emplace<P>();
}

using PropertyEntries = std::vector<PropertyMap::value_type>;

// Each property's place among the sorted names of `props`, equal names sharing one.
[[gnu::noinline]] std::vector<std::uint32_t> name_ranks_of(const std::vector<const dovuzeruro::rpc::Property*>& props) {
  std::vector<std::uint32_t> by_name(props.size());
  for (std::uint32_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
  const auto name = [&](std::uint32_t i) { return std::string_view(props[i]->name); };
  std::sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
  std::vector<std::uint32_t> ranks(props.size());
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < by_name.size(); ++i) {
    if (i > 0 && name(by_name[i]) != name(by_name[i - 1])) ++rank;
    ranks[by_name[i]] = rank;
  }
  return ranks;
}

// Puts a property list read in wire order into name order. `order` holds each entry's name rank above its
// wire position (16 bits); of a name read twice the last read stays, as reading it over the first would leave.
[[gnu::noinline]] void sort_by_name(PropertyEntries& entries, std::span<std::uint64_t> order) {
  std::sort(order.begin(), order.end());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && order[i + 1] >> 16 == order[i] >> 16) continue;
    order[kept++] = order[i] & 0xFFFF;
  }
  if (kept != entries.size()) {
    PropertyEntries unique;
    unique.reserve(kept);
    for (const std::uint64_t from : order.first(kept)) unique.push_back(std::move(entries[from]));
    entries.swap(unique);
    return;
  }
  // A permutation: moved along its cycles in place, each entry once, the places done marked in `order`.
  constexpr std::uint64_t kDone = std::uint64_t{1} << 63;
  for (std::size_t start = 0; start < kept; ++start) {
    if ((order[start] & kDone) != 0) continue;
    std::size_t to = start;
    std::size_t from = order[start];
    if (from == start) continue;
    PropertyMap::value_type held = std::move(entries[start]);
    while (from != start) {
      entries[to] = std::move(entries[from]);
      order[to] |= kDone;
      to = from;
      from = order[from] & ~kDone;
    }
    entries[to] = std::move(held);
    order[to] |= kDone;
  }
}

// Reads one packet body into a payload. Each step returns false after storing its error; nothing is built in
// between, so the common packets cost a few bounded reads.
struct Body {
  // A constructor, not aggregate initialisation: the latter zero-fills the error slot on every packet.
  Body(std::vector<detail::ClientProperties>& props, std::span<const EntitySpec> all, const detail::EntityTable& table,
       std::vector<ArgValue>& spare, std::string& spare_name, ByteReader& reader, WireSizes& wire_sizes)
      : client_properties(props),
        specs(all),
        entities(table),
        spare_args(spare),
        spare_method(spare_name),
        r(reader),
        sizes(wire_sizes) {}

  std::vector<detail::ClientProperties>& client_properties;
  std::span<const EntitySpec> specs;
  const detail::EntityTable& entities;
  std::vector<ArgValue>& spare_args;
  std::string& spare_method;
  ByteReader& r;
  WireSizes& sizes;
  std::optional<ParseError> error;
  // An entity that this packet creates; entered into the table only when the whole packet reads.
  std::optional<std::pair<std::uint32_t, std::uint16_t>> created;

  bool fail(ParseError e) {
    error.emplace(std::move(e));
    return false;
  }
  // Out of line, so that the reads that call it stay small enough to be inlined.
  [[gnu::cold, gnu::noinline]] bool fail_invalid() { return fail(invalid()); }

  template <class T>
  [[gnu::always_inline]] bool get(T& out) {
    static_assert(std::is_same_v<T, Vector3> ? sizeof(Vector3) == 12 : true);
    return r.read_into(out) || fail_invalid();
  }

  // The fields of a fixed-size part, with one bounds check for all: reading them one by one would store and
  // reload the reader's place between every two of them.
  template <class... T>
  bool get_all(T&... out) {
    static_assert((std::is_trivially_copyable_v<T> && ...));
    const auto bytes = r.take((sizeof(T) + ...));
    if (!bytes) return fail_invalid();
    const std::uint8_t* at = bytes->data();
    ((std::memcpy(&out, at, sizeof(T)), at += sizeof(T)), ...);
    return true;
  }

  bool get_text(std::string& out) {
    auto b = sized_bytes(r);
    if (!b) return fail(invalid());
    out.assign(reinterpret_cast<const char*>(b->data()), b->size());
    return true;
  }

  bool value(const ArgType& type, ArgValue& out) {
    return read_fixed(r, type.kind, 0, out) || read_value(r, sizes, type, 0, out) || fail_invalid();
  }

  const EntitySpec* spec_of(std::uint32_t entity_id) {
    const auto spec = entities.find(entity_id);
    if (!spec) {
      fail(parse_errors::UnknownEntity{entity_id});
      return nullptr;
    }
    return &specs[*spec];
  }

  bool type_index(std::uint16_t& type) {
    if (!get(type)) return false;
    if (type >= specs.size()) return fail(parse_errors::EntityTypeOutOfBounds{type, specs.size()});
    return true;
  }

  const dovuzeruro::rpc::Property* property(const EntitySpec& spec) {
    std::uint16_t id = 0;
    return property(spec, id);
  }
  const dovuzeruro::rpc::Property* property(const EntitySpec& spec, std::uint16_t& id) {
    if (!get(id)) return nullptr;
    const auto& props = client_properties[static_cast<std::size_t>(&spec - specs.data())].by_id;
    if (id >= props.size()) {
      fail(parse_errors::PropertyIdOutOfBounds{id, spec.name});
      return nullptr;
    }
    return props[id];
  }

  bool property_list(const EntitySpec& spec, PropertyMap& props) {
    std::uint16_t count = 0;
    if (!get(count)) return false;
    if (count > r.remaining() / 2) return fail(invalid());
    auto& known = client_properties[static_cast<std::size_t>(&spec - specs.data())];
    if (known.name_ranks.size() != known.by_id.size()) known.name_ranks = name_ranks_of(known.by_id);
    // Appended in wire order, then sorted once; the map is whole and in order again after a failed read too.
    PropertyEntries entries = props.release();
    entries.clear();
    entries.reserve(std::min<std::size_t>(count, known.by_id.size()));
    // Each entry's rank above its wire position; on the stack for the usual list.
    std::array<std::uint64_t, 64> local;
    std::vector<std::uint64_t> spill;
    std::span<std::uint64_t> order(local);
    if (count > local.size()) {
      spill.resize(count);
      order = spill;
    }
    std::size_t n = 0;
    bool in_order = true;
    bool read = true;
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint16_t id = 0;
      const auto* prop = property(spec, id);
      if (prop == nullptr) {
        read = false;
        break;
      }
      const std::uint64_t key = std::uint64_t{known.name_ranks[id]} << 16 | i;
      in_order = in_order && (n == 0 || key >> 16 > order[n - 1] >> 16);
      order[n++] = key;
      auto& entry =
          entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(prop->name), std::forward_as_tuple());
      if (!value(prop->type, entry.second)) {
        read = false;
        break;
      }
    }
    if (!in_order) sort_by_name(entries, order.first(n));
    props.adopt_sorted(std::move(entries));
    return read;
  }

  // The creations out of line: they are rare, and inlined they would keep the packet switch out of the
  // parser's loop.
  template <class P>
  [[gnu::noinline]] bool player_create(PacketPayload& out) {
    auto& p = reuse<P>(out);
    p.properties.clear();
    std::uint16_t type = 0;
    if (!get(p.entity_id) || !type_index(type) || !property_list(specs[type], p.properties)) return false;
    p.entity_type = specs[type].name;
    created.emplace(p.entity_id, type);
    return true;
  }

  [[gnu::noinline]] bool entity_create(PacketPayload& out) {
    auto& p = reuse<packets::EntityCreate>(out);
    p.properties.clear();
    std::uint16_t type = 0;
    if (!get(p.entity_id) || !type_index(type) || !get(p.position) || !property_list(specs[type], p.properties)) {
      return false;
    }
    p.entity_type = specs[type].name;
    created.emplace(p.entity_id, type);
    return true;
  }

  bool entity_property(PacketPayload& out) {
    auto& p = reuse<packets::EntityProperty>(out);
    if (!get(p.entity_id)) return false;
    const auto* spec = spec_of(p.entity_id);
    if (spec == nullptr) return false;
    const auto* prop = property(*spec);
    if (prop == nullptr || !value(prop->type, p.value)) return false;
    p.property = prop->name;
    return true;
  }

  bool entity_method(PacketPayload& out) {
    auto& p = reuse<packets::EntityMethod>(out);
    if (p.args.capacity() < spare_args.capacity()) p.args.swap(spare_args);
    if (p.method.capacity() < spare_method.capacity()) p.method.swap(spare_method);
    std::uint16_t method_id = 0;
    std::uint8_t count = 0;
    if (!get(p.entity_id)) return false;
    const auto* spec = spec_of(p.entity_id);
    if (spec == nullptr || !get(method_id)) return false;
    const auto* method = spec->client_method(method_id);
    if (method == nullptr) return fail(parse_errors::MethodIdOutOfBounds{method_id, spec->name});
    if (!get(count)) return false;
    if (count != method->args.size()) {
      return fail(
          parse_errors::ExposedMethodMappingDrift{method->name, method_id, spec->name, method->args.size(), count});
    }
    if (p.args.size() != count) p.args.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto& arg = method->args[i];
      if (read_fixed(r, arg.type.kind, 0, p.args[i])) continue;
      auto v = read_value(r, sizes, arg.type, 0, p.args[i]);
      if (!v) {
        return fail(parse_errors::RpcValueParseFailed{method->name, i, arg.type.describe(), arg.name, v.error().text});
      }
    }
    p.method = method->name;
    return true;
  }

  // The type a FIXED_DICT field name leads to, or null.
  static const ArgType* field_type(const ArgType& type, std::string_view name) {
    if (type.kind != Kind::FixedDict) return nullptr;
    for (const auto& f : type.fields) {
      if (f.name == name) return f.type.get();
    }
    return nullptr;
  }

  bool nested_property(PacketPayload& out) {
    auto& p = reuse<packets::NestedProperty>(out);
    if (!get(p.entity_id)) return false;
    const auto* spec = spec_of(p.entity_id);
    if (spec == nullptr) return false;
    const auto* prop = property(*spec);
    if (prop == nullptr) return false;
    p.property = prop->name;
    const auto unsupported = [&] { return fail(parse_errors::UnsupportedInternalPropSet{p.entity_id, spec->name}); };
    const ArgType* type = &prop->type;
    std::uint8_t path_len = 0;
    if (!get(path_len)) return false;
    p.path.clear();
    p.path.reserve(path_len);
    for (std::uint8_t i = 0; i < path_len; ++i) {
      std::uint8_t tag = 0;
      if (!get(tag)) return false;
      if (tag == 0) {
        std::string name;
        if (!get_text(name)) return false;
        type = field_type(*type, name);
        if (type == nullptr) return unsupported();
        p.path.emplace_back(std::move(name));
      } else if (tag == 1) {
        std::uint32_t index = 0;
        if (!get(index)) return false;
        if (type->kind != Kind::Array || !type->element) return unsupported();
        type = type->element.get();
        p.path.emplace_back(std::uint64_t{index});
      } else {
        return fail(invalid());
      }
    }
    std::uint8_t kind = 0;
    if (!get(kind)) return false;
    const bool is_array = type->kind == Kind::Array && type->element;
    switch (kind) {
      case 0: {
        nested::SetKey key;
        if (!get_text(key.name)) return false;
        const ArgType* t = field_type(*type, key.name);
        if (t == nullptr) return unsupported();
        if (!value(*t, key.value)) return false;
        p.update = std::move(key);
        return true;
      }
      case 1: {
        if (!is_array) return unsupported();
        nested::SetRange range;
        std::uint32_t start = 0;
        std::uint32_t count = 0;
        if (!get(start) || !get(count)) return false;
        range.start = start;
        const auto min = sizes.of(*type->element);
        if ((min == 0 && count > kMaxZeroSizeElements) || (min != 0 && count > r.remaining() / min)) {
          return fail(invalid());
        }
        range.values.resize(count);
        for (auto& v : range.values) {
          if (!value(*type->element, v)) return false;
        }
        p.update = std::move(range);
        return true;
      }
      case 2: {
        if (!is_array) return unsupported();
        nested::SetElement element;
        std::uint32_t index = 0;
        if (!get(index) || !value(*type->element, element.value)) return false;
        element.index = index;
        p.update = std::move(element);
        return true;
      }
      case 3: {
        if (!is_array) return unsupported();
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (!get(start) || !get(end)) return false;
        if (end < start) return fail(invalid());
        p.update = nested::RemoveRange{start, end};
        return true;
      }
      default: return fail(invalid());
    }
  }

  bool payload(std::uint32_t type_id, PacketPayload& out) {
    switch (type_id) {
      case kBasePlayerCreate: return player_create<packets::BasePlayerCreate>(out);
      case kCellPlayerCreate: return player_create<packets::CellPlayerCreate>(out);
      case kEntityCreate: return entity_create(out);
      case kEntityEnter: return get(reuse<packets::EntityEnter>(out).entity_id);
      case kEntityLeave: return get(reuse<packets::EntityLeave>(out).entity_id);
      case kEntityProperty: return entity_property(out);
      case kEntityMethod: return entity_method(out);
      case kNestedProperty: return nested_property(out);
      case kPosition: {
        auto& p = reuse<packets::Position>(out);
        return get_all(p.entity_id, p.position, p.rotation);
      }
      case kPlayerOrientation: {
        auto& p = reuse<packets::PlayerOrientation>(out);
        return get_all(p.entity_id, p.parent_id, p.position, p.rotation);
      }
      case kEntityPositionUpdate: {
        auto& p = reuse<packets::EntityPositionUpdate>(out);
        return get_all(p.entity_id, p.position);
      }
      case kCameraMode: return get(reuse<packets::CameraMode>(out).mode);
      case kCameraFreeLook: {
        std::uint8_t active = 0;
        if (!get(active)) return false;
        reuse<packets::CameraFreeLook>(out).active = active != 0;
        return true;
      }
      case kCruiseState: {
        auto& p = reuse<packets::CruiseState>(out);
        return get_all(p.key, p.value);
      }
      case kMap: {
        auto& p = reuse<packets::Map>(out);
        return get(p.space_id) && get_text(p.name);
      }
      case kBattleResults: {
        std::uint32_t len = 0;
        if (!get(len)) return false;
        auto text = r.take_text(len);
        if (!text) return fail(parse_errors::BattleResultsLengthMismatch{len, r.remaining()});
        reuse<packets::BattleResults>(out).text = std::string(*text);
        return true;
      }
      default: {
        const auto all = *r.take(r.remaining());
        reuse<packets::Unknown>(out).bytes.assign(all.begin(), all.end());
        return true;
      }
    }
  }
};

}  // namespace

std::expected<bool, ParseError> PacketParser::parse_any(std::span<const std::uint8_t>& cursor, Packet& packet) {
  if (cursor.empty()) return false;
  ByteReader head(cursor);
  const auto size = head.read<std::uint32_t>();
  const auto type_id = head.read<std::uint32_t>();
  const auto clock = head.read<float>();
  if (!clock || *size > head.remaining()) return std::unexpected(parse_errors::IncompleteReplay{});
  ByteReader body(cursor.subspan(kHeaderSize, *size));
  // A packet of another kind replaces a method packet: keep its argument buffer for the next one.
  if (auto* method = std::get_if<packets::EntityMethod>(&packet.payload);
      method != nullptr && *type_id != kEntityMethod) {
    if (method->args.capacity() > spare_args_.capacity()) spare_args_.swap(method->args);
    if (method->method.capacity() > spare_method_.capacity()) spare_method_.swap(method->method);
  }
  packet.payload_size = *size;
  detail::copy_type_and_clock(cursor.data(), packet);
  if (*type_id == kPosition && *size == detail::kPositionSize) {
    detail::copy_position(cursor, packet, reuse<packets::Position>(packet.payload));
    return true;
  }
  Body reader(client_properties_, specs_, entities_, spare_args_, spare_method_, body, wire_sizes_);
  if (!reader.payload(*type_id, packet.payload)) return std::unexpected(std::move(*reader.error));
  if (!body.empty()) return std::unexpected(invalid());
  if (reader.created) entities_.insert_or_assign(reader.created->first, reader.created->second);
  cursor = cursor.subspan(kHeaderSize + *size);
  return true;
}

std::expected<std::optional<Packet>, ParseError> PacketParser::parse_packet(std::span<const std::uint8_t>& cursor) {
  Packet packet;
  auto read = KREV_TRY(parse_packet_into(cursor, packet));
  if (!read) return std::nullopt;
  return std::optional<Packet>(std::move(packet));
}

std::expected<std::vector<Packet>, ParseError> parse_all_packets(PacketParser& parser,
                                                                 std::span<const std::uint8_t> stream) {
  std::vector<Packet> out;
  while (true) {
    auto next = KREV_TRY(parser.parse_packet(stream));
    if (!next) return out;
    out.push_back(std::move(*next));
  }
}

}  // namespace krev_replays
