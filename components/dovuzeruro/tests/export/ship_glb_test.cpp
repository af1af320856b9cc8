// The ship GLB export from an assembled model: sub-models and their groups, armor of the hull and the
// turrets, levels of detail, contents, failures, and the file that appears only when all went well.
// Geometry files are written by Python's struct, the prototype database by the assembly tests' forge.

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/gltf_export.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"

#include "../game_params/python.hpp"
#include "qh_test_gltf/validator.hpp"
#include "qh_test_paths/paths.hpp"
#include "ship_forge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::game_params::VectorSink;
using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;
namespace models = dovuzeruro::models;
namespace ttx = dovuzeruro::game_params::ttx;

// geometry(vertices, indices, armor): vertices are (x, y, z) with a +z normal in the "set/xyznuv"
// layout (stride 20), indices 16-bit, armor a list of (material id, [corner, ...]) nodes.
const std::string kGeometryScript = R"(
import struct, sys
def packed(buf, at, heap_at, text):
    data = text.encode() + b'\0'
    struct.pack_into('<IIQ', buf, at, len(data), 0, heap_at - at)
    return data
def geometry(vertices, indices, armor):
    vdata = b''.join(struct.pack('<3f4BI', x, y, z, 0, 0, 127, 0, 0) for x, y, z in vertices)
    idata = struct.pack('<%dH' % len(indices), *indices)
    adata = bytearray(32)
    for material, corners in armor:
        head = bytearray(32)
        head[0] = material
        struct.pack_into('<I', head, 28, len(corners))
        adata += head
        for x, y, z in corners:
            adata += struct.pack('<3f4B', x, y, z, 255, 128, 128, 0)
    narmor = 1 if armor else 0
    table_end = 184 if narmor else 152
    buf = bytearray(table_end + (len(adata) if narmor else 0))
    struct.pack_into('<6I6Q', buf, 0, 1, 1, 1, 1, 0, narmor, 72, 88, 104, 136, 152, 152)
    struct.pack_into('<IHHII', buf, 72, 0x11, 0, 0, 0, len(vertices))
    struct.pack_into('<IHHII', buf, 88, 0x33, 0, 0, 0, len(indices))
    heap = bytearray()
    def place(data):
        at = len(buf) + len(heap)
        heap.extend(data)
        heap.extend(b'\0' * ((4 - len(data) % 4) % 4))
        return at
    at = place(vdata)
    struct.pack_into('<Q', buf, 104, at - 104)
    heap.extend(packed(buf, 112, len(buf) + len(heap), 'set/xyznuv'))
    struct.pack_into('<IHBB', buf, 128, len(vdata), 20, 0, 0)
    at = place(idata)
    struct.pack_into('<QIHH', buf, 136, at - 136, len(idata), 0, 2)
    if narmor:
        struct.pack_into('<Q', buf, 152, 32)
        heap.extend(packed(buf, 160, len(buf) + len(heap), 'CM_PA_armor'))
        struct.pack_into('<I', buf, 176, len(adata))
        buf[184:184 + len(adata)] = adata
    return bytes(buf) + bytes(heap)
)";

std::uint8_t material_of_zone(std::string_view zone) {
  for (int id = 0; id <= ttx::kMaxCollisionMaterialId; ++id) {
    const auto m = static_cast<std::uint8_t>(id);
    if (ttx::zone_from_material_name(ttx::collision_material_name(m)) == zone) return m;
  }
  ADD_FAILURE() << "no material of zone " << zone;
  return 0;
}

std::string py_corner(const std::array<float, 3>& p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

// A corner of the hull armor that is also the hull's first vertex.
constexpr std::array<float, 3> kShared = {1.5F, 2.0F, 3.0F};
constexpr Mat4 kTurretPlacement = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 5, 6, 1};

