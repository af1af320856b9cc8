/*
 * Draws the tool strip and the drawing menu in a headless ImGui context and finds their buttons by
 * sweeping the mouse over a grid, so that hardly any position is written down. What a click did is
 * read from the returned flags and from the layer, and popups, hover texts and labels from ImGui's
 * internal state. ImGui judges hover and press against earlier frames, so a test draws frames
 * before it clicks, and a click takes three frames at one spot. Each context lives through a whole
 * test or case, because open popups and pressed items carry over from frame to frame.
 */
#include "qh_collab_ui/interaction/palette.hpp"

#include "../locale_scope.hpp"
#include "headless_gui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <string>
#include <vector>

namespace qh_collab_ui {
namespace {

// Owns the context, so the state of popups and of the pressed item lasts from one call to the next
// for as long as the strip exists.
struct HeadlessStrip {
  test::HeadlessGui gui;

  PaletteResult frame(AnnotationLayer& layer, bool locked, ImVec2 mouse, bool down) {
    PaletteResult result;
    // The lambda may capture locals by reference because `gui.frame` runs it before returning.
    gui.frame(mouse, down, [&] { result = tool_palette(layer, nullptr, locked); });
    return result;
  }

  // Press and release over three frames; the flags of every frame.
  PaletteResult click(AnnotationLayer& layer, bool locked, ImVec2 at) {
    PaletteResult any;
    // The first frame lets the item under the mouse become hovered, the second presses it, and the
    // release in the third is when an ImGui button reports its click. Without the first, the press
    // would also meet a mouse that had only just arrived.
    for (const bool down : {false, true, false}) {
      const PaletteResult r = frame(layer, locked, at, down);
      // A flag is set for a single frame only, so the three results are merged; returning just the
      // last one could lose it.
      any.undo = any.undo || r.undo;
      any.clear = any.clear || r.clear;
    }
    return any;
  }
};

// Colour and width keep their defaults, which the locked test below compares against.
AnnotationLayer layer_with(AnnotationTool tool) {
  AnnotationLayer layer;
  layer.tool = std::move(tool);
  return layer;
}

// The first item of the strip, Select, sits at the window's padding.
const ImVec2 kSelectButton(10, 12);

TEST(ToolStrip, AClickOnSelectChoosesIt) {
  HeadlessStrip gui;
  AnnotationLayer layer = layer_with(tool::Line{MapPoint{1, 2}});
  // Lays out the items once with the mouse outside the window, so the click that follows finds
  // them in place.
  gui.frame(layer, false, ImVec2(-100, -100), false);
  const PaletteResult result = gui.click(layer, false, kSelectButton);
  EXPECT_EQ(layer.tool, AnnotationTool{tool::Select{}});
  EXPECT_FALSE(result.undo);
  EXPECT_FALSE(result.clear);
}

TEST(ToolStrip, ALockedStripTakesNoClick) {
  HeadlessStrip gui;
  AnnotationLayer layer = layer_with(tool::Line{MapPoint{1, 2}});
  gui.frame(layer, true, ImVec2(-100, -100), false);
  // Every point of the strip's first rows, clicked in turn.
  for (float x = 4; x < 800; x += 6) {
    for (const float y : {12.0F, 34.0F}) {
      const PaletteResult result = gui.click(layer, true, ImVec2(x, y));
      // Stops at the first bad point and prints it, instead of failing again for every later point
      // of the sweep.
      ASSERT_FALSE(result.undo || result.clear) << x << ", " << y;
    }
  }
  // The half-drawn line keeps its start point (1, 2) as well: a lock must neither switch the tool
  // nor restart it.
  EXPECT_EQ(layer.tool, (AnnotationTool{tool::Line{MapPoint{1, 2}}}));
  EXPECT_EQ(layer.color, AnnotationLayer{}.color);
  // Disabled items show no hover text; the lock mark does.
  bool tooltip = false;
  for (float x = 4; x < 800 && !tooltip; x += 3) {
    gui.frame(layer, true, ImVec2(x, 12), false);
    // This is the name ImGui gives its first tooltip window. The window object outlives the
    // tooltip, so finding it isn't enough; `Active` tells whether it was drawn in this frame.
    const ImGuiWindow* window = ImGui::FindWindowByName("##Tooltip_00");
    tooltip = window != nullptr && window->Active;
  }
  EXPECT_TRUE(tooltip);
  EXPECT_EQ(layer.stroke_width, 2.0F);
  EXPECT_TRUE(layer.history.empty());

  // Unlocked, the same sweep reaches the tools, swatches and buttons.
  bool undo = false;
  bool clear = false;
  for (float x = 4; x < 800; x += 6) {
    const PaletteResult result = gui.click(layer, false, ImVec2(x, 12));
    undo = undo || result.undo;
    clear = clear || result.clear;
  }
  EXPECT_TRUE(undo);
  EXPECT_TRUE(clear);
  EXPECT_FALSE(layer.history.empty());
}

TEST(ToolStrip, GroupsWrapOntoFurtherLinesInANarrowArea) {
  test::HeadlessGui gui;
  AnnotationLayer layer;
  constexpr float kWidth = 160;
  // Calls `gui.frame` directly because the strip helper has no width argument; the 0 is the left
  // mouse button, which has to be passed to reach the width.
  auto frame = [&](ImVec2 at, bool down) {
    PaletteResult r;
    gui.frame(
        at, down, [&] { r = tool_palette(layer, nullptr, false); }, 0, kWidth);
    return r;
  };
  frame(ImVec2(-100, -100), false);
  frame(ImVec2(-100, -100), false);  // the widths of the first frame place the groups
  bool undo = false;
  bool clear = false;
  bool eraser = false;
  // Covers the whole 160 by 200 window in steps of 5 pixels, so a group pushed past the right or
  // lower edge would never be hit.
  for (float y = 6; y < 200; y += 5) {
    for (float x = 4; x < kWidth; x += 5) {
      for (const bool down : {false, true, false}) {
        const PaletteResult r = frame(ImVec2(x, y), down);
        undo = undo || r.undo;
        clear = clear || r.clear;
        // Looked at in every frame, since later clicks of the sweep choose other tools and the
        // final tool says nothing about the eraser.
        eraser = eraser || std::holds_alternative<tool::Eraser>(layer.tool);
      }
    }
  }
  // The last groups are reachable inside the narrow window.
  EXPECT_TRUE(eraser);
  EXPECT_TRUE(undo);
  EXPECT_TRUE(clear);
}

TEST(ToolStrip, AShipButtonTogglesItsPopupAndAClassChoiceKeepsItOpen) {
  HeadlessStrip gui;
  AnnotationLayer layer;
  // Gives the topmost open popup, or null when none is open. ImGui fills in the entry's window
  // only once the popup is drawn, so a popup that was just opened can also give null.
  auto open_popup = []() -> ImGuiWindow* {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
  };
  gui.frame(layer, false, ImVec2(-100, -100), false);
  // The first button that opens a popup is the friendly ship button.
  float button_x = -1;
  // Ends at the first popup, so no later click closes it or opens another one.
  for (float x = 4; x < 400 && button_x < 0; x += 4) {
    gui.click(layer, false, ImVec2(x, 12));
    if (open_popup() != nullptr) button_x = x;
  }
  ASSERT_GE(button_x, 0);
  // One more frame with the button up, so the popup has been laid out before its position and size
  // are read.
  gui.frame(layer, false, ImVec2(button_x, 12), false);
  const ImGuiWindow* popup = open_popup();
  ASSERT_NE(popup, nullptr);
  const ImVec2 pos = popup->Pos;
  const ImVec2 size = popup->Size;
  // A class button inside sets the tool for the friendly side and leaves the popup open.
  for (float y = pos.y + 4; y < pos.y + size.y && !std::holds_alternative<tool::PlaceShip>(layer.tool); y += 4) {
    for (float x = pos.x + 4; x < pos.x + size.x; x += 4) {
      gui.click(layer, false, ImVec2(x, y));
      // Leaves only the inner loop; the same test in the outer loop's condition then ends the
      // sweep. A further click could choose another class or hit something else.
      if (std::holds_alternative<tool::PlaceShip>(layer.tool)) break;
    }
  }
  ASSERT_TRUE(std::holds_alternative<tool::PlaceShip>(layer.tool));
  EXPECT_TRUE(std::get<tool::PlaceShip>(layer.tool).friendly);
  EXPECT_NE(open_popup(), nullptr);
  // The button closes its popup again; a click outside closes it too.
  gui.click(layer, false, ImVec2(button_x, 12));
  EXPECT_EQ(open_popup(), nullptr);
  gui.click(layer, false, ImVec2(button_x, 12));
  // Stops if the popup didn't open again, because the outside click would otherwise prove nothing.
  ASSERT_NE(open_popup(), nullptr);
  gui.click(layer, false, ImVec2(700, 150));
  EXPECT_EQ(open_popup(), nullptr);
}

TEST(DrawingToolsMenu, EveryToolChoiceClosesTheMenuAndShapesComeOutlined) {
  test::HeadlessGui gui;
  AnnotationLayer layer;
  // Collects variant indices, so it counts kinds of tool and not their settings. Freehand, eraser,
  // line, circle, rectangle, triangle, arrow, measurement and ship make the nine expected below.
  std::set<std::size_t> tools_seen;
  std::set<bool> sides_seen;
  bool undo = false;
  bool clear = false;
  for (float y = 6; y < 190; y += 6) {
    for (float x = 4; x < 400; x += 8) {
      for (const bool down : {false, true, false}) {
        // Kept from before the frame, because comparing the two is the only sign of a choice: the
        // result carries flags for undo and clear alone.
        const AnnotationTool before = layer.tool;
        // Set again for every frame, since each choice clears it and the checks below need to see
        // it go from true to false.
        layer.context_menu_open = true;
        PaletteResult r;
        gui.frame(ImVec2(x, y), down, [&] { r = drawing_tools_menu(layer, nullptr); });
        undo = undo || r.undo;
        clear = clear || r.clear;
        if (layer.tool != before) {
          EXPECT_FALSE(layer.context_menu_open) << x << ", " << y;
          tools_seen.insert(layer.tool.index());
          if (const auto* ship = std::get_if<tool::PlaceShip>(&layer.tool)) sides_seen.insert(ship->friendly);
        }
        if (r.undo || r.clear) {
          EXPECT_FALSE(layer.context_menu_open);
        }
        // At most one of the three is non-null, as the tool holds a single kind. The check runs on
        // every frame, so clicking the same shape button repeatedly must not fill the shape
        // either.
        const auto* circle = std::get_if<tool::Circle>(&layer.tool);
        const auto* rect = std::get_if<tool::Rectangle>(&layer.tool);
        const auto* triangle = std::get_if<tool::Triangle>(&layer.tool);
        EXPECT_FALSE((circle != nullptr && circle->filled) || (rect != nullptr && rect->filled) ||
                     (triangle != nullptr && triangle->filled));
      }
    }
  }
  // Every tool but Select has a button, and both ship rows were reached.
  EXPECT_EQ(tools_seen.size(), 9U);
  EXPECT_FALSE(tools_seen.contains(AnnotationTool{tool::Select{}}.index()));
  EXPECT_EQ(sides_seen, (std::set<bool>{false, true}));
  EXPECT_TRUE(undo);
  EXPECT_TRUE(clear);
}

// The texts one frame of `draw` lays out in its window (labels and captions), in order.
std::string frame_texts(test::HeadlessGui& gui, const std::function<void()>& draw) {
  std::string texts;
  // The mouse stays outside the window, so no hover text mixes with the labels.
  gui.frame(ImVec2(-100, -100), false, [&] {
    ImGui::LogToBuffer();
    draw();
    // Copied before `LogFinish`, which empties the buffer.
    texts = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
  });
  return texts;
}

// The hover text the last frame showed, read back from its glyphs (a glyph quad's first and third vertices
// carry its atlas corners), blanks left out; empty without one.
std::u32string shown_tooltip() {
  const ImGuiWindow* window = ImGui::FindWindowByName("##Tooltip_00");
  if (window == nullptr || !window->Active) return {};
  const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  const ImVector<ImDrawVert>& vertices = window->DrawList->VtxBuffer;
  std::u32string text;
  // A glyph is drawn as four vertices, so a match skips three and the loop's own step the fourth.
  // Without a match the search moves on by one vertex, which carries it past the background and
  // border, whose vertices don't come in fours. Comparing floats exactly works because the
  // vertices hold the glyph's own atlas corners.
  for (int v = 0; v + 2 < vertices.Size; ++v) {
    for (const ImFontGlyph& glyph : font->Glyphs) {
      if (glyph.Visible && vertices[v].uv.x == glyph.U0 && vertices[v].uv.y == glyph.V0 &&
          vertices[v + 2].uv.x == glyph.U1 && vertices[v + 2].uv.y == glyph.V1) {
        text += static_cast<char32_t>(glyph.Codepoint);
        v += 3;
        break;
      }
    }
  }
  return text;
}

// Decodes UTF-8 to code points, to compare with `shown_tooltip`, which yields no blanks.
std::u32string without_blanks(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For the bytes C3 BC the lead gives 3, and (3 << 6) | 0x3C is 0xFC, the letter ü.
    char32_t code = length == 1 ? lead : lead & (0x3FU >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3FU);
    }
    if (code != U' ') out += code;
    // Steps by the announced length even if the text ends early; `i` then passes the end and the
    // loop stops.
    i += length;
  }
  return out;
}

