/*
 * Keeps the viewport's meshes and draws them into an offscreen texture when something has changed.
 * The add functions go through upload, which puts the geometry on the GPU, files it under a new id
 * and, for pickable meshes, keeps a copy for the CPU. render_viewport_3d fits the target to the
 * size, fills the uniform blocks, draws the visible meshes by layer and returns the resolved
 * texture. The mesh functions here set needs_redraw; code that changes the camera, lighting or
 * other fields directly has to set it too, or the previous picture is returned. Functions that
 * make, drop or draw GL objects need the context to be current.
 */
#include "quillhaven/viewport_3d/viewport.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillhaven::viewport_3d {

namespace {

using namespace vector_math;

auto log() { return krev_core::logging::get("quillhaven::viewport_3d"); }

// Radians per degree.
constexpr float kDegrees = 0.017453292F;

// The indices of the complete triangles whose corners all lie in the vertex list.
std::vector<std::uint32_t> checked_indices(std::span<const std::uint32_t> indices, std::size_t vertex_count) {
  std::vector<std::uint32_t> out;
  out.reserve(indices.size() - indices.size() % 3);
  // One or two indices left over at the end are dropped. The bound is written as t + 2 because
  // size() - 2 would wrap around for lists shorter than two.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    // An index past the end would make the GPU read outside the vertex buffer. The whole triangle
    // goes, as dropping one index would shift all later corners: with 4 vertices, {0, 1, 2, 2, 3,
    // 4} keeps {0, 1, 2}.
    if (indices[t] >= vertex_count || indices[t + 1] >= vertex_count || indices[t + 2] >= vertex_count) continue;
    out.insert(out.end(), {indices[t], indices[t + 1], indices[t + 2]});
  }
  return out;
}

// Copies the indices to the GPU without tying them to a vertex array; upload does that. An empty
// list makes an empty buffer, and its mesh is later skipped because its index count is 0.
SharedGl create_index_buffer(const std::vector<std::uint32_t>& indices) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  GLint previous_array = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous_array);
  // The element binding belongs to the bound vertex array; keep it off the caller's one.
  glBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
               indices.empty() ? nullptr : indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindVertexArray(static_cast<GLuint>(previous_array));
  return std::make_shared<const GlName>(buffer, GlName::Kind::Buffer);
}

// What sets the public add functions apart: the label prefixes, whether a copy is kept for
// picking, and whether the mesh ignores the model's roll and tilt.
struct UploadKind {
  const char* vertex_prefix;
  const char* index_prefix;
  bool pickable;
  bool world_space;
};

// The common path of the add functions. It filters the indices, creates the buffers and the vertex
// array, and stores the mesh under its id. A mesh with no valid triangle still gets an id and an
// entry, but it is not drawn.
MeshId upload(Viewport3d& viewport, std::span<const ViewportVertex> vertices, std::span<const std::uint32_t> indices,
              RenderLayer layer, const UploadKind& kind, std::shared_ptr<const TextureBindGroup> textures) {
  // Comes from a counter that only goes up, so an id still held for a removed mesh does not come
  // to mean a new one.
  const MeshId id = viewport.next_mesh_id++;
  const std::vector<std::uint32_t> checked = checked_indices(indices, vertices.size());
  ViewportMesh mesh;
  mesh.vertex_label = kind.vertex_prefix + std::to_string(id);
  mesh.index_label = kind.index_prefix + std::to_string(id);
  mesh.vertex_buffer = create_vertex_buffer(vertices.data(), vertices.size_bytes());
  mesh.index_buffer = create_index_buffer(checked);
  mesh.vertex_array = create_vertex_array(*mesh.vertex_buffer);
  GLint previous_array = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous_array);
  // The element buffer binding is stored in the bound vertex array. Recording it once here means
  // that drawing needs to bind only the vertex array, which then brings vertices and indices
  // along.
  glBindVertexArray(mesh.vertex_array->name);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.index_buffer->name);
  glBindVertexArray(static_cast<GLuint>(previous_array));
  mesh.texture = std::move(textures);
  mesh.index_count = static_cast<std::uint32_t>(std::min<std::size_t>(checked.size(), UINT32_MAX));
  mesh.layer = layer;
  mesh.world_space = kind.world_space;
  if (kind.pickable) {
    PickMesh pick;
    pick.positions.reserve(vertices.size());
    for (const ViewportVertex& v : vertices) pick.positions.push_back(v.position);
    // The filtered list is used here too, so picking sees the same triangles as drawing and its
    // indices stay within positions.
    pick.indices = checked;
    viewport.pick_meshes[id] = std::move(pick);
  }
  viewport.meshes[id] = std::move(mesh);
  viewport.needs_redraw = true;
  return id;
}