struct Fixture {
  ship_forge::Forge forge;
  // No texture files: the bake finds none and the parts get plain materials.
  ShipModel model{{},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  0,
                  true,
                  false,
                  ExportContents::MeshAndArmor,
                  dovuzeruro::data::GamePath(
                      std::make_shared<dovuzeruro::data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{})),
                  {},
                  {},
                  {}};

  // A visual with one render set per level; level i draws render set "rs_{i}" with material "mat_{i}".
  models::VisualPrototype visual(const std::string& part, int levels) {
    models::VisualPrototype v;
    for (int i = 0; i < levels; ++i) {
      models::RenderSet set;
      set.name_id = forge.string_id(part + "_rs_" + std::to_string(i));
      set.material_name_id = forge.string_id(part + "_mat_" + std::to_string(i));
      set.vertices_mapping_id = 0x11;
      set.indices_mapping_id = 0x33;
      set.material_mfm_path_id = forge.add_path("content/SHIP/" + part + "_tex_" + std::to_string(i) + ".mfm");
      v.render_sets.push_back(set);
      models::Lod lod;
      lod.render_set_names = {set.name_id};
      v.lods.push_back(lod);
    }
    return v;
  }

  Fixture() {
    const auto turret = std::to_string(material_of_zone(ttx::kZoneTurret));
    const auto citadel = std::to_string(material_of_zone(ttx::kZoneCitadel));
    const auto files = dovuzeruro::game_params::testing::run_python_each({
        kGeometryScript + "sys.stdout.buffer.write(geometry([" + py_corner(kShared) +
            ", (0, 0, 0), (1, 0, 0), (0, 1, 0)], [0, 1, 2, 1, 3, 2], [(" + citadel + ", [" + py_corner(kShared) +
            ", (1.5, 3, 3), (1.5, 2, 4)])]))",
        kGeometryScript + "sys.stdout.buffer.write(geometry([(0, 0, 0), (1, 0, 0), (0, 0, 1)], [0, 1, 2], [(" + turret +
            ", [(0, 0, 0), (0, 1, 0), (0, 0, 1)])]))",
        kGeometryScript + "sys.stdout.buffer.write(geometry([(0, 0, 0), (1, 0, 0), (0, 0, 1)], [0, 1, 2], []))",
    });
    model.hull_parts.push_back({"Hull_A", visual("hull", 2), files[0], std::nullopt});
    model.turret_models.push_back({"GUN", visual("gun", 1), files[1], std::nullopt});
    model.misc_models.push_back({"Lamp", visual("lamp", 1), files[2], std::nullopt});
    TurretInstance main;
    main.name = "HP_T1";
    main.transform = kTurretPlacement;
    main.armor_transform = kTurretPlacement;
    main.species = dovuzeruro::game_params::MountSpecies::Main;
    TurretInstance plain;
    plain.name = "HP_X";
    model.turrets = {main, plain};
    MiscPart lamp;
    lamp.name = "MP_Lamp";
    lamp.transform = ship_forge::translation(0, 1, 2);
    model.misc_parts = {lamp};
    model.contents = ExportContents::MeshAndArmor;
    // No texture files: the bake finds none and the parts get plain materials.
    model.vfs = dovuzeruro::data::GamePath(
        std::make_shared<dovuzeruro::data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{}));
    model.assets_bin = dovuzeruro::data::SharedBytes::from_vector(forge.build());
  }
};

struct Export {
  Bytes glb;
  json doc;
};

Export run_export(const ShipModel& model) {
  VectorSink sink;
  auto done = export_ship_glb(model, sink);
  EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().to_string());
  Export out{sink.data, {}};
  if (out.glb.size() >= 20) {
    std::uint32_t json_length = 0;
    std::memcpy(&json_length, out.glb.data() + 12, 4);
    out.doc = json::parse(std::string(out.glb.begin() + 20, out.glb.begin() + 20 + json_length));
  }
  return out;
}

std::vector<std::string> names(const json& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.value("name", ""));
  return out;
}

tinygltf::Model load(const Bytes& glb) {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string err, warn;
  EXPECT_TRUE(loader.LoadBinaryFromMemory(&model, &err, &warn, glb.data(), static_cast<unsigned>(glb.size()))) << err;
  return model;
}

// The first position of a node's mesh, placed by the node's matrix.
std::array<float, 3> first_point(const tinygltf::Model& model, std::size_t node_index) {
  const auto& node = model.nodes.at(node_index);
  const auto& mesh = model.meshes.at(static_cast<std::size_t>(node.mesh));
  const auto& accessor = model.accessors.at(static_cast<std::size_t>(mesh.primitives.at(0).attributes.at("POSITION")));
  const auto& view = model.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
  std::array<float, 3> p{};
  std::memcpy(p.data(), model.buffers.at(0).data.data() + view.byteOffset + accessor.byteOffset, sizeof p);
  if (node.matrix.empty()) return p;
  Mat4 m{};
  for (std::size_t k = 0; k < 16; ++k) m[k] = static_cast<float>(node.matrix[k]);
  return models::mat4_transform_point(m, p);
}

