#include "quillhaven/armor_viewer/armor_scene.hpp"

#include "krev_core/saturating_cast.hpp"
#include "quillhaven/state/armor_viewer/zone_thickness.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

namespace quillhaven::armor_viewer {

namespace {

using namespace viewport_3d::vector_math;
using RingShape = dovuzeruro::game_params::CameraRing;
using viewport_3d::ViewportVertex;

constexpr float kTwoPi = 2.0F * std::numbers::pi_v<float>;
constexpr float kTiny = 1e-10F;
constexpr float kGapThreshold = 0.0144F;

// A quantised endpoint on the 1/10000 grid.
using GridPoint = std::array<std::int32_t, 3>;
struct EdgeKey {
  GridPoint a{};
  GridPoint b{};
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};
struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& key) const {
    std::uint64_t h = 1469598103934665603ULL;
    for (const std::int32_t v : {key.a[0], key.a[1], key.a[2], key.b[0], key.b[1], key.b[2]}) {
      h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ULL;
    }
    // The table probes by the low bits, which the multiplications above leave as regular as the grid.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return static_cast<std::size_t>(h ^ (h >> 33));
  }
};

GridPoint quantise(const Vec3& p) {
  GridPoint out{};
  for (int i = 0; i < 3; ++i) out[i] = krev_core::saturating_cast<std::int32_t>(std::round(p[i] * 10000.0F));
  return out;
}

EdgeKey edge_key(const Vec3& p, const Vec3& q) {
  const GridPoint a = quantise(p);
  const GridPoint b = quantise(q);
  return a < b ? EdgeKey{a, b} : EdgeKey{b, a};
}

Vec3 transform_point(const dovuzeruro::models::Mat4& m, const Vec3& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

Vec3 transform_direction(const dovuzeruro::models::Mat4& m, const Vec3& v) {
  const Vec3 out{m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
                 m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
  const float l = length(out);
  return l < kTiny || !std::isfinite(l) ? Vec3{0, 0, 0} : scale(out, 1.0F / l);
}

Vec3 face_normal(const Vec3& c0, const Vec3& c1, const Vec3& c2) {
  const Vec3 n = cross(sub(c1, c0), sub(c2, c0));
  const float l = length(n);
  return l > kTiny && std::isfinite(l) ? scale(n, 1.0F / l) : Vec3{0, 1, 0};
}

// A plate's identity by the texts its record already holds.
struct PlateKeyView {
  std::string_view zone;
  std::string_view material;
  std::int32_t thickness_tenths = 0;
};

PlateKeyView plate_key_view(const PlateInfo& plate) {
  return {plate.zone, plate.material_name, thickness_key(plate.thickness)};
}

// A visible triangle of one armor mesh, with its corners after the mesh's transform.
struct SceneTriangle {
  std::uint32_t mesh = 0;
  std::uint32_t triangle = 0;
  std::array<Vec3, 3> corners{};
  Vec3 normal{};
  PlateKeyView key;
};

// Every visible triangle in mesh order, then triangle order. A triangle that breaks the loader's
// guarantees (an index past the positions, no plate record) is skipped.
std::vector<SceneTriangle> visible_triangles(std::span<const InteractiveArmorMesh> meshes, const PlateFilter& filter) {
  std::vector<SceneTriangle> out;
  std::size_t total = 0;
  for (const InteractiveArmorMesh& mesh : meshes) total += mesh.indices.size() / 3;
  out.reserve(total);
  std::vector<Vec3> placed;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const InteractiveArmorMesh& mesh = meshes[m];
    const std::vector<Vec3>* positions = &mesh.positions;
    if (mesh.mount) {
      placed.resize(mesh.positions.size());
      for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        placed[i] = transform_point(mesh.mount->transform, mesh.positions[i]);
      }
      positions = &placed;
    }
    const std::size_t triangles = std::min(mesh.indices.size() / 3, mesh.plates.size());
    for (std::size_t t = 0; t < triangles; ++t) {
      const PlateInfo& plate = mesh.plates[t];
      if (!plate_is_shown(plate, filter)) continue;
      const std::uint32_t* corner = &mesh.indices[3 * t];
      if (corner[0] >= positions->size() || corner[1] >= positions->size() || corner[2] >= positions->size()) continue;
      SceneTriangle tri;
      tri.mesh = static_cast<std::uint32_t>(m);
      tri.triangle = static_cast<std::uint32_t>(t);
      for (int k = 0; k < 3; ++k) tri.corners[k] = (*positions)[corner[k]];
      tri.normal = face_normal(tri.corners[0], tri.corners[1], tri.corners[2]);
      tri.key = plate_key_view(plate);
      out.push_back(tri);
    }
  }
  return out;
}

