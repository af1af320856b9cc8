/*
 * Pins down how a default camouflage scheme is found among named entries, and how one set of
 * export choices becomes settings, where the chosen contents decide whether schemes and textures
 * are passed on.
 */
#include "quillhaven_viewmodel/armor/export.hpp"

#include <gtest/gtest.h>

namespace quillhaven_viewmodel::armor {
namespace {

TEST(ArmorExport, DefaultSchemeMatchesEitherNameInAnyCase) {
  EXPECT_EQ(find_named_default({{"Default", "x", 4}, {"y", "DEFAULT", 5}}), 4U);
  // Neither "defaults" nor "default " with its trailing blank counts: the whole name must match,
  // and only letter case is ignored.
  EXPECT_EQ(find_named_default({{"defaults", "default ", 1}, {"y", "dEfAuLt", 2}}), 2U);
  EXPECT_EQ(find_named_default({{"defaults", "default ", 1}}), std::nullopt);
  EXPECT_EQ(find_named_default({}), std::nullopt);
}

TEST(ArmorExport, SettingsFollowTheContents) {
  ExportChoices choices{.hull = "B", .lod = 2, .schemes = {7, 3, 9}, .contents = ExportContents::Armor,
                        .texture_res = TextureResolution::Px1024};
  auto settings = export_settings(choices);
  // Three schemes were chosen, but an armor export carries none of them and no textures. The size
  // limit is still passed on.
  EXPECT_EQ(settings.schemes, SchemeSelection{});
  EXPECT_FALSE(settings.with_textures);
  EXPECT_EQ(settings.max_texture_size, 1024U);
  EXPECT_EQ(settings.hull, "B");
  EXPECT_EQ(settings.lod, 2U);
  EXPECT_TRUE(settings.overrides.empty());
  EXPECT_FALSE(settings.preview);

  choices.contents = ExportContents::Mesh;
  choices.schemes = {7, 3};
  choices.texture_res = TextureResolution::Full;
  settings = export_settings(choices);
  // Chosen as {7, 3} but expected in ascending order. A single scheme takes the one-id form
  // instead of a list.
  EXPECT_EQ(settings.schemes, SchemeSelection(std::vector<CamoSchemeId>{3, 7}));
  EXPECT_TRUE(settings.with_textures);
  EXPECT_EQ(settings.max_texture_size, std::nullopt);

  choices.schemes = {5};
  EXPECT_EQ(export_settings(choices).schemes, SchemeSelection(CamoSchemeId{5}));
  choices.schemes.clear();
  EXPECT_EQ(export_settings(choices).schemes, SchemeSelection{});
}

}  // namespace
}  // namespace quillhaven_viewmodel::armor