TEST(ShipGlb, ExportsPartsTurretsMiscAndArmorUnderTheirGroups) {
  Fixture f;
  const auto e = run_export(f.model);
  EXPECT_THAT(names(e.doc["nodes"]),
              testing::ElementsAre("Hull_A", "HP_T1 (GUN)", "HP_X (GUN)", "MP_Lamp (Lamp)", "Armor_Citadel",
                                   "Armor_Turret [HP_T1]", "Armor_Turret [HP_X]", "Hull", "Main Battery", "Misc",
                                   "Armor", "Other"));
  const auto& nodes = e.doc["nodes"];
  EXPECT_EQ(nodes[8]["children"], json({1}));
  EXPECT_EQ(nodes[10]["children"], json({4, 5, 6}));
  EXPECT_EQ(nodes[11]["children"], json({2}));
  const json flipped = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 4.0, 5.0, -6.0, 1.0};
  EXPECT_EQ(nodes[1]["matrix"], flipped);
  EXPECT_EQ(nodes[5]["matrix"], flipped);
  EXPECT_FALSE(nodes[6].contains("matrix"));  // HP_X has no armor placement
  EXPECT_FALSE(nodes[4].contains("matrix"));
  // Level 0 of each visual, the material named by its string id and keyed by its file name.
  EXPECT_THAT(names(e.doc["materials"]),
              testing::IsSupersetOf({"hull_mat_0", "gun_mat_0", "lamp_mat_0", "armor_Armor_Turret [HP_T1]"}));

  const auto model = load(e.glb);
  EXPECT_EQ(model.accessors.at(0).count, 4U);
  // The hull armor's corner lies on the hull's vertex at the same game position, not mirrored.
  const auto hull = first_point(model, 0);
  const auto armor = first_point(model, 4);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(armor[k], hull[k]) << k;
  EXPECT_FLOAT_EQ(hull[2], -kShared[2]);
  // The turret armor and the turret mesh share their placement the same way.
  const auto gun = first_point(model, 1);
  const auto gun_armor = first_point(model, 5);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(gun_armor[k], gun[k]) << k;
}

TEST(ShipGlb, ContentsChooseMeshesArmorOrBoth) {
  Fixture f;
  f.model.contents = ExportContents::Mesh;
  const auto mesh_only = run_export(f.model);
  EXPECT_THAT(names(mesh_only.doc["nodes"]), testing::Not(testing::Contains("Armor")));
  EXPECT_EQ(mesh_only.doc["meshes"].size(), 4U);

  f.model.contents = ExportContents::Armor;
  const auto armor_only = run_export(f.model);
  EXPECT_THAT(names(armor_only.doc["nodes"]),
              testing::ElementsAre("Armor_Citadel", "Armor_Turret [HP_T1]", "Armor_Turret [HP_X]", "Armor"));
  EXPECT_THAT(names(armor_only.doc["materials"]), testing::Each(testing::StartsWith("armor_")));
  EXPECT_FALSE(armor_only.doc.contains("images"));

  // Armor only, and no armor anywhere: no buffer and a scene without nodes.
  Fixture bare;
  bare.model.contents = ExportContents::Armor;
  bare.model.hull_parts[0].geometry = bare.model.misc_models[0].geometry;
  bare.model.turret_models[0].geometry = bare.model.misc_models[0].geometry;
  const auto empty = run_export(bare.model);
  std::uint32_t json_length = 0;
  std::memcpy(&json_length, empty.glb.data() + 12, 4);
  EXPECT_EQ(empty.glb.size(), 12U + 8U + json_length);
  EXPECT_EQ(empty.doc["scenes"], json::array({json::object()}));
  EXPECT_EQ(empty.doc["asset"]["generator"], "dovuzeruro");
}

TEST(ShipGlb, ALevelBeyondTheLastIsClampedAndEmptyPartsAreLeftOut) {
  Fixture f;
  f.model.contents = ExportContents::Mesh;
  f.model.lod = 7;
  f.model.misc_models[0].visual.lods.clear();
  f.model.turret_models[0].visual.lods[0].render_set_names.clear();
  testing::internal::CaptureStderr();
  const auto e = run_export(f.model);
  const auto warnings = testing::internal::GetCapturedStderr();
  EXPECT_THAT(names(e.doc["nodes"]), testing::ElementsAre("Hull_A", "Hull"));
  EXPECT_THAT(names(e.doc["materials"]), testing::ElementsAre("hull_mat_1"));
  EXPECT_THAT(warnings, testing::HasSubstr("Warning: sub-model 'HP_T1 (GUN)' has no primitives for LOD 0\n"));
  EXPECT_THAT(warnings, testing::HasSubstr("Warning: sub-model 'MP_Lamp (Lamp)' has no LODs, skipping\n"));
}

