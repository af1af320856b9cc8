// Ships drawn with the 3D viewport's GPU objects on a real OpenGL context (Mesa's llvmpipe under Xvfb):
// meshes uploaded with their placements, seen from the front, the side and above, written as PNGs.
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/hull_meshes.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "gpu_window.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/viewport_3d/mesh_upload.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven/viewport_3d/shading.hpp"

#include "qh_test_paths/paths.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::viewport_3d;

constexpr std::array<float, 4> kClear = {0.05F, 0.06F, 0.08F, 1.0F};

Vec3 transform_point(const Mat4& m, const Vec3& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      out[col * 4 + row] = sum;
    }
  }
  return out;
}

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Bounds {
  Vec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vec3 max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
           std::numeric_limits<float>::lowest()};
  bool empty() const { return min[0] > max[0]; }
  void add(const Vec3& p) {
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], p[k]);
      max[k] = std::max(max[k], p[k]);
    }
  }
};

// One uploaded mesh and where it sits (the mesh's placement; identity for the hull's own meshes).
struct SceneMesh {
  GpuMesh gpu;
  Mat4 model = kIdentity;
};

struct Scene {
  std::vector<SceneMesh> meshes;
  Bounds bounds;
  // Distinct colours of the vertices uploaded, for the checks of what shows.
  std::vector<Vec4> colours;

  // `opaque` draws every colour at full alpha, so that a picture drawn unlit shows the colours exactly.
  void add(const MeshAttributesView& mesh, const std::optional<Mat4>& mount, const Vec4& fallback,
           bool opaque = false) {
    std::vector<Vertex> vertices = triangle_vertices(mesh, fallback);
    const Mat4 model = mount.value_or(kIdentity);
    for (Vertex& v : vertices) {
      if (opaque) v.color[3] = 1.0F;
      bounds.add(transform_point(model, v.position));
      if (std::ranges::find(colours, v.color) == colours.end()) colours.push_back(v.color);
    }
    meshes.push_back({upload_mesh(vertices), model});
  }
};

// A view along one axis: the camera looks along `forward` with `up` at the top of the picture.
struct ViewDesc {
  const char* name;
  Vec3 forward;
  Vec3 up;
};

// Mesh axes: x across the ship, y up, the bow towards +z. The bow points right in the side and top views.
constexpr ViewDesc kViews[] = {
    {"front", {0, 0, -1}, {0, 1, 0}},
    {"side", {1, 0, 0}, {0, 1, 0}},
    {"top", {0, -1, 0}, {1, 0, 0}},
};

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct Framing {
  Mat4 view = kIdentity;
  Mat4 projection = kIdentity;
  int width = 0;
  int height = 0;
};