// Applies the upper 3 by 3 part of a column-major matrix and leaves out the translation in m[12]
// to m[14], which suits directions rather than points.
Vec3 rotate3(const Mat4& m, const Vec3& v) {
  return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
          m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
}

}  // namespace

// The one add function that also fills pick_meshes; the others make meshes that are drawn but have
// no entry there.
MeshId add_pickable_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                         std::span<const std::uint32_t> indices, RenderLayer layer) {
  return upload(viewport, vertices, indices, layer, {"viewport_3d_vb_", "viewport_3d_ib_", true, false}, nullptr);
}

MeshId add_unpickable_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                           std::span<const std::uint32_t> indices, RenderLayer layer) {
  return upload(viewport, vertices, indices, layer, {"viewport_3d_np_vb_", "viewport_3d_np_ib_", false, false},
                nullptr);
}

// The mesh is drawn with the view alone, so it stays put while the model rolls and tilts.
MeshId add_world_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                      std::span<const std::uint32_t> indices, RenderLayer layer) {
  return upload(viewport, vertices, indices, layer, {"viewport_3d_ws_vb_", "viewport_3d_ws_ib_", false, true}, nullptr);
}

// The mesh shares ownership of the texture group, so the caller may drop its own handle. A null
// group makes the mesh use the renderer's fallback textures.
MeshId add_textured_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                         std::span<const std::uint32_t> indices, RenderLayer layer,
                         std::shared_ptr<const TextureBindGroup> textures) {
  return upload(viewport, vertices, indices, layer, {"viewport_3d_tex_np_vb_", "viewport_3d_tex_np_ib_", false, false},
                std::move(textures));
}

MeshId add_overlay_mesh(Viewport3d& viewport, std::span<const ViewportVertex> vertices,
                        std::span<const std::uint32_t> indices) {
  return upload(viewport, vertices, indices, RenderLayer::Overlay,
                {"viewport_3d_overlay_vb_", "viewport_3d_overlay_ib_", false, false}, nullptr);
}

// An unknown id removes nothing but still asks for a redraw. Erasing the entry releases its GL
// handles, and the objects are deleted if no one else holds them.
void remove_viewport_mesh(Viewport3d& viewport, MeshId id) {
  viewport.meshes.erase(id);
  viewport.pick_meshes.erase(id);
  viewport.needs_redraw = true;
}

// Only changes which uniform block the mesh is drawn with; the buffers and the pick data stay as
// they are. An unknown id changes nothing and asks for no redraw.
void set_mesh_world_space(Viewport3d& viewport, MeshId id, bool world_space) {
  if (auto it = viewport.meshes.find(id); it != viewport.meshes.end()) {
    it->second.world_space = world_space;
    viewport.needs_redraw = true;
  }
}

// The id counter is not reset, so ids from before the clearing do not match meshes added later.
void clear_viewport_meshes(Viewport3d& viewport) {
  viewport.meshes.clear();
  viewport.pick_meshes.clear();
  viewport.needs_redraw = true;
}

