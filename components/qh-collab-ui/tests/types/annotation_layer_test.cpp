/*
 * Exercises the annotation layer's undo history, its tool labels and its id generator. The layer
 * keeps drawings, ids and owners in parallel lists, so the undo tests fill them together, take a
 * snapshot before each edit they mean to revert, and then check what comes back. The label tests
 * are tables of tools and expected text, first without choosing a locale and then under a chosen
 * one.
 */
#include "qh_collab_ui/types/annotation_layer.hpp"

#include "../locale_scope.hpp"

#include <gtest/gtest.h>

namespace qh_collab_ui {
namespace {

Annotation line_at(float x) { return annotation::Line{{x, 0}, {x, 10}, {255, 0, 0, 255}, 2.0F}; }

// Pushes to all three lists so their indices stay aligned. The id derives from the position: x = 0
// gives 100, x = 3 gives 103. x must not be negative, because it is cast to an unsigned type.
void add(AnnotationLayer& layer, float x) {
  layer.annotations.push_back(line_at(x));
  layer.ids.push_back(static_cast<std::uint64_t>(x) + 100);
  layer.owners.push_back(7);
}

TEST(AnnotationUndo, KeepsTheNewestFiftySnapshots) {
  AnnotationLayer layer;
  for (int i = 0; i < 51; ++i) {
    push_annotation_undo(layer);  // snapshot i holds i annotations
    add(layer, static_cast<float>(i));
  }
  EXPECT_EQ(layer.history.size(), 50U);
  // Undo runs newest first: the first call brings back 50 annotations, the fiftieth brings back 1.
  for (int i = 0; i < 50; ++i) undo_annotations(layer);
  // The first snapshot (empty) went; the oldest left is the second push's, with one annotation.
  ASSERT_EQ(layer.annotations.size(), 1U);
  EXPECT_EQ(layer.ids, std::vector<std::uint64_t>{100});
  EXPECT_EQ(layer.owners, std::vector<std::uint64_t>{7});
  EXPECT_TRUE(layer.history.empty());
}

TEST(AnnotationUndo, RestoresAllThreeListsAndEmptiesTheSelection) {
  AnnotationLayer layer;
  add(layer, 1);
  push_annotation_undo(layer);
  add(layer, 2);
  // Index 1 no longer exists once the undo drops the second line, so a selection that was kept
  // would point past the end.
  layer.selection = {0, 1};
  // The tool is not part of a snapshot, so undo must leave it as chosen.
  layer.tool = tool::Line{};
  undo_annotations(layer);
  EXPECT_EQ(layer.annotations, std::vector<Annotation>{line_at(1)});
  EXPECT_EQ(layer.ids.size(), 1U);
  EXPECT_EQ(layer.owners.size(), 1U);
  EXPECT_TRUE(layer.selection.empty());
  EXPECT_TRUE(std::holds_alternative<tool::Line>(layer.tool));
}

TEST(AnnotationUndo, AnEmptyHistoryChangesNothing) {
  AnnotationLayer layer;
  add(layer, 1);
  layer.selection = {0};
  undo_annotations(layer);
  EXPECT_EQ(layer.annotations.size(), 1U);
  EXPECT_EQ(layer.selection, std::set<std::size_t>{0});
}

TEST(ActiveToolLabel, NamesTheToolAndTheShipBeingPlaced) {
  // Select has no label at all. A ship class without a short code, such as Auxiliary, appears
  // under its own name.
  const std::vector<std::pair<AnnotationTool, std::optional<std::string>>> cases{
      {tool::Select{}, std::nullopt},
      {tool::PlaceShip{"Destroyer", 0.0F, true}, "Placing Friendly DD"},
      {tool::PlaceShip{"AirCarrier", 0.0F, false}, "Placing Enemy CV"},
      {tool::PlaceShip{"Auxiliary", 0.0F, false}, "Placing Enemy Auxiliary"},
      {tool::Freehand{}, "Freehand"},
      {tool::Eraser{}, "Eraser"},
      {tool::Measurement{}, "Measurement"},
  };
  for (const auto& [t, expected] : cases) EXPECT_EQ(active_tool_label(t), expected);
}

TEST(ActiveToolLabel, ReadsInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    AnnotationTool tool;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"de", tool::PlaceShip{"Destroyer", 0.0F, true}, "Platziere verbündetes Schiff DD"},
      {"de", tool::PlaceShip{"Auxiliary", 0.0F, false}, "Platziere gegnerisches Schiff Auxiliary"},
      {"de", tool::Measurement{}, "Messung"},
      {"fr", tool::PlaceShip{"AirCarrier", 0.0F, false}, "Placement d'un navire ennemi CV"},
      {"fr", tool::Freehand{}, "Main levée"},
      {"ja", tool::PlaceShip{"Submarine", 0.0F, true}, "味方 SS を配置中"},
  };
  for (const Case& c : cases) {
    // Must be constructed before the label is read, and lasts for one case only.
    const test::LocaleScope scope(c.locale);
    EXPECT_EQ(active_tool_label(c.tool), c.expected) << c.locale;
  }
}

TEST(AnnotationIds, DifferBetweenCalls) { EXPECT_NE(new_annotation_id(), new_annotation_id()); }

}  // namespace
}  // namespace qh_collab_ui
