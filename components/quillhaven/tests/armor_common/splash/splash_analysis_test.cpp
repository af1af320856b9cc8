// The splash analysis of a clicked point: the boxes its cube reaches (checked against a Python
// reference written from the description alone), the cube and box wireframes, and the armor triangles
// in the cube coloured by what the shell's splash beats.
#include "quillhaven/armor_common/splash/splash.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace quillhaven::armor_common::splash;
using dovuzeruro::ballistics::AmmoType;
using dovuzeruro::ballistics::ShellParams;

// One input for both sides of the comparison: it is passed to splash_boxes_at_point and also
// written as JSON for the Python script. An unset hit_locations becomes a null pointer on one side
// and JSON null on the other, which differs from a map that is present but empty.
struct Case {
  Vec3 point;
  float r;
  std::vector<SplashBox> boxes;
  std::map<std::string, std::string> box_hit_locations;
  std::optional<std::map<std::string, HitLocationValues>> hit_locations;
};

std::string json_vec(const Vec3& v) { return fmt::format("[{},{},{}]", v[0], v[1], v[2]); }
std::string json_text(const std::string& s) { return "\"" + s + "\""; }  // the names here need no escapes

std::string case_json(const Case& c) {
  std::string boxes;
  for (const SplashBox& b : c.boxes) {
    if (!boxes.empty()) boxes += ",";
    boxes += fmt::format("[{},{},{}]", json_text(b.name), json_vec(b.min), json_vec(b.max));
  }
  std::string names;
  for (const auto& [box, key] : c.box_hit_locations) {
    if (!names.empty()) names += ",";
    names += json_text(box) + ":" + json_text(key);
  }
  // null stands for no table at all; a table without entries is written as {} instead.
  std::string locations = "null";
  if (c.hit_locations) {
    locations.clear();
    for (const auto& [key, v] : *c.hit_locations) {
      locations += (locations.empty() ? "" : ",") + json_text(key) + fmt::format(":[{},{}]", v.thickness, v.max_hp);
    }
    locations = "{" + locations + "}";
  }
  // Doubled braces are literal ones, so the names get their outer braces here, while the locations
  // text already carries its own or is null.
  return fmt::format(R"({{"point":{},"r":{},"boxes":[{}],"box_hit_locations":{{{}}},"hit_locations":{}}})",
                     json_vec(c.point), c.r, boxes, names, locations);
}

// Flattens a result to the text the script must print for the same case. Hits keep their order, so
// order is compared too. The point in the next test would give
// "Hull_SB_cit_1|Cit,Hull_SB_cit_1,19.5,4000,1;Bow,Hull_SB_bow,0,0,0", and a point that reaches no
// box gives "-|".
std::string result_line(const SplashPointResult& result) {
  std::string hits;
  for (const SplashBoxHit& h : result.hits) {
    if (!hits.empty()) hits += ";";
    hits += fmt::format("{},{},{:g},{:g},{:d}", h.label, h.box_name, h.thickness, h.max_hp, h.contains_point);
  }
  return fmt::format("{}|{}", result.containing_box.value_or("-"), hits);
}

// Runs the script once for the whole list and returns its output, one line per case in the same
// order. An empty result means the command could not be started or printed nothing.
std::vector<std::string> reference_lines(const std::vector<Case>& cases) {
  krev_core::TempDir dir{"qh-splash"};
  const auto input = dir.path() / "cases.json";
  {
    // The stream lives in its own scope so that it is flushed and closed before the script opens
    // the file.
    std::ofstream out(input);
    out << "[";
    for (std::size_t i = 0; i < cases.size(); ++i) out << (i ? "," : "") << case_json(cases[i]);
    out << "]";
  }
  const auto script =
      qh_test_paths::source_dir() / "components/quillhaven/tests/armor_common/splash/splash_reference.py";
  // Standard error is merged into the output, so a Python failure shows up as extra lines that
  // upset the count and can be printed by the caller.
  const std::string command = "python3 '" + script.string() + "' '" + input.string() + "' 2>&1";
  std::vector<std::string> lines;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    // A result line has to fit in 4095 characters including its newline; a longer one would arrive
    // as two entries.
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p)) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    ::pclose(p);
  }
  return lines;
}

