#pragma once
// The ship GLB export: one binary glTF 2.0 file with the parts' meshes under their category groups,
// the armor plates as vertex-coloured meshes, embedded PNG textures and the camouflages as material
// variants. GlbWriter builds the document in memory; nothing reaches the sink before finish.

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/export/camo_composite.hpp"
#include "dovuzeruro/export/export_types.hpp"
#include "dovuzeruro/export/meshes.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/export.hpp"
#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "dovuzeruro/models/mat4.hpp"
#include "dovuzeruro/models/visual.hpp"

#include <krev_core/error_report.hpp>
#include <krev_core/replace_file.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dovuzeruro::model_export {

using game_params::ByteSink;
using game_params::ttx::ArmorZoneMesh;

// SipHash-1-3 with both keys 0.
[[nodiscard]] std::uint64_t siphash13(std::span<const std::uint8_t> bytes);
// The image cache's hash of PNG bytes: siphash13 over their length (u64, little-endian) and them.
[[nodiscard]] std::uint64_t png_cache_hash(std::span<const std::uint8_t> png);

// One render-set mesh of a part, borrowed for the time of GlbWriter::add_part.
struct RenderSetMeshView {
  std::span<const std::array<float, 3>> positions;
  std::span<const std::array<float, 3>> normals;
  std::span<const std::array<float, 2>> uvs;
  std::span<const std::uint32_t> indices;
  std::string_view material_name;
  std::optional<std::string_view> material_path;  // also the key of the texture set's maps
};

// A glTF document under construction with its single binary buffer and its material and image caches.
// Meshes, nodes, accessors and the rest are numbered in the order they are added.
class GlbWriter {
 public:
  explicit GlbWriter(const GlbTextureSet& texture_set);
  GlbWriter(GlbWriter&&) noexcept;
  GlbWriter& operator=(GlbWriter&&) noexcept;
  ~GlbWriter();

  // One mesh with a primitive per render-set mesh, and a node of the same name under `group`; the node
  // carries the transform after the z flip.
  void add_part(std::string_view name, std::span<const RenderSetMeshView> meshes,
                const std::optional<models::Mat4>& transform, MeshCategory group);
  // One mesh and node under the Armor group, with a material of its own; a mesh without positions
  // adds nothing. The mount becomes the node's matrix after the z flip.
  void add_armor(const ArmorZoneMesh& mesh);

  // Adds the group nodes, the buffer and the scene, and writes the GLB container to the sink.
  [[nodiscard]] std::expected<void, ExportError> finish(ByteSink& writer) &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A sink that writes into a temporary sibling of the target and renames it over the target on commit,
// so a failed or abandoned export leaves no file and never a part of one.
class GlbFileSink final : public ByteSink {
 public:
  [[nodiscard]] static std::expected<GlbFileSink, krev_core::ReplaceFileError> create(std::filesystem::path target);
  GlbFileSink(GlbFileSink&& other) noexcept;
  GlbFileSink& operator=(GlbFileSink&&) = delete;
  GlbFileSink(const GlbFileSink&) = delete;
  ~GlbFileSink() override;

  [[nodiscard]] std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override;
  // Flushes the temporary file to disk and renames it over the target. Without a commit, or after a
  // failed write, the temporary file is removed and the target stays as it was.
  [[nodiscard]] std::expected<void, krev_core::ReplaceFileError> commit();

 private:
  GlbFileSink(krev_core::StagedFile staged, int fd) : staged_(std::move(staged)), fd_(fd) {}
  krev_core::StagedFile staged_;
  int fd_ = -1;
  int write_error_ = 0;
};

// One meshed part handed to write_glb; the visual, geometry and pitch are borrowed.
struct SubModel {
  std::string name;
  const PitchTransform* pitch = nullptr;
  const models::VisualPrototype* visual = nullptr;
  const models::Geometry* geometry = nullptr;
  std::optional<models::Mat4> transform;  // the node's placement, z-flipped on its way in
  MeshCategory group = MeshCategory::Hull;
};

// Writes the parts at level `lod` (clamped to each visual's last) and the armor meshes. A part without
// levels or without meshes is left out with a warning on standard error.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> write_glb(
    std::span<const SubModel> sub_models, std::span<const ArmorZoneMesh> armor_meshes, const data::AssetsBin& assets,
    ExportContents contents, std::uint32_t lod, const GlbTextureSet& texture_set, bool keep_cracks, ByteSink& writer);

// Writes the assembled ship as GLB: hull parts, turrets and misc parts at the model's level of detail,
// and the armor of the hull and the turrets, as the model's contents ask; the textures and camouflages
// are baked when the contents hold meshes and the model's textures are on. Nothing reaches the writer
// unless the whole document was built.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> export_ship_glb(const ShipModel& model, ByteSink& writer);

// export_ship_glb into `target` through a GlbFileSink: the file appears, whole, only when the export
// succeeded. Gives the file's size.
[[nodiscard]] std::expected<std::uint64_t, krev_core::ErrorReport> export_ship_glb_file(
    const ShipModel& model, const std::filesystem::path& target);

// The size of the file export_ship_glb_file would write for `model`: the whole export, textures and
// camouflages included, into a sink that only counts.
[[nodiscard]] std::expected<std::uint64_t, krev_core::ErrorReport> measure_ship_glb(const ShipModel& model);

}  // namespace dovuzeruro::model_export