TEST(ShipGlb, FailuresNameTheirStepAndWriteNothing) {
  const Bytes junk = {1, 2, 3};
  const struct {
    const char* name;
    void (*spoil)(ShipModel&, const Bytes&);
    const char* context;
  } cases[] = {
      {"assets", [](ShipModel& m, const Bytes& b) { m.assets_bin = dovuzeruro::data::SharedBytes::from_vector(b); },
       "Failed to re-parse assets.bin"},
      {"hull", [](ShipModel& m, const Bytes& b) { m.hull_parts[0].geometry = b; }, "Failed to parse geometry"},
      {"turret", [](ShipModel& m, const Bytes& b) { m.turret_models[0].geometry = b; },
       "Failed to parse turret geometry"},
      {"misc", [](ShipModel& m, const Bytes& b) { m.misc_models[0].geometry = b; }, "Failed to parse misc geometry"},
      {"render set", [](ShipModel& m, const Bytes&) { m.hull_parts[0].visual.lods[0].render_set_names = {0xBAD}; },
       "Failed to export ship GLB"},
  };
  Fixture f;
  for (const auto& c : cases) {
    ShipModel model = f.model;
    c.spoil(model, junk);
    VectorSink sink;
    const auto done = export_ship_glb(model, sink);
    ASSERT_FALSE(done.has_value()) << c.name;
    EXPECT_EQ(done.error().message(), c.context) << c.name;
    EXPECT_TRUE(sink.data.empty()) << c.name;
  }
  ShipModel model = f.model;
  model.hull_parts[0].visual.lods[0].render_set_names = {0xBAD};
  VectorSink sink;
  const auto done = export_ship_glb(model, sink);
  ASSERT_FALSE(done.has_value());
  ASSERT_NE(done.error().find<ExportError>(), nullptr);
  EXPECT_EQ(done.error().find<ExportError>()->kind, ExportError::Kind::RenderSetNotFound);
}

TEST(ShipGlb, TheFileAppearsOnlyWhenTheExportSucceeds) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ship-glb-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const auto target = dir / "ship.glb";
  Fixture f;
  ShipModel broken = f.model;
  broken.turret_models[0].geometry = {1, 2, 3};
  EXPECT_FALSE(export_ship_glb_file(broken, target).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(dir));

  const auto size = export_ship_glb_file(f.model, target);
  ASSERT_TRUE(size.has_value()) << size.error().to_string();
  EXPECT_EQ(std::filesystem::file_size(target), *size);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  const auto glb = [&] {
    Bytes bytes(std::filesystem::file_size(target));
    std::FILE* file = std::fopen(target.c_str(), "rb");
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
  }();
  std::filesystem::remove_all(dir);
  QH_ASSERT_VALID_GLB_BYTES(glb);
}

TEST(ShipGlb, ValidatorAcceptsEveryContents) {
  for (const auto contents : {ExportContents::Mesh, ExportContents::Armor, ExportContents::MeshAndArmor}) {
    Fixture f;
    f.model.contents = contents;
    const auto e = run_export(f.model);
    QH_ASSERT_VALID_GLB_BYTES(e.glb);
  }
}

