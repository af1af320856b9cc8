#include "quillhaven/armor_viewer/armor_scene.hpp"

#include "krev_core/saturating_cast.hpp"
#include "quillhaven/state/armor_viewer/zone_thickness.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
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

// std::round to int32, saturating, without the library call for the values a model holds: below 2^23 the
// truncating conversion and the remainder are exact, so the result is the same to the last bit.
std::int32_t round_to_int(float x) {
  if (std::abs(x) < 8388608.0F) {
    const auto whole = static_cast<std::int32_t>(x);
    const float rest = x - static_cast<float>(whole);
    return rest >= 0.5F ? whole + 1 : rest <= -0.5F ? whole - 1 : whole;
  }
  return krev_core::saturating_cast<std::int32_t>(std::round(x));
}

GridPoint quantise(const Vec3& p) {
  return {round_to_int(p[0] * 10000.0F), round_to_int(p[1] * 10000.0F), round_to_int(p[2] * 10000.0F)};
}

// Grid points numbered in the order first met: an edge is then the pair of its corners' numbers. An
// open-addressing table whose slots hold the point itself.
class GridPointIds {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  explicit GridPointIds(std::size_t expected) {
    std::size_t size = 64;
    while (size < expected * 2) size *= 2;
    slots_.assign(size, Slot{});
  }

  static std::size_t hash(const GridPoint& p) {
    std::uint64_t h = static_cast<std::uint32_t>(p[0]);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(p[1]);
    h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(p[2]);
    // The probe takes the low bits, which the products above leave as regular as the grid.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
  void prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  std::uint32_t id_of(const GridPoint& p, std::size_t hash) {
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (slot.id == kNone) {
        if ((count_ + 1) * 2 > slots_.size()) {
          grow();
          return id_of(p, hash);
        }
        slot = {p[0], p[1], p[2], count_};
        return count_++;
      }
      if (slot.x == p[0] && slot.y == p[1] && slot.z == p[2]) return slot.id;
    }
  }
  std::uint32_t size() const { return count_; }

 private:
  struct Slot {
    std::int32_t x = 0, y = 0, z = 0;
    std::uint32_t id = kNone;
  };
  void grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{});
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.id == kNone) continue;
      std::size_t i = hash({slot.x, slot.y, slot.z}) & (slots_.size() - 1);
      while (slots_[i].id != kNone) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::uint32_t count_ = 0;
};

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

// A visible armor triangle as the edge passes read it: its corners are its three vertices in the armor
// output (after the mesh's transform).
struct SceneTriangle {
  const ViewportVertex* vertices = nullptr;
  Vec3 normal{};
  std::uint32_t plate = 0;  // equal for plates of equal zone, material and thickness key
  const Vec3& corner(std::size_t k) const { return vertices[k].position; }
};

// What the edge passes start from: the visible triangles and, for each of their corners, a number of its
// mesh vertex (in the order first met) with that vertex's grid point.
struct EdgeInput {
  std::vector<SceneTriangle> triangles;
  std::vector<std::uint32_t> corner_vertices;
  std::vector<GridPoint> vertex_points;
};

// Numbers for plates by zone, material and thickness key, so the edge passes compare plates without
// going back to their records.
class PlateNumbers {
 public:
  std::uint32_t number_of(const PlateInfo& plate) {
    // Records of one mesh share the texts of their tables, and neighbours mostly share a plate.
    if (any_ && plate.thickness == last_thickness_ && plate.zone.data() == last_zone_.data() &&
        plate.zone.size() == last_zone_.size() && plate.material_name.data() == last_material_.data() &&
        plate.material_name.size() == last_material_.size()) {
      return last_;
    }
    any_ = true;
    last_thickness_ = plate.thickness;
    last_zone_ = plate.zone;
    last_material_ = plate.material_name;
    const Key key{plate.zone, plate.material_name, state::armor_viewer::thickness_key(plate.thickness)};
    last_ = numbers_.try_emplace(key, static_cast<std::uint32_t>(numbers_.size())).first->second;
    return last_;
  }

