#pragma once
// Material prototypes of assets.bin (".mfm"): the typed shader properties of one material, each
// named by the hash of its name.

#include "dovuzeruro/models/mat4.hpp"

#include <krev_core/error_report.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace dovuzeruro::models {

struct MaterialError {
  enum class Kind { DataTooShort, ParseError, InvalidPropertyType };
  Kind kind = Kind::ParseError;
  std::uint64_t offset = 0, need = 0, have = 0;  // DataTooShort
  std::string message;                           // ParseError
  std::uint64_t index = 0;                       // InvalidPropertyType
  std::uint8_t typ = 0;                          // InvalidPropertyType

  std::string to_string() const;
};

// The codes are those of the file format. The scoped Vec3 is not models::Vec3, whatever g++ says.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class MaterialPropertyType : std::uint8_t { Bool, Int32, FloatA, FloatB, Texture, Vec2, Vec3, Vec4, Matrix4x4 };
#pragma GCC diagnostic pop

// "Bool", "Int32", "FloatA", ...
std::string_view material_property_type_name(MaterialPropertyType type);

// In variant order: Bool, Int32, Float, Texture (a path id), Vec2, Vec3, Vec4, Matrix4x4.
using MaterialPropertyValue = std::variant<bool, std::int32_t, float, std::uint64_t, std::array<float, 2>,
                                           std::array<float, 3>, std::array<float, 4>, Mat4>;

struct MaterialProperty {
  std::optional<std::string_view> name;  // from known_property_names, when the hash is one of theirs
  std::uint32_t name_hash = 0;
  MaterialPropertyType property_type = MaterialPropertyType::Bool;
  std::uint16_t array_index = 0;
  std::optional<MaterialPropertyValue> value;  // nothing when the record holds no value for it
};

struct MaterialPrototype {
  static constexpr std::uint64_t kRecordSize = 120;

  std::uint16_t property_count = 0;
  std::uint16_t flags = 0;
  std::uint32_t shader_id = 0;
  std::uint64_t material_hash = 0;
  std::vector<MaterialProperty> properties;

  // `record` runs from the record's first byte to the end of the material database's data. The
  // report's innermost layer carries the MaterialError.
  [[nodiscard]] static std::expected<MaterialPrototype, krev_core::ErrorReport> parse(
      std::span<const std::uint8_t> record);

  // The first property, in record order, whose name hash is that of `name`.
  const MaterialProperty* find_property(std::string_view name) const;

  void write_json(nlohmann::ordered_json& out) const;
};

// MurmurHash3, x86 32-bit form, seed 0, over the name's bytes.
constexpr std::uint32_t property_name_hash(std::string_view name) {
  constexpr std::uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
  auto rotl = [](std::uint32_t x, int r) { return x << r | x >> (32 - r); };
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])); };
  std::uint32_t h = 0;
  const std::size_t blocks = name.size() / 4;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint32_t k = byte(4 * b) | byte(4 * b + 1) << 8 | byte(4 * b + 2) << 16 | byte(4 * b + 3) << 24;
    k = rotl(k * c1, 15) * c2;
    h = rotl(h ^ k, 13) * 5 + 0xe6546b64;
  }
  std::uint32_t k = 0;
  const std::size_t tail = 4 * blocks;
  switch (name.size() & 3) {
    case 3: k ^= byte(tail + 2) << 16; [[fallthrough]];
    case 2: k ^= byte(tail + 1) << 8; [[fallthrough]];
    case 1: k ^= byte(tail); h ^= rotl(k * c1, 15) * c2;
  }
  h ^= static_cast<std::uint32_t>(name.size());
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

// The property names the program knows, in table order; no two share a hash.
std::span<const std::string_view> known_property_names();

}  // namespace dovuzeruro::models