void armor_pass(const ArmorSceneShip& ship, const std::vector<SceneTriangle>& triangles, float opacity,
                ArmorScene& scene) {
  std::size_t begin = 0;
  while (begin < triangles.size()) {
    const std::uint32_t m = triangles[begin].mesh;
    std::size_t end = begin;
    while (end < triangles.size() && triangles[end].mesh == m) ++end;
    const InteractiveArmorMesh& mesh = ship.armor_meshes[m];
    ArmorPiece piece;
    piece.source_mesh = m;
    piece.mesh.vertices.reserve((end - begin) * 3);
    piece.mesh.indices.reserve((end - begin) * 3);
    piece.source_triangles.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      const SceneTriangle& tri = triangles[i];
      const auto n = static_cast<std::uint32_t>(piece.mesh.vertices.size());
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t index = mesh.indices[3 * tri.triangle + k];
        Vec3 normal = index < mesh.normals.size() ? mesh.normals[index] : tri.normal;
        if (mesh.mount) normal = transform_direction(mesh.mount->transform, normal);
        const Vec4 source = index < mesh.colors.size() ? mesh.colors[index] : mesh.plates[tri.triangle].color;
        piece.mesh.vertices.push_back({tri.corners[k], normal, {source[0], source[1], source[2], opacity}, {0, 0}});
      }
      piece.mesh.indices.insert(piece.mesh.indices.end(), {n, n + 1, n + 2});
      piece.source_triangles.push_back(tri.triangle);
    }
    scene.armor.push_back(std::move(piece));
    begin = end;
  }
}

