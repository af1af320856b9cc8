/*
 * Decodes one binary material record into a list of typed properties and writes that list out as
 * JSON. A record identifies its properties only by hash, so a table of known names is hashed and
 * sorted at compile time and searched for each property; a hash outside the table still gives a
 * property, just without a name. A type code and an index together locate the value in one of nine
 * per-type arrays. A record that is too short or has a bad type code fails as a whole, while a
 * value that can't be reached is left empty.
 */
#include "dovuzeruro/models/material.hpp"

#include "data/le.hpp"
#include "dovuzeruro/data/parser_utils.hpp"
#include "dovuzeruro/models/prototype_json.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace dovuzeruro::models {
namespace le = data::le;
namespace {

// Names are hashed exactly as spelled here, so changing a spelling changes what the entry is
// matched by. The order is free, since lookups go through the sorted index; known_property_names
// hands the table out in this order.
constexpr std::string_view kKnownNames[] = {"AHArray",
                                            "ODMap",
                                            "RNAOArray",
                                            "RNBMap",
                                            "addSheenTintColor",
                                            "alphaMul",
                                            "alphaPow",
                                            "alphaReference",
                                            "alphaTestEnable",
                                            "ambientOcclusionMap",
                                            "animEmissionPower",
                                            "animMap",
                                            "animScale",
                                            "blendMap",
                                            "blazeNoiseMap",
                                            "blurAmount",
                                            "borderColor",
                                            "colorIceParallaxRampMax",
                                            "colorIceParallaxRampMin",
                                            "colorIceRampMax",
                                            "colorIceRampMin",
                                            "detailAlbedoInfluence",
                                            "detailFadeDistance",
                                            "detailMap",
                                            "detailNormalInfluence",
                                            "detailScale",
                                            "diffuseMap",
                                            "directLightShadowMap",
                                            "distortMap",
                                            "doubleSided",
                                            "emissionColor",
                                            "emissivePower",
                                            "enableForegroundFoil",
                                            "enableHolographic",
                                            "enableRadialOpacity",
                                            "foamColor",
                                            "foilHSpeed",
                                            "foilScale",
                                            "foilSpeed",
                                            "g_albedoMap",
                                            "g_autoScaleTiles",
                                            "g_bakedDirLightSettings",
                                            "g_bakedIndirLightSettings",
                                            "g_detailAlbedoInfluence",
                                            "g_detailFadeDistance",
                                            "g_detailGlossInfluence",
                                            "g_detailNormalInfluence",
                                            "g_detailScale",
                                            "g_detailScaleU",
                                            "g_detailScaleV",
                                            "g_floatingAmplitude",
                                            "g_floatingPeriod",
                                            "g_legacyAlbedoMul",
                                            "g_legacyAlbedoToSpecular",
                                            "g_legacyGlossRemap",
                                            "g_legacySpecularMul",
                                            "g_legacySpecularPow",
                                            "g_metallic",
                                            "g_overlayDepth",
                                            "g_overlayDetail",
                                            "g_overlayOpacity",
                                            "g_pendulumAmplitude",
                                            "g_pendulumPeriod",
                                            "g_pendulumRotation",
                                            "g_texanimBoxOrigin",
                                            "g_texanimBoxSize",
                                            "g_texanimFrameNum",
                                            "g_texanimFramesPerSecond",
                                            "g_texanimFramesPerSecondSpread",
                                            "g_texanimOriginalMeshBoxSize",
                                            "g_texanimPivotNum",
                                            "g_texanimTexture_pos",
                                            "g_texanimTexture_posn",
                                            "g_texanimTexture_rot",
                                            "g_texanimTexture_tb",
                                            "g_texanimVertexNum",
                                            "g_texanimWidth",
                                            "g_tilesIndex",
                                            "g_tilesScale",
                                            "g_translucency",
                                            "g_translucencyDiffuseFactor",
                                            "g_translucencyDirectMin",
                                            "g_translucencyFaceSelection",
                                            "g_translucencyHighlightFactor",
                                            "g_translucencyHighlightPower",
                                            "g_translucencyIndirectFactor",
                                            "glassAbsorptionCoef",
                                            "glassColor",
                                            "glassGlossiness",
                                            "glassSpecular",
                                            "glassSubmaterialGlossiness",
                                            "glassSubmaterialSpecular",
                                            "glassSubmaterialThreshold",
                                            "glassTint",
                                            "glitchLineOffset",
                                            "glitchLinePeriod",
                                            "glitchLineWidth",
                                            "glintsChannelMask",
                                            "glintsChannelSource",
                                            "glintsDirectIntensity",
                                            "glintsHeightMaskMin",
                                            "glintsInirectIntensity",
                                            "glowColor",
                                            "glowStrength",
                                            "iceChannelMask",
                                            "iceGlobalInfluence",
                                            "iceIntensityDirect",
                                            "iceIntensityIndirect",
                                            "iceIntensitySunIndirect",
                                            "iceMaxDepth",
                                            "iceSunIndirectPower",
                                            "iceTransmissionDepthMult",
                                            "iceTransmissionDepthPower",
                                            "imageTexture",
                                            "imgFoilColor",
                                            "incandescenceMap",
                                            "indirectLightAOMap",
                                            "indirectLightMul",
                                            "legacyAlbedoMul",
                                            "legacyAlbedoToSpecular",
                                            "legacySpecularMul",
                                            "legacySpecularPow",
                                            "magmaFlowTexture",
                                            "magmaFrequency",
                                            "magmaLuminance",
                                            "magmaStep",
                                            "magmaTexture",
                                            "magmaVelocity",
                                            "markColor",
                                            "maskColor1",
                                            "maskColor2",
                                            "maskSmooth",
                                            "maskSpeed",
                                            "maskTexture",
                                            "metallicGlossMap",
                                            "normalMap",
                                            "normalsHardness",
                                            "pulsePeriod",
                                            "refractionColor",
                                            "refractionMult",
                                            "refractionParallaxPercent",
                                            "sandChannelMask",
                                            "scanlineFreq",
                                            "scanlineStrength",
                                            "shakeFactor",
                                            "sheen",
                                            "sheenChannelMask",
                                            "sheenRoughness",
                                            "sheenTint",
                                            "sideFalloffPow",
                                            "slidePeriod",
                                            "snowChannelMask",
                                            "speed1",
                                            "speed2",
                                            "sssAttenuation",
                                            "sssScatterColor",
                                            "sssShadowAttenuation",
                                            "sssSunInfluence",
                                            "sunDiffuseMult",
                                            "sunSpecMult",
                                            "sunSpecularMult",
                                            "texAddressMode",
                                            "textureOffset",
                                            "textureScale",
                                            "topCutting",
                                            "topScale",
                                            "topScaleFalloffPow",
                                            "transitionDuration",
                                            "waterfallColor",
                                            "waveScaleX",
                                            "waveSpeed",
                                            "waveSpeedX",
                                            "waveSpeedY",
                                            "YScale"};
// Has to be updated along with the table. A forgotten comma would join two neighbouring literals
// into one name, and the count would then no longer match.
static_assert(std::size(kKnownNames) == 174);

using HashIndex = std::array<std::pair<std::uint32_t, std::uint16_t>, std::size(kKnownNames)>;

// Name hash -> position in kKnownNames, sorted by hash.
constexpr HashIndex make_hash_index() {
  // Runs at compile time to fill kHashIndex, which requires property_name_hash to be constexpr as
  // well.
  HashIndex out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {property_name_hash(kKnownNames[i]), static_cast<std::uint16_t>(i)};
  // Pairs compare by hash first, which is the order that the binary search in known_name needs.
  std::ranges::sort(out);
  return out;
}
constexpr HashIndex kHashIndex = make_hash_index();

constexpr bool hashes_distinct() {
  // Equal hashes sit next to each other after the sort, so comparing neighbours is enough.
  for (std::size_t i = 1; i < kHashIndex.size(); ++i) {
    if (kHashIndex[i - 1].first == kHashIndex[i].first) return false;
  }
  return true;
}
// With a shared hash the search would return one of the two names and hide the other, so such a
// table doesn't compile.
static_assert(hashes_distinct(), "two known property names share a hash");

std::optional<std::string_view> known_name(std::uint32_t hash) {
  // Searches on the hash alone. The result is the first entry not below the hash, possibly the end
  // or a larger hash, hence both tests after it.
  const auto it = std::ranges::lower_bound(kHashIndex, hash, {}, &HashIndex::value_type::first);
  if (it == kHashIndex.end() || it->first != hash) return std::nullopt;
  // The view refers to a string literal, so it stays valid for as long as the program runs.
  return kKnownNames[it->second];
}

// Indexed by the numeric type code, as kValueSizes is: code 4 is "Texture" with 8 bytes. A new
// type has to go into both at the same position.
constexpr std::string_view kTypeNames[] = {"Bool", "Int32", "FloatA", "FloatB",   "Texture",
                                           "Vec2", "Vec3",  "Vec4",   "Matrix4x4"};
constexpr std::uint64_t kValueSizes[] = {1, 4, 4, 4, 8, 8, 12, 16, 64};
// Indexed by the variant's alternative, not by the type code. It has one entry fewer because
// FloatA and FloatB both decode to a float, so from code 3 on the two numberings differ by one.
constexpr std::string_view kVariantNames[] = {"Bool", "Int32", "Float", "Texture", "Vec2", "Vec3", "Vec4", "Matrix4x4"};
static_assert(std::size(kTypeNames) == std::size(kValueSizes));
// Only the number of names is compared; keeping their order in step with the variant's
// alternatives is up to whoever edits them.
static_assert(std::size(kVariantNames) == std::variant_size_v<MaterialPropertyValue>);

template <std::size_t N>
std::array<float, N> floats_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  std::array<float, N> out;
  for (std::size_t k = 0; k < N; ++k) out[k] = le::f32(bytes, at + 4 * k);
  return out;
}

