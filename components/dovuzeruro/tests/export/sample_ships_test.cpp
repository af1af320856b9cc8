/*
 * Checks the sample installation at three depths, with all tests sharing one copy that is loaded
 * on first use. The first test follows the references by hand: from a vehicle to its folder, from
 * there to visuals, and by path id to geometry, materials and textures. The second lets the ship
 * loader do that work and compares the counts and optional parts it returns with what each ship
 * kind should have. The third decodes the textures at two requested sizes. The helpers read
 * through the shared copy, so a test only has to pass names or ids.
 */
#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/camo_schemes.hpp"
#include "dovuzeruro/export/camouflage.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "dovuzeruro/models/material.hpp"
#include "dovuzeruro/models/vertex_format.hpp"
#include "dovuzeruro/models/visual.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include "qh_test_paths/paths.hpp"

// The sample installation's 3D content, written by the Python generator, read with the program's own
// readers: every ship's hull visuals, geometry, materials, mounts and camouflages.
namespace {

using namespace dovuzeruro;
using models::Geometry;
using models::VisualPrototype;

// Keeps the raw bytes next to the object parsed from them, so that anything in it that refers to
// the buffer stays valid as long as the struct does.
struct Sample {
  data::VirtualPath root;
  std::vector<std::uint8_t> assets_bytes;
  data::AssetsBin assets;
  data::PathIdIndex index;
  std::shared_ptr<game_params::GameMetadataProvider> provider;
};

// The static pointer is set by the first call and never freed, so references handed out stay good
// until the process ends, and the files are parsed once however many tests run.
const Sample& sample() {
  static const Sample* loaded = [] {
    const auto dir = qh_test_paths::sample_dir();
    auto root = data::build_game_vfs(dir, data::find_game_builds(dir).value().at(0), false).value();
    auto bytes = root.join("content/assets.bin")->read_bytes().value();
    // The bytes are moved to their final place before parsing, and the index is built from the
    // parsed assets, so these steps cannot be swapped.
    auto* s = new Sample{root, std::move(bytes), {}, {}, nullptr};
    s->assets = data::AssetsBin::parse(s->assets_bytes).value();
    s->index = s->assets.build_path_id_index();
    s->provider = game_params::GameMetadataProvider::from_vfs(root).value();
    return s;
  }();
  return *loaded;
}

// An unknown id gives a readable marker instead of failing, which suits its use inside failure
// messages.
std::string text(std::uint32_t id) { return std::string(sample().assets.lookup_id(id).value_or("<missing>")); }

// Callers here pass a bare entry name such as "gun.visual", not a full path.
VisualPrototype visual_of(std::string_view path) {
  const auto bytes = models::resolve_model_visual(sample().assets, path, sample().index);
  EXPECT_TRUE(bytes) << path;
  auto visual = VisualPrototype::parse(*bytes);
  EXPECT_TRUE(visual) << path << ": " << visual.error().to_string();
  return *visual;
}

// The index maps a path id to a position among the path entries; full_path turns that position
// into the path that is read from the packages.
std::vector<std::uint8_t> file_of(std::uint64_t path_id) {
  const auto& s = sample();
  const auto at = s.index.find(path_id);
  EXPECT_NE(at, s.index.end());
  return s.root.join(s.assets.full_path(at->second, s.index))->read_bytes().value();
}

// Decodes every render set of every level and checks it against the blocks of the visual's geometry.
void check_render_sets(const VisualPrototype& visual, const std::vector<std::uint8_t>& bytes, const std::string& what) {
  // A failed ASSERT in this function leaves only this function, so the calling test goes on with
  // its next visual.
  const auto geometry = Geometry::parse(bytes);
  EXPECT_TRUE(geometry) << what;
  EXPECT_FALSE(visual.lods.empty()) << what;
  for (const auto& lod : visual.lods) {
    for (const auto name : lod.render_set_names) {
      // Levels refer to render sets by name id, and a set named by two levels is checked once for
      // each.
      const auto set = std::ranges::find(visual.render_sets, name, &models::RenderSet::name_id);
      ASSERT_NE(set, visual.render_sets.end()) << what;
      // A set holds only mapping ids. The mapping entry found through one gives the block and the
      // range of items inside it, so several sets can share a block.
      const auto vm =
          std::ranges::find(geometry->vertices_mapping, set->vertices_mapping_id, &models::MappingEntry::mapping_id);
      const auto im =
          std::ranges::find(geometry->indices_mapping, set->indices_mapping_id, &models::MappingEntry::mapping_id);
      ASSERT_NE(vm, geometry->vertices_mapping.end()) << what;
      ASSERT_NE(im, geometry->indices_mapping.end()) << what;
      const auto& block = geometry->vertex_blocks.at(vm->block_index);
      // The stride stored in the block must agree with the one worked out from its format name.
      EXPECT_EQ(models::parse_vertex_format(block.format_name).stride, block.stride) << block.format_name;
      const auto vertices = models::decode_vertices(block.data).value();
      // The range must end inside the decoded bytes: with stride 32, offset 100 and count 50 it
      // ends at 32 * 150 = 4800. Ending exactly at the size is allowed.
      EXPECT_LE(std::uint64_t{block.stride} * (vm->items_offset + vm->items_count), vertices.size()) << what;
      const auto& indices_block = geometry->index_blocks.at(im->block_index);
      const auto indices = models::decode_indices(indices_block).value();
      // The loop below puts each index together from two bytes, so another index size would be
      // misread.
      ASSERT_EQ(indices_block.index_size, 2) << what;
      // Checked before the loop, so that both byte reads for the last index stay inside the
      // buffer.
      ASSERT_LE(2 * (im->items_offset + im->items_count), indices.size()) << what;
      for (std::uint32_t k = 0; k < im->items_count; ++k) {
        const auto at = 2 * (im->items_offset + k);
        // The low byte comes first: 0x34, 0x12 reads as 0x1234. Indices count from the set's own
        // first vertex, not from the start of the block, so the bound is items_count alone.
        ASSERT_LT(indices[at] | indices[at + 1] << 8, vm->items_count) << what << " " << text(set->name_id);
      }
      // The material's record parses and names its albedo texture, which the packages hold.
      const auto ref = sample().assets.decode_r2p(sample().assets.lookup_r2p(set->material_mfm_path_id).value());
      // The record is read from database 0 below, so the reference has to point there for its
      // record number to mean anything.
      ASSERT_TRUE(ref && ref->database == 0) << what;
      const auto record = sample().assets.record_at(0, ref->record, models::MaterialPrototype::kRecordSize);
      const auto material = models::MaterialPrototype::parse(*record);
      ASSERT_TRUE(material) << what;
      const auto* diffuse = material->find_property("diffuseMap");
      ASSERT_NE(diffuse, nullptr);
      // The property must hold a 64-bit path id; std::get throws if it holds another type.
      EXPECT_FALSE(file_of(std::get<std::uint64_t>(*diffuse->value)).empty());
    }
  }
}

TEST(SampleShips, EveryShipsHullMountsArmorAndCamouflagesRead) {
  const auto& s = sample();
  const auto catalogue = model_export::CamoCatalogue::load(s.root);
  ASSERT_TRUE(catalogue.has_value());
  int ships = 0;
  for (const auto& param : s.provider->params()) {
    const auto* vehicle = std::get_if<game_params::Vehicle>(&param->data);
    if (vehicle == nullptr) continue;
    ++ships;
    // For "content/a/b/c.model" dir is "content/a/b" and ship_dir is "b".
    const std::string dir = vehicle->model_path->substr(0, vehicle->model_path->rfind('/'));
    const std::string ship_dir = dir.substr(dir.rfind('/') + 1);

    // Hull parts: every visual of the ship's folder.
    std::vector<VisualPrototype> hulls;
    for (std::size_t i = 0; i < s.assets.path_entries().size(); ++i) {
      const auto& name = s.assets.path_entries()[i].name;
      // The slashes on both sides keep a folder name from matching a longer one that begins or
      // ends with it.
      if (name.ends_with(".visual") && s.assets.full_path(i, s.index).contains("/" + ship_dir + "/")) {
        hulls.push_back(visual_of(name));
      }
    }
    ASSERT_FALSE(hulls.empty()) << ship_dir;
    for (const auto& hull : hulls) {
      const auto bytes = file_of(hull.merged_geometry_path_id);
      check_render_sets(hull, bytes, ship_dir);
      const auto geometry = Geometry::parse(bytes).value();
      for (const auto& armor : geometry.armors) {
        for (const auto& t : armor.triangles) {
          const auto material = game_params::ttx::collision_material_name(t.material_id);
          // The zone is derived from the material's name, so a name the zone lookup does not place
          // shows up here.
          EXPECT_NE(game_params::ttx::zone_from_material_name(material), game_params::ttx::kZoneOther);
          // Thickness is looked up by material and layer together, so a triangle whose pair has no
          // positive thickness in the vehicle's armor fails.
          EXPECT_GT(game_params::ttx::plate_thickness(t.material_id, t.layer, nullptr, &*vehicle->armor), 0)
              << ship_dir << " " << material << " layer " << int{t.layer};
        }
      }
    }
    const auto splash = models::parse_splash_boxes(s.root.join(dir + "/" + ship_dir + ".splash")->read_bytes().value());
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->size(), 3U);

    // Every mount of every hull upgrade sits on a hardpoint of the hull, or on a node of the turret on one.
    for (const auto& [upgrade, config] : vehicle->config_data->hull_upgrades) {
      // The map is filled across all mount types before any mount is checked, because the turret
      // that carries a mount may be listed under another type. If a hardpoint appears twice, the
      // later model replaces the earlier.
      std::map<std::string, std::string> models_by_hp;
      for (const auto& [type, component] : config.mounts_by_type) {
        for (const auto& mount : component.mounts) models_by_hp[mount.hp_name] = mount.model_path;
      }
      for (const auto& [hp, model] : models_by_hp) {
        // The 7 covers the slash and ".model": "a/b/gun.model" has 13 characters and its last
        // slash at 3, which leaves 13 - 3 - 7 = 3, so "gun.visual".
        const auto turret =
            visual_of(model.substr(model.rfind('/') + 1, model.size() - model.rfind('/') - 7) + ".visual");
        check_render_sets(turret, file_of(turret.merged_geometry_path_id), model);
        // A node in the first hull visual settles the mount; only the others are looked up on a
        // carrying turret.
        if (hulls.front().node_world_matrix(hp, s.assets)) continue;
        // "HP_AGM_1_HP_X" splits into the carrier "HP_AGM_1" and its node "HP_X". The leading
        // "HP_" is not matched, since the search needs an underscore before it.
        const auto base = hp.substr(0, hp.find("_HP_"));
        // Throws if no mount of the same upgrade sits on the carrier's hardpoint.
        const auto carrier = models_by_hp.at(base);
        const auto carrier_visual =
            visual_of(carrier.substr(carrier.rfind('/') + 1, carrier.size() - carrier.rfind('/') - 7) + ".visual");
        EXPECT_TRUE(carrier_visual.node_world_matrix(hp.substr(base.size() + 1), s.assets)) << hp;
      }
    }

    // Catalogue schemes: the ship's own permanent camouflage, the tiled one and the consumable one, each once.
    const auto schemes = model_export::assemble_camo_schemes(&*catalogue, *s.provider, ship_dir);
    std::set<std::string> names;
    for (const auto& scheme : schemes) names.insert(scheme.camo_name);
    // Equal sizes mean no scheme name came twice, as the set drops repeats.
    EXPECT_EQ(names.size(), schemes.size()) << ship_dir;
    EXPECT_TRUE(names.contains("sample_tile") && names.contains("camo_1")) << ship_dir;
    const bool second = ship_dir.ends_with("2");
    EXPECT_EQ(names.contains("sample_perm"), second) << ship_dir;
    for (const auto& scheme : schemes) {
      if (scheme.camo_name != "sample_perm") continue;
      EXPECT_EQ(scheme.group, 0);
      // Comparing two booleans tests both ways: the texture must end so when the folder's fourth
      // character is 'B', and must not otherwise.
      EXPECT_EQ(scheme.textures.at("hull").ends_with("sample_perm_bb_hull.dds"), ship_dir[3] == 'B') << ship_dir;
    }
  }
  EXPECT_EQ(ships, 36);
}

