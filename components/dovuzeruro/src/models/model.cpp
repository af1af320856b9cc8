/*
 * Decodes model records from a byte span into ModelPrototype values and writes those as JSON.
 * ModelPrototype::parse sets up one Walk and hands it to parse_record, which calls itself for
 * nested animations and read_dyes for the dye list, all drawing on the same byte budget. Offsets
 * stored in a record count from the start of that record, and those in a dye entry from that
 * entry. Ranges are checked against the data before they are read, and the first failure ends the
 * whole parse with a ModelError.
 */
#include "dovuzeruro/models/model.hpp"

#include "data/le.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace dovuzeruro::models {
namespace le = data::le;
namespace {

// Lists reserve at most this many entries before they grow by reading.
constexpr std::uint64_t kMaxReserve = 4096;

std::unexpected<ModelError> too_short(std::uint64_t offset, std::uint64_t need, std::uint64_t have) {
  return std::unexpected(ModelError{ModelError::Kind::DataTooShort, offset, need, have});
}

// Animation records shared between parents would be read once per path to them, a number that
// multiplies with every level: one parse reads at most as many bytes as the data holds, once per level.
struct Walk {
  std::span<const std::uint8_t> bytes;
  std::uint64_t budget;
  // Takes its start value from budget, so it has to stay declared after it; parse sets just the
  // first two members.
  std::uint64_t left = budget;

  bool spend(std::uint64_t n) {
    // Comparing before subtracting keeps left from wrapping below zero; a refused request leaves
    // it unchanged.
    if (n > left) return false;
    left -= n;
    return true;
  }
  std::unexpected<ModelError> exhausted(std::uint64_t at) const {
    // For this kind the error's need carries the budget and have the size of the data, which is
    // how to_string reads them.
    return std::unexpected(ModelError{ModelError::Kind::TooManyAnimations, at, budget, bytes.size()});
  }
};

std::expected<std::vector<Dye>, ModelError> read_dyes(std::span<const std::uint8_t> bytes, std::uint64_t s,
                                                      std::uint64_t count, Walk* walk) {
  const std::uint64_t size = bytes.size();
  const auto need = le::mul_sat(count, ModelPrototype::kDyeSize);
  if (!le::fits(s, need, size)) return too_short(s, need, size);
  // Charges the entries here and 12 bytes per tint further down. A null walk means that no budget
  // applies.
  if (walk != nullptr && !walk->spend(need)) return walk->exhausted(s);
  std::vector<Dye> out;
  out.reserve(std::min(count, kMaxReserve));
  for (std::uint64_t k = 0; k < count; ++k) {
    const auto e = s + ModelPrototype::kDyeSize * k;
    Dye dye;
    dye.matter_id = le::u32(bytes, e);
    dye.replaces_id = le::u32(bytes, e + 4);
    // Read as signed, so 0xFFFFFFFF is -1 and counts as no tints. From 1 up, t stays below 2^31
    // and t * 12 cannot overflow 64 bits.
    const auto tints = static_cast<std::int32_t>(le::u32(bytes, e + 8));
    if (tints >= 1) {
      const std::uint64_t t = static_cast<std::uint64_t>(tints);
      // Both tint lists sit at offsets from the entry: an entry at 0x40 that stores 0x20 has its
      // name ids at 0x60.
      const auto names = le::add_sat(e, le::u64(bytes, e + 16));
      if (!le::fits(names, t * 4, size)) return too_short(names, t * 4, size);
      const auto materials = le::add_sat(e, le::u64(bytes, e + 24));
      if (!le::fits(materials, t * 8, size)) return too_short(materials, t * 8, size);
      if (walk != nullptr && !walk->spend(t * 12)) return walk->exhausted(e);
      dye.tint_name_ids.reserve(std::min(t, kMaxReserve));
      dye.tint_material_ids.reserve(std::min(t, kMaxReserve));
      for (std::uint64_t i = 0; i < t; ++i) {
        dye.tint_name_ids.push_back(le::u32(bytes, names + 4 * i));
        dye.tint_material_ids.push_back(le::u64(bytes, materials + 8 * i));
      }
    }
    out.push_back(std::move(dye));
  }
  return out;
}

std::expected<ModelPrototype, ModelError> parse_record(Walk& walk, std::uint64_t o, int depth) {
  const auto bytes = walk.bytes;
  const std::uint64_t size = bytes.size();
  if (!le::fits(o, ModelPrototype::kRecordSize, size)) return too_short(o, ModelPrototype::kRecordSize, size);
  if (!walk.spend(ModelPrototype::kRecordSize)) return walk.exhausted(o);

  ModelPrototype out;
  out.visual_resource_id = le::u64(bytes, o);
  out.misc_type = bytes[o + 9];
  // The three counts are single bytes, at most 255, so the products and reserves below stay small.
  const std::uint64_t extenders = bytes[o + 8];
  const std::uint64_t animations = bytes[o + 10];
  const std::uint64_t dyes = bytes[o + 11];

  if (extenders != 0) {
    const auto start = le::add_sat(o, le::u64(bytes, o + 16));
    if (!le::fits(start, extenders * 8, size)) return too_short(start, extenders * 8, size);
    if (!walk.spend(extenders * 8)) return walk.exhausted(start);
    out.skel_ext_res_ids.reserve(extenders);
    for (std::uint64_t k = 0; k < extenders; ++k) out.skel_ext_res_ids.push_back(le::u64(bytes, start + 8 * k));
  }
  if (animations != 0) {
    const auto start = le::add_sat(o, le::u64(bytes, o + 24));
    const auto need = animations * ModelPrototype::kRecordSize;
    if (!le::fits(start, need, size)) return too_short(start, need, size);
    // The root has depth 0, and a record at the limit may exist but not have animations of its
    // own. This also ends cycles: a stored offset of 0 makes a record its own first animation, and
    // the recursion stops here.
    if (depth >= ModelPrototype::kMaxAnimationDepth) {
      return std::unexpected(ModelError{ModelError::Kind::AnimationsTooDeep, start, 0, size});
    }
    out.animations.reserve(animations);
    for (std::uint64_t k = 0; k < animations; ++k) {
      // The nested call charges its own record to the walk, so nothing is spent for the array at
      // this level.
      auto nested = parse_record(walk, start + ModelPrototype::kRecordSize * k, depth + 1);
      if (!nested) return std::unexpected(nested.error());
      out.animations.push_back(std::move(*nested));
    }
  }
  if (dyes != 0) {
    auto parsed = read_dyes(bytes, le::add_sat(o, le::u64(bytes, o + 32)), dyes, &walk);
    if (!parsed) return std::unexpected(parsed.error());
    out.dyes = std::move(*parsed);
  }
  return out;
}

}  // namespace

