/*
 * Turns splash boxes and armour meshes into zone labels, hit lists and overlay geometry for a
 * burst modelled as an axis-aligned cube around a point. build_splash_data parses the boxes and
 * mirrors their z once, and the point query then tests against those mirrored bounds. A box name
 * is cut into parts, and its leading alphabetic parts form the zone key from which a readable
 * label is looked up. Wireframes are thin flat ribbons along box edges, while the volume mesh
 * copies the armour triangles whose centroid lies in the cube and colours them by whether the
 * shell's penetration reaches the plate thickness.
 */
#include "quillhaven/armor_common/splash/splash.hpp"

#include "krev_core/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace quillhaven::armor_common::splash {

namespace {

// The parts after the first "_SB_", split at every "_".
std::vector<std::string_view> name_parts(std::string_view name) {
  // Drops everything up to and including the marker, so "A_SB_gk_1_2" leaves "gk_1_2" and yields
  // "gk", "1", "2". A name without the marker is split whole. The parts are views into the
  // caller's string, which must outlive them.
  if (const auto at = name.find("_SB_"); at != std::string_view::npos) name.remove_prefix(at + 4);
  std::vector<std::string_view> parts;
  while (true) {
    const auto cut = name.find('_');
    // When no "_" is left, cut is npos and substr takes the whole remainder, so the last part is
    // stored before the loop ends. An empty name therefore gives one empty part, not an empty
    // list.
    parts.push_back(name.substr(0, cut));
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  return parts;
}

std::string join(std::span<const std::string_view> parts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.append(parts[i]);
  }
  return out;
}

// Counts only the unbroken run of alphabetic parts at the front: "cit", "ammo", "1" gives 2, and
// letters after the first non-alphabetic part are not counted.
std::size_t letter_parts(const std::vector<std::string_view>& parts) {
  std::size_t n = 0;
  while (n < parts.size() && krev_core::is_all_alphabetic(parts[n])) ++n;
  return n;
}

// Matches the whole key, not a prefix, so "cit_ammo" becomes "Magazine" and not "Citadel". An
// unknown key is returned unchanged and serves as its own label.
std::string label_of_key(const std::string& key) {
  static const std::map<std::string, std::string, std::less<>> kLabels = {{"cit", "Citadel"},
                                                                          {"cas", "Casemate"},
                                                                          {"cit_ammo", "Magazine"},
                                                                          {"ruder", "Steering Gear"},
                                                                          {"ssc", "Superstructure (casemate)"},
                                                                          {"ss", "Superstructure"},
                                                                          {"engine", "Engine"},
                                                                          {"bow", "Bow"},
                                                                          {"stern", "Stern"},
                                                                          {"gk", "Turret"}};
  const auto it = kLabels.find(key);
  return it == kLabels.end() ? key : it->second;
}

// Mirrors z into the viewer's axes; a NaN end takes the other one.
void mirror_z(SplashBox& box) {
  // Negation reverses the order of the ends, so they are sorted again below: z from 1 to 4 becomes
  // -1 and -4, stored as min -4 and max -1. Without the sort the range tests would reject every
  // point.
  float a = -box.min[2];
  float b = -box.max[2];
  if (std::isnan(a)) a = b;
  if (std::isnan(b)) b = a;
  box.min[2] = std::min(a, b);
  box.max[2] = std::max(a, b);
}

}  // namespace

std::string splash_zone_key(std::string_view box_name) {
  const auto parts = name_parts(box_name);
  return join(std::span(parts).first(letter_parts(parts)), '_');
}

// Uses the same split as splash_zone_key, then appends the remaining parts joined by dots:
// "A_SB_gk_1_2" becomes "Turret 1.2", and "A_SB_cit" stays "Citadel" with no trailing space.
std::string splash_zone_label(std::string_view box_name) {
  const auto parts = name_parts(box_name);
  const std::size_t n = letter_parts(parts);
  std::string label = label_of_key(join(std::span(parts).first(n), '_'));
  if (n < parts.size()) {
    label.push_back(' ');
    label += join(std::span(parts).subspan(n), '.');
  }
  return label;
}