// An orthographic camera that fits the bounds, the picture's longer side `long_side` pixels.
Framing frame_bounds(const Bounds& bounds, const ViewDesc& desc, int long_side) {
  const Vec3 right = cross(desc.forward, desc.up);
  const Vec3 centre{(bounds.min[0] + bounds.max[0]) / 2, (bounds.min[1] + bounds.max[1]) / 2,
                    (bounds.min[2] + bounds.max[2]) / 2};
  float half_right = 0;
  float half_up = 0;
  float radius = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 p{corner & 1 ? bounds.max[0] : bounds.min[0], corner & 2 ? bounds.max[1] : bounds.min[1],
                 corner & 4 ? bounds.max[2] : bounds.min[2]};
    const Vec3 d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    half_right = std::max(half_right, std::abs(dot(d, right)));
    half_up = std::max(half_up, std::abs(dot(d, desc.up)));
    radius = std::max(radius, std::sqrt(dot(d, d)));
  }
  half_right = std::max(half_right, 1e-3F);
  half_up = std::max(half_up, 1e-3F);
  radius = std::max(radius, 1e-3F);
  Framing f;
  if (half_right >= half_up) {
    f.width = long_side;
    f.height = std::max(96, static_cast<int>(std::lround(long_side * half_up / half_right)));
  } else {
    f.height = long_side;
    f.width = std::max(96, static_cast<int>(std::lround(long_side * half_right / half_up)));
  }
  // Pixels per unit, with a margin, the same across and up.
  const float scale = 0.92F * std::min(f.width / (2 * half_right), f.height / (2 * half_up));
  const float distance = 2 * radius;
  const Vec3 eye{centre[0] - desc.forward[0] * distance, centre[1] - desc.forward[1] * distance,
                 centre[2] - desc.forward[2] * distance};
  f.view = {right[0], desc.up[0], -desc.forward[0], 0, right[1],         desc.up[1],         -desc.forward[1],       0,
            right[2], desc.up[2], -desc.forward[2], 0, -dot(right, eye), -dot(desc.up, eye), dot(desc.forward, eye), 1};
  // Depth 0 at the near plane, 1 at the far one, as the shader expects.
  const float near_plane = distance - radius * 1.05F;
  const float far_plane = distance + radius * 1.05F;
  f.projection = kIdentity;
  f.projection[0] = 2 * scale / static_cast<float>(f.width);
  f.projection[5] = 2 * scale / static_cast<float>(f.height);
  f.projection[10] = -1 / (far_plane - near_plane);
  f.projection[14] = -near_plane / (far_plane - near_plane);
  return f;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // top row first
  std::array<std::uint8_t, 4> at(int x, int y) const {
    const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

// Draws the scene lit (for looking at) or unlit (each pixel the stored form of its vertex colour).
std::unique_ptr<OffscreenTarget> draw_scene(const Viewport3dRenderer& renderer, const Scene& scene,
                                            const Framing& framing, bool lit) {
  auto target = OffscreenTarget::create(framing.width, framing.height);
  if (target == nullptr) return nullptr;
  target->begin(kClear);
  renderer.pipeline.bind();
  renderer.fallback_texture_bg.bind();
  for (const SceneMesh& mesh : scene.meshes) {
    Uniforms u;
    u.model_view = multiply(framing.view, mesh.model);
    u.mvp = multiply(framing.projection, u.model_view);
    // A key light from above, to the right and in front of the camera, so that faces along each axis differ.
    u.light_dir = {0.5F, 0.8F, 0.35F, lit ? 1.0F : 0.0F};
    u.flat_color = {0.12F, 0.12F, 0.14F, 1.0F};
    u.key_color = {0.9F, 0.88F, 0.84F, 1.0F};
    u.params = {0.15F, 2.0F, 0.2F, 24.0F};
    const SharedGl uniforms = create_uniform_buffer(&u, sizeof u);
    glBindBufferBase(GL_UNIFORM_BUFFER, kUniformsBindingPoint, uniforms->name);
    mesh.gpu.draw();
  }
  target->end();
  return target;
}

Picture read_picture(const OffscreenTarget& target) {
  Picture out{target.width(), target.height(), target.read_pixels()};
  // The target's rows come bottom first; the PNG wants the top first.
  const std::size_t row = static_cast<std::size_t>(out.width) * 4;
  for (int y = 0; y < out.height / 2; ++y) {
    std::swap_ranges(out.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                     out.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     out.rgba.begin() + static_cast<std::ptrdiff_t>((out.height - 1 - y) * row));
  }
  return out;
}

Picture render(const Viewport3dRenderer& renderer, const Scene& scene, const Framing& framing, bool lit) {
  const auto target = draw_scene(renderer, scene, framing, lit);
  return target ? read_picture(*target) : Picture{};
}

std::array<std::uint8_t, 4> stored_clear() {
  return {srgb_byte(kClear[0]), srgb_byte(kClear[1]), srgb_byte(kClear[2]), 255};
}

// The share of pixels that differ from the clear colour.
double covered_share(const Picture& picture) {
  const auto clear = stored_clear();
  std::size_t covered = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto p = picture.at(x, y);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - clear[c]) > 2) {
          ++covered;
          break;
        }
      }
    }
  }
  return picture.width == 0 ? 0.0 : static_cast<double>(covered) / (picture.width * picture.height);
}

// The GPU may round a channel's stored byte the other way.
bool near_bytes(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > 1) return false;
  }
  return true;
}

// Pixels showing the stored form of an opaque colour drawn unlit.
std::size_t pixels_of(const Picture& picture, const Vec4& colour) {
  const std::array<std::uint8_t, 3> want{srgb_byte(colour[0]), srgb_byte(colour[1]), srgb_byte(colour[2])};
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
    if (near_bytes({picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]}, want)) ++count;
  }
  return count;
}

void save(const Picture& picture, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  app::shell::Screenshot shot{picture.width, picture.height, picture.rgba};
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, path, error)) << error;
}