// The two quads of an edge, lifted to each side of the surface.
void push_edge_quads(LineMesh& mesh, const Vec3& p0, const Vec3& p1, const Vec3& n, const Vec3& w, float lift,
                     const Vec4& color) {
  for (const float s : {1.0F, -1.0F}) {
    const Vec3 up = scale(n, s * lift);
    const Vec3 normal = scale(n, s);
    const auto b = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({add(sub(p0, w), up), normal, color, {0, 0}});
    mesh.vertices.push_back({add(add(p0, w), up), normal, color, {0, 0}});
    mesh.vertices.push_back({add(sub(p1, w), up), normal, color, {0, 0}});
    mesh.vertices.push_back({add(add(p1, w), up), normal, color, {0, 0}});
    mesh.indices.insert(mesh.indices.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
  }
}

// The edges of all visible triangles grouped by edge key, each group's triangles in the order met. An
// open-addressing table whose slots hold the key itself, probed a few edges ahead with a prefetch: a
// build enters three edges per triangle at random places of a table far larger than the caches, so the
// waits for memory, not the work, would set its pace. Groups are kept in the order first met, so the
// passes over them follow the mesh's own order.
struct EdgeTable {
  static constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
  struct Use {
    std::uint32_t triangle = 0;  // into the visible triangles
    std::uint8_t edge = 0;       // 0: corners 0-1, 1: 1-2, 2: 2-0
    std::uint32_t next = kEnd;
  };
  struct Group {
    std::uint32_t first = kEnd;
    std::uint32_t last = kEnd;
    std::uint32_t count = 0;
  };
  struct Slot {
    EdgeKey key;
    std::uint32_t group = kEnd;
  };
  std::vector<Use> uses;
  std::vector<Group> groups;
  std::vector<Slot> slots;

  explicit EdgeTable(std::size_t expected_keys) {
    slots.assign(expected_keys * 2 + 16, Slot{});
    groups.reserve(expected_keys);
  }

  // The hash scaled onto the table, which need not be a power of two.
  std::size_t home(std::size_t hash) const {
    return static_cast<std::size_t>(((hash >> 32) * static_cast<std::uint64_t>(slots.size())) >> 32);
  }
  const Slot* slot_for(std::size_t hash) const { return &slots[home(hash)]; }

  Group& find_or_add(const EdgeKey& key, std::size_t hash) {
    for (std::size_t i = home(hash);; i = i + 1 == slots.size() ? 0 : i + 1) {
      Slot& slot = slots[i];
      if (slot.group == kEnd) {
        if (groups.size() * 2 >= slots.size()) {
          grow();
          return find_or_add(key, hash);
        }
        slot = {key, static_cast<std::uint32_t>(groups.size())};
        groups.push_back({});
        return groups.back();
      }
      if (slot.key == key) return groups[slot.group];
    }
  }

 private:
  void grow() {
    std::vector<Slot> old(slots.size() * 2, Slot{});
    old.swap(slots);
    for (const Slot& slot : old) {
      if (slot.group == kEnd) continue;
      std::size_t i = home(EdgeKeyHash{}(slot.key));
      while (slots[i].group != kEnd) i = i + 1 == slots.size() ? 0 : i + 1;
      slots[i] = slot;
    }
  }
};

std::pair<Vec3, Vec3> edge_corners(const SceneTriangle& tri, std::uint8_t edge) {
  return {tri.corners[edge], tri.corners[(edge + 1) % 3]};
}

EdgeTable edge_table(const std::vector<SceneTriangle>& triangles) {
  const std::size_t n = triangles.size() * 3;
  EdgeTable table(n / 2 + 16);
  table.uses.reserve(n);
  std::vector<EdgeKey> keys(n);
  std::vector<std::size_t> hashes(n);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const auto& c = triangles[t].corners;
    for (std::uint8_t e = 0; e < 3; ++e) {
      const std::size_t u = 3 * t + e;
      keys[u] = edge_key(c[e], c[(e + 1) % 3]);
      hashes[u] = EdgeKeyHash{}(keys[u]);
      table.uses.push_back({static_cast<std::uint32_t>(t), e, EdgeTable::kEnd});
    }
  }
  constexpr std::size_t kAhead = 16;
  for (std::size_t u = 0; u < n; ++u) {
    if (u + kAhead < n) __builtin_prefetch(table.slot_for(hashes[u + kAhead]));
    EdgeTable::Group& group = table.find_or_add(keys[u], hashes[u]);
    const auto use = static_cast<std::uint32_t>(u);
    if (group.last == EdgeTable::kEnd) {
      group.first = use;
    } else {
      table.uses[group.last].next = use;
    }
    group.last = use;
    ++group.count;
  }
  return table;
}

// Records of one mesh share the texts of their tables, so equal views are usually the same bytes.
bool same_text(std::string_view a, std::string_view b) {
  return (a.data() == b.data() && a.size() == b.size()) || a == b;
}

bool same_plate(const PlateKeyView& a, const PlateKeyView& b) {
  return a.thickness_tenths == b.thickness_tenths && same_text(a.zone, b.zone) && same_text(a.material, b.material);
}

void plate_edge_pass(const std::vector<SceneTriangle>& triangles, const EdgeTable& table, LineMesh& mesh) {
  for (const EdgeTable::Group& group : table.groups) {
    const EdgeTable::Use& first = table.uses[group.first];
    const SceneTriangle& e0 = triangles[first.triangle];
    bool drawn = group.count == 1;
    Vec3 sum = e0.normal;
    for (std::uint32_t u = first.next; u != EdgeTable::kEnd; u = table.uses[u].next) {
      const SceneTriangle& other = triangles[table.uses[u].triangle];
      if (!same_plate(other.key, e0.key) || dot(e0.normal, other.normal) < 0.7F) drawn = true;
      sum = add(sum, other.normal);
    }
    if (!drawn) continue;
    const float sum_length = length(sum);
    if (!(sum_length >= kTiny)) continue;
    const Vec3 n = scale(sum, 1.0F / sum_length);
    const auto [p0, p1] = edge_corners(e0, first.edge);
    const Vec3 d = sub(p1, p0);
    if (!(length(d) >= kTiny)) continue;
    const Vec3 w = cross(d, n);
    const float w_length = length(w);
    if (!(w_length >= kTiny)) continue;
    push_edge_quads(mesh, p0, p1, n, scale(w, 0.003F / w_length), 0.005F, {0, 0, 0, 1});
  }
}

