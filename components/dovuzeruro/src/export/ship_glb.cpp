/*
 * Turns a ShipModel into a GLB byte stream. export_ship_glb parses the stored asset and geometry
 * bytes, lists the sub-models, bakes the textures, groups the armor, and passes it all to
 * write_glb, which fills a GlbWriter and sends the result to a ByteSink. Writing to a file and
 * measuring the size run this same path and differ only in the sink, so a change to the export
 * shows in both.
 */
#include "dovuzeruro/export/gltf_export.hpp"

#include "export/ship_rules.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace dovuzeruro::model_export {

namespace {

using krev_core::ErrorReport;

// The text is taken before the error is moved into the report; doing both in one call could read
// an error that was already moved from.
template <class E>
ErrorReport report_of(E error, std::string_view context) {
  auto text = error.to_string();
  return ErrorReport::from(std::move(error), std::move(text)).context(std::string(context));
}

// Passes bytes on and adds up their number. The count is raised before the inner write, so it
// includes a write that fails and is meaningful only after a successful export. The inner sink is
// held by reference and must outlive this one.
class CountingSink final : public ByteSink {
 public:
  explicit CountingSink(ByteSink& inner) : inner_(inner) {}
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    return inner_.write(bytes);
  }
  std::uint64_t written = 0;

 private:
  ByteSink& inner_;
};

// Counts the bytes and drops them. Its write never fails, so an error during measuring comes from
// the export itself.
class MeasuringSink final : public ByteSink {
 public:
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    return {};
  }
  std::uint64_t written = 0;
};

}  // namespace

// Sub-models without LODs or without primitives are skipped with a warning, while an extraction
// error ends the export. `contents` gates only the sub-models: armor meshes are added whenever
// they are passed, so the caller leaves that list empty to omit them.
std::expected<void, ErrorReport> write_glb(std::span<const SubModel> sub_models,
                                           std::span<const ArmorZoneMesh> armor_meshes, const data::AssetsBin& assets,
                                           ExportContents contents, std::uint32_t lod, const GlbTextureSet& texture_set,
                                           bool keep_cracks, ByteSink& writer) {
  GlbWriter glb(texture_set);
  const auto path_index = assets.build_path_id_index();
  if (includes_mesh(contents)) {
    std::vector<RenderSetMeshView> views;
    for (const auto& sub : sub_models) {
      const auto& lods = sub.visual->lods;
      if (lods.empty()) {
        detail::warn(fmt::format("Warning: sub-model '{}' has no LODs, skipping", sub.name));
        continue;
      }
      // Clamps the request to the coarsest level present: with 3 LODs, a request for 5 gives level
      // 2. The check for an empty list has to come first, because size() - 1 would wrap around on
      // zero.
      const std::size_t level = std::min<std::size_t>(lod, lods.size() - 1);
      auto meshes = extract_render_set_meshes(*sub.visual, *sub.geometry, &assets, &path_index, lods[level],
                                              keep_cracks, sub.pitch);
      if (!meshes) return std::unexpected(std::move(meshes.error()));
      if (meshes->empty()) {
        detail::warn(fmt::format("Warning: sub-model '{}' has no primitives for LOD {}", sub.name, level));
        continue;
      }
      // The list is reused for every sub-model; without clearing it, the meshes of the previous
      // part would be added again under this part's name.
      views.clear();
      for (const auto& mesh : *meshes) {
        RenderSetMeshView view{mesh.positions, mesh.normals, mesh.uvs, mesh.indices, mesh.material_name, std::nullopt};
        if (mesh.material_path) view.material_path = *mesh.material_path;
        views.push_back(view);
      }
      glb.add_part(sub.name, views, sub.transform, sub.group);
    }
  }
  for (const auto& mesh : armor_meshes) glb.add_armor(mesh);
  // finish is called on an rvalue, which spends the writer; parts and armor have to be added
  // before this point.
  if (auto done = std::move(glb).finish(writer); !done) {
    auto error = std::move(done.error());
    auto text = error.to_string();
    return std::unexpected(ErrorReport::from(std::move(error), std::move(text)));
  }
  return {};
}

