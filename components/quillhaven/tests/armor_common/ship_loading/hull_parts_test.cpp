/*
 * Checks how a ship's hull meshes become drawable parts, and how the brightness gain for textured
 * parts is worked out. build_hull_parts filters the meshes by a visibility map, places them by
 * their mounts, and looks up a diffuse texture by the full material path and a camouflage by the
 * short material key. hull_brightness_gain then decides how far the vertex colours of a textured
 * part are raised. Small meshes with deliberate gaps show what happens to missing normals, bad
 * indices and unmatched texture coordinates.
 */
#include "quillhaven/armor_common/ship_loading/hull_parts.hpp"

#include "quillhaven/armor_common/ship_loading/camo.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::armor_common::ship_loading;
using namespace quillhaven::armor_common::armor_viewer_state;
namespace mx = dovuzeruro::model_export;

HullTexture solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  HullTexture image{w, h, {}};
  for (std::uint32_t i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
  return image;
}

HullMesh triangle(std::string name, std::optional<std::string> material = std::nullopt) {
  HullMesh mesh;
  mesh.name = std::move(name);
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.normals = {{0, 0, 2}, {0, 0, 2}};  // one short: the last vertex points up
  mesh.uvs = {{0, 0}, {1, 0}, {0, 1}};
  mesh.indices = {0, 1, 2, 0, 1, 7};  // the second triangle names a vertex that is not there
  mesh.material_path = std::move(material);
  return mesh;
}

TEST(HullBrightnessGain, FollowsTheBrightTexelsAndTheCamouflagesAlpha) {
  // 95th percentile luminance of a grey 216: 0.847, just below 0.85.
  struct Case {
    std::optional<HullTexture> diffuse, camo;
    float gain;
  };
  // The expected gain is 0.85 divided by the bright luminance, held between 1 and 4. White gives
  // 0.85 and is raised to 1, while grey 128 has luminance 0.502 and gives about 1.69. The two
  // images differ in size in the camouflage cases, so texels cannot be paired by index.
  const std::vector<Case> cases = {
      {solid(8, 8, {255, 255, 255, 255}), std::nullopt, 1.0F},
      {solid(8, 8, {51, 51, 51, 255}), std::nullopt, 4.0F},  // 0.2: 4.25, capped
      {solid(8, 8, {0, 0, 0, 255}), std::nullopt, 4.0F},     // floored at 0.05: 17, capped
      {solid(8, 8, {128, 128, 128, 255}), std::nullopt, 0.85F / (128 / 255.0F)},
      {solid(4, 4, {0, 0, 0, 255}), solid(8, 8, {255, 255, 255, 0}), 4.0F},    // a clear camouflage shows the diffuse
      {solid(4, 4, {0, 0, 0, 255}), solid(8, 8, {255, 255, 255, 255}), 1.0F},  // an opaque one its own colour
      {std::nullopt, solid(8, 8, {255, 255, 255, 0}), 1.0F},                   // no diffuse: white behind
      {HullTexture{4, 4, {}}, std::nullopt, 3.5F},                             // no pixels, no samples
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // An absent image is passed as a null pointer, which is a different case from an image without
    // pixels.
    EXPECT_NEAR(hull_brightness_gain(c.diffuse ? &*c.diffuse : nullptr, c.camo ? &*c.camo : nullptr), c.gain, 1e-5)
        << i;
  }
}