 private:
  struct Key {
    std::string_view zone;
    std::string_view material;
    std::int32_t tenths = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Hash {
    std::size_t operator()(const Key& key) const {
      const std::hash<std::string_view> h;
      return (h(key.zone) * 31 + h(key.material)) * 31 + static_cast<std::uint32_t>(key.tenths);
    }
  };
  std::unordered_map<Key, std::uint32_t, Hash> numbers_;
  float last_thickness_ = 0;
  std::string_view last_zone_;
  std::string_view last_material_;
  std::uint32_t last_ = 0;
  bool any_ = false;
};

// The armor pieces, one per mesh with a visible triangle, in mesh order, then triangle order; with
// `edges` also what the edge passes need. A triangle that breaks the loader's guarantees (an index past
// the positions, no plate record) is skipped. One pass writes the output directly and takes what the
// edges need while the vertices are at hand: the work moves more bytes than it computes on.
void armor_pass(std::span<const InteractiveArmorMesh> meshes, const PlateFilter& filter, float opacity,
                ArmorScene& scene, EdgeInput* edges) {
  std::vector<Vec3> placed;
  std::vector<std::uint32_t> vertex_numbers;
  PlateNumbers plates;
  if (edges != nullptr) {
    std::size_t total = 0;
    for (const InteractiveArmorMesh& mesh : meshes) total += std::min(mesh.indices.size() / 3, mesh.plates.size());
    edges->triangles.reserve(total);
    edges->corner_vertices.reserve(total * 3);
  }
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const InteractiveArmorMesh& mesh = meshes[m];
    const std::size_t triangles = std::min(mesh.indices.size() / 3, mesh.plates.size());
    if (triangles == 0) continue;
    const Vec3* positions = mesh.positions.data();
    const std::size_t position_count = mesh.positions.size();
    if (mesh.mount) {
      placed.resize(position_count);
      for (std::size_t i = 0; i < position_count; ++i) {
        placed[i] = transform_point(mesh.mount->transform, mesh.positions[i]);
      }
      positions = placed.data();
    }
    if (edges != nullptr) vertex_numbers.assign(position_count, GridPointIds::kNone);
    ArmorPiece piece;
    piece.source_mesh = m;
    // Room for every triangle, so the vertices the edge passes point at never move.
    piece.mesh.vertices.reserve(triangles * 3);
    piece.mesh.indices.reserve(triangles * 3);
    piece.source_triangles.reserve(triangles);
    const bool all_normals = mesh.normals.size() >= position_count;
    for (std::size_t t = 0; t < triangles; ++t) {
      const PlateInfo& plate = mesh.plates[t];
      if (!plate_is_shown(plate, filter)) continue;
      const std::uint32_t* corner = &mesh.indices[3 * t];
      if (corner[0] >= position_count || corner[1] >= position_count || corner[2] >= position_count) continue;
      Vec3 face{};
      if (edges != nullptr || !all_normals) {
        face = face_normal(positions[corner[0]], positions[corner[1]], positions[corner[2]]);
      }
      const auto n = static_cast<std::uint32_t>(piece.mesh.vertices.size());
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t index = corner[k];
        Vec3 normal = index < mesh.normals.size() ? mesh.normals[index] : face;
        if (mesh.mount) normal = transform_direction(mesh.mount->transform, normal);
        const Vec4& source = index < mesh.colors.size() ? mesh.colors[index] : plate.color;
        piece.mesh.vertices.push_back({positions[index], normal, {source[0], source[1], source[2], opacity}, {0, 0}});
      }
      piece.mesh.indices.push_back(n);
      piece.mesh.indices.push_back(n + 1);
      piece.mesh.indices.push_back(n + 2);
      piece.source_triangles.push_back(static_cast<std::uint32_t>(t));
      if (edges == nullptr) continue;
      edges->triangles.push_back({&piece.mesh.vertices[n], face, plates.number_of(plate)});
      for (int k = 0; k < 3; ++k) {
        // Every use of one vertex has the same corner after the transform: one number serves them all.
        std::uint32_t& number = vertex_numbers[corner[k]];
        if (number == GridPointIds::kNone) {
          number = static_cast<std::uint32_t>(edges->vertex_points.size());
          edges->vertex_points.push_back(quantise(positions[corner[k]]));
        }
        edges->corner_vertices.push_back(number);
      }
    }
    // Moving the piece keeps its buffers, so the pointers above stay valid.
    if (!piece.source_triangles.empty()) scene.armor.push_back(std::move(piece));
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

// The edges of all visible triangles grouped by their two quantised corners: group g holds the edge uses
// members[begin[g]] to members[begin[g + 1]] in the order met, and the groups come in the order first met,
// so the passes over them follow the mesh's own order. Use u is edge u % 3 (0: corners 0-1, 1: 1-2,
// 2: 2-0) of visible triangle u / 3.
struct EdgeTable {
  std::vector<std::uint32_t> begin;
  std::vector<std::uint32_t> members;
  std::size_t groups() const { return begin.size() - 1; }
};

std::pair<Vec3, Vec3> edge_corners(const std::vector<SceneTriangle>& triangles, std::uint32_t use) {
  const SceneTriangle& tri = triangles[use / 3];
  const std::uint32_t edge = use % 3;
  return {tri.corner(edge), tri.corner(edge == 2 ? 0 : edge + 1)};
}

// Grid points get their numbers in one run that fetches its table slots ahead; then each edge is looked
// up among the few edges of its lower-numbered corner. The tables stay small and are walked nearly in
// mesh order, where a hash of every edge would wait on memory at a random place for each.
EdgeTable edge_table(const EdgeInput& input) {
  const std::size_t n = input.corner_vertices.size();
  const std::vector<GridPoint>& points = input.vertex_points;
  std::vector<std::uint32_t> point_ids(points.size());
  GridPointIds ids(points.size());
  {
    std::vector<std::size_t> hashes(points.size());
    for (std::size_t v = 0; v < points.size(); ++v) hashes[v] = GridPointIds::hash(points[v]);
    constexpr std::size_t kAhead = 16;
    for (std::size_t v = 0; v < points.size(); ++v) {
      if (v + kAhead < points.size()) ids.prefetch(hashes[v + kAhead]);
      point_ids[v] = ids.id_of(points[v], hashes[v]);
    }
  }
  const auto ends_of = [&](std::size_t u) {
    const std::uint32_t a = point_ids[input.corner_vertices[u]];
    const std::uint32_t b = point_ids[input.corner_vertices[u % 3 == 2 ? u - 2 : u + 1]];
    return a < b ? std::pair{a, b} : std::pair{b, a};
  };
  // Each corner's edges towards higher numbers, with room for every use of them.
  std::vector<std::uint32_t> start(static_cast<std::size_t>(ids.size()) + 1, 0);
  for (std::size_t u = 0; u < n; ++u) ++start[ends_of(u).first + 1];
  for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
  std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
  // Every entry read is written first, so neither table is filled in advance.
  struct Edge {
    std::uint32_t other;
    std::uint32_t group;
  };
  const std::unique_ptr<Edge[]> edges(new Edge[n]);
  const std::unique_ptr<std::uint32_t[]> group_of(new std::uint32_t[n]);
  EdgeTable table;
  table.begin.reserve(n / 2 + 16);
  table.begin.push_back(0);
  std::vector<std::uint32_t>& counts = table.begin;  // counts first, shifted by one; then the starts
  for (std::size_t u = 0; u < n; ++u) {
    const auto [a, b] = ends_of(u);
    std::uint32_t group = GridPointIds::kNone;
    for (std::uint32_t e = start[a]; e < filled[a]; ++e) {
      if (edges[e].other == b) {
        group = edges[e].group;
        break;
      }
    }
    if (group == GridPointIds::kNone) {
      group = static_cast<std::uint32_t>(counts.size() - 1);
      edges[filled[a]++] = {b, group};
      counts.push_back(0);
    }
    group_of[u] = group;
    ++counts[group + 1];
  }
  for (std::size_t g = 1; g < table.begin.size(); ++g) table.begin[g] += table.begin[g - 1];
  table.members.resize(n);
  std::vector<std::uint32_t> next(table.begin.begin(), table.begin.end() - 1);
  for (std::size_t u = 0; u < n; ++u) table.members[next[group_of[u]]++] = static_cast<std::uint32_t>(u);
  return table;
}

bool same_plate(const SceneTriangle& a, const SceneTriangle& b) { return a.plate == b.plate; }

// An edge drawn as two quads: its ends, the normal it is lifted along and its half-width across.
struct EdgeStrip {
  Vec3 p0{};
  Vec3 p1{};
  Vec3 n{};
  Vec3 w{};
};

void push_edge_strips(LineMesh& mesh, const std::vector<EdgeStrip>& strips, float lift, const Vec4& color) {
  mesh.vertices.reserve(mesh.vertices.size() + strips.size() * 8);
  mesh.indices.reserve(mesh.indices.size() + strips.size() * 12);
  for (const EdgeStrip& s : strips) push_edge_quads(mesh, s.p0, s.p1, s.n, s.w, lift, color);
}

// The plate edges and the gaps in one walk over the edge groups, each pass on when its mesh is given.
void edge_passes(const std::vector<SceneTriangle>& triangles, const EdgeTable& table, LineMesh* plate_edges,
                 LineMesh* gaps, std::size_t& gap_edge_count) {
  std::vector<EdgeStrip> strips;
  std::vector<GapEdge> candidates;
  std::vector<Vec3> normals;
  for (std::size_t g = 0; g < table.groups(); ++g) {
    const std::uint32_t* use = &table.members[table.begin[g]];
    const std::uint32_t* const end = &table.members[0] + table.begin[g + 1];
    const SceneTriangle& e0 = triangles[*use / 3];
    if (gaps != nullptr && end - use == 1) {
      const auto [p0, p1] = edge_corners(triangles, *use);
      const float l = length(sub(p1, p0));
      if (l >= 1e-6F && l <= 5.0F) {
        candidates.push_back({candidates.size(), p0, p1});
        normals.push_back(e0.normal);
      }
    }
    if (plate_edges == nullptr) continue;
    bool drawn = end - use == 1;
    Vec3 sum = e0.normal;
    for (const std::uint32_t* u = use + 1; u != end; ++u) {
      const SceneTriangle& other = triangles[*u / 3];
      if (!same_plate(other, e0) || dot(e0.normal, other.normal) < 0.7F) drawn = true;
      sum = add(sum, other.normal);
    }
    if (!drawn) continue;
    const float sum_length = length(sum);
    if (!(sum_length >= kTiny)) continue;
    const Vec3 n = scale(sum, 1.0F / sum_length);
    const auto [p0, p1] = edge_corners(triangles, *use);
    const Vec3 d = sub(p1, p0);
    if (!(length(d) >= kTiny)) continue;
    const Vec3 w = cross(d, n);
    const float w_length = length(w);
    if (!(w_length >= kTiny)) continue;
    strips.push_back({p0, p1, n, scale(w, 0.003F / w_length)});
  }
  if (plate_edges != nullptr) push_edge_strips(*plate_edges, strips, 0.005F, {0, 0, 0, 1});
  if (gaps == nullptr) return;
  const std::vector<bool> isolated = isolated_gap_edges(candidates, kGapThreshold);
  gap_edge_count = 0;
  strips.clear();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!isolated[i]) continue;
    ++gap_edge_count;
    const Vec3 d = sub(candidates[i].b, candidates[i].a);
    const Vec3 w = cross(d, normals[i]);
    const float w_length = length(w);
    if (!(w_length >= kTiny)) continue;
    strips.push_back({candidates[i].a, candidates[i].b, normals[i], scale(w, 0.006F / w_length)});
  }
  push_edge_strips(*gaps, strips, 0.008F, {1.0F, 0.15F, 0.1F, 1.0F});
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