std::size_t gap_pass(const std::vector<SceneTriangle>& triangles, const EdgeTable& table, LineMesh& mesh) {
  std::vector<GapEdge> candidates;
  std::vector<Vec3> normals;
  for (const EdgeTable::Group& group : table.groups) {
    if (group.count != 1) continue;
    const EdgeTable::Use& use = table.uses[group.first];
    const SceneTriangle& tri = triangles[use.triangle];
    const auto [p0, p1] = edge_corners(tri, use.edge);
    const float l = length(sub(p1, p0));
    if (!(l >= 1e-6F && l <= 5.0F)) continue;
    candidates.push_back({candidates.size(), p0, p1});
    normals.push_back(tri.normal);
  }
  const std::vector<bool> isolated = isolated_gap_edges(candidates, kGapThreshold);
  std::size_t count = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!isolated[i]) continue;
    ++count;
    const Vec3 d = sub(candidates[i].b, candidates[i].a);
    const Vec3 w = cross(d, normals[i]);
    const float w_length = length(w);
    if (!(w_length >= kTiny)) continue;
    push_edge_quads(mesh, candidates[i].a, candidates[i].b, normals[i], scale(w, 0.006F / w_length), 0.008F,
                    {1.0F, 0.15F, 0.1F, 1.0F});
  }
  return count;
}

void waterline(const ArmorSceneShip& ship, float opacity, LineMesh& mesh) {
  const float cx = (ship.bounds_min[0] + ship.bounds_max[0]) * 0.5F;
  const float cz = (ship.bounds_min[2] + ship.bounds_max[2]) * 0.5F;
  const float hx = (ship.bounds_max[0] - ship.bounds_min[0]) * 2.25F;
  const float hz = (ship.bounds_max[2] - ship.bounds_min[2]) * 2.25F;
  const Vec4 color{0.1F, 0.4F, 0.8F, opacity};
  for (const auto& [x, z] : {std::pair{cx - hx, cz - hz}, std::pair{cx + hx, cz - hz}, std::pair{cx + hx, cz + hz},
                             std::pair{cx - hx, cz + hz}}) {
    mesh.vertices.push_back({{x, 0, z}, {0, 1, 0}, color, {0, 0}});
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
}

Vec3 ring_point(const RingShape& shape, float vertical_offset, float angle) {
  return {shape.pos_center[0] + shape.semi_axes[0] * std::cos(angle), shape.pos_center[1] + vertical_offset,
          shape.pos_center[2] + shape.semi_axes[1] * std::sin(angle)};
}

void camera_rings(const ArmorSceneShip& ship, const ArmorSceneOptions& options, ArmorScene& scene) {
  const auto config = std::find_if(ship.cameras.begin(), ship.cameras.end(),
                                   [&](const CameraConfig& c) { return c.first == options.weapon_group; });
  if (config == ship.cameras.end()) return;
  const float t = std::isnan(options.camera_fov) ? 0.0F : std::clamp(options.camera_fov, 0.0F, 1.0F);
  const float h = options.camera_height;
  struct Row {
    const char* name;
    const char* fov_label;
    float fraction;
    Vec4 color;
    bool centre_mark;
  };
  const Row inner_rows[] = {{"inner", "current FOV", t, {0, 0.9F, 1, 1}, true},
                            {"inner", "FOV min", 0, {0, 0.9F, 1, 0.25F}, false},
                            {"inner", "FOV max", 1, {0, 0.9F, 1, 0.25F}, false}};
  const Row outer_rows[] = {{"outer", "current FOV", t, {1, 0.6F, 0.1F, 1}, true},
                            {"outer", "FOV min", 0, {1, 0.6F, 0.1F, 0.25F}, false},
                            {"outer", "FOV max", 1, {1, 0.6F, 0.1F, 0.25F}, false}};
  const auto& trajectory = config->second;
  for (const Row& row : inner_rows) {
    add_camera_ring(scene, ship.vertical_offset, config->first, row.name, row.fov_label,
                    dovuzeruro::game_params::inner_ring_at(trajectory, row.fraction, h), row.color, row.centre_mark);
  }
  if (trajectory.outer) {
    for (const Row& row : outer_rows) {
      add_camera_ring(scene, ship.vertical_offset, config->first, row.name, row.fov_label,
                      *dovuzeruro::game_params::camera_ring_at(trajectory, row.fraction, h), row.color,
                      row.centre_mark);
    }
  }
  if (!options.show_zoom_path) return;
  const std::pair<float, float> paths[] = {{t, 0.85F}, {1.0F, 0.5F}};
  const bool enabled[] = {options.zoom_path_regular_fov, options.zoom_path_max_fov};
  for (int p = 0; p < 2; ++p) {
    if (!enabled[p]) continue;
    const auto [fraction, alpha] = paths[p];
    const auto outer = dovuzeruro::game_params::camera_ring_at(trajectory, fraction, h);
    if (!outer) continue;
    const RingShape inner = dovuzeruro::game_params::inner_ring_at(trajectory, fraction, h);
    LineMesh mesh;
    for (int k = 0; k < 24; ++k) {
      const float a = static_cast<float>(k) / 24.0F * kTwoPi;
      push_line_segment_3d(mesh, ring_point(inner, ship.vertical_offset, a),
                           ring_point(*outer, ship.vertical_offset, a), {0, 0.9F, 1, alpha}, {1, 0.6F, 0.1F, alpha});
    }
    scene.camera_ring_meshes.push_back(std::move(mesh));
  }
}

void ship_center(const ArmorSceneShip& ship, LineMesh& mesh) {
  float extent = 0;
  for (int i = 0; i < 3; ++i) extent = std::max(extent, ship.bounds_max[i] - ship.bounds_min[i]);
  const float s = std::max(0.05F * extent, 0.2F);
  const float y0 = ship.vertical_offset;
  const Vec4 color{1, 0.85F, 0.1F, 1};
  push_line_segment_3d(mesh, {-s, y0, 0}, {s, y0, 0}, color, color);
  push_line_segment_3d(mesh, {0, y0 - s, 0}, {0, y0 + s, 0}, color, color);
  push_line_segment_3d(mesh, {0, y0, -s}, {0, y0, s}, color, color);
}

}  // namespace