// An absent file and one that cannot be parsed both give nullopt. Without hit locations the boxes
// are still returned, and the three lookup maps stay empty.
std::optional<SplashData> build_splash_data(std::optional<std::span<const std::uint8_t>> file,
                                            const HitLocations* hit_locations) {
  if (!file) return std::nullopt;
  auto boxes = dovuzeruro::models::parse_splash_boxes(*file);
  if (!boxes) return std::nullopt;
  SplashData data;
  data.boxes = std::move(*boxes);
  // Must happen exactly once per box, because a second pass would flip z back.
  for (SplashBox& box : data.boxes) mirror_z(box);
  if (hit_locations != nullptr) {
    for (const auto& [key, location] : *hit_locations) {
      // If several locations list the same box name, the last one iterated owns it here, while
      // hit_location_boxes keeps the full list of each.
      for (const std::string& name : location.splash_boxes) data.box_hit_locations[name] = key;
      data.hit_location_boxes[key] = location.splash_boxes;
      data.hit_location_values[key] = {location.thickness, location.max_hp};
    }
  }
  return data;
}

std::vector<SplashBoxGroup> group_splash_boxes_by_zone(const std::vector<SplashBox>& boxes) {
  std::map<std::string, std::vector<std::string>> groups;
  // Grouping is by label, so keys that share a label share a group. The map returns groups in
  // label order, and names within a group keep the order of the boxes.
  for (const SplashBox& box : boxes) groups[label_of_key(splash_zone_key(box.name))].push_back(box.name);
  std::vector<SplashBoxGroup> out;
  out.reserve(groups.size());
  for (auto& [label, names] : groups) out.push_back({label, std::move(names)});
  return out;
}

