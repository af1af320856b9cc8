#pragma once
// Model prototypes of assets.bin (".model"): the path id of a model's visual, its skeleton extenders,
// its nested animation models and its dyes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace dovuzeruro::models {

struct ModelError {
  enum class Kind { DataTooShort, AnimationsTooDeep, TooManyAnimations };
  Kind kind = Kind::DataTooShort;
  // DataTooShort; TooManyAnimations: need is the bytes a parse may read, have the data length.
  std::uint64_t offset = 0, need = 0, have = 0;

  std::string to_string() const;
};

struct Dye {
  std::uint32_t matter_id = 0;
  std::uint32_t replaces_id = 0;
  std::vector<std::uint32_t> tint_name_ids;
  std::vector<std::uint64_t> tint_material_ids;

  void write_json(nlohmann::ordered_json& out) const;
};

struct ModelPrototype {
  static constexpr std::uint64_t kRecordSize = 40;
  static constexpr std::uint64_t kDyeSize = 32;
  // Animations are model records themselves and may point back into their parents: the nesting stops
  // here, and one parse reads at most (data length + 40) × (this + 1) bytes of records and arrays.
  static constexpr int kMaxAnimationDepth = 8;

  std::uint64_t visual_resource_id = 0;  // 0: none
  std::uint8_t misc_type = 0;
  std::vector<std::uint64_t> skel_ext_res_ids;
  std::vector<ModelPrototype> animations;
  std::vector<Dye> dyes;

  // The record at `offset` of `bytes`; its arrays lie anywhere in `bytes`, counted from the record.
  [[nodiscard]] static std::expected<ModelPrototype, ModelError> parse(std::span<const std::uint8_t> bytes,
                                                                       std::uint64_t offset);
  [[nodiscard]] static std::expected<std::vector<Dye>, ModelError> parse_dyes(std::span<const std::uint8_t> bytes,
                                                                              std::uint64_t offset,
                                                                              std::uint64_t count);

  void write_json(nlohmann::ordered_json& out) const;
};

}  // namespace dovuzeruro::models