PlateKey plate_key(const PlateInfo& plate) {
  return {std::string(plate.zone), std::string(plate.material_name), thickness_key(plate.thickness)};
}

bool plate_is_shown(const PlateInfo& plate, const PlateFilter& filter) {
  if (!filter.show_zero_mm && !(std::abs(plate.thickness) >= 0.05F)) return false;
  if (filter.show_hidden && !plate.possibly_hidden) return false;
  if (filter.group_visibility != nullptr && !filter.group_visibility->empty()) {
    const auto it =
        filter.group_visibility->find(PlateGroup{std::string(plate.zone), std::string(plate.material_name)});
    if (it != filter.group_visibility->end() && !it->second) return false;
  }
  if (filter.plate_visibility != nullptr && !filter.plate_visibility->empty()) {
    const auto it = filter.plate_visibility->find(plate_key(plate));
    if (it != filter.plate_visibility->end() && !it->second) return false;
  }
  return true;
}

std::vector<bool> isolated_gap_edges(const std::vector<GapEdge>& candidates, float threshold) {
  std::vector<bool> out(candidates.size(), true);
  if (candidates.size() < 2) return out;
  // A segment can be within reach of a midpoint only when the midpoint lies inside the segment's box
  // grown by the reach; the margin covers float rounding in the distance.
  const float reach = std::sqrt(std::max(threshold, 0.0F)) * 1.001F + 1e-5F;
  const float cell = std::max(reach * 2.0F, 0.05F);
  const auto cell_of = [&](float v) { return krev_core::saturating_cast<std::int32_t>(std::floor(v / cell)); };
  struct CellHash {
    std::size_t operator()(const GridPoint& c) const {
      return (static_cast<std::size_t>(static_cast<std::uint32_t>(c[0])) * 73856093U) ^
             (static_cast<std::size_t>(static_cast<std::uint32_t>(c[1])) * 19349663U) ^
             (static_cast<std::size_t>(static_cast<std::uint32_t>(c[2])) * 83492791U);
    }
  };
  std::unordered_map<GridPoint, std::vector<std::uint32_t>, CellHash> grid;
  grid.reserve(candidates.size() * 2);
  std::vector<std::size_t> brute;  // segments too large or odd for the grid
  constexpr std::int64_t kMaxCells = 4096;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const GapEdge& e = candidates[i];
    GridPoint lo{}, hi{};
    std::int64_t cells = 1;
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      const float a = std::min(e.a[k], e.b[k]) - reach;
      const float b = std::max(e.a[k], e.b[k]) + reach;
      if (!std::isfinite(a) || !std::isfinite(b)) finite = false;
      lo[k] = cell_of(a);
      hi[k] = cell_of(b);
      cells *= static_cast<std::int64_t>(hi[k]) - lo[k] + 1;
    }
    if (!finite || cells > kMaxCells) {
      brute.push_back(i);
      continue;
    }
    for (std::int32_t x = lo[0]; x <= hi[0]; ++x) {
      for (std::int32_t y = lo[1]; y <= hi[1]; ++y) {
        for (std::int32_t z = lo[2]; z <= hi[2]; ++z) grid[{x, y, z}].push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const GapEdge& e = candidates[i];
    const Vec3 mid = scale(add(e.a, e.b), 0.5F);
    const auto near_enough = [&](std::size_t j) {
      return j != i && candidates[j].identity != e.identity &&
             !(squared_distance_to_segment(mid, candidates[j].a, candidates[j].b) > threshold);
    };
    bool isolated = std::none_of(brute.begin(), brute.end(), near_enough);
    if (isolated) {
      if (!std::isfinite(mid[0]) || !std::isfinite(mid[1]) || !std::isfinite(mid[2])) {
        // A midpoint off the grid: the plain rule.
        isolated = gap_edge_is_isolated(e, candidates, threshold);
      } else if (const auto it = grid.find({cell_of(mid[0]), cell_of(mid[1]), cell_of(mid[2])}); it != grid.end()) {
        isolated = std::none_of(it->second.begin(), it->second.end(), near_enough);
      }
    }
    out[i] = isolated;
  }
  return out;
}

