#pragma once
// The ship GLB export: one binary glTF 2.0 file with the parts' meshes under their category groups,
// the armor plates as vertex-coloured meshes, embedded PNG textures and the camouflages as material
// variants. GlbWriter builds the document in memory; nothing reaches the sink before finish.

#include "dovuzeruro/export/export_types.hpp"
#include "dovuzeruro/export/glb_texture_set.hpp"
#include "dovuzeruro/game_params/export.hpp"
#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "dovuzeruro/models/mat4.hpp"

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
  const std::filesystem::path& temporary() const { return staged_.temporary(); }

 private:
  GlbFileSink(krev_core::StagedFile staged, int fd) : staged_(std::move(staged)), fd_(fd) {}
  krev_core::StagedFile staged_;
  int fd_ = -1;
  int write_error_ = 0;
};

}  // namespace dovuzeruro::model_export