class ShipViews : public qh_test::GpuWindowTest<1000, 720> {
 protected:
  void SetUp() override {
    ASSERT_NE(window, nullptr);
    ASSERT_NE(renderer, nullptr);
  }
};

// An axis-aligned box as separate attribute lists, the way the ship's meshes come: 24 vertices, 36 indices.
struct BoxMesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec4> colors;
  std::vector<std::uint32_t> indices;
  MeshAttributesView view() const { return {positions, normals, {}, colors, indices}; }
};

BoxMesh box(const Vec3& centre, const Vec3& half, const Vec4& colour) {
  BoxMesh out;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0F, 1.0F}) {
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      const auto first = static_cast<std::uint32_t>(out.positions.size());
      for (auto [a, b] : {std::pair{-1.0F, -1.0F}, {1.0F, -1.0F}, {1.0F, 1.0F}, {-1.0F, 1.0F}}) {
        Vec3 p = centre;
        p[axis] += sign * half[axis];
        p[u] += a * half[u];
        p[v] += b * half[v];
        Vec3 n{};
        n[axis] = sign;
        out.positions.push_back(p);
        out.normals.push_back(n);
        out.colors.push_back(colour);
      }
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) out.indices.push_back(first + k);
    }
  }
  return out;
}

// Where a colour's pixels lie on average, in pixels from the top left; none when it does not show.
std::optional<std::array<double, 2>> centroid_of(const Picture& picture, const Vec4& colour) {
  const std::array<std::uint8_t, 3> want{srgb_byte(colour[0]), srgb_byte(colour[1]), srgb_byte(colour[2])};
  double sx = 0;
  double sy = 0;
  std::size_t count = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto p = picture.at(x, y);
      if (near_bytes({p[0], p[1], p[2]}, want)) {
        sx += x;
        sy += y;
        ++count;
      }
    }
  }
  if (count == 0) return std::nullopt;
  return std::array<double, 2>{sx / static_cast<double>(count), sy / static_cast<double>(count)};
}

// A long grey hull at the origin and a red turret placed by its mount forward of the middle and on the
// starboard side: the views show the turret where its mount puts it, bow to the right.
TEST_F(ShipViews, MountsPlaceMeshesInEveryView) {
  const Vec4 grey{0.5F, 0.5F, 0.5F, 1.0F};
  const Vec4 red{0.9F, 0.1F, 0.1F, 1.0F};
  Scene scene;
  const BoxMesh hull = box({0, 0, 0}, {1, 1, 6}, grey);
  const BoxMesh turret = box({0, 0, 0}, {0.5F, 0.5F, 0.5F}, red);
  scene.add(hull.view(), std::nullopt, grey);
  Mat4 mount = kIdentity;
  mount[12] = 0.5F;  // across, to +x
  mount[13] = 1.5F;  // above the deck
  mount[14] = 3.0F;  // towards the bow
  scene.add(turret.view(), mount, red);

  struct Expect {
    const char* view;
    int right;  // -1, 0 or +1: where the turret lies against the picture's middle
    int down;
  };
  // front: +x shows right, up shows up; side: bow right; top: bow right, +x up.
  const Expect expected[] = {{"front", 1, -1}, {"side", 1, -1}, {"top", 1, -1}};
  const auto dir = qh_test_paths::binary_dir() / "ship-views" / "hand-built";
  for (std::size_t k = 0; k < std::size(kViews); ++k) {
    SCOPED_TRACE(kViews[k].name);
    const Framing framing = frame_bounds(scene.bounds, kViews[k], 320);
    save(render(*renderer, scene, framing, true), dir / (std::string(kViews[k].name) + ".png"));
    const Picture flat = render(*renderer, scene, framing, false);
    const auto at = centroid_of(flat, red);
    ASSERT_TRUE(at.has_value());
    const double dx = (*at)[0] - flat.width / 2.0;
    const double dy = (*at)[1] - flat.height / 2.0;
    const auto sign = [](double d) { return std::abs(d) < 2.0 ? 0 : (d > 0 ? 1 : -1); };
    EXPECT_EQ(sign(dx), expected[k].right) << dx;
    EXPECT_EQ(sign(dy), expected[k].down) << dy;
    EXPECT_GT(pixels_of(flat, grey), 50u);
    EXPECT_GT(covered_share(flat), 0.2);
  }
}

