#pragma once
// The identity of one armor plate, and the two maps through which a pane hides whole material groups
// of a zone or single plates. An absent entry means shown.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillhaven::armor_viewer {

// All triangles with equal zone, material and thickness in tenths of a millimetre are one plate.
struct PlateKey {
  std::string zone;
  std::string material;
  std::int32_t thickness_tenths = 0;
  friend bool operator==(const PlateKey&, const PlateKey&) = default;
  friend auto operator<=>(const PlateKey&, const PlateKey&) = default;
};

struct ZoneMaterial {
  std::string zone;
  std::string material;
  friend bool operator==(const ZoneMaterial&, const ZoneMaterial&) = default;
  friend auto operator<=>(const ZoneMaterial&, const ZoneMaterial&) = default;
};

// A plate looked up by the texts it already has, without copying them.
struct PlateKeyView {
  std::string_view zone;
  std::string_view material;
  std::int32_t thickness_tenths = 0;
};
struct ZoneMaterialView {
  std::string_view zone;
  std::string_view material;
};

struct PlateKeyHash {
  using is_transparent = void;
  static std::size_t mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
  }
  std::size_t operator()(const PlateKeyView& key) const {
    return mix(mix(std::hash<std::string_view>{}(key.zone), std::hash<std::string_view>{}(key.material)),
               std::hash<std::int32_t>{}(key.thickness_tenths));
  }
  std::size_t operator()(const PlateKey& key) const {
    return (*this)(PlateKeyView{key.zone, key.material, key.thickness_tenths});
  }
  std::size_t operator()(const ZoneMaterialView& key) const {
    return mix(std::hash<std::string_view>{}(key.zone), std::hash<std::string_view>{}(key.material));
  }
  std::size_t operator()(const ZoneMaterial& key) const { return (*this)(ZoneMaterialView{key.zone, key.material}); }
};

struct PlateKeyEqual {
  using is_transparent = void;
  static PlateKeyView view(const PlateKey& k) { return {k.zone, k.material, k.thickness_tenths}; }
  static PlateKeyView view(const PlateKeyView& k) { return k; }
  static ZoneMaterialView view(const ZoneMaterial& k) { return {k.zone, k.material}; }
  static ZoneMaterialView view(const ZoneMaterialView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    const auto x = view(a);
    const auto y = view(b);
    if constexpr (requires { x.thickness_tenths; }) {
      return x.zone == y.zone && x.material == y.material && x.thickness_tenths == y.thickness_tenths;
    } else {
      return x.zone == y.zone && x.material == y.material;
    }
  }
};

using GroupVisibility = std::unordered_map<ZoneMaterial, bool, PlateKeyHash, PlateKeyEqual>;
using PlateVisibility = std::unordered_map<PlateKey, bool, PlateKeyHash, PlateKeyEqual>;

}  // namespace quillhaven::armor_viewer
