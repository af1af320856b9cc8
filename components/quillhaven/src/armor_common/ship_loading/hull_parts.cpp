/*
 * Builds drawable hull parts from a loaded ship: filtered triangles, vertices moved to their
 * mount, texture pointers and vertex colours. build_hull_parts walks the hull meshes and asks
 * hull_brightness_gain for the factor that lightens a textured part, computed once per part from a
 * sample of its pixels. The parts point into the ship's texture maps and do not own them, so those
 * maps must outlive the parts.
 */
#include "quillhaven/armor_common/ship_loading/hull_parts.hpp"

#include "dovuzeruro/models/mat4.hpp"
#include "quillhaven/armor_common/ship_loading/camo.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::armor_common::ship_loading {

namespace mx = dovuzeruro::model_export;

namespace {

// One pixel in 37 is read: a 1024 by 1024 texture gives 28340 samples. The odd step also moves the
// sampled column from row to row in textures with power-of-two widths.
constexpr std::size_t kSampleStride = 37;

// Rec. 709 weights on 0 to 255 channels. They add up to 1, so white gives 1.0.
float luminance_of(float r, float g, float b) { return (0.2126F * r + 0.7152F * g + 0.0722F * b) / 255.0F; }

// Guards the raw indexing in hull_brightness_gain: four bytes per pixel must really be there. The
// cast makes the product size_t wide before it can overflow.
bool has_pixels(const armor_viewer_state::HullTexture& image) {
  return image.width > 0 && image.height > 0 &&
         image.rgba.size() >= static_cast<std::size_t>(image.width) * image.height * 4;
}

}  // namespace

// Finds the 95th percentile of luminance and returns the factor that would bring it to 0.85, held
// between 1 and 4. A bright pixel at 0.5 gives 1.7, one at 0.9 gives 1, and one at 0.2 would give
// 4.25 and is cut to 4.
float hull_brightness_gain(const armor_viewer_state::HullTexture* diffuse,
                           const armor_viewer_state::HullTexture* camo) {
  std::vector<float> values;
  const bool have_diffuse = diffuse != nullptr && has_pixels(*diffuse);
  if (camo != nullptr && has_pixels(*camo)) {
    const std::size_t w = camo->width, h = camo->height;
    for (std::size_t k = 0; k < w * h; k += kSampleStride) {
      const std::size_t x = k % w, y = k / w;
      const std::uint8_t* c = &camo->rgba[k * 4];
      const float a = c[3] / 255.0F;
      // The camouflage is blended over the diffuse by its alpha, or over white when there is no
      // usable diffuse.
      float background[3] = {255, 255, 255};
      if (have_diffuse) {
        const std::size_t dw = diffuse->width, dh = diffuse->height;
        // Maps to the nearest diffuse pixel by proportion, as the two images may differ in size: x
        // = 512 of 1024 reads column 128 of 256.
        const std::size_t dx = std::min(dw - 1, dw * x / w), dy = std::min(dh - 1, dh * y / h);
        const std::uint8_t* d = &diffuse->rgba[(dy * dw + dx) * 4];
        background[0] = d[0];
        background[1] = d[1];
        background[2] = d[2];
      }
      values.push_back(luminance_of(c[0] * a + background[0] * (1 - a), c[1] * a + background[1] * (1 - a),
                                    c[2] * a + background[2] * (1 - a)));
    }
  } else if (have_diffuse) {
    const std::size_t pixels = static_cast<std::size_t>(diffuse->width) * diffuse->height;
    for (std::size_t k = 0; k < pixels; k += kSampleStride) {
      const std::uint8_t* d = &diffuse->rgba[k * 4];
      values.push_back(luminance_of(d[0], d[1], d[2]));
    }
  }
  if (values.empty()) return 3.5F;
  std::sort(values.begin(), values.end());
  const float v = values[std::min(values.size() - 1, values.size() * 95 / 100)];
  // The floor of 0.05 keeps a black texture from dividing by zero.
  return std::min(4.0F, std::max(1.0F, 0.85F / std::max(v, 0.05F)));
}

std::vector<HullPart> build_hull_parts(const armor_viewer_state::LoadedArmorShip& ship,
                                       const std::unordered_map<std::string, bool>& visibility, bool opaque) {
  std::vector<HullPart> parts;
  const float alpha = opaque ? 1.0F : 0.7F;
  for (const mx::HullMesh& mesh : ship.hull_meshes) {
    const auto shown = visibility.find(mesh.name);
    // A name missing from the map counts as hidden.
    if (shown == visibility.end() || !shown->second) continue;
    const std::size_t count = mesh.positions.size();
    HullPart part;
    part.name = mesh.name;
    part.opaque = opaque;
    // Leftover indices that do not fill a triangle are ignored, and a triangle with an index past
    // the positions is dropped whole.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const auto a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
      if (a >= count || b >= count || c >= count) continue;
      part.indices.insert(part.indices.end(), {a, b, c});
    }
    if (part.indices.empty()) continue;

    const bool has_uvs = mesh.uvs.size() == count;
    if (has_uvs && mesh.material_path) {
      if (ship.hull_textures) {
        if (const auto found = ship.hull_textures->find(*mesh.material_path); found != ship.hull_textures->end()) {
          part.diffuse = &found->second;
        }
      }
      if (ship.camo_composite) {
        const auto key = material_key(*mesh.material_path);
        // The diffuse is found by full path, the composite by the shortened key that
        // decode_camouflage used for its map.
        if (const auto found = ship.camo_composite->textures.find(key); found != ship.camo_composite->textures.end()) {
          part.camo = &found->second;
        }
      }
      part.textured = part.diffuse != nullptr || part.camo != nullptr;
      if (part.textured) part.texture_path = *mesh.material_path;
    }
    const float gain = part.textured ? hull_brightness_gain(part.diffuse, part.camo ? &part.camo->image : nullptr) : 0;
    const bool vertex_colours = mesh.colors.size() == count;

    part.vertices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto& v = part.vertices[i];
      std::array<float, 3> p = mesh.positions[i];
      std::array<float, 3> n = i < mesh.normals.size() ? mesh.normals[i] : std::array<float, 3>{0, 1, 0};
      if (mesh.mount) {
        const auto& m = mesh.mount->transform;
        p = dovuzeruro::models::mat4_transform_point(m, p);
        // Only the 3 by 3 part of the column-major matrix turns the normal, since translation must
        // not affect a direction. Scaling changes its length, hence the normalisation; a vanishing
        // normal becomes zero.
        const std::array<float, 3> r = {m[0] * n[0] + m[4] * n[1] + m[8] * n[2],
                                        m[1] * n[0] + m[5] * n[1] + m[9] * n[2],
                                        m[2] * n[0] + m[6] * n[1] + m[10] * n[2]};
        const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        n = length < 1e-10F ? std::array<float, 3>{0, 0, 0}
                            : std::array<float, 3>{r[0] / length, r[1] / length, r[2] / length};
      }
      v.position = p;
      v.normal = n;
      v.uv = has_uvs ? std::array<float, 2>{mesh.uvs[i][0], mesh.uvs[i][1]} : std::array<float, 2>{0, 0};
      if (part.textured) {
        v.color = {gain, gain, gain, alpha};
      } else if (vertex_colours) {
        // Vertex colours are doubled, so 0.5 comes out as 1.0.
        v.color = {2 * mesh.colors[i][0], 2 * mesh.colors[i][1], 2 * mesh.colors[i][2], alpha};
      } else {
        v.color = {1.2F, 1.2F, 1.3F, alpha};
      }
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace quillhaven::armor_common::ship_loading