TEST(HullParts, VisiblePartsPlacedTexturedAndSeeThroughUnlessOpaque) {
  LoadedArmorShip ship;
  ship.hull_meshes.push_back(triangle("plain"));
  ship.hull_meshes.push_back(triangle("textured", "content/ship/hull.mfm"));
  ship.hull_meshes.push_back(triangle("hidden"));
  ship.hull_meshes.push_back(triangle("camo only", "other\\deck.mfm"));
  ship.hull_meshes[0].colors = {{0.1F, 0.2F, 0.3F, 1}, {0.1F, 0.2F, 0.3F, 1}, {0.1F, 0.2F, 0.3F, 1}};
  // The matrix is stored column by column: x goes to -z, z goes to x, and the last column moves by
  // 10 along x. Vertex 1 at (1, 0, 0) thus turns to (0, 0, -1) and ends at (10, 0, -1).
  ship.hull_meshes[0].mount =
      mx::MountInfo{{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 0, 1}};  // a quarter turn, moved
  HullMesh no_faces = triangle("no faces");
  no_faces.indices.clear();
  ship.hull_meshes.push_back(no_faces);
  auto textures = std::make_shared<HullTextures>();
  textures->emplace("content/ship/hull.mfm", solid(2, 2, {255, 255, 255, 255}));
  ship.hull_textures = textures;
  auto composite = std::make_shared<quillhaven::armor_common::ship_loading::ComposedCamo>();
  // The key is what material_key makes of "other\\deck.mfm". No diffuse texture exists for that
  // path, so this part depends on the camouflage alone.
  composite->textures.insert_or_assign("deck", mx::CompositedCamo{false, {2, 2, 0.5F, 0}, solid(2, 2, {0, 0, 0, 255})});
  ship.camo_composite = composite;

  EXPECT_TRUE(build_hull_parts(ship, {}, false).empty()) << "an empty map shows no part";

  const std::unordered_map<std::string, bool> shown = {
      {"plain", true}, {"textured", true}, {"hidden", false}, {"camo only", true}, {"no faces", true}};
  // Parts keep the order of the meshes, with "hidden" and "no faces" left out, so index 2 is "camo
  // only".
  const auto parts = build_hull_parts(ship, shown, false);
  ASSERT_EQ(parts.size(), 3U);
  EXPECT_EQ(parts[0].name, "plain");
  // The triangle 0, 1, 7 is dropped as a whole, because the mesh has just three vertices.
  EXPECT_EQ(parts[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_FALSE(parts[0].textured);
  EXPECT_FLOAT_EQ(parts[0].vertices[1].color[0], 0.2F) << "vertex colours doubled";
  EXPECT_FLOAT_EQ(parts[0].vertices[1].color[3], 0.7F);
  EXPECT_EQ(parts[0].vertices[1].position, (std::array<float, 3>{10, 0, -1})) << "placed by its mount";
  // The given normal (0, 0, 2) turns to (2, 0, 0) and is then scaled to length 1. The mount's
  // shift of 10 must not enter into it.
  EXPECT_NEAR(parts[0].vertices[0].normal[0], 1, 1e-6) << "turned and normalised";
  EXPECT_EQ(parts[0].vertices[2].normal, (std::array<float, 3>{0, 1, 0})) << "no normal given: up, then turned";

  EXPECT_TRUE(parts[1].textured);
  EXPECT_EQ(parts[1].texture_path, "content/ship/hull.mfm");
  EXPECT_NE(parts[1].diffuse, nullptr);
  EXPECT_EQ(parts[1].camo, nullptr);
  EXPECT_FLOAT_EQ(parts[1].vertices[0].color[0], 1.0F) << "a white texture needs no gain";
  EXPECT_EQ(parts[1].vertices[2].uv, (std::array<float, 2>{0, 1}));

  EXPECT_TRUE(parts[2].textured) << "a camouflage alone textures the part";
  ASSERT_NE(parts[2].camo, nullptr);
  EXPECT_EQ(parts[2].camo->uv_transform.scale_u, 2);
  // The camouflage is opaque black, so its luminance is floored and the gain reaches its cap of 4.
  EXPECT_FLOAT_EQ(parts[2].vertices[0].color[0], 4.0F);

  for (const auto& part : build_hull_parts(ship, shown, true)) {
    EXPECT_TRUE(part.opaque);
    for (const auto& v : part.vertices) EXPECT_EQ(v.color[3], 1.0F);
  }

  // Texture coordinates that do not match the vertices: untextured, in the default colour.
  ship.hull_meshes[1].uvs.pop_back();
  // Two coordinates for three vertices cannot be matched up, so the texture is given up although
  // the material still has one. The part itself stays, which is why it is still found at index 1.
  EXPECT_EQ(build_hull_parts(ship, shown, false)[1].vertices[0].color, (std::array<float, 4>{1.2F, 1.2F, 1.3F, 0.7F}));
}

}  // namespace
