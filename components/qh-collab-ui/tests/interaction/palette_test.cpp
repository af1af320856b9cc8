/*
 * Calls the functions behind the palette's buttons and texts directly, without an ImGui context.
 * Choosing a tool maps a button and the current tool to a new tool value, while undo and clear
 * change the layer they are given and depend on its history. The texts follow the interface
 * language, which the last test switches for each case.
 */
#include "qh_collab_ui/interaction/palette.hpp"

#include "../locale_scope.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qh_collab_ui {
namespace {

TEST(PaletteChoice, TheActiveShapesStripButtonFlipsItsFill) {
  AnnotationTool tool = tool::Line{MapPoint{3, 4}};
  std::vector<std::string> tips;
  std::vector<AnnotationTool> tools;
  for (int i = 0; i < 3; ++i) {
    // The hover text is read before the click, so it describes the tool as it was. Starting from a
    // line, the three rounds give a plain text and an outlined circle, then the toggle text and a
    // filled circle, then the toggle text and an outlined one again.
    tips.push_back(strip_tool_tooltip(ToolButton::Circle, tool));
    tool = strip_tool_choice(ToolButton::Circle, tool);
    tools.push_back(tool);
  }
  EXPECT_EQ(tips,
            (std::vector<std::string>{"Circle", "Circle (click to toggle fill)", "Circle (click to toggle fill)"}));
  EXPECT_EQ(tools, (std::vector<AnnotationTool>{tool::Circle{std::nullopt, false}, tool::Circle{std::nullopt, true},
                                                tool::Circle{std::nullopt, false}}));
  // A shape in progress restarts; another shape starts outlined; the menu never fills.
  EXPECT_EQ(strip_tool_choice(ToolButton::Rectangle, tool::Rectangle{MapPoint{1, 1}, false}),
            AnnotationTool{(tool::Rectangle{std::nullopt, true})});
  EXPECT_EQ(strip_tool_choice(ToolButton::Triangle, tool::Circle{std::nullopt, true}),
            AnnotationTool{(tool::Triangle{std::nullopt, false})});
  EXPECT_EQ(menu_tool_choice(ToolButton::Circle), AnnotationTool{tool::Circle{}});
  EXPECT_EQ(strip_tool_tooltip(ToolButton::Triangle, tool::Triangle{}), "Triangle (click to toggle fill)");
  EXPECT_EQ(strip_tool_tooltip(ToolButton::Line, tool::Line{}), "Line");
}

TEST(PaletteChoice, EveryButtonSetsAFreshTool) {
  // An arrow with two points already set, so a button that kept the old points would show up, the
  // Arrow button above all.
  const AnnotationTool busy = tool::Arrow{std::vector<MapPoint>{{1, 1}, {2, 2}}};
  struct Case {
    ToolButton button;
    AnnotationTool tool;
    std::string menu_tip;
  };
  const std::vector<Case> cases{
      {ToolButton::Select, tool::Select{}, "Select"},
      {ToolButton::Arrow, tool::Arrow{}, "Arrow (Ctrl+1)"},
      {ToolButton::Freehand, tool::Freehand{}, "Freehand (Ctrl+2)"},
      {ToolButton::Eraser, tool::Eraser{}, "Eraser (Ctrl+3)"},
      {ToolButton::Line, tool::Line{}, "Line (Ctrl+4)"},
      {ToolButton::Circle, tool::Circle{}, "Circle (Ctrl+5)"},
      {ToolButton::Rectangle, tool::Rectangle{}, "Rectangle (Ctrl+6)"},
      {ToolButton::Triangle, tool::Triangle{}, "Triangle (Ctrl+7)"},
      {ToolButton::Measurement, tool::Measurement{}, "Measurement (Ctrl+M)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu_tip);
    EXPECT_EQ(strip_tool_choice(c.button, busy), c.tool);
    EXPECT_EQ(menu_tool_choice(c.button), c.tool);
    EXPECT_EQ(menu_tool_tooltip(c.button), c.menu_tip);
    EXPECT_TRUE(tool_button_active(c.button, c.tool));
    // A button counts as active by the kind of the tool, not its content: the half-drawn arrow
    // still marks Arrow, and no other button.
    EXPECT_EQ(tool_button_active(c.button, busy), c.button == ToolButton::Arrow);
  }
  EXPECT_EQ(ship_tool("AirCarrier", false), AnnotationTool{(tool::PlaceShip{"AirCarrier", 0.0F, false})});
}

TEST(PaletteChoice, UndoAndClearAll) {
  AnnotationLayer layer;
  palette_undo(layer);  // an empty history changes nothing
  EXPECT_TRUE(layer.annotations.empty());
  palette_clear_all(layer);  // an empty layer still gets its snapshot
  EXPECT_EQ(layer.history.size(), 1U);

  layer.annotations.push_back(annotation::Line{{0, 0}, {9, 9}, {1, 2, 3, 255}, 2.0F});
  // Id and owner are unlike any index or count here, so getting them back shows they were restored
  // and not numbered afresh.
  layer.ids.push_back(11);
  layer.owners.push_back(22);
  layer.selection = {0};
  palette_clear_all(layer);
  EXPECT_TRUE(layer.annotations.empty());
  EXPECT_TRUE(layer.ids.empty());
  EXPECT_TRUE(layer.owners.empty());
  EXPECT_TRUE(layer.selection.empty());
  // The history now also holds the empty snapshot of the first clear. Undo has to take the latest
  // one, which brings the line back together with its id and owner.
  palette_undo(layer);
  EXPECT_EQ(layer.annotations.size(), 1U);
  EXPECT_EQ(layer.ids, std::vector<std::uint64_t>{11});
  EXPECT_EQ(layer.owners, std::vector<std::uint64_t>{22});
}

TEST(PaletteChoice, OnlyTheSwatchOfTheExactColourIsRinged) {
  // Returns the names of all ringed swatches instead of a yes or no, so a second ring on a similar
  // colour would be noticed.
  auto ringed = [](AnnotationColor color) {
    std::vector<std::string_view> names;
    for (const PaletteColor& swatch : kPaletteColors) {
      if (swatch_marked(color, swatch)) names.push_back(swatch.name);
    }
    return names;
  };
  // A new layer's colour equals none of the swatches, so the strip starts without a ring.
  EXPECT_TRUE(ringed(AnnotationLayer{}.color).empty());
  EXPECT_EQ(ringed({240, 230, 50, 255}), std::vector<std::string_view>{"Yellow"});
  // One step less alpha is enough to lose the ring: all four channels have to match.
  EXPECT_TRUE(ringed({240, 230, 50, 254}).empty());
}

TEST(PaletteChoice, TextsOfTheStrip) {
  EXPECT_EQ(stroke_width_tooltip(2.0F), "Stroke width: 2.0");
  EXPECT_EQ(stroke_width_tooltip(8.0F), "Stroke width: 8.0");
  // One decimal is kept, so 3.14159 reads 3.1, and whole widths still show their ".0".
  EXPECT_EQ(stroke_width_tooltip(3.14159F), "Stroke width: 3.1");
  const std::vector<std::pair<std::string_view, std::string_view>> classes{
      {"Destroyer", "DD"},        {"Cruiser", "CA"}, {"Battleship", "BB"}, {"AirCarrier", "CV"}, {"Submarine", "SS"},
      {"Auxiliary", "Auxiliary"}, {"", ""}};
  // A class without a short form, such as Auxiliary, comes back unchanged, and so does an empty
  // name.
  for (const auto& [species, abbreviation] : classes) EXPECT_EQ(class_abbreviation(species), abbreviation);
}

TEST(PaletteChoice, HoverTextsReadInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    std::string fill_toggle;  // of the active circle
    std::string measurement;  // in the menu
    std::string stroke;       // at width 2
  };
  // Only the words change with the language. The shortcut stays "Ctrl+M", and the width keeps its
  // decimal point in German and French too.
  const std::vector<Case> cases{
      {"en", "Circle (click to toggle fill)", "Measurement (Ctrl+M)", "Stroke width: 2.0"},
      {"de", "Kreis (klicken, um die Füllung umzuschalten)", "Messung (Ctrl+M)", "Strichstärke: 2.0"},
      {"fr", "Cercle (cliquer pour basculer le remplissage)", "Mesure (Ctrl+M)", "Épaisseur du trait : 2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Lives until the end of the iteration, so all three texts below are read in the same
    // language.
    const test::LocaleScope scope(c.locale);
    EXPECT_EQ(strip_tool_tooltip(ToolButton::Circle, tool::Circle{}), c.fill_toggle);
    EXPECT_EQ(menu_tool_tooltip(ToolButton::Measurement), c.measurement);
    EXPECT_EQ(stroke_width_tooltip(2.0F), c.stroke);
  }
}

}  // namespace
}  // namespace qh_collab_ui