// The value of `type` at `at`, which the caller checked to lie within `bytes`.
MaterialPropertyValue decode_value(MaterialPropertyType type, std::span<const std::uint8_t> bytes, std::uint64_t at) {
  switch (type) {
    case MaterialPropertyType::Bool: return bytes[at] != 0;
    // Keeps the bits and reads them as signed: 0xFFFFFFFF becomes -1.
    case MaterialPropertyType::Int32: return static_cast<std::int32_t>(le::u32(bytes, at));
    case MaterialPropertyType::FloatA:
    case MaterialPropertyType::FloatB: return le::f32(bytes, at);
    case MaterialPropertyType::Texture: return le::u64(bytes, at);
    case MaterialPropertyType::Vec2: return floats_at<2>(bytes, at);
    case MaterialPropertyType::Vec3: return floats_at<3>(bytes, at);
    case MaterialPropertyType::Vec4: return floats_at<4>(bytes, at);
    // Dereferenced without a test, relying on the caller's check that all 64 bytes lie in the
    // record.
    case MaterialPropertyType::Matrix4x4: return *data::read_matrix4(bytes, at);
  }
  // Not reached from parse, which refuses codes without a table entry before it casts.
  return false;
}

krev_core::ErrorReport report(MaterialError error) {
  // The text has to be made in a statement of its own, before error is moved from.
  auto text = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(text));
}