// Checks the image before any GL object is made and returns nullopt, with a warning, if it cannot
// be used. On success the texture has one level with sRGB-encoded colour, and the caller's binding
// is restored.
std::optional<GpuTexture> create_rgba_texture(std::string_view label, const RgbaImageView& image) {
  // Computed in 64 bits because 40000 by 40000 pixels already need 6.4 billion bytes, more than 32
  // bits hold. Surplus bytes are accepted and not read.
  const std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.pixels.size() < expected) {
    log()->warn("A viewport texture's image does not match its size: width={} height={} bytes={}", image.width,
                image.height, image.pixels.size());
    return std::nullopt;
  }
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // Going over the limit would otherwise show up only as a GL error and a texture without storage.
  // It also keeps both sizes within the signed type that GL takes.
  if (image.width > static_cast<std::uint32_t>(largest) || image.height > static_cast<std::uint32_t>(largest)) {
    log()->warn("A viewport texture is larger than the GPU takes: width={} height={}", image.width, image.height);
    return std::nullopt;
  }
  TextureDescriptor descriptor = solid_texture_descriptor(label);
  descriptor.width = image.width;
  descriptor.height = image.height;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
               0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return GpuTexture{std::make_shared<const GlName>(texture, GlName::Kind::Texture), texture, descriptor};
}

// Returns a complete group in every case, so it can be bound without further checks: a hull image
// that is refused is replaced by the white fallback, and a camo that is absent or refused by the
// transparent one. The group shares the handles, which keeps the textures alive after the local
// objects are gone.
std::shared_ptr<const TextureBindGroup> upload_viewport_textures(const Viewport3dRenderer& renderer,
                                                                 const RgbaImageView& hull_image,
                                                                 const std::optional<CamoImage>& camo) {
  auto group = std::make_shared<TextureBindGroup>();
  group->label = "viewport_3d_texture_bg";
  group->sampler = renderer.default_sampler.sampler;
  const std::optional<GpuTexture> hull = create_rgba_texture("viewport_3d_hull_texture", hull_image);
  group->diffuse_texture = hull ? hull->texture : renderer.fallback_texture_bg.diffuse_texture;
  std::optional<GpuTexture> camo_texture;
  if (camo) camo_texture = create_rgba_texture("viewport_3d_camo_texture", camo->image);
  if (camo_texture) {
    group->camo_texture = camo_texture->texture;
    group->camo_params = create_uniform_buffer(camo->uv_transform.data(), kCamoParamsSize);
  } else {
    // Texture and UV block are replaced together, so a refused camo does not leave its own
    // transform behind.
    group->camo_texture = renderer.no_camo_texture.texture;
    group->camo_params = renderer.identity_camo_uv;
  }
  return group;
}