// The assembly of every ship: its hull parts, a turret on each mount, the misc parts of the hull and of the
// large main turrets, without a single warning.
TEST(SampleShips, EveryShipAssemblesWithoutWarnings) {
  const auto& s = sample();
  const auto assets = model_export::load_assets_bin(s.root, s.provider);
  ASSERT_TRUE(assets) << assets.error().to_string();
  ASSERT_TRUE((*assets)->camo_catalogue.has_value());
  int ships = 0;
  for (const auto& param : s.provider->params()) {
    const auto* vehicle = std::get_if<game_params::Vehicle>(&param->data);
    if (vehicle == nullptr) continue;
    ++ships;
    // The capture spans the load alone and closes before the ASSERT. Unlike a search for one mark,
    // any text at all on stderr fails the ship.
    testing::internal::CaptureStderr();
    const auto model = model_export::load_ship_model(**assets, *vehicle, {});
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(model) << param->index << ": " << model.error().to_string();
    EXPECT_EQ(warnings, "") << param->index;
    // The fourth character of the index gives the ship kind, which sets the counts expected below.
    const std::string kind = param->index.substr(3, 1);
    const bool large = kind == "C" || kind == "B";
    EXPECT_EQ(model->names.param_index, param->index);
    EXPECT_EQ(model->hull_parts.size(), large ? 2U : 1U) << param->index;
    ASSERT_FALSE(model->hull_parts.empty());
    EXPECT_TRUE(model->hull_parts.front().splash.has_value());
    // Two main turrets, three secondaries, two AA guns (one on the bow turret) and, on destroyers and
    // cruisers, the launcher.
    const bool torpedoes = kind == "D" || kind == "C";
    EXPECT_EQ(model->turrets.size(), torpedoes ? 8U : 7U) << param->index;
    // Models are fewer than mounts because mounts share them: seven turrets use three models, and
    // the launcher brings a fourth.
    EXPECT_EQ(model->turret_models.size(), torpedoes ? 4U : 3U) << param->index;
    for (const auto& turret : model->turrets) {
      // Holds in both directions: the turret on HP_AGM_1 must have a pitch and no other turret
      // may.
      EXPECT_EQ(turret.pitch.has_value(), turret.name == "HP_AGM_1") << param->index << " " << turret.name;
    }
    EXPECT_EQ(model->misc_parts.size(), large ? 5U : 3U) << param->index;
    EXPECT_EQ(model->misc_models.size(), large ? 3U : 2U) << param->index;
    // A lower bound, as some ships have a permanent scheme on top of the two that the first test
    // expects everywhere.
    EXPECT_GE(model->camo_schemes.size(), 2U) << param->index;
    EXPECT_TRUE(model->hull_armor.has_value());
  }
  EXPECT_EQ(ships, 36);
}

