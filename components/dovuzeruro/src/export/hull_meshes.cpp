/*
 * Turns a loaded ship model into textured render meshes, clickable armor meshes and a set of
 * albedo PNGs. The mesh builders share one path: parse a part's geometry, extract or convert its
 * triangles, then attach the owner's name and mount. Vertices stay in the part's own space with z
 * negated, and the placement travels beside them as a mount matrix flipped the same way. An asset
 * or geometry failure ends a mesh build with an error and no partial result, while an out-of-range
 * model index just skips that turret or misc part.
 */
#include "dovuzeruro/export/hull_meshes.hpp"

#include "dovuzeruro/export/material_texture.hpp"
#include "dovuzeruro/export/texture.hpp"

#include <cmath>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

namespace dovuzeruro::model_export {
namespace {

namespace ttx = game_params::ttx;

// A null map and a map without this material both give null, so a caller can fall from one map to
// the next with a single test. The result points into the map and lasts no longer than it does.
const std::map<std::uint32_t, float>* material_layers(const ArmorThicknessMap* map, std::uint32_t material_id) {
  if (map == nullptr) return nullptr;
  auto it = map->find(material_id);
  return it == map->end() ? nullptr : &it->second;
}

// Armor vertices arrive unflipped, whereas render meshes are flipped while their vertex bytes are
// decoded. Without this step armor and hull would be mirror images of each other.
Vec3 z_negated(const Vec3& v) { return {v[0], v[1], -v[2]}; }

// The vertices under this mount have negated z, so the matrix is converted to the same space. No
// transform gives no mount, which differs from an identity mount.
std::optional<MountInfo> mount_of(const std::optional<models::Mat4>& transform) {
  if (!transform) return std::nullopt;
  return MountInfo{models::mat4_z_flip(*transform)};
}

std::string bracketed(std::string_view name, std::string_view owner) { return fmt::format("{} [{}]", name, owner); }

std::expected<models::Geometry, krev_core::ErrorReport> parse_geometry(const ModelPart& part,
                                                                       std::string_view context) {
  auto geometry = models::Geometry::parse(part.geometry);
  if (!geometry) {
    const auto& error = geometry.error();
    return std::unexpected(krev_core::ErrorReport::from(error, error.to_string()).context(std::string(context)));
  }
  return std::move(*geometry);
}

// The pixel column (or row) of a texture coordinate: its fraction, wrapped into [0, 1), on `size`.
std::uint32_t texel(float coordinate, std::uint32_t size) {
  // x - trunc(x) is the remainder of x / 1 exactly (both parts of the subtraction share their
  // leading bits), and far cheaper than fmod.
  float f = coordinate - std::trunc(coordinate);
  // A negative coordinate wraps from the far edge: -0.25 has the fraction -0.25, becomes 0.75, and
  // lands on texel 192 of 256.
  if (f < 0) f += 1.0F;
  const float scaled = f * static_cast<float>(size);
  // NaN and infinities land on the first texel rather than converting out of range.
  if (!(scaled >= 1.0F)) return 0;
  // A tiny negative fraction plus 1 can round to exactly 1.0F, which would give `size`, one past
  // the last texel.
  if (scaled >= static_cast<float>(size)) return size - 1;
  return static_cast<std::uint32_t>(scaled);
}

// Takes the nearest texel for each vertex, without filtering, and sets alpha to 1 whatever the
// image holds. The image must be non-empty and hold width × height × 4 bytes; the caller checks
// that before calling.
std::vector<Rgba> sample_albedo(const std::vector<Vec2>& uvs, const RgbaImage& image) {
  std::vector<Rgba> colors;
  colors.reserve(uvs.size());
  for (const auto& uv : uvs) {
    // Held as size_t so that the byte offset below is computed in that width and not in 32 bits.
    const std::size_t x = texel(uv[0], image.width), y = texel(uv[1], image.height);
    const std::uint8_t* pixel = image.rgba.data() + (y * image.width + x) * 4;
    colors.push_back({pixel[0] / 255.0F, pixel[1] / 255.0F, pixel[2] / 255.0F, 1.0F});
  }
  return colors;
}

// The model's texture request goes to the file lookup, and the decode then runs with the highest
// request. A failure in either step gives nullopt, which the caller remembers as a miss.
std::optional<RgbaImage> load_albedo(const ShipModel& model, std::string_view material_path) {
  auto bytes = load_material_textures(model.vfs, material_path, model.texture_request);
  if (!bytes) return std::nullopt;
  auto image = decode_dds_to_rgba(*bytes, TextureRequest::highest());
  if (!image) return std::nullopt;
  return std::move(*image);
}

void color_from_albedos(const ShipModel& model, std::vector<HullMesh>& meshes) {
  // Keyed by material path. A failed load is stored as nullopt too, so a missing texture is
  // searched for once and not again for each mesh that names it.
  std::unordered_map<std::string, std::optional<RgbaImage>> cache;
  for (auto& mesh : meshes) {
    // Colors are per vertex, so they need one texture coordinate per position. Other meshes keep
    // the colors they came with.
    if (!mesh.material_path || mesh.uvs.size() != mesh.positions.size()) continue;
    auto it = cache.find(*mesh.material_path);
    if (it == cache.end()) it = cache.emplace(*mesh.material_path, load_albedo(model, *mesh.material_path)).first;
    const auto& image = it->second;
    // The size test is done in 64 bits so that large dimensions cannot wrap and let a short buffer
    // through to the sampler.
    if (!image || image->width == 0 || image->height == 0 ||
        image->rgba.size() < std::uint64_t{image->width} * image->height * 4)
      continue;
    mesh.colors = sample_albedo(mesh.uvs, *image);
  }
}

}  // namespace

// Corners are not shared between triangles, so that each plate can have its own color and be
// picked by itself. Triangle k owns vertices 3k to 3k + 2 and is described by plates[k]; triangle
// 2, for example, uses vertices 6, 7 and 8. Consumers can divide a vertex or index position by 3
// to find the plate.
InteractiveArmorMesh build_armor_mesh(const models::ArmorModel& armor, const ArmorThicknessMap* hull_map,
                                      const ArmorThicknessMap* turret_map) {
  InteractiveArmorMesh mesh;
  mesh.name = armor.name;
  const std::size_t corners = 3 * armor.triangles.size();
  mesh.positions.reserve(corners);
  mesh.normals.reserve(corners);
  mesh.indices.reserve(corners);
  mesh.colors.reserve(corners);
  mesh.plates.reserve(armor.triangles.size());
  for (std::size_t k = 0; k < armor.triangles.size(); ++k) {
    const auto& triangle = armor.triangles[k];
    PlateInfo plate;
    plate.material_id = triangle.material_id;
    plate.material_name = ttx::collision_material_name(triangle.material_id);
    plate.zone = ttx::zone_from_material_name(plate.material_name);
    plate.layer = triangle.layer;
    plate.triangle_index = static_cast<std::uint32_t>(k);
    plate.thickness = ttx::plate_thickness(triangle.material_id, triangle.layer, turret_map, hull_map);
    const auto* layers = material_layers(turret_map, triangle.material_id);
    // A material found in the turret map hides its whole hull entry; layers from the two maps are
    // not merged.
    if (layers == nullptr) layers = material_layers(hull_map, triangle.material_id);
    // The map is ordered by layer number, so {1: 20, 2: 50} gives the list {20, 50}. With fewer
    // than two layers the list holds just the plate's own thickness, so it has at least one
    // element either way.
    if (layers != nullptr && layers->size() >= 2) {
      plate.layer_thicknesses.reserve(layers->size());
      for (const auto& [layer, millimetres] : *layers) plate.layer_thicknesses.push_back(millimetres);
    } else {
      plate.layer_thicknesses = {plate.thickness};
    }
    plate.color = ttx::armor_thickness_color(plate.thickness);
    plate.hull_plate =
        plate.zone == ttx::kZoneHull || plate.zone == ttx::kZoneDefault || plate.zone == ttx::kZoneSteeringGear;
    for (std::size_t corner = 0; corner < 3; ++corner) {
      mesh.positions.push_back(z_negated(triangle.vertices[corner]));
      mesh.normals.push_back(z_negated(triangle.normals[corner]));
      mesh.indices.push_back(static_cast<std::uint32_t>(3 * k + corner));
      mesh.colors.push_back(plate.color);
    }
    mesh.plates.push_back(std::move(plate));
  }
  return mesh;
}

// The output order is hull parts, then turrets, then misc parts. The assets are parsed once here
// and lent to the extraction calls together with the path index.
std::expected<std::vector<HullMesh>, krev_core::ErrorReport> build_hull_meshes(const ShipModel& model) {
  auto assets = data::AssetsBin::parse(model.assets_bin.span());
  if (!assets) {
    return std::unexpected(krev_core::ErrorReport::from(assets.error(), assets.error().to_string())
                               .context("Failed to parse assets.bin for hull meshes"));
  }
  // One index for the whole ship: every part's render sets look their materials up in it.
  const auto path_index = assets->build_path_id_index();
  std::vector<HullMesh> meshes;
  auto append = [&](std::vector<HullMesh>&& part) {
    meshes.insert(meshes.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  };

  for (const auto& part : model.hull_parts) {
    auto geometry = parse_geometry(part, "Failed to parse hull geometry for hull meshes");
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    auto extracted =
        extract_hull_meshes(part.visual, *geometry, *assets, path_index, model.lod, model.keep_cracks, nullptr);
    if (!extracted) return std::unexpected(std::move(extracted.error()));
    append(std::move(*extracted));
  }

  for (const auto& turret : model.turrets) {
    if (turret.model_index >= model.turret_models.size()) continue;
    const auto& part = model.turret_models[turret.model_index];
    auto geometry = parse_geometry(part, "Failed to parse turret geometry for hull meshes");
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    // The pitch is baked into the vertices during extraction, so two turrets sharing a model still
    // need their own extraction and their own meshes.
    auto extracted = extract_hull_meshes(part.visual, *geometry, *assets, path_index, model.lod, model.keep_cracks,
                                         turret.pitch ? &*turret.pitch : nullptr);
    if (!extracted) return std::unexpected(std::move(extracted.error()));
    const auto mount = mount_of(turret.transform);
    const auto category = turret_mesh_category(turret.species);
    for (auto& mesh : *extracted) {
      mesh.mount = mount;
      mesh.name = bracketed(mesh.name, turret.name);
      mesh.category = category;
    }
    append(std::move(*extracted));
  }

  // Parsed once per model and kept in the order of misc_models, so that parts sharing a model
  // reuse it. A model that fails to parse fails the build even when no part refers to it.
  std::vector<models::Geometry> misc_geometries;
  misc_geometries.reserve(model.misc_models.size());
  for (const auto& part : model.misc_models) {
    auto geometry = parse_geometry(part, "Failed to parse misc geometry for hull meshes");
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    misc_geometries.push_back(std::move(*geometry));
  }
  for (const auto& misc : model.misc_parts) {
    // This bound covers misc_geometries as well, since the loop above gave it one entry per misc
    // model.
    if (misc.model_index >= model.misc_models.size()) continue;
    auto extracted = extract_hull_meshes(model.misc_models[misc.model_index].visual, misc_geometries[misc.model_index],
                                         *assets, path_index, model.lod, model.keep_cracks, nullptr);
    if (!extracted) return std::unexpected(std::move(extracted.error()));
    const auto mount = mount_of(misc.transform);
    for (auto& mesh : *extracted) {
      mesh.mount = mount;
      mesh.name = bracketed(mesh.name, misc.name);
      mesh.category = MeshCategory::Misc;
    }
    append(std::move(*extracted));
  }

  // Runs after all parts are gathered, so one texture cache serves hull, turrets and misc parts
  // together.
  color_from_albedos(model, meshes);
  return meshes;
}

// Hull armor comes first, without a mount and with the hull map alone. Turret armor is then built
// once per turret, not per model, because thickness and color depend on that turret's own map.
std::expected<std::vector<InteractiveArmorMesh>, krev_core::ErrorReport> build_interactive_armor(
    const ShipModel& model) {
  const ArmorThicknessMap* hull_map = model.hull_armor ? &*model.hull_armor : nullptr;
  std::vector<InteractiveArmorMesh> meshes;
  for (const auto& part : model.hull_parts) {
    auto geometry = parse_geometry(part, "Failed to parse hull geometry for interactive armor");
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    for (const auto& armor : geometry->armors) meshes.push_back(build_armor_mesh(armor, hull_map, nullptr));
  }
  std::vector<models::Geometry> turret_geometries;
  turret_geometries.reserve(model.turret_models.size());
  for (const auto& part : model.turret_models) {
    auto geometry = parse_geometry(part, "Failed to parse turret geometry for interactive armor");
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    turret_geometries.push_back(std::move(*geometry));
  }
  for (const auto& turret : model.turrets) {
    if (turret.model_index >= turret_geometries.size()) continue;
    const ArmorThicknessMap* turret_map = turret.armor ? &*turret.armor : nullptr;
    for (const auto& armor : turret_geometries[turret.model_index].armors) {
      auto mesh = build_armor_mesh(armor, hull_map, turret_map);
      // Armor is placed by armor_transform, a separate field from the transform that places the
      // turret's render meshes.
      mesh.mount = mount_of(turret.armor_transform);
      mesh.name = bracketed(armor.name, turret.name);
      meshes.push_back(std::move(mesh));
    }
  }
  return meshes;
}

// Returns PNG bytes keyed by material path. It has no error channel: unreadable assets give an
// empty map, and a material whose texture cannot be produced is left out.
std::map<std::string, std::vector<std::uint8_t>> collect_material_albedos(const ShipModel& model,
                                                                          const std::vector<HullMesh>& meshes) {
  std::map<std::string, std::vector<std::uint8_t>> albedos;
  auto assets = data::AssetsBin::parse(model.assets_bin.span());
  if (!assets) return albedos;
  const auto path_index = assets->build_path_id_index();
  for (const auto& mesh : meshes) {
    // The first mesh to yield a PNG settles its path. A failed path is not recorded, so a later
    // mesh with the same path tries again with its own material id.
    if (!mesh.material_path || albedos.contains(*mesh.material_path)) continue;
    auto png = material_albedo_png(model.vfs, *mesh.material_path, mesh.material_id, &*assets, &path_index,
                                   model.texture_request);
    if (png) albedos.emplace(*mesh.material_path, std::move(*png));
  }
  return albedos;
}

}  // namespace dovuzeruro::model_export
