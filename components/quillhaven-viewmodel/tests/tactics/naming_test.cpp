#include "quillhaven_viewmodel/tactics/naming.hpp"

#include "dovuzeruro/game_params/provider.hpp"

#include <gtest/gtest.h>

namespace quillhaven_viewmodel::tactics {
namespace {

TEST(MapDisplayName, DropsPrefixAndNumberAndSpacesUnderscores) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"spaces/42_XY_north_bay", "XY north bay"}, {"42_XY_north_bay", "XY north bay"}, {"harbour", "harbour"},
      {"spaces/", ""},                              {"_a_b", "a b"},                      {"spaces_x", "x"}};
  for (const auto& [space, name] : cases) EXPECT_EQ(map_display_name(space), name) << space;
}

TEST(CapLayoutLabel, NamesScenarioAndCount) {
  krev_replay_insights::cap_layout::CapLayout layout;
  layout.scenario = "Domination";
  EXPECT_EQ(cap_layout_label(layout, nullptr), "Domination - 0 caps");
  layout.points.resize(1);
  EXPECT_EQ(cap_layout_label(layout, nullptr), "Domination - 1 caps");
  layout.points.resize(3);
  EXPECT_EQ(cap_layout_label(layout, nullptr), "Domination - 3 caps");

  const auto game_data = dovuzeruro::game_params::GameMetadataProvider::from_parts({}, {});
  EXPECT_EQ(cap_layout_label(layout, game_data.get()), "Domination - 3 caps");  // no catalogue
  game_data->set_translations(
      dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_SCENARIO_DOMINATION", "Herrschaft"}}));
  EXPECT_EQ(cap_layout_label(layout, game_data.get()), "Herrschaft - 3 caps");
}

}  // namespace
}  // namespace quillhaven_viewmodel::tactics
