#pragma once
// One 3D viewport of an armor pane: its orbit camera, the meshes uploaded into it (with CPU copies of the
// pickable ones), its lighting and model rotation and the off-screen targets of its last render. The
// uploads and the renderer need the GPU context current (GUI thread); everything else is plain data.

#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/viewport_3d/geometry.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven/viewport_3d/shading.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillhaven::viewport_3d {

using ViewportVertex = Vertex;
using MeshId = std::uint64_t;

// A mesh under construction on the CPU.
struct LineMesh {
  std::vector<ViewportVertex> vertices;
  std::vector<std::uint32_t> indices;
  bool empty() const { return indices.empty() || vertices.empty(); }
};

// Which pipeline draws a mesh: Normal is opaque, NoDepthWrite translucent, Overlay on top of all.
enum class RenderLayer : std::uint32_t { Normal = 0, NoDepthWrite = 1, Overlay = 2 };
using MeshKind = RenderLayer;

struct ViewportMesh {
  SharedGl vertex_buffer;
  SharedGl index_buffer;
  SharedGl vertex_array;
  std::uint32_t index_count = 0;
  RenderLayer layer = RenderLayer::Normal;
  bool visible = true;
  bool world_space = false;  // drawn without the model's roll
  bool lit = false;
  std::shared_ptr<const TextureBindGroup> texture;  // none: the renderer's fallback textures
  std::string vertex_label;
  std::string index_label;
};

// What ray picking tests of a pickable mesh, in model space.
struct PickMesh {
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> indices;
};

// The three uniform buffers, made on the first render.
struct ViewportUniformBuffers {
  SharedGl lit_model;
  SharedGl world;
  SharedGl unlit_model;
};

// Touched on the GUI thread only; every change of camera, meshes or lighting sets `needs_redraw`.
struct Viewport3d {
  std::unique_ptr<OffscreenTarget> target;  // of the last render
  std::uint32_t width = 0;                  // the target's size in pixels
  std::uint32_t height = 0;
  OrbitCamera camera;  // its `snap` is the running camera animation
  std::unordered_map<MeshId, ViewportMesh> meshes;
  std::unordered_map<MeshId, PickMesh> pick_meshes;
  std::optional<ViewportUniformBuffers> uniforms;
  MeshId next_mesh_id = 0;
  std::array<double, 4> background{0.12, 0.12, 0.18, 1.0};
  state::armor_viewer::LightingSettings lighting;
  float roll = 0;  // radians
  float tilt = 0;  // radians, the model's second rotation, about +Y
  GizmoState gizmo;
  bool needs_redraw = true;

  static Viewport3d create() { return Viewport3d{}; }
};

// The four uploads. Each takes the next mesh id, keeps the mesh visible and sets needs_redraw. A triangle
// naming a vertex past the list, or an incomplete last one, is left out.
MeshId add_pickable_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                         std::span<const std::uint32_t> indices, RenderLayer layer);
MeshId add_unpickable_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                           std::span<const std::uint32_t> indices, RenderLayer layer);
MeshId add_world_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                      std::span<const std::uint32_t> indices, RenderLayer layer);
MeshId add_textured_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                         std::span<const std::uint32_t> indices, RenderLayer layer,
                         std::shared_ptr<const TextureBindGroup> textures);
// An Overlay mesh, never pickable.
MeshId add_overlay_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                        std::span<const std::uint32_t> indices);

// Removes the mesh and its pick copy; an unknown id removes nothing. Sets needs_redraw either way.
void remove_viewport_mesh(Viewport3d& viewport, MeshId id);
void set_mesh_world_space(Viewport3d& viewport, MeshId id, bool world_space);
// Drops every mesh and pick copy.
void clear_viewport_meshes(Viewport3d& viewport);

// An RGBA image, 8 bits a channel, rows top to bottom.
struct RgbaImageView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> pixels;
};

struct CamoImage {
  RgbaImageView image;
  Vec4 uv_transform{1, 1, 0, 0};  // scale x, scale y, offset x, offset y
};

// An sRGB texture of the image; none when the image's bytes do not match its size or it is larger than
// the GPU takes.
[[nodiscard]] std::optional<GpuTexture> create_rgba_texture(std::string_view label, const RgbaImageView& image);

// The hull's textures as one group: the hull image, and the camouflage with its placement or the
// renderer's transparent no-camo texture. A hull image that cannot be made falls back to white.
[[nodiscard]] std::shared_ptr<const TextureBindGroup> upload_viewport_textures(const Viewport3dRenderer& renderer,
                                                                               const RgbaImageView& hull_image,
                                                                               const std::optional<CamoImage>& camo);

// The three uniform blocks of one render: lit model, world and unlit model.
struct FrameUniforms {
  Uniforms lit_model;
  Uniforms world;
  Uniforms unlit_model;
};
[[nodiscard]] FrameUniforms frame_uniforms(const Viewport3d& viewport, std::uint32_t width, std::uint32_t height);
// Ry(tilt) Rz(-roll); the identity when both are within 1e-6 of zero.
[[nodiscard]] Mat4 model_matrix(float roll, float tilt);

// The meshes a render draws, in drawing order: visible ones with indices, opaque first, overlays last.
[[nodiscard]] std::vector<MeshId> collect_visible_meshes(const Viewport3d& viewport);

// Renders when needs_redraw is set or the size changed; returns the texture to show (the same name across
// resizes), or none for a zero size or when the targets cannot be made.
std::optional<std::uint32_t> render_viewport_3d(Viewport3d& viewport, const Viewport3dRenderer& renderer,
                                                std::uint32_t width, std::uint32_t height);

// A size in points times the pixel ratio as pixels: truncated, NaN 0, at most the GPU's largest target.
[[nodiscard]] std::uint32_t render_size_pixels(float points, float pixels_per_point, std::uint32_t largest);

}  // namespace quillhaven::viewport_3d