// The sink is first touched in the last step of write_glb, so a failure to parse, bake or extract
// leaves it without a single byte. All geometry is parsed whatever the contents ask for, so a
// broken turret geometry also fails an export of armor alone.
std::expected<void, ErrorReport> export_ship_glb(const ShipModel& model, ByteSink& writer) {
  auto assets = data::AssetsBin::parse(model.assets_bin.span());
  if (!assets) return std::unexpected(report_of(std::move(assets.error()), "Failed to re-parse assets.bin"));

  // Gives one geometry per part in the same order, which lets the code below use a part's index
  // for its geometry as well. The first failure ends the parse, since a skipped entry would shift
  // the later indices.
  const auto parse_all = [](const std::vector<ModelPart>& parts,
                            std::string_view context) -> std::expected<std::vector<models::Geometry>, ErrorReport> {
    std::vector<models::Geometry> out;
    out.reserve(parts.size());
    for (const auto& part : parts) {
      auto geometry = models::Geometry::parse(part.geometry);
      if (!geometry) return std::unexpected(report_of(std::move(geometry.error()), context));
      out.push_back(std::move(*geometry));
    }
    return out;
  };
  auto hulls = parse_all(model.hull_parts, "Failed to parse geometry");
  if (!hulls) return std::unexpected(std::move(hulls.error()));
  auto turrets = parse_all(model.turret_models, "Failed to parse turret geometry");
  if (!turrets) return std::unexpected(std::move(turrets.error()));
  auto miscs = parse_all(model.misc_models, "Failed to parse misc geometry");
  if (!miscs) return std::unexpected(std::move(miscs.error()));

  // The entries hold pointers into `model` and into the three geometry lists, so none of these may
  // be resized or destroyed before write_glb returns.
  std::vector<SubModel> sub_models;
  if (includes_mesh(model.contents)) {
    for (std::size_t i = 0; i < model.hull_parts.size(); ++i) {
      sub_models.push_back({model.hull_parts[i].name, nullptr, &model.hull_parts[i].visual, &(*hulls)[i], std::nullopt,
                            MeshCategory::Hull});
    }
    // Several turrets can share one model through model_index; each gets its own sub-model with
    // its own transform and pitch. A turret "T1" on model "M" is named "T1 (M)". An index past the
    // end of the models is passed over silently.
    for (const auto& turret : model.turrets) {
      if (turret.model_index >= model.turret_models.size()) continue;
      const auto& part = model.turret_models[turret.model_index];
      sub_models.push_back({fmt::format("{} ({})", turret.name, part.name), turret.pitch ? &*turret.pitch : nullptr,
                            &part.visual, &(*turrets)[turret.model_index], turret.transform,
                            turret_mesh_category(turret.species)});
    }
    for (const auto& misc : model.misc_parts) {
      if (misc.model_index >= model.misc_models.size()) continue;
      const auto& part = model.misc_models[misc.model_index];
      sub_models.push_back({fmt::format("{} ({})", misc.name, part.name), nullptr, &part.visual,
                            &(*miscs)[misc.model_index], misc.transform, MeshCategory::Misc});
    }
  }

  GlbTextureSet textures;
  // Baking is skipped when no mesh is exported or textures are off; the writer then gets an empty
  // set.
  if (includes_mesh(model.contents) && model.textures) {
    auto baked = bake_camo_texture(model, *assets);
    if (!baked) return std::unexpected(std::move(baked.error()));
    textures = std::move(*baked);
  }

  std::vector<ArmorZoneMesh> armor;
  if (includes_armor(model.contents)) {
    // Hull armor is grouped with the hull's thickness map alone. Turret armor below gets the same
    // map plus the turret's own, where it has one.
    const ArmorThicknessMap* hull_map = model.hull_armor ? &*model.hull_armor : nullptr;
    for (const auto& geometry : *hulls) {
      for (const auto& armor_model : geometry.armors) {
        auto zones = game_params::ttx::group_armor_by_zone(armor_model, hull_map, nullptr);
        std::move(zones.begin(), zones.end(), std::back_inserter(armor));
      }
    }
    for (const auto& turret : model.turrets) {
      if (turret.model_index >= turrets->size()) continue;
      for (const auto& armor_model : (*turrets)[turret.model_index].armors) {
        // The grouping is repeated for each turret, even on a shared model, because the thickness
        // map, the transform and the name belong to the turret.
        for (auto& zone :
             game_params::ttx::group_armor_by_zone(armor_model, hull_map, turret.armor ? &*turret.armor : nullptr)) {
          zone.mount = turret.armor_transform;
          // The suffix keeps equal zones of different turrets apart: zone "Z" on "T1" and "T2"
          // becomes "Z [T1]" and "Z [T2]".
          zone.name = fmt::format("{} [{}]", zone.name, turret.name);
          armor.push_back(std::move(zone));
        }
      }
    }
  }

  auto written = write_glb(sub_models, armor, *assets, model.contents, model.lod, textures, model.keep_cracks, writer);
  if (!written) return std::unexpected(std::move(written.error()).context("Failed to export ship GLB"));
  return {};
}

// The file is committed only after the whole export has succeeded; an earlier error returns
// without the commit. The result is the number of bytes written.
std::expected<std::uint64_t, ErrorReport> export_ship_glb_file(const ShipModel& model,
                                                               const std::filesystem::path& target) {
  auto file = GlbFileSink::create(target);
  if (!file) return std::unexpected(report_of(std::move(file.error()), "Failed to create the GLB file"));
  CountingSink counted(*file);
  if (auto done = export_ship_glb(model, counted); !done) return std::unexpected(std::move(done.error()));
  if (auto committed = file->commit(); !committed) {
    return std::unexpected(report_of(std::move(committed.error()), "Failed to write the GLB file"));
  }
  return counted.written;
}

// Does all the work of a real export, texture baking included, so it takes far more than a quick
// estimate would.
std::expected<std::uint64_t, ErrorReport> measure_ship_glb(const ShipModel& model) {
  MeasuringSink sink;
  if (auto done = export_ship_glb(model, sink); !done) return std::unexpected(std::move(done.error()));
  return sink.written;
}

}  // namespace dovuzeruro::model_export