TEST(SplashBoxesAtPoint, AgreesWithTheReference) {
  const std::map<std::string, HitLocationValues> locations = {{"Cit", {19.5F, 4000}}, {"Bow", {25, 1200}}};
  // The coordinates and sizes are multiples of 1/8, which floats hold exactly. Touching faces
  // therefore meet by true equality (0 - 0.25 is the stern box's -0.25), and float and Python
  // arithmetic cannot differ by rounding. One name appears twice with different extents to
  // exercise duplicates.
  const std::vector<SplashBox> boxes = {
      {"Hull_SB_cit_1", {0, 0, 0}, {2, 2, 2}},         {"Hull_SB_bow_2_3", {2, 0, 0}, {4, 2, 2}},
      {"Hull_SB_ss_1_aft", {2.25F, 0, 0}, {3, 1, 1}},  {"Hull_SB_cit_1", {-8, -8, -8}, {8, 8, 8}},
      {"Cit", {1, 1, 1}, {1.5F, 1.5F, 1.5F}},          {"Hull_SB_stern", {-4, 0, 0}, {-0.25F, 2, 2}},
      {"A_SB_B_SB_cit_1", {0, -3, 0}, {2, -0.25F, 2}}, {"X_SB_2", {0, 0, 0}, {4, 4, 4}},
  };
  const std::map<std::string, std::string> names = {{"Hull_SB_cit_1", "Cit"}, {"Hull_SB_bow_2_3", "Bow"}};
  const std::vector<Case> cases = {
      {{2, 1, 1}, 0.25F, boxes, names, locations},     // on the face between two boxes: both contain it
      {{1, 1, 1}, 0.25F, boxes, names, std::nullopt},  // no hit locations: thickness and HP 0
      {{0, 1, 1}, 0.25F, boxes, names, locations},     // the stern box only touches the cube's face
      {{1, 1, 1}, 0.0F, boxes, {}, locations},         // r 0: only boxes holding the point
      {{2, 0, 1}, 0.25F, boxes, {}, std::nullopt},     // one cube face on a box face (y -0.25)
      {{9, 9, 9}, 0.25F, boxes, names, locations},     // no box
      {{1, 1, 1}, 0.25F, {}, names, locations},        // an empty box list
      {{2.125F, 0.5F, 0.5F}, 0.5F, boxes, names, locations},
  };
  const std::vector<std::string> expected = reference_lines(cases);
  // Stops before expected[i] is read out of range, and shows the first output line, which is often
  // the start of an error text.
  ASSERT_EQ(expected.size(), cases.size()) << (expected.empty() ? "" : expected.front());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SplashData data;
    data.boxes = c.boxes;
    data.box_hit_locations = c.box_hit_locations;
    const SplashPointResult result =
        splash_boxes_at_point(c.point, c.r, data, c.hit_locations ? &*c.hit_locations : nullptr);
    EXPECT_EQ(result_line(result), expected[i]) << "case " << i;
    EXPECT_EQ(result.point, c.point);
    EXPECT_EQ(result.half_extent, c.r);
    // No meshes are passed to this call, so both triangle counters must still be zero.
    EXPECT_EQ(result.triangles_in_volume + result.triangles_penetrated, 0U);
  }
}

TEST(SplashBoxesAtPoint, EdgeCasesOfTheDescription) {
  SplashData data;
  data.boxes = {{"Hull_SB_cit_1", {0, 0, 0}, {1, 1, 1}},
                {"Hull_SB_bow", {1, 0, 0}, {2, 1, 1}},
                {"Hull_SB_stern", {-1, 0, 0}, {-0.5F, 1, 1}},
                {"Hull_SB_cit_1", {-5, -5, -5}, {5, 5, 5}}};
  data.box_hit_locations = {{"Hull_SB_cit_1", "Cit"}};
  const std::map<std::string, HitLocationValues> locations = {{"Cit", {19.5F, 4000}}};
  // A point on the face of two boxes is contained by the first; the stern box touches the cube only.
  const auto result = splash_boxes_at_point({1, 0.5F, 0.5F}, 0.5F, data, &locations);
  EXPECT_EQ(result.containing_box, "Hull_SB_cit_1");
  // Four boxes give two hits: the second Hull_SB_cit_1 also holds the point, but a repeated name
  // is reported once.
  ASSERT_EQ(result.hits.size(), 2U);
  EXPECT_EQ(result.hits[0], (SplashBoxHit{"Cit", "Hull_SB_cit_1", 19.5F, 4000, true}));
  // The point lies on this box's face x = 1 too, yet contains_point is set only for the containing
  // box. With no entry in box_hit_locations, the label comes from the box name and thickness and
  // HP are 0.
  EXPECT_EQ(result.hits[1], (SplashBoxHit{"Bow", "Hull_SB_bow", 0, 0, false}));
  EXPECT_TRUE(splash_boxes_at_point({1, 1, 1}, 0.5F, {}, &locations).hits.empty());
}

