/*
 * Runs the export size model over real ships and compares it with three independent sources: the
 * parsed geometry files, the export's own mesh extraction and the GLB that the export writes. The
 * ships are loaded once by sample_ships and shared read-only by the tests, so a test that needs
 * other settings works on a copy. Scheme textures must be listed and stored in the size model
 * before an estimate with those schemes can succeed.
 */
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/export_size.hpp"
#include "dovuzeruro/export/gltf_export.hpp"
#include "dovuzeruro/export/meshes.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/export.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/models/geometry.hpp"

#include <gtest/gtest.h>

#include "qh_test_paths/paths.hpp"

// The size model of every ship of the sample installation, which the Python generator wrote: its
// counts are checked against the geometry files themselves.
namespace dovuzeruro::model_export {
namespace {

struct SampleShip {
  std::string index;
  ShipModel model;
};

const std::vector<SampleShip>& sample_ships() {
  // The first call loads the ships and later calls reuse them, because loading reads the whole
  // installation. The vector is left allocated until the process ends, so references into it stay
  // valid in every test.
  static const auto* ships = [] {
    const auto dir = qh_test_paths::sample_dir();
    auto root = data::build_game_vfs(dir, data::find_game_builds(dir).value().at(0), false).value();
    std::shared_ptr<const game_params::GameMetadataProvider> provider =
        game_params::GameMetadataProvider::from_vfs(root).value();
    const auto assets = load_assets_bin(root, provider).value();
    auto* out = new std::vector<SampleShip>;
    for (const auto& param : provider->params()) {
      const auto* vehicle = std::get_if<game_params::Vehicle>(&param->data);
      if (vehicle == nullptr) continue;
      auto model = load_ship_model(*assets, *vehicle, {});
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // model that loaded. A ship that fails is reported and left out, and the count of 36 then
      // fails too.
      EXPECT_TRUE(model) << param->index << ": " << model.error().to_string();
      if (model) out->push_back({param->index, std::move(*model)});
    }
    return out;
  }();
  return *ships;
}

// Parses the part's geometry anew and sums the triangles over its armor models, which gives a
// count that does not pass through the statistics under test.
std::uint64_t armor_triangles(const ModelPart& part) {
  const auto geometry = models::Geometry::parse(part.geometry);
  EXPECT_TRUE(geometry) << part.name;
  std::uint64_t n = 0;
  for (const auto& armor : geometry->armors) n += armor.triangles.size();
  return n;
}

TEST(SampleShipSizes, CountEveryPartAndItsArmor) {
  // Without this count the loops below would pass on an empty list of ships.
  ASSERT_EQ(sample_ships().size(), 36u);
  for (const auto& [index, model] : sample_ships()) {
    const auto assets = data::AssetsBin::parse(model.assets_bin.span());
    ASSERT_TRUE(assets);
    const auto stats = ship_part_stats(model, *assets, assets->build_path_id_index());
    ASSERT_TRUE(stats) << index << ": " << stats.error().to_string();
    const auto sizes = size_model_from_stats(model, *stats, {});

    // Turrets and misc parts count once per placed instance, not once per model, so two mounts of
    // one turret model give two sub-models. Hull parts come first, which lets the loop below use
    // the same index on both sides.
    ASSERT_EQ(sizes.sub_models().size(), model.hull_parts.size() + model.turrets.size() + model.misc_parts.size())
        << index;
    for (std::size_t n = 0; n < model.hull_parts.size(); ++n) {
      EXPECT_EQ(sizes.sub_models()[n].size(), model.hull_parts[n].visual.lods.size()) << index;
    }
    std::uint64_t triangles = 0;
    for (const auto& part : model.hull_parts) triangles += armor_triangles(part);
    for (const auto& turret : model.turrets) triangles += armor_triangles(model.turret_models.at(turret.model_index));
    EXPECT_GT(triangles, 0u) << index;
    // Armor triangles share no vertices: 100 triangles give 300 vertices and 300 indices.
    EXPECT_EQ(sizes.armor_vertices(), 3 * triangles) << index;
    EXPECT_EQ(sizes.armor_indices(), 3 * triangles) << index;
    EXPECT_FALSE(stats->material_names.empty()) << index;

    ShipModelOptions options;
    options.textures = false;
    for (const auto& lods : sizes.sub_models()) {
      ASSERT_FALSE(lods.empty()) << index;
      EXPECT_GT(lods.front().vertices, 0u) << index;
      // Each index names a vertex of its set, so a level of triangles holds at least as many indices.
      for (const auto& level : lods) EXPECT_GE(level.indices, level.vertices / 3) << index;
    }
    const auto mesh = sizes.estimate(options);
    ASSERT_TRUE(mesh);
    options.contents = ExportContents::MeshAndArmor;
    // Adding armor must change the figure by the armor alone, at 40 bytes per vertex and 4 per
    // index. One triangle therefore adds 3 × 44 = 132 bytes.
    EXPECT_EQ(sizes.estimate(options)->geometry_bytes, mesh->geometry_bytes + 3 * triangles * (40 + 4)) << index;
  }
}

// The whole build: every exported material's texture is sized, and every scheme of the ship prices.
TEST(SampleShipSizes, SizeTheTexturesAndPriceEveryScheme) {
  for (const auto& [index, model] : sample_ships()) {
    auto sizes = build_export_size_model(model);
    ASSERT_TRUE(sizes) << index << ": " << sizes.error().to_string();
    EXPECT_FALSE(sizes->base_textures().empty()) << index;
    // The key is the texture's path and the value its ladder of sizes. The loop compares the
    // widths alone, so 2048, 1024, 512 passes and 2048, 512 fails.
    for (const auto& [path, resolutions] : sizes->base_textures()) {
      EXPECT_TRUE(path.ends_with(".dds")) << path;
      ASSERT_FALSE(resolutions.empty()) << path;
      // Largest first, each sibling twice the size of the next.
      for (std::size_t k = 1; k < resolutions.size(); ++k) {
        EXPECT_EQ(resolutions[k - 1].first, 2 * resolutions[k].first) << path;
      }
    }

    const auto source = load_camo_source(model);
    ASSERT_TRUE(source);
    std::vector<CamoSchemeId> ids;
    // A scheme's id is its position in the scheme list, so counting up to the list's size covers
    // the whole ship.
    for (std::uint64_t id = 0; id < source->scheme_list.size(); ++id) ids.push_back({id});
    ASSERT_GE(ids.size(), 2u) << index;
    const auto priced = list_camo_schemes(model, ids);
    ASSERT_TRUE(priced) << index << ": " << priced.error().to_string();
    ASSERT_EQ(priced->size(), ids.size());
    std::size_t textures = 0;
    for (const auto& [id, list] : *priced) {
      textures += list.size();
      // An estimate that lists a scheme without stored textures returns an error, so the lists are
      // stored before `all` is computed below.
      sizes->set_scheme_textures(id, list);
    }
    EXPECT_GT(textures, 0u) << index;

    ShipModelOptions options;
    // Estimated before options.camo is set, so this figure holds the base textures alone and the
    // schemes must raise it.
    const auto plain = sizes->estimate(options);
    options.camo = ids;
    const auto all = sizes->estimate(options);
    ASSERT_TRUE(plain && all) << index;
    EXPECT_GT(plain->texture_bytes, 0u) << index;
    EXPECT_GT(all->texture_bytes, plain->texture_bytes) << index;
    options.texture_request = TextureRequest::max_dimension(64);
    EXPECT_LT(sizes->estimate(options)->texture_bytes, all->texture_bytes) << index;
  }
}

// The statistics count what the export's own extraction gives for every level of every part.
TEST(SampleShipSizes, MatchTheExtractedMeshes) {
  for (const auto& [index, model] : sample_ships()) {
    const auto assets = data::AssetsBin::parse(model.assets_bin.span());
    ASSERT_TRUE(assets);
    const auto path_index = assets->build_path_id_index();
    std::vector<const ModelPart*> parts;
    // Goes through the models instead of their placed instances, so a turret model on several
    // mounts is compared once. The collected pointers refer to the shared ships and stay valid for
    // the loop.
    for (const auto* list : {&model.hull_parts, &model.turret_models, &model.misc_models}) {
      for (const auto& part : *list) parts.push_back(&part);
    }
    for (const ModelPart* part : parts) {
      const auto stats = model_part_stats(model, *part, *assets, path_index);
      ASSERT_TRUE(stats) << index << " " << part->name << ": " << stats.error().to_string();
      const auto geometry = models::Geometry::parse(part->geometry);
      ASSERT_TRUE(geometry);
      ASSERT_EQ(stats->lods.size(), part->visual.lods.size());
      for (std::size_t n = 0; n < part->visual.lods.size(); ++n) {
        // The extraction decodes the meshes, while the statistics read counts only; equal sums
        // show that both skip the same render sets. The model's keep_cracks goes into both sides
        // for that reason.
        const auto meshes = extract_render_set_meshes(part->visual, *geometry, &*assets, &path_index,
                                                      part->visual.lods[n], model.keep_cracks, nullptr);
        ASSERT_TRUE(meshes) << index << " " << part->name << ": " << meshes.error().to_string();
        LodStats extracted;
        for (const auto& mesh : *meshes) {
          extracted.vertices += mesh.positions.size();
          extracted.indices += mesh.indices.size();
          // Checked in one direction: a material that the extraction meets must be known to the
          // statistics.
          if (mesh.material_path) {
            EXPECT_TRUE(stats->material_names.contains(*mesh.material_path)) << *mesh.material_path;
          }
        }
        EXPECT_EQ(stats->lods[n], extracted) << index << " " << part->name << " level " << n;
      }
    }
  }
}

// The length of a GLB's binary chunk; 0 without one.
std::uint64_t bin_chunk_length(const std::vector<std::uint8_t>& glb) {
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{glb.at(at)} | std::uint32_t{glb.at(at + 1)} << 8 | std::uint32_t{glb.at(at + 2)} << 16 |
           std::uint32_t{glb.at(at + 3)} << 24;
  };
  // A GLB has a 12-byte header, then the JSON chunk with its length at byte 12 and its data from
  // byte 20. With 1000 bytes of JSON the binary chunk starts at 1020, and its first four bytes
  // hold its length, lowest byte first.
  const std::size_t bin = 20 + std::size_t{u32(12)};
  return glb.size() > bin ? u32(bin) : 0;
}

// Without textures, what the estimate figures is what the export writes into the GLB's buffer.
TEST(SampleShipSizes, FigureTheGeometryThatTheExportWrites) {
  for (const auto& [index, model] : sample_ships()) {
    const auto sizes = build_export_size_model(model);
    ASSERT_TRUE(sizes) << index << ": " << sizes.error().to_string();
    for (const auto contents : {ExportContents::Mesh, ExportContents::Armor, ExportContents::MeshAndArmor}) {
      // One size model answers all nine combinations of contents and level. Level 9 lies past the
      // end of a sub-model with nine levels or fewer, where the estimate falls back to the last
      // one.
      for (const std::uint32_t lod : {0u, 1u, 9u}) {
        // The sample ships are shared and const, so the export settings go into a copy.
        ShipModel options_model = model;
        options_model.contents = contents;
        options_model.lod = lod;
        options_model.textures = false;
        game_params::VectorSink glb;
        // GoogleTest allows one stderr capture at a time. It is closed right after the export and
        // before the assertion, since an early return in between would leave it open for the next
        // test.
        testing::internal::CaptureStderr();
        const auto done = export_ship_glb(options_model, glb);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(done) << index << ": " << done.error().to_string();

        ShipModelOptions options;
        options.contents = contents;
        options.lod = lod;
        options.textures = false;
        const auto written = bin_chunk_length(glb.data);
        EXPECT_GT(written, 0u) << index;
        // The comparison can be exact: vertices and indices take multiples of 4 bytes, so the
        // 4-byte alignment of GLB chunks adds no padding to the figure.
        EXPECT_EQ(sizes->estimate(options)->geometry_bytes, written)
            << index << " contents " << int(contents) << " lod " << lod;
      }
    }
  }
}

}  // namespace
}  // namespace dovuzeruro::model_export