state::armor_viewer::PlateKey plate_key(const PlateInfo& plate) {
  return {std::string(plate.zone), std::string(plate.material_name),
          state::armor_viewer::thickness_key(plate.thickness)};
}

bool plate_is_shown(const PlateInfo& plate, const PlateFilter& filter) {
  if (!filter.show_zero_mm && !(std::abs(plate.thickness) >= 0.05F)) return false;
  if (filter.show_hidden && !plate.possibly_hidden) return false;
  if (filter.group_visibility != nullptr && !filter.group_visibility->empty()) {
    const auto it = filter.group_visibility->find(
        state::armor_viewer::PlateGroup{std::string(plate.zone), std::string(plate.material_name)});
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
  const bool edges = options.show_plate_edges || options.show_gaps;
  EdgeInput input;
  armor_pass(ship.armor_meshes, filter, options.armor_opacity, scene, edges ? &input : nullptr);
  if (edges) {
    const EdgeTable table = edge_table(input);
    edge_passes(input.triangles, table, options.show_plate_edges ? &scene.plate_edges : nullptr,
                options.show_gaps ? &scene.gaps : nullptr, scene.gap_edge_count);
  }
  // The pieces had room for every triangle; a filter that hides most leaves the table kept with the
  // installed scene far larger than it needs.
  for (ArmorPiece& piece : scene.armor) {
    if (piece.source_triangles.capacity() > 2 * piece.source_triangles.size()) piece.source_triangles.shrink_to_fit();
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
  installed.gap_edge_count = scene.gap_edge_count;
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