void push_segment_with_sides(LineMesh& mesh, const Vec3& p0, const Vec3& p1, const Vec4& color, const Vec3& side_a,
                             const Vec3& side_b, float width) {
  const float hw = width * 0.5F;
  for (const Vec3& side : {side_a, side_b}) {
    const Vec3 o = scale(side, hw);
    const auto m = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({sub(p0, o), side_a, color, {0, 0}});
    mesh.vertices.push_back({add(p0, o), side_a, color, {0, 0}});
    mesh.vertices.push_back({add(p1, o), side_a, color, {0, 0}});
    mesh.vertices.push_back({sub(p1, o), side_a, color, {0, 0}});
    mesh.indices.insert(mesh.indices.end(), {m, m + 1, m + 2, m, m + 2, m + 3});
  }
}

void push_line_segment_3d(LineMesh& mesh, const Vec3& p0, const Vec3& p1, const Vec4& color_p0, const Vec4& color_p1) {
  viewport_3d::push_line_segment_3d(mesh.vertices, mesh.indices, p0, p1, color_p0, color_p1);
}

void add_camera_ring(ArmorScene& scene, float vertical_offset, std::string_view weapon_group, std::string_view name,
                     std::string_view fov_label, const RingShape& shape, const Vec4& color, bool centre_mark) {
  LineMesh mesh;
  for (int i = 1; i <= 96; ++i) {
    const float a0 = static_cast<float>(i - 1) / 96.0F * kTwoPi;
    const float a1 = static_cast<float>(i) / 96.0F * kTwoPi;
    push_line_segment_3d(mesh, ring_point(shape, vertical_offset, a0), ring_point(shape, vertical_offset, a1), color,
                         color);
  }
  if (centre_mark) {
    const Vec3 c{shape.pos_center[0], shape.pos_center[1] + vertical_offset, shape.pos_center[2]};
    for (const Vec3& k : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
      push_line_segment_3d(mesh, sub(c, scale(k, 0.06F)), add(c, scale(k, 0.06F)), color, color);
    }
    push_line_segment_3d(mesh, c, {shape.pos_center[0], 0, shape.pos_center[2]}, color, color);
  }
  if (!mesh.empty()) scene.camera_ring_meshes.push_back(std::move(mesh));
  scene.camera_rings.push_back({fmt::format("{} {} ({})\ny {:.2f}  semiH {:.2f}  semiV {:.2f}", weapon_group, name,
                                            fov_label, shape.pos_center[1], shape.semi_axes[0], shape.semi_axes[1]),
                                shape.semi_axes[0], shape.semi_axes[1], shape.pos_center, vertical_offset});
}