// Front view on the left, side and top views beside it, each framebuffer drawn with v flipped.
void show_in_window(app::shell::Window& window, const std::vector<std::unique_ptr<OffscreenTarget>>& targets,
                    const std::filesystem::path& path) {
  const auto image = [](const OffscreenTarget& target, float scale) {
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(target.texture())),
                 ImVec2(static_cast<float>(target.width()) * scale, static_cast<float>(target.height()) * scale),
                 ImVec2(0, 1), ImVec2(1, 0));
  };
  app::shell::Screenshot shot;
  for (int frame = 0; frame < 3; ++frame) {
    window.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(10, 10));
          ImGui::Begin("Ship views", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
          image(*targets[0], 0.5F);
          ImGui::SameLine();
          ImGui::BeginGroup();
          image(*targets[1], 1.0F);
          image(*targets[2], 1.0F);
          ImGui::EndGroup();
          ImGui::End();
        },
        frame == 2 ? &shot : nullptr);
  }
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, path, error)) << error;
}

namespace mx = dovuzeruro::model_export;
namespace gp = dovuzeruro::game_params;

bool is_turret(mx::MeshCategory category) {
  return category != mx::MeshCategory::Hull && category != mx::MeshCategory::Misc &&
         category != mx::MeshCategory::Armor;
}

std::optional<Mat4> placement(const std::optional<mx::MountInfo>& mount) {
  if (!mount) return std::nullopt;
  return mount->transform;
}

// The turret's name in "{part} [{turret}]": the text inside the first "[" and the last "]".
std::string bracketed(const std::string& name) {
  const auto open = name.find('[');
  const auto close = name.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return name.substr(open + 1, close - open - 1);
}

void placed_bounds(Bounds& bounds, const std::vector<mx::Vec3>& positions, const std::optional<mx::MountInfo>& mount) {
  const Mat4 model = placement(mount).value_or(kIdentity);
  for (const mx::Vec3& p : positions) bounds.add(transform_point(model, p));
}

void add_hull_mesh(Scene& scene, const mx::HullMesh& mesh, const Vec4& fallback) {
  scene.add({mesh.positions, mesh.normals, mesh.uvs, mesh.colors, mesh.indices}, placement(mesh.mount), fallback);
}

void add_armor_mesh(Scene& scene, const mx::InteractiveArmorMesh& mesh, bool opaque) {
  scene.add({mesh.positions, mesh.normals, {}, mesh.colors, mesh.indices}, placement(mesh.mount), {1, 0, 1, 1}, opaque);
}

