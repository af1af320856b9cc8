#pragma once
// One 3D viewport of an armor pane: its orbit camera, the meshes uploaded into it (with CPU copies of the
// pickable ones), its lighting and the off-screen targets of its last render. Touched on the GUI thread
// only; every change of camera, meshes or lighting sets `needs_redraw`.

#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/viewport_3d/geometry.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quillhaven::viewport_3d {

using MeshId = std::uint64_t;

// The pipeline a mesh is drawn with.
enum class RenderLayer : std::uint32_t { Normal = 0, NoDepthWrite = 1, Overlay = 2 };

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
};

// What ray picking tests of a pickable mesh.
struct PickMesh {
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> indices;
};

struct Viewport3d {
  std::unique_ptr<OffscreenTarget> target;  // of the last render, with its size
  OrbitCamera camera;                       // its `snap` is the running camera animation
  std::unordered_map<MeshId, ViewportMesh> meshes;
  std::unordered_map<MeshId, PickMesh> pick_meshes;
  MeshId next_mesh_id = 0;
  std::array<double, 4> background{0.12, 0.12, 0.18, 1.0};
  armor_viewer::LightingSettings lighting;
  float roll = 0;  // radians
  float tilt = 0;  // radians, the model's second rotation
  GizmoState gizmo;
  bool needs_redraw = true;

  static Viewport3d create() { return Viewport3d{}; }
};

}  // namespace quillhaven::viewport_3d