ArmorScene build_armor_scene(const ArmorSceneShip& ship, const ArmorSceneOptions& options, const PlateFilter& filter) {
  ArmorScene scene;
  const std::vector<SceneTriangle> triangles = visible_triangles(ship.armor_meshes, filter);
  armor_pass(ship, triangles, options.armor_opacity, scene);
  if (options.show_plate_edges || options.show_gaps) {
    const EdgeTable table = edge_table(triangles);
    if (options.show_plate_edges) plate_edge_pass(triangles, table, scene.plate_edges);
    if (options.show_gaps) scene.gap_count = gap_pass(triangles, table, scene.gaps);
  }
  if (options.show_waterline) waterline(ship, options.waterline_opacity, scene.waterline);
  if (options.show_camera_rings) camera_rings(ship, options, scene);
  if (options.show_ship_center) ship_center(ship, scene.ship_center);
  return scene;
}

const PlateInfo* plate_at(const std::vector<PlateTable>& tables, std::span<const InteractiveArmorMesh> armor_meshes,
                          MeshId mesh, std::uint64_t triangle) {
  const auto table = std::find_if(tables.begin(), tables.end(), [&](const PlateTable& t) { return t.mesh_id == mesh; });
  if (table == tables.end() || triangle >= table->source_triangles.size()) return nullptr;
  if (table->source_mesh >= armor_meshes.size()) return nullptr;
  const auto& plates = armor_meshes[table->source_mesh].plates;
  const std::uint32_t source = table->source_triangles[triangle];
  return source < plates.size() ? &plates[source] : nullptr;
}

InstalledScene install_armor_scene(viewport_3d::Viewport3d& viewport, ArmorScene scene,
                                   const std::function<void(viewport_3d::Viewport3d&)>& upload_hull) {
  using viewport_3d::RenderLayer;
  viewport_3d::clear_viewport_meshes(viewport);
  InstalledScene installed;
  for (ArmorPiece& piece : scene.armor) {
    if (piece.mesh.empty()) continue;
    const MeshId id =
        viewport_3d::add_pickable_mesh(viewport, piece.mesh.vertices, piece.mesh.indices, RenderLayer::Normal);
    installed.plate_tables.push_back({id, piece.source_mesh, std::move(piece.source_triangles)});
  }
  if (!scene.plate_edges.empty()) {
    viewport_3d::add_unpickable_mesh(viewport, scene.plate_edges.vertices, scene.plate_edges.indices,
                                     RenderLayer::Normal);
  }
  if (!scene.gaps.empty()) {
    viewport_3d::add_unpickable_mesh(viewport, scene.gaps.vertices, scene.gaps.indices, RenderLayer::Overlay);
  }
  installed.gap_count = scene.gap_count;
  if (upload_hull) upload_hull(viewport);
  if (!scene.waterline.empty()) {
    viewport_3d::add_world_mesh(viewport, scene.waterline.vertices, scene.waterline.indices, RenderLayer::NoDepthWrite);
  }
  for (const LineMesh& ring : scene.camera_ring_meshes) {
    installed.camera_ring_meshes.push_back(
        viewport_3d::add_unpickable_mesh(viewport, ring.vertices, ring.indices, RenderLayer::Overlay));
  }
  installed.camera_rings = std::move(scene.camera_rings);
  if (!scene.ship_center.empty()) {
    installed.ship_center_meshes.push_back(viewport_3d::add_unpickable_mesh(
        viewport, scene.ship_center.vertices, scene.ship_center.indices, RenderLayer::Overlay));
  }
  viewport.needs_redraw = true;
  return installed;
}

}  // namespace quillhaven::armor_viewer