// Wraps the value in an object whose single key tells its kind, so a Vec2 comes out as {"Vec2":
// [x, y]} and both FloatA and FloatB as {"Float": x}.
nlohmann::ordered_json value_json(const MaterialPropertyValue& value) {
  auto out = nlohmann::ordered_json::object();
  auto& payload = out[std::string(kVariantNames[value.index()])];
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Float has to be tested ahead of the arithmetic branch, which would take it too and skip
        // json_f32.
        if constexpr (std::is_same_v<T, float>) {
          payload = json_f32(v);
        } else if constexpr (std::is_arithmetic_v<T>) {
          payload = v;
        } else {
          // What remains are the float arrays; each becomes one flat list, the matrix included,
          // with no nesting by row.
          payload = nlohmann::ordered_json::array();
          for (const float f : v) payload.push_back(json_f32(f));
        }
      },
      value);
  return out;
}

}  // namespace

std::string_view material_property_type_name(MaterialPropertyType type) {
  // The enum may hold a number outside the table, so the range is tested before indexing.
  const auto code = static_cast<std::size_t>(type);
  return code < std::size(kTypeNames) ? kTypeNames[code] : "invalid";
}

std::span<const std::string_view> known_property_names() { return kKnownNames; }

// DataTooShort prints need, offset and have, ParseError only message, InvalidPropertyType only typ
// and index. Code that builds an error has to fill those of its kind.
std::string MaterialError::to_string() const {
  switch (kind) {
    case Kind::DataTooShort:
      return fmt::format("data too short: need {} bytes at offset 0x{:X}, have {}", need, offset, have);
    case Kind::ParseError: return fmt::format("parse error: {}", message);
    case Kind::InvalidPropertyType: return fmt::format("invalid property type {} at property index {}", typ, index);
  }
  return "material prototype error";
}