TEST(SplashWireframes, CubeAndBoxesAreTwelveRibbons) {
  const Vec4 orange{1.0F, 0.7F, 0.1F, 0.7F};
  const WireMesh cube = splash_cube_wireframe({1, 2, 3}, 0.5F, orange);
  // Twelve edges with four vertices each make 48, and two triangles per edge make 12 * 6 = 72
  // indices.
  ASSERT_EQ(cube.vertices.size(), 48U);
  ASSERT_EQ(cube.indices.size(), 72U);
  // Vertices 0 and 1 of a ribbon sit at the edge's start, 2 and 3 at its end; the next ribbon
  // repeats the pattern with 4 added.
  EXPECT_EQ((std::vector<std::uint32_t>(cube.indices.begin(), cube.indices.begin() + 12)),
            (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
  // The first edge runs along x from corner 0 to corner 1, its ribbon 0.003 off it across.
  const auto& v = cube.vertices;
  EXPECT_NEAR(v[0].position[0], 0.5F, 1e-6F);
  EXPECT_NEAR(v[2].position[0], 1.5F, 1e-6F);
  float offset = 0;
  for (int k = 0; k < 3; ++k) offset += (v[1].position[k] - v[0].position[k]) * (v[1].position[k] - v[0].position[k]);
  // The two sides lie 0.003 either way from the edge, so the full width is 0.006.
  EXPECT_NEAR(std::sqrt(offset), 0.006F, 1e-6F);
  for (const Vertex& vertex : v) {
    EXPECT_EQ(vertex.color, orange);
    EXPECT_EQ(vertex.normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(vertex.uv, (quillhaven::viewport_3d::Vec2{0, 0}));
  }

  // A half-extent of 0 still gives the cube, every ribbon collapsed onto the centre.
  const WireMesh point = splash_cube_wireframe({1, 2, 3}, 0.0F, orange);
  ASSERT_EQ(point.vertices.size(), 48U);
  for (const Vertex& vertex : point.vertices) {
    // An edge of length zero has no direction, and dividing by that length would put NaN in the
    // positions.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(vertex.position[k]));
    EXPECT_NEAR(vertex.position[1], 2.0F, 1e-6F);
  }

  const SplashBox a{"a", {0, 0, 0}, {2, 4, 6}}, b{"b", {-1, -1, -1}, {1, 1, 1}};
  const SplashBox* shown[] = {&a, &b};
  const SplashBoxWireframes wires = splash_box_wireframes(shown);
  EXPECT_EQ(wires.vertices.size(), 96U);
  EXPECT_EQ(wires.indices.size(), 144U);
  // The second box's indices must be shifted by the first box's 48 vertices, or they would draw
  // the first box again.
  EXPECT_EQ(wires.indices[72], 48U);
  ASSERT_EQ(wires.labels.size(), 2U);
  EXPECT_EQ(wires.labels[0].name, "a");
  // A label sits at the middle of the box's top face: x = (0 + 2) / 2, y = max 4, z = (0 + 6) / 2.
  EXPECT_EQ(wires.labels[0].position, (Vec3{1, 4, 3}));
  EXPECT_EQ(wires.labels[1].position, (Vec3{0, 1, 0}));
  EXPECT_EQ(wires.vertices[50].color, (Vec4{0.3F, 0.7F, 1.0F, 0.6F}));
}

ShellParams shell(AmmoType::Kind kind, std::optional<float> he, std::optional<float> sap) {
  ShellParams s;
  s.ammo_type.kind = kind;
  s.he_penetration = he;
  s.cs_penetration = sap;
  return s;
}

// One triangle per plate, with centroids at x = 0, 1, 2, ... on the y = 0 plane, normals up.
ArmorMesh strip_mesh(const std::vector<float>& thicknesses) {
  ArmorMesh mesh;
  for (std::size_t t = 0; t < thicknesses.size(); ++t) {
    const float x = static_cast<float>(t);
    // Taken before the insert, so it is the index of this triangle's first vertex: 0, 3, 6 and so
    // on.
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), {{x - 0.1F, 0, -0.1F}, {x + 0.1F, 0, -0.1F}, {x, 0, 0.2F}});
    mesh.normals.insert(mesh.normals.end(), 3, Vec3{0, 1, 0});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
    dovuzeruro::model_export::PlateInfo plate;
    plate.thickness = thicknesses[t];
    // Plates run parallel to triangles: plate t gives the thickness of triangle t.
    mesh.plates.push_back(plate);
  }
  return mesh;
}

TEST(SplashVolumeHits, PenetrationByShellKind) {
  EXPECT_EQ(splash_penetration(shell(AmmoType::Kind::HE, 40, std::nullopt), false), 40.0F);
  // The flag raises HE penetration by a quarter: 40 * 1.25 = 50.
  EXPECT_EQ(splash_penetration(shell(AmmoType::Kind::HE, 40, std::nullopt), true), 50.0F);
  // HE without its own value gives 0 and does not fall back to cs_penetration.
  EXPECT_EQ(splash_penetration(shell(AmmoType::Kind::HE, std::nullopt, 30), true), 0.0F);
  EXPECT_EQ(splash_penetration(shell(AmmoType::Kind::CS, 40, 30), true), 30.0F) << "IFHE never raises SAP";
  EXPECT_EQ(splash_penetration(shell(AmmoType::Kind::AP, 40, 30), true), 0.0F);
}

TEST(SplashVolumeHits, CountsAndColoursTheTrianglesInTheCube) {
  // Centroids at x = 0, 1, 2, 3; a cube of half edge 1 around x = 2 holds x = 1, 2, 3 (1 and 3 on its faces).
  const std::vector<ArmorMesh> meshes = {strip_mesh({0, 40, 51, -1})};
  const Vec3 point{2, 0, 0};
  const auto he = splash_volume_hits(meshes, point, 1.0F, shell(AmmoType::Kind::HE, 40, std::nullopt), true);
  EXPECT_EQ(he.triangles_in_volume, 3U);
  EXPECT_EQ(he.triangles_penetrated, 2U) << "50 beats 40 and -1, not 51";
  // Each triangle gets three vertices of its own, so neighbours can differ in colour; vertices 0,
  // 3 and 6 start the triangles at x = 1, 2 and 3.
  ASSERT_EQ(he.vertices.size(), 9U);
  EXPECT_EQ(he.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  const Vec4 green{0.2F, 0.9F, 0.2F, 0.55F}, red{0.9F, 0.2F, 0.2F, 0.55F};
  EXPECT_EQ(he.vertices[0].color, green);
  EXPECT_EQ(he.vertices[3].color, red);
  EXPECT_EQ(he.vertices[6].color, green);
  EXPECT_NEAR(he.vertices[0].position[1], 0.006F, 1e-7F) << "lifted along the normal";
  EXPECT_NEAR(he.vertices[0].position[0], 0.9F, 1e-6F);

  const auto ap = splash_volume_hits(meshes, point, 1.0F, shell(AmmoType::Kind::AP, 40, 30), true);
  EXPECT_EQ(ap.triangles_in_volume, 3U);
  // AP splash penetration is 0, which beats the -1 plate; the plate of 0 at x = 0 lies outside
  // this cube.
  EXPECT_EQ(ap.triangles_penetrated, 1U) << "an AP shell beats only plates of 0 mm or less";
}

TEST(SplashVolumeHits, PlacesMountedMeshesAndSkipsTrianglesPastTheVertices) {
  ArmorMesh mounted = strip_mesh({10});
  // Moved by +5 in x and turned a quarter about z: the normal (0, 1, 0) becomes (-1, 0, 0).
  dovuzeruro::model_export::MountInfo mount;
  // Stored column by column with the translation in elements 12 to 14. A local point (x, 0, z)
  // lands at (5, x, z), so the centroid moves to (5, 0, 0).
  mount.transform = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
  mounted.mount = mount;
  ArmorMesh broken = strip_mesh({10, 10});
  broken.indices[4] = 1000;     // the second triangle names a vertex past the list
  broken.indices.push_back(0);  // and an incomplete last triangle
  const std::vector<ArmorMesh> meshes = {mounted, broken};
  const auto hits = splash_volume_hits(meshes, {5, 0, 0}, 0.5F, shell(AmmoType::Kind::CS, std::nullopt, 30), false);
  ASSERT_EQ(hits.triangles_in_volume, 1U) << "only the mounted triangle, placed at x = 5";
  EXPECT_EQ(hits.vertices[0].normal, (Vec3{-1, 0, 0}));
  // The lift follows the turned normal (-1, 0, 0), so x drops from 5 to 4.994 instead of y rising.
  EXPECT_NEAR(hits.vertices[0].position[0], 5.0F - 0.006F, 1e-6F);
  // This cube spans x from -0.5 to 1.5 and would hold both centroids of the broken mesh, so the
  // count of 1 comes from the bad index and not from distance.
  const auto near_origin = splash_volume_hits(meshes, {0.5F, 0, 0}, 1.0F, shell(AmmoType::Kind::CS, {}, 30), false);
  EXPECT_EQ(near_origin.triangles_in_volume, 1U) << "the broken triangle is skipped, the good one kept";
  // A NaN point or size reaches nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Ordered comparisons with NaN are false, so a check that only rejects coordinates found to be
  // outside would let every triangle through.
  EXPECT_EQ(splash_volume_hits(meshes, {nan, 0, 0}, 1.0F, shell(AmmoType::Kind::CS, {}, 30), false).triangles_in_volume,
            0U);
}

}  // namespace