// Every ship of the sample installation, assembled as the armor viewer loads it: its hull meshes drawn in
// their albedo colours with turrets and small parts on their mounts, its armor in thickness colours.
TEST_F(ShipViews, SampleShipsWithTheirTurretsAndArmor) {
  const auto& root = qh_test_paths::sample_dir();
  const auto builds = dovuzeruro::data::find_game_builds(root);
  ASSERT_TRUE(builds && !builds->empty());
  const auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
  ASSERT_TRUE(vfs) << vfs.error().to_string();
  auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
  ASSERT_TRUE(provider) << provider.error().to_string();
  const auto assets = mx::load_assets_bin(*vfs, *provider);
  ASSERT_TRUE(assets) << assets.error().to_string();

  std::size_t ships = 0;
  for (const gp::SharedParam& param : (*provider)->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    if (vehicle == nullptr || !vehicle->model_path) continue;
    SCOPED_TRACE(param->index);
    ++ships;
    const auto model = mx::load_ship_model(**assets, *vehicle, {});
    ASSERT_TRUE(model) << model.error().to_string();
    const auto meshes = mx::build_hull_meshes(*model);
    ASSERT_TRUE(meshes) << meshes.error().to_string();
    const auto armor = mx::build_interactive_armor(*model);
    ASSERT_TRUE(armor) << armor.error().to_string();

    std::size_t hull = 0;
    std::size_t turrets_off_origin = 0;
    std::size_t coloured = 0;
    for (const mx::HullMesh& mesh : *meshes) {
      if (mesh.category == mx::MeshCategory::Hull) ++hull;
      if (is_turret(mesh.category) && mesh.mount) {
        const auto& t = mesh.mount->transform;
        if (std::hypot(t[12], t[13], t[14]) > 0.1F) ++turrets_off_origin;
      }
      if (!mesh.colors.empty()) ++coloured;
    }
    EXPECT_GT(hull, 0u);
    EXPECT_GT(turrets_off_origin, 0u) << "no turret mesh placed away from the ship's origin";
    EXPECT_GT(coloured, 0u) << "no mesh took colours from its albedo texture";
    ASSERT_FALSE(armor->empty());

    // A turret's armor sits where its meshes are: the middle of the placed armor lies inside the box of
    // the turret's placed meshes, which a placement flipped the wrong way round would move elsewhere.
    std::map<std::string, Bounds> turret_meshes;
    for (const mx::HullMesh& mesh : *meshes) {
      if (is_turret(mesh.category)) placed_bounds(turret_meshes[bracketed(mesh.name)], mesh.positions, mesh.mount);
    }
    std::size_t turret_armor = 0;
    for (const mx::InteractiveArmorMesh& mesh : *armor) {
      if (!mesh.mount) continue;
      const auto found = turret_meshes.find(bracketed(mesh.name));
      if (found == turret_meshes.end() || found->second.empty()) continue;
      ++turret_armor;
      Bounds plates_box;
      placed_bounds(plates_box, mesh.positions, mesh.mount);
      const Bounds& box = found->second;
      for (int k = 0; k < 3; ++k) {
        const float middle = (plates_box.min[k] + plates_box.max[k]) / 2;
        const float slack = 0.05F * (box.max[k] - box.min[k]) + 1e-3F;
        EXPECT_GE(middle, box.min[k] - slack) << mesh.name << " axis " << k;
        EXPECT_LE(middle, box.max[k] + slack) << mesh.name << " axis " << k;
      }
    }
    EXPECT_GT(turret_armor, 0u) << "no turret armor to compare with its meshes";

    Scene visible;
    for (const mx::HullMesh& mesh : *meshes) add_hull_mesh(visible, mesh, {0.6F, 0.6F, 0.6F, 1.0F});
    Scene plates;
    Scene opaque_plates;
    for (const mx::InteractiveArmorMesh& mesh : *armor) {
      add_armor_mesh(plates, mesh, false);
      add_armor_mesh(opaque_plates, mesh, true);
    }
    // Both pictures of a view share one framing, so model and armor can be laid over each other.
    Bounds bounds = visible.bounds;
    bounds.add(plates.bounds.min);
    bounds.add(plates.bounds.max);
    ASSERT_FALSE(bounds.empty());

    const auto dir = qh_test_paths::binary_dir() / "ship-views" / model->names.ship_dir;
    std::vector<std::unique_ptr<OffscreenTarget>> shown_targets;
    for (const ViewDesc& desc : kViews) {
      SCOPED_TRACE(desc.name);
      const Framing framing = frame_bounds(bounds, desc, 640);
      auto model_target = draw_scene(*renderer, visible, framing, true);
      ASSERT_NE(model_target, nullptr);
      const Picture model_picture = read_picture(*model_target);
      const Picture armor_picture = render(*renderer, plates, framing, true);
      shown_targets.push_back(std::move(model_target));
      save(model_picture, dir / ("model_" + std::string(desc.name) + ".png"));
      save(armor_picture, dir / ("armor_" + std::string(desc.name) + ".png"));
      EXPECT_GT(covered_share(model_picture), 0.05);
      EXPECT_GT(covered_share(armor_picture), 0.05);
    }

    // The first ship also as the viewport shows it: the framebuffer textures in a GUI window.
    if (ships == 1) show_in_window(*window, shown_targets, dir / "window.png");

    // Drawn unlit and opaque, the plates show their thickness colours as they are: more than one of them
    // covers a fair patch of the side view.
    const Picture flat = render(*renderer, opaque_plates, frame_bounds(bounds, kViews[1], 640), false);
    std::size_t shown = 0;
    for (const Vec4& colour : opaque_plates.colours) {
      if (pixels_of(flat, {colour[0], colour[1], colour[2], 1.0F}) > 40) ++shown;
    }
    EXPECT_GE(shown, 2u) << "of " << opaque_plates.colours.size() << " thickness colours";
  }
  EXPECT_GT(ships, 0u);
}

}  // namespace