// Every texture of the materials decodes; the hull's .dds has larger siblings, the largest 512 pixels.
TEST(SampleShips, MaterialTexturesDecodeAtEachRequestedSize) {
  const auto& s = sample();
  int textures = 0;
  for (std::size_t i = 0; i < s.assets.path_entries().size(); ++i) {
    const auto path = s.assets.full_path(i, s.index);
    if (!path.ends_with(".dds")) continue;
    ++textures;
    for (const auto request :
         {model_export::TextureRequest::highest(), model_export::TextureRequest::max_dimension(32)}) {
      // The same request goes to reading and to decoding, so both steps work towards one size.
      const auto bytes = model_export::read_texture_bytes(s.root, path, request);
      ASSERT_TRUE(bytes) << path;
      const auto image = model_export::decode_dds_to_rgba(*bytes, request);
      ASSERT_TRUE(image) << path << ": " << image.error().to_string();
      const bool hull = path.ends_with("/Sample_Hull_a.dds");
      // A limit of 32 gives 32 for every texture; without a limit the hull texture gives 512 and
      // the others 64.
      const std::uint32_t side = request.kind == model_export::TextureRequest::Kind::MaxDimension ? 32
                                 : hull                                                           ? 512
                                                                                                  : 64;
      EXPECT_EQ(image->width, side) << path;
      EXPECT_EQ(image->height, side) << path;
    }
  }
  // Counts path entries ending in .dds, so decoding each at two sizes does not double it.
  EXPECT_EQ(textures, 10);
}

}  // namespace