std::string ModelError::to_string() const {
  switch (kind) {
    case Kind::DataTooShort:
      return fmt::format("data too short: need {} bytes at offset 0x{:X}, have {}", need, offset, have);
    case Kind::AnimationsTooDeep:
      return fmt::format("animations at offset 0x{:X} nest deeper than {} levels", offset,
                         ModelPrototype::kMaxAnimationDepth);
    case Kind::TooManyAnimations:
      return fmt::format("model record at offset 0x{:X}: its animations read more than {} bytes from {} bytes of data",
                         offset, need, have);
  }
  return "model prototype error";
}

std::expected<ModelPrototype, ModelError> ModelPrototype::parse(std::span<const std::uint8_t> bytes,
                                                                std::uint64_t offset) {
  // Depths 0 to kMaxAnimationDepth make kMaxAnimationDepth + 1 levels, each allowed the data size
  // plus one record: 1000 bytes of data give 1000 + kRecordSize per level.
  Walk walk{bytes, le::mul_sat(le::add_sat(bytes.size(), kRecordSize), kMaxAnimationDepth + 1)};
  return parse_record(walk, offset, 0);
}

std::expected<std::vector<Dye>, ModelError> ModelPrototype::parse_dyes(std::span<const std::uint8_t> bytes,
                                                                       std::uint64_t offset, std::uint64_t count) {
  // Without a Walk the list is held to the range checks alone; offset is used as given, not
  // relative to a record.
  return read_dyes(bytes, offset, count, nullptr);
}

void Dye::write_json(nlohmann::ordered_json& out) const {
  out = nlohmann::ordered_json::object();
  out["matter_id"] = matter_id;
  out["replaces_id"] = replaces_id;
  out["tint_name_ids"] = tint_name_ids;
  out["tint_material_ids"] = tint_material_ids;
}

void ModelPrototype::write_json(nlohmann::ordered_json& out) const {
  out = nlohmann::ordered_json::object();
  out["visual_resource_id"] = visual_resource_id;
  out["misc_type"] = misc_type;
  out["skel_ext_res_ids"] = skel_ext_res_ids;
  // ordered_json keeps its members in a vector, so adding "dyes" below may move this array: nested
  // has to be filled before that and not used after.
  auto& nested = out["animations"] = nlohmann::ordered_json::array();
  for (const auto& animation : animations) animation.write_json(nested.emplace_back());
  auto& list = out["dyes"] = nlohmann::ordered_json::array();
  for (const auto& dye : dyes) dye.write_json(list.emplace_back());
}

}  // namespace dovuzeruro::models
