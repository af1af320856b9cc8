// The paint menu of a configured ship over a capture point, and the two edit popups, in a real window with
// the program's fonts (under Xvfb in CTest), in English and in German, each written as a PNG for a look by eye.
#include "qh_collab_ui/interaction/palette.hpp"
#include "quillhaven/app/gui_setup/atlas.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/tactics/paint_menu.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/locale_scope.hpp"
#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

namespace {

using namespace quillhaven;
namespace ann = qh_collab_ui::annotation;

// A real window of `width` by `height` drawing with the program's fonts; null when none can be opened.
std::unique_ptr<app::shell::Window> window_with_the_programs_fonts(int width, int height) {
  // An open window comes first because ImGui::GetIO below needs a current ImGui context, and
  // nothing else in this helper could make one. Both failures are recorded as non-fatal and
  // answered with null: a fatal gtest assertion needs a void function, so it is left to the
  // caller's ASSERT_TRUE to stop the test.
  app::shell::WindowOptions options;
  options.width = width;
  options.height = height;
  auto opened = app::shell::Window::open(options);
  EXPECT_TRUE(opened) << (opened ? std::string() : opened.error());
  if (!opened) return nullptr;
  app::gui_setup::AppliedFonts fonts;
  fonts.definitions = app::gui_setup::default_font_definitions();
  app::gui_setup::add_icon_font(fonts.definitions);
  if (!app::gui_setup::apply_font_definitions(fonts, *ImGui::GetIO().Fonts)) {
    ADD_FAILURE() << "the program's fonts were not applied";
    return nullptr;
  }
  return std::move(*opened);
}

TEST(PaintMenuOnScreen, ShowsShipCapturePointAndPopups) {
  auto window = window_with_the_programs_fonts(900, 900);
  ASSERT_TRUE(window);

  // The board is filled once and shared by both languages, so the two pictures differ only in
  // their texts.
  replay::session_steps::TacticsBoard board;
  board.board_id = 3;
  board.annotations->with([](replay::session_steps::AnnotationLayer& layer) {
    ann::Ship ship;
    ship.species = "Destroyer";
    ship.friendly = false;
    qh_collab_ui::ShipAnnotationConfig config;
    config.ship_name = "Ship";
    config.vis_coeff = 0.9F;
    config.range_filter.detection = true;
    ship.config = config;
    ann::Rectangle rectangle;
    rectangle.half_size = {10.0F, 30.0F};
    rectangle.color = {230, 50, 50, 255};
    // Annotations, ids and owners are parallel lists: entry 0 is the ship with id 1, entry 1 the
    // rectangle with id 2. A new entry here needs one in each of the three.
    layer.annotations = {ship, rectangle};
    layer.ids = {1, 2};
    layer.owners = {0, 0};
    // The selection holds positions in the list, not ids, so 0 picks the ship and brings up the
    // ship section of the menu.
    layer.selection = {0};
    // This is the id of a capture point, not its position, and must match the point with id 7 put
    // on the board below, or its section would have nothing to show.
    layer.context_cap_point = 7;
    layer.context_menu_open = true;
  });
  board.state->with([](replay::board_state::TacticsBoardState& state) {
    // Team ids count from zero while the captions count from one, so team_id 1 is what draws "Team
    // 2 (Red)" below.
    state.cap_points = {{.id = 7, .index = 2, .team_id = 1, .radius = 300.0F}};
    state.map_info = replay::assets::MapInfo{12000};
  });

  // Each panel is a bare window at a fixed place that grows to fit its body, so a longer German
  // text widens it instead of being cut.
  const auto panel = [](const char* name, ImVec2 at, const auto& body) {
    ImGui::SetNextWindowPos(at);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
  };
  struct Case {
    const char* locale;
    const char* png;
    std::vector<const char*> words;  // drawn in that language
  };
  const std::vector<Case> cases{
      {"en",
       "quillhaven-tactics-paint-menu.png",
       {"Ship Config", "Range Circles", "Team 2 (Red)", "Add Cap", "Friendly Ships", "Drawing Tools",
        "Width:", "Clear All"}},
      {"de",
       "quillhaven-tactics-paint-menu-de.png",
       {"Schiffskonfiguration", "Reichweitenkreise", "Eroberungspunkt", "Team 2 (Rot)", "Punkt hinzufügen",
        "Verbündete Schiffe", "Gegnerische Schiffe", "Zeichenwerkzeuge", "Breite:", "Rückgängig", "Alle entfernen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    app::shell::Screenshot shot;
    // ImGui sizes an auto-resizing window from the content of an earlier frame, so the first
    // frames only settle the layout. The screenshot is taken in the fourth, when `i` is 3.
    for (int i = 0; i < 4; ++i) {
      window->frame(
          [&] {
            board.state->with([&](replay::board_state::TacticsBoardState& state) {
              panel("tactics_paint_menu", ImVec2(10, 10), [&] { replay::tactics::paint_menu(board, state); });
              // The last argument is a position in cap_points, here the only point, in contrast to
              // the id used for the menu.
              panel("tactics_cap_edit_popup", ImVec2(520, 10),
                    [&] { replay::tactics::cap_point_edit_popup(board, state, 0); });
            });
            panel("tactics_annotation_edit_popup", ImVec2(520, 200), [&] {
              board.annotations->with([&](replay::session_steps::AnnotationLayer& layer) {
                // Index 1 is the rectangle, a kind with size, colour and fill rows. The map size
                // of 12000 is the same as in the board's map info.
                replay::tactics::annotation_edit_popup(layer, 1, 12000, board.collab_local_tx, board.board_id);
              });
            });
          },
          i == 3 ? &shot : nullptr);
    }
    for (const char* word : c.words) EXPECT_TRUE(qh_test::drawn_text_centre(word)) << word;
    // A frame that only cleared the window would hold very few colours, so more than eight tells
    // that something was drawn; it says nothing of how it looks.
    EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
    std::string error;
    EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / c.png, error)) << error;
  }
}

// The board's tool strip with its friendly ship popup open, in a real window with the program's fonts, in
// English and in German: the popup's caption is in the language shown, the strip's glyphs are drawn.
TEST(ToolStripOnScreen, ShowsTheStripAndItsShipPopupInTheLanguageShown) {
  auto window = window_with_the_programs_fonts(640, 240);
  ASSERT_TRUE(window);

  const std::vector<std::pair<const char*, const char*>> cases{{"en", "Friendly Ships"}, {"de", "Verbündete Schiffe"}};
  for (const auto& [locale, caption] : cases) {
    SCOPED_TRACE(locale);
    const qh_test::LocaleScope scope(locale);
    // A fresh layer for each language keeps whatever the strip did to the last one out of this
    // picture.
    qh_collab_ui::AnnotationLayer layer;
    app::shell::Screenshot shot;
    for (int i = 0; i < 4; ++i) {
      window->frame(
          [&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(620, 64));
            ImGui::Begin("strip", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            // The friendly ship button's popup, opened as its click would.
            ImGui::PushID("tool_palette");
            // ImGui hashes a popup's id from the id stack, so these scopes must nest exactly as
            // they do inside tool_palette, or OpenPopup would open an id that nobody draws. They
            // are popped again before the strip itself is drawn.
            ImGui::PushID("ships");
            ImGui::PushID("friendly_ships");
            // Opening once is enough, since ImGui keeps a popup open until it is closed. Doing it
            // in the second frame leaves two more for it to be measured and drawn before the
            // picture is taken.
            if (i == 1) ImGui::OpenPopup("friendly_ships");
            ImGui::PopID();
            ImGui::PopID();
            ImGui::PopID();
            qh_collab_ui::tool_palette(layer, nullptr, false);
            ImGui::End();
            // The second strip is drawn with the last argument true and sits below the first, from
            // y 160 to 224 in a window 240 high, so both variants land in one picture.
            ImGui::SetNextWindowPos(ImVec2(10, 160));
            ImGui::SetNextWindowSize(ImVec2(620, 64));
            ImGui::Begin("locked strip", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            qh_collab_ui::tool_palette(layer, nullptr, true);
            ImGui::End();
          },
          i == 3 ? &shot : nullptr);
    }
    EXPECT_TRUE(qh_test::drawn_text_centre(caption)) << caption;
    EXPECT_TRUE(qh_test::drawn_text_centre("DD")) << "the popup's class buttons";
    EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
    std::string error;
    // The locale is part of the name, as in "quillhaven-tool-strip-de.png", so the second language
    // does not overwrite the first one's picture.
    const std::string png = std::string("quillhaven-tool-strip-") + locale + ".png";
    EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / png, error)) << error;
  }
}

}  // namespace
