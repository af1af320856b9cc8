/*
 * Checks the short texts shown for tactics maps, cap layouts and cap points. Each case feeds plain
 * values to one naming function and compares the resulting text, with game data passed only where
 * a translation could change it.
 */
#include "quillhaven_viewmodel/tactics/naming.hpp"

#include "dovuzeruro/game_params/provider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillhaven_viewmodel::tactics {
namespace {

TEST(MapDisplayName, DropsPrefixAndNumberAndSpacesUnderscores) {
  // After the "spaces/" prefix goes, the text up to the first underscore is dropped, whether or
  // not it is a number: "_a_b" loses an empty part and "spaces_x" loses "spaces". A name without
  // an underscore stays whole.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"spaces/42_XY_north_bay", "XY north bay"}, {"42_XY_north_bay", "XY north bay"}, {"harbour", "harbour"},
      {"spaces/", ""},                              {"_a_b", "a b"},                      {"spaces_x", "x"}};
  for (const auto& [space, name] : cases) EXPECT_EQ(map_display_name(space), name) << space;
}

TEST(CapLayoutLabel, NamesScenarioAndCount) {
  krev_replay_insights::cap_layout::CapLayout layout;
  layout.scenario = "Domination";
  // Without game data the scenario's raw name is shown. The word "caps" does not change with the
  // count, even for one.
  EXPECT_EQ(cap_layout_label(layout, nullptr), "Domination - 0 caps");
  layout.points.resize(1);
  EXPECT_EQ(cap_layout_label(layout, nullptr), "Domination - 1 caps");
  layout.points.resize(3);
  EXPECT_EQ(cap_layout_label(layout, nullptr), "Domination - 3 caps");

  const auto game_data = dovuzeruro::game_params::GameMetadataProvider::from_parts({}, {});
  EXPECT_EQ(cap_layout_label(layout, game_data.get()), "Domination - 3 caps");  // no catalogue
  // The key is IDS_SCENARIO_ followed by the scenario in capitals, so "Domination" finds the
  // German text.
  game_data->set_translations(
      dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_SCENARIO_DOMINATION", "Herrschaft"}}));
  EXPECT_EQ(cap_layout_label(layout, game_data.get()), "Herrschaft - 3 caps");
}

// Expected letters from Python: chr((65 + k) % 256).encode("utf-8") for the limited, truncated k.
TEST(CapLabelLetter, LimitsTruncatesAndWrapsPastZ) {
  const double inf = std::numeric_limits<double>::infinity();
  // Input is held to 0 to 255 before the fraction is cut off: 300 becomes 255, and (65 + 255) %
  // 256 is 64, "@". For 191 the sum wraps to 0, a NUL byte, which needs the counted string
  // constructor because a literal would end there. From 63 on, the code point takes two UTF-8
  // bytes.
  const std::vector<std::pair<double, std::string>> cases{{0, "A"},
                                                          {25, "Z"},
                                                          {2.9, "C"},
                                                          {26, "["},
                                                          {62, "\x7f"},
                                                          {63, "\xc2\x80"},
                                                          {190, "\xc3\xbf"},
                                                          {191, std::string(1, '\0')},
                                                          {255, "@"},
                                                          {300, "@"},
                                                          {-3, "A"},
                                                          {-0.5, "A"},
                                                          {std::nan(""), "A"},
                                                          {inf, "@"},
                                                          {-inf, "A"}};
  for (const auto& [value, letter] : cases) EXPECT_EQ(cap_label_letter(value), letter) << value;
}

}  // namespace
}  // namespace quillhaven_viewmodel::tactics
