#pragma once
// Small services of the ship model export: the mount-point nodes of skeleton extenders, and one
// mesh per named group of armor triangles.

#include "dovuzeruro/models/geometry.hpp"
#include "dovuzeruro/models/skeleton_extender.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::mesh_export {

struct MountPointNode {
  std::string name;  // "MP_" prefix included
  std::uint32_t parent_name_id = 0;
  std::array<float, 16> matrix{};
  friend bool operator==(const MountPointNode&, const MountPointNode&) = default;
};

// Anything that resolves assets.bin name ids, such as data::AssetsBin.
template <class T>
concept NameTable = requires(const T& t, std::uint32_t id) {
  { t.lookup_id(id) } -> std::convertible_to<std::optional<std::string_view>>;
};

// The "MP_" nodes of every extender, by extender and then by node; unresolved names are skipped.
template <NameTable Names>
std::vector<MountPointNode> collect_mount_points(const Names& assets,
                                                 std::span<const models::SkeletonExtender> extenders) {
  std::vector<MountPointNode> out;
  for (const auto& e : extenders) {
    const std::size_t n = std::min({e.node_name_ids.size(), e.parent_name_ids.size(), e.matrices.size()});
    for (std::size_t k = 0; k < n; ++k) {
      const std::optional<std::string_view> name = assets.lookup_id(e.node_name_ids[k]);
      if (!name || !name->starts_with("MP_")) continue;
      out.push_back({std::string(*name), e.parent_name_ids[k], e.matrices[k]});
    }
  }
  return out;
}

struct ArmorGroupEntry {
  const models::ArmorTriangle* triangle = nullptr;
  std::array<float, 4> color{};  // RGBA
};

// Group name to its entries; std::string orders names byte by byte. Found by string_view too.
using ArmorGroups = std::map<std::string, std::vector<ArmorGroupEntry>, std::less<>>;

struct ArmorMesh {
  std::string name;  // "Armor_" + group name
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::uint32_t> indices;
  std::vector<std::array<float, 4>> colors;
  std::optional<models::Mat4> mount;  // the placement the export may give it; none as built
};

// One mesh per group in name order; no vertex is shared, so every triangle keeps its own colour.
std::vector<ArmorMesh> build_armor_group_meshes(ArmorGroups groups);

}  // namespace dovuzeruro::mesh_export