// The sample installation's ships, assembled and exported with the program's code.
namespace sample {

namespace data = dovuzeruro::data;
namespace gp = dovuzeruro::game_params;

struct Installation {
  std::shared_ptr<const ShipAssets> assets;
  std::vector<const gp::Vehicle*> vehicles;
  std::shared_ptr<gp::GameMetadataProvider> provider;
};

const Installation& installation() {
  static const Installation* loaded = [] {
    const auto dir = qh_test_paths::sample_dir();
    auto root = data::build_game_vfs(dir, data::find_game_builds(dir).value().at(0), false).value();
    auto* s = new Installation;
    s->provider = gp::GameMetadataProvider::from_vfs(root).value();
    s->assets = load_assets_bin(root, s->provider).value();
    for (const auto& param : s->provider->params()) {
      if (const auto* vehicle = std::get_if<gp::Vehicle>(&param->data)) s->vehicles.push_back(vehicle);
    }
    return s;
  }();
  return *loaded;
}

// One way of exporting a ship: what goes in, with or without textures, and its camouflage.
struct Form {
  const char* name;
  ExportContents contents;
  bool textures;
  CamoChoice camo;
};

// Every ship in the three contents, then with one camouflage baked and with two as variants, at a
// small texture size; tinygltf reads each file and the validator checks those of the first ships.
TEST(ShipGlbSamples, EveryShipExportsInEveryForm) {
  const auto& s = installation();
  ASSERT_EQ(s.vehicles.size(), 36U);
  const Form forms[] = {
      {"mesh", ExportContents::Mesh, false, {}},
      {"armor", ExportContents::Armor, true, {}},
      {"both", ExportContents::MeshAndArmor, true, {}},
      {"baked", ExportContents::MeshAndArmor, true, CamoSchemeId{1}},
      {"variants", ExportContents::Mesh, true, std::vector<CamoSchemeId>{{0}, {1}}},
  };
  std::vector<Bytes> to_validate;
  for (std::size_t ship = 0; ship < s.vehicles.size(); ++ship) {
    for (const auto& form : forms) {
      ShipModelOptions options;
      options.contents = form.contents;
      options.textures = form.textures;
      options.camo = form.camo;
      options.texture_request = {TextureRequest::Kind::MaxDimension, 64, 0};
      const auto model = load_ship_model(*s.assets, *s.vehicles[ship], options);
      ASSERT_TRUE(model) << ship << ": " << model.error().to_string();
      VectorSink sink;
      const auto done = export_ship_glb(*model, sink);
      ASSERT_TRUE(done) << ship << " " << form.name << ": " << done.error().to_string();
      const auto gltf = load(sink.data);
      const auto what = std::to_string(ship) + " " + form.name;
      EXPECT_EQ(gltf.scenes.size(), 1U) << what;
      const bool has_armor_group =
          std::ranges::any_of(gltf.nodes, [](const tinygltf::Node& n) { return n.name == "Armor"; });
      EXPECT_EQ(has_armor_group, form.contents != ExportContents::Mesh) << what;
      EXPECT_EQ(gltf.images.empty(), !form.textures || form.contents == ExportContents::Armor) << what;
      const bool variants = std::holds_alternative<std::vector<CamoSchemeId>>(form.camo);
      EXPECT_EQ(gltf.extensions.contains("KHR_materials_variants"), variants) << what;
      for (const auto& view : gltf.bufferViews) EXPECT_EQ(view.byteOffset % 4, 0U) << what;
      if (ship < 3) to_validate.push_back(std::move(sink.data));
    }
  }
  for (const auto& glb : to_validate) QH_ASSERT_VALID_GLB_BYTES(glb);
}

// The measure of an export is the size of the file it writes, in each form; a baked camouflage's textures
// and a second variant's are part of it.
TEST(ShipGlbSamples, TheMeasureIsTheWrittenFilesSize) {
  const auto& s = installation();
  ASSERT_FALSE(s.vehicles.empty());
  std::string pattern = (std::filesystem::temp_directory_path() / "ship-measure-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const Form forms[] = {
      {"mesh", ExportContents::Mesh, false, {}},
      {"armor", ExportContents::Armor, true, {}},
      {"textured", ExportContents::Mesh, true, {}},
      {"baked", ExportContents::Mesh, true, CamoSchemeId{1}},
      {"variants", ExportContents::Mesh, true, std::vector<CamoSchemeId>{{0}, {1}}},
  };
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& form : forms) {
    ShipModelOptions options;
    options.contents = form.contents;
    options.textures = form.textures;
    options.camo = form.camo;
    options.texture_request = {TextureRequest::Kind::MaxDimension, 64, 0};
    const auto model = load_ship_model(*s.assets, *s.vehicles[0], options);
    ASSERT_TRUE(model) << form.name << ": " << model.error().to_string();
    const auto measured = measure_ship_glb(*model);
    ASSERT_TRUE(measured) << form.name << ": " << measured.error().to_string();
    const auto target = dir / (std::string(form.name) + ".glb");
    ASSERT_TRUE(export_ship_glb_file(*model, target)) << form.name;
    EXPECT_EQ(*measured, std::filesystem::file_size(target)) << form.name;
    sizes[form.name] = *measured;
  }
  std::filesystem::remove_all(dir);
  EXPECT_GT(sizes["textured"], sizes["mesh"]);
  EXPECT_NE(sizes["baked"], sizes["textured"]) << "the camouflage's textures are counted";
  EXPECT_NE(sizes["variants"], sizes["textured"]);
}

}  // namespace sample

}  // namespace