TEST(PaletteTexts, TheStripAndTheMenuReadInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    std::vector<std::string> strip_hover;  // shown as the pointer moves along the strip
    std::string lock_hover;
    std::vector<std::string> menu;
  };
  const std::vector<Case> cases{
      {"en",
       {"Select", "Place friendly ship", "Place enemy ship", "Rectangle", "Eraser", "Orange", "Stroke width: 2.0",
        "Undo", "Clear All"},
       "Annotations locked by host",
       {"Friendly Ships", "Enemy Ships", "Drawing Tools", "Width:", "Undo", "Clear All"}},
      {"de",
       {"Auswählen", "Verbündetes Schiff platzieren", "Gegnerisches Schiff platzieren", "Rechteck", "Radierer",
        "Orange", "Strichstärke: 2.0", "Rückgängig", "Alle entfernen"},
       "Anmerkungen vom Host gesperrt",
       {"Verbündete Schiffe", "Gegnerische Schiffe", "Zeichenwerkzeuge", "Breite:", "Rückgängig", "Alle entfernen"}},
      {"fr",
       {"Sélection", "Placer un navire allié", "Placer un navire ennemi", "Rectangle", "Gomme", "Orange",
        "Épaisseur du trait : 2.0", "Annuler", "Tout effacer"},
       "Annotations verrouillées par l'hôte",
       {"Navires alliés", "Navires ennemis", "Outils de dessin", "Épaisseur :", "Annuler", "Tout effacer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Needs a name: a temporary would be destroyed at the end of this line, before anything is
    // drawn in the case's language.
    const test::LocaleScope scope(c.locale);
    test::HeadlessGui gui;
    AnnotationLayer layer;
    std::set<std::u32string> hovers;
    for (const bool locked : {false, true}) {
      // Hovers only, without a press, so the tool and width stay at their defaults and the width
      // text reads 2.0.
      for (float x = 2; x < 800; x += 3) {
        gui.frame(ImVec2(x, 12), false, [&] { tool_palette(layer, nullptr, locked); });
        hovers.insert(shown_tooltip());
      }
    }
    std::vector<std::string> wanted = c.strip_hover;
    wanted.push_back(c.lock_hover);
    // Checks membership only. The set also holds the empty text from gaps and the hover texts not
    // listed in the case.
    for (const std::string& text : wanted) EXPECT_TRUE(hovers.contains(without_blanks(text))) << text;
    const std::string menu = frame_texts(gui, [&] { drawing_tools_menu(layer, nullptr); });
    for (const std::string& text : c.menu) EXPECT_NE(menu.find(text), std::string::npos) << text << " in " << menu;
  }
}

}  // namespace
}  // namespace qh_collab_ui