// Rolls about z first and then tilts about y; both angles are in radians. The roll turns clockwise
// seen from +z: a quarter turn takes the x axis to -y. Angles within 1e-6 of zero give the exact
// identity.
Mat4 model_matrix(float roll, float tilt) {
  if (std::abs(roll) <= 1e-6F && std::abs(tilt) <= 1e-6F) return kIdentity;
  const float cy = std::cos(tilt), sy = std::sin(tilt);
  const float cr = std::cos(roll), sr = std::sin(roll);
  // Rz(-roll): x' = cos r x + sin r y, y' = -sin r x + cos r y.
  const Mat4 rz = {cr, -sr, 0, 0, sr, cr, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Mat4 ry = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
  return multiply(ry, rz);
}

// Computes the three uniform blocks of a frame: lit and unlit meshes that follow the model, and
// meshes fixed in the world. They share colours and light direction and differ in their matrices
// and in the lighting switch.
FrameUniforms frame_uniforms(const Viewport3d& viewport, std::uint32_t width, std::uint32_t height) {
  const Mat4 model = model_matrix(viewport.roll, viewport.tilt);
  const Mat4 view = viewport.camera.view();
  const Mat4 projection =
      viewport.camera.projection(static_cast<float>(width) / static_cast<float>(std::max(height, 1U)));
  const state::armor_viewer::LightingSettings& light = viewport.lighting;
  const float az = light.azimuth_deg * kDegrees;
  const float el = light.elevation_deg * kDegrees;
  // Azimuth 0 at elevation 0 points along +z, azimuth 90 along +x, and elevation 90 straight up
  // along +y.
  const Vec3 world_light{std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
  // The light is fixed in the world, but the shader compares it with normals in view space, so the
  // view's rotation is applied. The model matrix stays out, so the light does not turn with the
  // model.
  const Vec3 rotated = rotate3(view, world_light);
  const Vec3 l = scale(rotated, 1.0F / std::max(length(rotated), 1e-6F));

  Uniforms base;
  base.flat_color = {light.flat_intensity * light.flat_color[0], light.flat_intensity * light.flat_color[1],
                     light.flat_intensity * light.flat_color[2], 0};
  base.key_color = {light.key_intensity * light.key_color[0], light.key_intensity * light.key_color[1],
                    light.key_intensity * light.key_color[2], 0};
  // The order is what the shader reads: x rim strength, y rim power, z specular strength, w
  // shininess.
  base.params = {light.rim_strength, light.rim_power, light.specular_strength, light.shininess};
  // The 0 in the fourth place means unlit, and all three blocks start that way. Only lit_model is
  // switched on below.
  base.light_dir = {l[0], l[1], l[2], 0};

  FrameUniforms out{base, base, base};
  const Mat4 model_view = multiply(view, model);
  out.lit_model.mvp = multiply(projection, model_view);
  out.lit_model.model_view = model_view;
  out.lit_model.light_dir[3] = light.enabled ? 1.0F : 0.0F;
  // Without the model matrix, so roll and tilt do not move these meshes.
  out.world.mvp = multiply(projection, view);
  out.world.model_view = view;
  out.unlit_model.mvp = out.lit_model.mvp;
  out.unlit_model.model_view = model_view;
  return out;
}

// Lists the ids in drawing order. Hidden meshes and those without indices are left out.
std::vector<MeshId> collect_visible_meshes(const Viewport3d& viewport) {
  std::vector<std::pair<std::uint32_t, MeshId>> drawn;
  for (const auto& [id, mesh] : viewport.meshes) {
    if (mesh.visible && mesh.index_count > 0) drawn.emplace_back(static_cast<std::uint32_t>(mesh.layer), id);
  }
  // Layers from 2 up count as equal, matching the choice of pipeline in render_viewport_3d. The
  // stable sort keeps the map's order within a group, so blended meshes do not swap places through
  // the sort.
  std::stable_sort(drawn.begin(), drawn.end(),
                   [](const auto& a, const auto& b) { return std::min(a.first, 2U) < std::min(b.first, 2U); });
  std::vector<MeshId> out;
  out.reserve(drawn.size());
  for (const auto& entry : drawn) out.push_back(entry.second);
  return out;
}

// Turns a size in points into pixels, such as 400 points at 1.5 pixels per point into 600, and
// caps it at the largest target size.
std::uint32_t render_size_pixels(float points, float pixels_per_point, std::uint32_t largest) {
  return std::min(krev_core::saturating_cast<std::uint32_t>(points * pixels_per_point), largest);
}

// Returns the name of the resolved texture, which stays owned by the viewport's target, or nullopt
// if a side is 0 or the target cannot be made. If neither size nor content has changed, it returns
// the existing texture without drawing.
std::optional<std::uint32_t> render_viewport_3d(Viewport3d& viewport, const Viewport3dRenderer& renderer,
                                                std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint32_t largest = renderer.largest_target_size;
  // Clamped before the comparison below, because viewport.width and height hold clamped values;
  // otherwise an oversized request would never match and would be drawn again on each call.
  width = std::min(width, largest);
  height = std::min(height, largest);
  if (viewport.target && viewport.width == width && viewport.height == height && !viewport.needs_redraw) {
    return viewport.target->texture();
  }
  if (!viewport.target || viewport.width != width || viewport.height != height) {
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (viewport.target) {
      // Leaves before the new size is stored, so the next call with this size tries again.
      if (!viewport.target->resize(w, h)) return std::nullopt;
    } else {
      viewport.target = OffscreenTarget::create(w, h);
      if (!viewport.target) return std::nullopt;
    }
    viewport.width = width;
    viewport.height = height;
    viewport.needs_redraw = true;
  }
  // Cleared only once a target of the right size exists, so a failure above leaves a pending
  // request standing.
  viewport.needs_redraw = false;

  const FrameUniforms blocks = frame_uniforms(viewport, width, height);
  // The buffers are made on the first frame and rewritten in place after that.
  if (viewport.uniforms) {
    write_uniform_buffer(*viewport.uniforms->lit_model, &blocks.lit_model, sizeof(Uniforms));
    write_uniform_buffer(*viewport.uniforms->world, &blocks.world, sizeof(Uniforms));
    write_uniform_buffer(*viewport.uniforms->unlit_model, &blocks.unlit_model, sizeof(Uniforms));
  } else {
    viewport.uniforms = ViewportUniformBuffers{create_uniform_buffer(&blocks.lit_model, sizeof(Uniforms)),
                                               create_uniform_buffer(&blocks.world, sizeof(Uniforms)),
                                               create_uniform_buffer(&blocks.unlit_model, sizeof(Uniforms))};
  }

  const auto& c = viewport.background;
  viewport.target->begin(
      {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3])});
  const RenderPipeline* pipelines[3] = {&renderer.pipeline, &renderer.pipeline_no_depth_write,
                                        &renderer.pipeline_overlay};
  // The positions must match the number chosen for each mesh below: 0 unlit, 1 lit, 2 world.
  const GlName* uniform_sets[3] = {viewport.uniforms->unlit_model.get(), viewport.uniforms->lit_model.get(),
                                   viewport.uniforms->world.get()};
  int bound_set = 0;
  glBindBufferBase(GL_UNIFORM_BUFFER, kUniformsBindingPoint, uniform_sets[0]->name);
  // Bound before the loop so that a first mesh without textures has something to sample.
  // own_textures records when a mesh has replaced this group, and only then is it bound again.
  renderer.fallback_texture_bg.bind();
  bool own_textures = false;
  const RenderPipeline* bound_pipeline = nullptr;
  for (const MeshId id : collect_visible_meshes(viewport)) {
    const ViewportMesh& mesh = viewport.meshes.at(id);
    const RenderPipeline* pipeline = pipelines[std::min(static_cast<std::uint32_t>(mesh.layer), 2U)];
    // The meshes come sorted by the same layer groups, so each pipeline is bound at most once per
    // frame.
    if (pipeline != bound_pipeline) {
      pipeline->bind();
      bound_pipeline = pipeline;
    }
    // World space wins over lit, so a world mesh is drawn unlit even if its lit flag is set.
    const int set = mesh.world_space ? 2 : mesh.lit ? 1 : 0;
    if (set != bound_set) {
      glBindBufferBase(GL_UNIFORM_BUFFER, kUniformsBindingPoint, uniform_sets[set]->name);
      bound_set = set;
    }
    if (mesh.texture) {
      mesh.texture->bind();
      own_textures = true;
    } else if (own_textures) {
      renderer.fallback_texture_bg.bind();
      own_textures = false;
    }
    glBindVertexArray(mesh.vertex_array->name);
    // The null pointer is an offset of 0 into the index buffer recorded in the vertex array. The
    // count is capped because GLsizei is signed.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(std::min<std::uint32_t>(mesh.index_count, INT32_MAX)),
                   GL_UNSIGNED_INT, nullptr);
  }
  // Resolves the samples into the texture returned next and gives the framebuffer and viewport
  // back to the caller.
  viewport.target->end();
  return viewport.target->texture();
}

}  // namespace quillhaven::viewport_3d