namespace {

bool holds(const SplashBox& box, const Vec3& p) {
  for (int k = 0; k < 3; ++k) {
    // Faces count as inside. The negated test also rejects a box with a NaN bound, since every
    // comparison with NaN is false.
    if (!(box.min[k] <= p[k] && p[k] <= box.max[k])) return false;
  }
  return true;
}

// Strict comparisons mean that mere contact is no overlap: with p at 1 and r of 1 on an axis, the
// cube ends at 2 and misses a box that starts at 2.
bool overlaps_open_cube(const SplashBox& box, const Vec3& p, float r) {
  for (int k = 0; k < 3; ++k) {
    if (!(p[k] - r < box.max[k] && box.min[k] < p[k] + r)) return false;
  }
  return true;
}

// Pairs of indices into box_corners: four edges round the lower z face, four round the upper one,
// then four joining them. The corner order there and this table must change together.
constexpr std::array<std::pair<int, int>, 12> kBoxEdges = {
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

std::array<Vec3, 8> box_corners(const Vec3& l, const Vec3& u) {
  return {{{l[0], l[1], l[2]},
           {u[0], l[1], l[2]},
           {u[0], u[1], l[2]},
           {l[0], u[1], l[2]},
           {l[0], l[1], u[2]},
           {u[0], l[1], u[2]},
           {u[0], u[1], u[2]},
           {l[0], u[1], u[2]}}};
}

// Draws one edge as a flat quad of two triangles, widened sideways by an offset perpendicular to
// the edge.
void edge_ribbon(std::vector<Vertex>& vertices, std::vector<std::uint32_t>& indices, const Vec3& a, const Vec3& b,
                 const Vec4& color) {
  const Vec3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float ax = std::abs(d[0]), ay = std::abs(d[1]), az = std::abs(d[2]);
  Vec3 o{};
  // The three branches leave out the axis along which the edge runs least and turn the other two
  // components by a right angle. That keeps the divisor away from zero for any real edge: d of (0,
  // 0, 2) takes this branch and gives o of (0, -1, 0).
  if (!(ax > ay) && !(ax > az)) {
    // The floor prevents division by zero when both ends coincide; the offset is then zero and the
    // quad collapses to a point.
    const float l = std::max(std::sqrt(d[1] * d[1] + d[2] * d[2]), 1e-10F);
    o = {0, -d[2] / l, d[1] / l};
  } else if (az < ay) {
    const float l = std::max(std::sqrt(d[0] * d[0] + d[1] * d[1]), 1e-10F);
    o = {-d[1] / l, d[0] / l, 0};
  } else {
    const float l = std::max(std::sqrt(d[0] * d[0] + d[2] * d[2]), 1e-10F);
    o = {d[2] / l, 0, -d[0] / l};
  }
  // Half the ribbon width, since the offset is applied to both sides of the edge.
  for (float& c : o) c *= 0.003F;
  // Read before the vertices are added, so the indices stay right when the buffer already holds
  // other ribbons.
  const auto c = static_cast<std::uint32_t>(vertices.size());
  const Vec3 normal{0, 1, 0};
  vertices.push_back({{a[0] - o[0], a[1] - o[1], a[2] - o[2]}, normal, color, {0, 0}});
  vertices.push_back({{a[0] + o[0], a[1] + o[1], a[2] + o[2]}, normal, color, {0, 0}});
  vertices.push_back({{b[0] - o[0], b[1] - o[1], b[2] - o[2]}, normal, color, {0, 0}});
  vertices.push_back({{b[0] + o[0], b[1] + o[1], b[2] + o[2]}, normal, color, {0, 0}});
  indices.insert(indices.end(), {c, c + 1, c + 2, c + 1, c + 3, c + 2});
}

void box_ribbons(std::vector<Vertex>& vertices, std::vector<std::uint32_t>& indices, const Vec3& lower,
                 const Vec3& upper, const Vec4& color) {
  const auto corners = box_corners(lower, upper);
  for (const auto& [a, b] : kBoxEdges) edge_ribbon(vertices, indices, corners[a], corners[b], color);
}

using Mat4 = dovuzeruro::models::Mat4;

// The matrix is column-major, with the translation in elements 12 to 14. The bottom row is
// ignored, so only affine transforms are placed correctly.
Vec3 place_point(const Mat4& m, const Vec3& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Leaves out the translation and rescales to unit length, so scaling in the matrix does not change
// the length of the result.
Vec3 place_direction(const Mat4& m, const Vec3& v) {
  const Vec3 t{m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
               m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
  const float l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  // Written as a negation so that a NaN length is caught too. Zero, NaN and infinite lengths all
  // give the zero vector instead of spreading bad values into the mesh.
  if (!(l >= 1e-10F) || !std::isfinite(l)) return {0, 0, 0};
  return {t[0] / l, t[1] / l, t[2] / l};
}

}  // namespace

SplashPointResult splash_boxes_at_point(Vec3 point, float half_extent, const SplashData& data,
                                        const std::map<std::string, HitLocationValues>* hit_locations) {
  SplashPointResult result;
  result.point = point;
  result.half_extent = half_extent;
  for (const SplashBox& box : data.boxes) {
    if (holds(box, point)) {
      // Boxes may overlap, and the first one in data order that holds the point wins.
      result.containing_box = box.name;
      break;
    }
  }
  std::unordered_set<std::string_view> taken;
  for (const SplashBox& box : data.boxes) {
    // The second test matters when half_extent is 0: a point on a box face fails the strict
    // overlap but is still held by the box.
    if (!overlaps_open_cube(box, point, half_extent) && !holds(box, point)) continue;
    // Each name is reported once, from its first matching box. The set holds views into
    // data.boxes, which does not change during the loop.
    if (!taken.insert(box.name).second) continue;
    SplashBoxHit hit;
    hit.box_name = box.name;
    const auto location = data.box_hit_locations.find(box.name);
    // A box tied to a hit location is labelled with that location's key, which is what makes the
    // lookup in hit_locations below succeed. Other boxes get the zone label, and their values stay
    // unset unless a key happens to equal it.
    hit.label = location != data.box_hit_locations.end() ? location->second : splash_zone_label(box.name);
    if (hit_locations != nullptr) {
      if (const auto values = hit_locations->find(hit.label); values != hit_locations->end()) {
        hit.thickness = values->second.thickness;
        hit.max_hp = values->second.max_hp;
      }
    }
    // Marks only the box named in containing_box, so another box that also holds the point is
    // listed as a plain hit.
    hit.contains_point = result.containing_box && box.name == *result.containing_box;
    result.hits.push_back(std::move(hit));
  }
  // std::string compares as unsigned bytes, so this is the byte order with a prefix first.
  std::ranges::stable_sort(result.hits, [](const SplashBoxHit& a, const SplashBoxHit& b) {
    if (a.contains_point != b.contains_point) return a.contains_point;
    return a.label < b.label;
  });
  return result;
}

WireMesh splash_cube_wireframe(Vec3 center, float half_extent, const Vec4& color) {
  WireMesh mesh;
  // Twelve edges with four vertices and six indices each.
  mesh.vertices.reserve(48);
  mesh.indices.reserve(72);
  const Vec3 lower{center[0] - half_extent, center[1] - half_extent, center[2] - half_extent};
  const Vec3 upper{center[0] + half_extent, center[1] + half_extent, center[2] + half_extent};
  box_ribbons(mesh.vertices, mesh.indices, lower, upper, color);
  return mesh;
}

// The pointers are dereferenced unchecked, so none may be null. Each label sits at the centre of
// the box's upper y face: bounds (0, 0, 0) to (2, 4, 6) put it at (1, 4, 3).
SplashBoxWireframes splash_box_wireframes(std::span<const SplashBox* const> boxes) {
  SplashBoxWireframes out;
  constexpr Vec4 kColor{0.3F, 0.7F, 1.0F, 0.6F};
  for (const SplashBox* box : boxes) {
    out.labels.push_back(
        {box->name, {(box->min[0] + box->max[0]) * 0.5F, box->max[1], (box->min[2] + box->max[2]) * 0.5F}});
    box_ribbons(out.vertices, out.indices, box->min, box->max, kColor);
  }
  return out;
}

// The ifhe bonus applies to HE alone, so 20 becomes 25. A missing value and other ammunition kinds
// count as 0.
float splash_penetration(const dovuzeruro::ballistics::ShellParams& shell, bool ifhe) {
  using Kind = dovuzeruro::ballistics::AmmoType::Kind;
  switch (shell.ammo_type.kind) {
    case Kind::HE: return shell.he_penetration.value_or(0.0F) * (ifhe ? 1.25F : 1.0F);
    case Kind::CS: return shell.cs_penetration.value_or(0.0F);
    default: return 0.0F;
  }
}

SplashVolumeMesh splash_volume_hits(std::span<const ArmorMesh> meshes, Vec3 point, float half_extent,
                                    const dovuzeruro::ballistics::ShellParams& shell, bool ifhe) {
  SplashVolumeMesh out;
  const float penetration = splash_penetration(shell, ifhe);
  const Vec3 lower{point[0] - half_extent, point[1] - half_extent, point[2] - half_extent};
  const Vec3 upper{point[0] + half_extent, point[1] + half_extent, point[2] + half_extent};
  constexpr Vec4 kPenetrated{0.2F, 0.9F, 0.2F, 0.55F};
  constexpr Vec4 kHeld{0.9F, 0.2F, 0.2F, 0.55F};
  for (const ArmorMesh& mesh : meshes) {
    const std::size_t triangles = mesh.indices.size() / 3;
    const std::size_t count = mesh.positions.size();
    const Vec3* positions = mesh.positions.data();
    for (std::size_t t = 0; t < triangles; ++t) {
      const std::uint32_t* corner = &mesh.indices[3 * t];
      // Skips triangles that point past the vertex list, before any position is read; a mesh
      // without positions is passed over this way.
      if ((corner[0] >= count) | (corner[1] >= count) | (corner[2] >= count)) continue;
      const Vec3& a = positions[corner[0]];
      const Vec3& b = positions[corner[1]];
      const Vec3& c = positions[corner[2]];
      // The mount is affine, so the centroid of the placed corners is the placed centroid.
      Vec3 centroid{(a[0] + b[0] + c[0]) / 3.0F, (a[1] + b[1] + c[1]) / 3.0F, (a[2] + b[2] + c[2]) / 3.0F};
      if (mesh.mount) centroid = place_point(mesh.mount->transform, centroid);
      // One branch on the whole test: most triangles are outside, and an axis alone is often guessed wrong.
      const bool inside = (centroid[0] >= lower[0]) & (centroid[0] <= upper[0]) & (centroid[1] >= lower[1]) &
                          (centroid[1] <= upper[1]) & (centroid[2] >= lower[2]) & (centroid[2] <= upper[2]);
      if (!inside) continue;
      // Plates are matched to triangles by index. A triangle without a plate gets thickness 0,
      // which even a shell with no penetration meets.
      const float thickness = t < mesh.plates.size() ? mesh.plates[t].thickness : 0.0F;
      // Equality penetrates: 25 against 25 passes, 25 against 26 does not.
      const bool penetrated = penetration >= thickness;
      const Vec4& color = penetrated ? kPenetrated : kHeld;
      // Vertices are not shared between triangles, because neighbours may need different colours.
      const auto j = static_cast<std::uint32_t>(out.vertices.size());
      for (int k = 0; k < 3; ++k) {
        Vec3 p = positions[corner[k]];
        Vec3 n = corner[k] < mesh.normals.size() ? mesh.normals[corner[k]] : Vec3{0, 0, 0};
        if (mesh.mount) {
          p = place_point(mesh.mount->transform, p);
          n = place_direction(mesh.mount->transform, n);
        }
        // Lifts the copy slightly along its normal so that it does not lie in the same plane as
        // the plate. With a missing normal the shift is zero.
        out.vertices.push_back({{p[0] + n[0] * 0.006F, p[1] + n[1] * 0.006F, p[2] + n[2] * 0.006F}, n, color, {0, 0}});
      }
      out.indices.insert(out.indices.end(), {j, j + 1, j + 2});
      ++out.triangles_in_volume;
      if (penetrated) ++out.triangles_penetrated;
    }
  }
  return out;
}

}  // namespace quillhaven::armor_common::splash
