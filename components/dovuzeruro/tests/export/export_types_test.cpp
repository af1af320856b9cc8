/*
 * Pins the wording of export errors and the grouping of meshes by mount species. The error test
 * runs a table of factory-built errors through to_string, then checks two debug_string forms. The
 * category test goes from a mount species to a category and from a category to its display name,
 * and ends with the two predicates that split export contents into mesh and armor.
 */
#include "dovuzeruro/export/export_types.hpp"

#include <gtest/gtest.h>

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::game_params::MountSpecies;

TEST(ExportError, DisplaysEachVariantWithItsPayload) {
  // Where a case has several numbers they differ, so swapped payload fields would change the text:
  // the last case is built from 4, 2, 30 and prints 30 before 4x2.
  const std::pair<ExportError, std::string> cases[] = {
      {ExportError::lod_out_of_range(4, 2), "no LOD 4 in visual (max LOD: 2)"},
      {ExportError::no_visual_files("ships/X"), "no .visual files found in directory: ships/X"},
      {ExportError::render_set_not_found(0xAB), "render set name 0x000000AB not found among render sets"},
      {ExportError::vertices_mapping_not_found(0xDEADBEEF), "vertices mapping id 0xDEADBEEF not found in geometry"},
      {ExportError::indices_mapping_not_found(1), "indices mapping id 0x00000001 not found in geometry"},
      {ExportError::buffer_index_out_of_range(3, 2), "buffer index 3 out of range (count: 2)"},
      {ExportError::vertex_decode("short"), "vertex decode error: short"},
      {ExportError::index_decode("short"), "index decode error: short"},
      {ExportError::stride_mismatch(32, 36), "vertex format stride mismatch: format says 32, geometry says 36"},
      {ExportError::serialize("bad"), "glTF serialization error: bad"},
      {ExportError::io("disk full"), "I/O error: disk full"},
      {ExportError::baked_camo_dimensions(4, 2, 30), "baked camo buffer is 30 bytes, which does not match 4x2"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
  // The debug form prints the id as unpadded hex, unlike the eight digits of to_string, and puts
  // string payloads in quotes.
  EXPECT_EQ(ExportError::render_set_not_found(0xAB).debug_string(), "RenderSetNotFound(0xAB)");
  EXPECT_EQ(ExportError::io("x").debug_string(), "Io(\"x\")");
}

TEST(MeshCategory, FollowsTheMountSpeciesAndNamesTheGroups) {
  EXPECT_EQ(turret_mesh_category(MountSpecies::Main), MeshCategory::MainBattery);
  EXPECT_EQ(turret_mesh_category(MountSpecies::Decoration), MeshCategory::Decorations);
  // The number matters as well as the name, because the exporter lays out its group nodes in the
  // order of these codes.
  EXPECT_EQ(static_cast<int>(turret_mesh_category(MountSpecies::Decoration)), 9);
  EXPECT_EQ(turret_mesh_category(std::nullopt), MeshCategory::Other);
  EXPECT_EQ(mesh_category_name(MeshCategory::AaGuns), "AA Guns");
  EXPECT_EQ(mesh_category_name(MeshCategory::Armor), "Armor");
  EXPECT_EQ(mesh_category_name(MeshCategory::Other), "Other");
  EXPECT_TRUE(includes_mesh(ExportContents::MeshAndArmor) && includes_armor(ExportContents::MeshAndArmor));
  EXPECT_FALSE(includes_armor(ExportContents::Mesh));
  EXPECT_FALSE(includes_mesh(ExportContents::Armor));
}

}  // namespace