std::expected<MaterialPrototype, krev_core::ErrorReport> MaterialPrototype::parse(
    std::span<const std::uint8_t> record) {
  const std::uint64_t size = record.size();
  MaterialError error;
  error.kind = MaterialError::Kind::DataTooShort;
  if (size < kRecordSize) {
    error.need = kRecordSize;
    error.have = size;
    return std::unexpected(report(std::move(error)));
  }
  MaterialPrototype out;
  out.property_count = le::u16(record, 0);
  out.flags = le::u16(record, 2);
  out.shader_id = le::u32(record, 4);
  // Offset 104 lies right behind the nine 8-byte array offsets, which start at 32: 32 + 9 * 8 =
  // 104.
  out.material_hash = le::u64(record, 104);
  const std::uint64_t count = out.property_count;
  // A record without properties is done here, so its table offsets are never read or tested.
  if (count == 0) return out;

  // These offsets, like those of the value arrays, count from the start of the record.
  const auto hashes_at = le::u64(record, 16);
  const auto types_at = le::u64(record, 24);
  // Each property has a 32-bit hash and a 16-bit type word, held in two parallel tables. With 10
  // properties and hashes at 112, the hash table ends at 152. The sums saturate, so a huge offset
  // fails the test below instead of wrapping to a small end.
  const auto hashes_end = le::add_sat(hashes_at, 4 * count);
  const auto types_end = le::add_sat(types_at, 2 * count);
  if (hashes_end > size || types_end > size) {
    error.offset = hashes_at;
    error.need = std::max(hashes_end, types_end);
    error.have = size;
    return std::unexpected(report(std::move(error)));
  }
  // Both tables were just found to lie in the record, so count is backed by real data before it
  // sizes memory.
  out.properties.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    MaterialProperty property;
    property.name_hash = le::u32(record, hashes_at + 4 * i);
    // The type word packs two numbers: the low 4 bits are the type code, the high 12 the index in
    // that type's array, 0 to 4095. 0x0034 gives code 4, Texture, and index 3.
    const auto word = le::u16(record, types_at + 2 * i);
    const auto code = static_cast<std::uint8_t>(word & 15);
    // Four bits reach 15 while the table ends at 8, so 9 to 15 fail the whole record. The
    // kValueSizes lookup and the choice of array offset below depend on this test.
    if (code >= std::size(kValueSizes)) {
      error.kind = MaterialError::Kind::InvalidPropertyType;
      error.index = i;
      error.typ = code;
      return std::unexpected(report(std::move(error)));
    }
    property.property_type = static_cast<MaterialPropertyType>(code);
    property.array_index = static_cast<std::uint16_t>(word >> 4);
    // Each type code has its own array offset, 8 bytes apart from 32 on. An offset of 0 means that
    // the record has no array for that type, and the property stays without a value.
    if (const auto values_at = le::u64(record, 32 + 8 * code); values_at != 0) {
      const auto width = kValueSizes[code];
      // For Vec3, code 6, the array offset is read at 32 + 48 = 80. If it is 0x200 and the index
      // is 2, the value lies at 0x200 + 2 * 12 = 0x218.
      const auto at = le::add_sat(values_at, property.array_index * width);
      // A value outside the record does not fail the parse, unlike a table that overruns; it stays
      // empty and write_json gives null.
      if (le::fits(at, width, size)) property.value = decode_value(property.property_type, record, at);
    }
    property.name = known_name(property.name_hash);
    out.properties.push_back(std::move(property));
  }
  return out;
}

const MaterialProperty* MaterialPrototype::find_property(std::string_view name) const {
  // Compares hashes, not names, so it also finds a property whose name is missing from
  // kKnownNames. The scan is linear and returns the first match when a hash occurs twice.
  const auto hash = property_name_hash(name);
  const auto it = std::ranges::find(properties, hash, &MaterialProperty::name_hash);
  // Points into properties, so the pointer is good only until that vector changes or the prototype
  // goes away; null means not found.
  return it == properties.end() ? nullptr : &*it;
}

void MaterialPrototype::write_json(nlohmann::ordered_json& out) const {
  out = nlohmann::ordered_json::object();
  out["property_count"] = property_count;
  out["flags"] = flags;
  out["shader_id"] = shader_id;
  out["material_hash"] = material_hash;
  // A reference into out, so this has to remain the last member added: another one could move the
  // members and leave list dangling.
  auto& list = out["properties"] = nlohmann::ordered_json::array();
  for (const auto& property : properties) {
    auto& item = list.emplace_back(nlohmann::ordered_json::object());
    // The key is absent for an unknown hash; name_hash below is written either way and identifies
    // the property.
    if (property.name) item["name"] = std::string(*property.name);
    item["name_hash"] = property.name_hash;
    item["property_type"] = std::string(material_property_type_name(property.property_type));
    item["array_index"] = property.array_index;
    // A default-built value is JSON null, which keeps the key present for properties without a
    // value.
    item["value"] = property.value ? value_json(*property.value) : nlohmann::ordered_json();
  }
}

}  // namespace dovuzeruro::models
