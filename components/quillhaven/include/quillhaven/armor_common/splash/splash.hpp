#pragma once
// A ship's splash volumes: the named boxes of its splash file, mirrored into the armor viewer's axes,
// which hit location lists each box, and the zone label of a box for the splash-box list. Built on the
// ship loader's thread, read-only afterwards. Also the splash analysis of a clicked point: the boxes
// its splash cube reaches, and the cube, box and volume meshes (plain data for the viewport).

#include "dovuzeruro/ballistics/ballistics.hpp"
#include "dovuzeruro/export/hull_meshes.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "quillhaven/viewport_3d/shading.hpp"

#include <cstdint>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillhaven::armor_common::splash {

using SplashBox = dovuzeruro::models::SplashBox;
using HitLocations = std::unordered_map<std::string, dovuzeruro::game_params::HitLocation>;

// What the splash analysis reads of a hit location.
struct HitLocationValues {
  float thickness = 0;
  float max_hp = 0;
  friend bool operator==(const HitLocationValues&, const HitLocationValues&) = default;
};

struct SplashData {
  std::vector<SplashBox> boxes;  // file order; z of min at most z of max
  std::map<std::string, std::vector<std::string>> hit_location_boxes;
  std::map<std::string, std::string> box_hit_locations;
  std::map<std::string, HitLocationValues> hit_location_values;  // by hit location key
};

struct SplashBoxGroup {
  std::string label;
  std::vector<std::string> box_names;  // file order
  friend bool operator==(const SplashBoxGroup&, const SplashBoxGroup&) = default;
};

// The zone key of a box name: the letter-only parts after its first "_SB_" (or of the whole name).
[[nodiscard]] std::string splash_zone_key(std::string_view box_name);
// The zone's label followed by the numbered tail ("Citadel 1", "Bow 2.3").
[[nodiscard]] std::string splash_zone_label(std::string_view box_name);

// None without file bytes or when they do not parse.
[[nodiscard]] std::optional<SplashData> build_splash_data(std::optional<std::span<const std::uint8_t>> file,
                                                          const HitLocations* hit_locations);

// The boxes grouped by zone label, labels in byte order.
[[nodiscard]] std::vector<SplashBoxGroup> group_splash_boxes_by_zone(const std::vector<SplashBox>& boxes);

using viewport_3d::Vec3;
using viewport_3d::Vec4;
using viewport_3d::Vertex;
using ArmorMesh = dovuzeruro::model_export::InteractiveArmorMesh;

// One box a splash cube reaches.
struct SplashBoxHit {
  std::string label;  // the hit location's key, else the box's zone label
  std::string box_name;
  float thickness = 0;  // of the box's hit location, 0 without one
  float max_hp = 0;
  bool contains_point = false;
  friend bool operator==(const SplashBoxHit&, const SplashBoxHit&) = default;
};

struct SplashPointResult {
  std::vector<SplashBoxHit> hits;
  std::optional<std::string> containing_box;  // the first box in file order holding the point
  std::uint64_t triangles_in_volume = 0;
  std::uint64_t triangles_penetrated = 0;
  Vec3 point{};
  float half_extent = 0;
};

// The boxes the open cube of half edge `half_extent` around `point` overlaps or that hold the point
// (bounds included), once per name: the one holding the point first, then by label in byte order.
// Thickness and HP come from `hit_locations` (none: all 0).
[[nodiscard]] SplashPointResult splash_boxes_at_point(Vec3 point, float half_extent, const SplashData& data,
                                                      const std::map<std::string, HitLocationValues>* hit_locations);

struct WireMesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
};

// The cube's twelve edges as thin ribbons: 48 vertices, 72 indices.
[[nodiscard]] WireMesh splash_cube_wireframe(Vec3 center, float half_extent, const Vec4& color);

struct SplashBoxLabel {
  std::string name;
  Vec3 position{};  // the middle of the box's top
};
struct SplashBoxWireframes {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<SplashBoxLabel> labels;
};
[[nodiscard]] SplashBoxWireframes splash_box_wireframes(std::span<const SplashBox* const> boxes);

struct SplashVolumeMesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::uint64_t triangles_in_volume = 0;
  std::uint64_t triangles_penetrated = 0;
};

// What the shell's splash penetration beats: HE (x1.25 with IFHE) or SAP, 0 for other shells.
[[nodiscard]] float splash_penetration(const dovuzeruro::ballistics::ShellParams& shell, bool ifhe);

// The armor triangles whose centroid lies in the closed cube around `point`, lifted off the plate and
// coloured green where the splash beats the plate's thickness, red elsewhere. A triangle naming a
// vertex past the positions is skipped.
[[nodiscard]] SplashVolumeMesh splash_volume_hits(std::span<const ArmorMesh> meshes, Vec3 point, float half_extent,
                                                  const dovuzeruro::ballistics::ShellParams& shell, bool ifhe);

}  // namespace quillhaven::armor_common::splash
