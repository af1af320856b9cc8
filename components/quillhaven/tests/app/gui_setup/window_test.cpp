// The GUI context's fonts in a real window (under Xvfb): English, Japanese and Thai catalogue texts and the
// icons side by side, and the lazy build of the 3D viewport's GPU objects.
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "krev_core/utf8.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <set>

namespace {

using namespace quillhaven;

// Catalogue keys whose texts are joined into one line per locale, so that a single row of the
// picture shows several words of the same script.
constexpr const char* kKeys[] = {"ui.tabs.replay_parser", "ui.tabs.player_tracker", "ui.tabs.settings"};

// Encodes one code point as UTF-8, the form ImGui's text calls take; U+E87C, for example, becomes
// three bytes.
std::string icon(char32_t code_point) {
  std::string out;
  krev_core::append_utf8(out, code_point);
  return out;
}

// Rows of the picture between y0 and y1 with more than a few pixels unlike the window background.
int rows_with_ink(const app::shell::Screenshot& shot, int y0, int y1, int x0, int x1) {
  // Ink is judged by the number of distinct colours in a row, not by comparing with a known
  // background: a plain row gives 1, while the shaded edges of glyphs push a text row past 3.
  int rows = 0;
  for (int y = y0; y < y1; ++y) {
    std::set<std::uint32_t> colours;
    for (int x = x0; x < x1; ++x) {
      // Four bytes per pixel, rows from the top: in a picture 900 wide, x = 10 and y = 2 start at
      // byte (2 * 900 + 10) * 4 = 7240.
      const auto* p = &shot.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) +
                                  static_cast<std::size_t>(x)) *
                                 4];
      // Alpha is left out, so pixels that differ only in alpha count as one colour.
      colours.insert(p[0] | p[1] << 8 | p[2] << 16);
    }
    rows += colours.size() > 3;
  }
  return rows;
}

TEST(GuiSetupWindow, EnglishJapaneseAndThaiTextsWithIcons) {
  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 600;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  // Without these checks a missing locale would go unnoticed: the lines below fall back to the key
  // itself, which is plain ASCII and has glyphs in any case.
  ASSERT_TRUE(quillhaven_i18n::translation_backend().has_locale("ja"));
  ASSERT_TRUE(quillhaven_i18n::translation_backend().has_locale("th"));
  app::gui_setup::GuiContext& gui = (*window)->gui_context();
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ImFont* game_font = app::gui_setup::family_font(gui.fonts, atlas, app::gui_setup::kGameFontFamily);
  ASSERT_NE(game_font, nullptr);

  std::vector<std::string> lines;
  for (const char* locale : {"en", "ja", "th"}) {
    std::string line = std::string(locale) + ":";
    for (const char* key : kKeys) line += "  " + std::string(quillhaven_i18n::translate(locale, key).value_or(key));
    lines.push_back(std::move(line));
  }
  std::string icons;
  for (char32_t c : app::gui_setup::icon_code_points()) icons += icon(c) + " ";

  // The app's own interface and the button's text below follow the current locale; the three lines
  // above were translated with explicit locales and don't depend on it.
  quillhaven_i18n::set_current_locale("en");
  app::shell::App app;
  app::shell::Screenshot shot;
  ImVec2 text_min;
  ImVec2 text_max;
  // An auto-resizing window takes its size from content measured in an earlier frame, so only the
  // last of the four frames is captured. The corners are rewritten each frame and so end up
  // matching the captured one.
  for (int frame = 0; frame < 4; ++frame) {
    (*window)->frame(
        [&] {
          app.draw();
          ImGui::SetNextWindowPos(ImVec2(40, 120));
          ImGui::Begin("Fonts", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
          text_min = ImGui::GetCursorScreenPos();
          for (const std::string& line : lines) ImGui::TextUnformatted(line.c_str());
          ImGui::TextUnformatted(icons.c_str());
          const std::string settings = icon(0xE87C) + " " + std::string(quillhaven_i18n::text("ui.tabs.settings"));
          ImGui::Button(settings.c_str());
          ImGui::PushFont(game_font);
          // The Japanese line again, this time through the game family's font.
          ImGui::TextUnformatted(lines[1].c_str());
          ImGui::PopFont();
          text_max = ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x, ImGui::GetCursorScreenPos().y);
          ImGui::End();
        },
        frame == 3 ? &shot : nullptr);
  }
  // Every character drawn has its own glyph, none the fallback box.
  const ImFont* font = atlas.Fonts[0];
  for (const std::string& line : lines) {
    // Steps by whole characters, since a Thai or Japanese one takes three bytes. The look-up
    // without fallback returns null for a missing glyph, where FindGlyph would hand back the
    // fallback picture.
    for (std::size_t i = 0; i < line.size();) {
      const auto unit = krev_core::decode_utf8(line, i);
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(unit.code_point)), nullptr)
          << std::hex << static_cast<unsigned>(unit.code_point);
      i += unit.length;
    }
  }
  const float line_height = ImGui::GetTextLineHeightWithSpacing();
  for (int line = 0; line < 4; ++line) {
    const int y0 = static_cast<int>(text_min.y + line_height * static_cast<float>(line));
    EXPECT_GT(rows_with_ink(shot, y0, y0 + static_cast<int>(line_height), static_cast<int>(text_min.x),
                            static_cast<int>(text_max.x)),
              6)
        << "line " << line;
  }
  // The checks since the last frame don't stop the test, so the picture is written for inspection
  // even when one of them fails.
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-fonts.png", error)) << error;
}

// The colours found in a rectangle of the picture.
std::set<std::uint32_t> colours_in(const app::shell::Screenshot& shot, ImVec2 min, ImVec2 max) {
  // Corners are truncated to whole pixels and the far edges excluded; an empty rectangle gives an
  // empty set, not a set of one.
  std::set<std::uint32_t> colours;
  for (int y = static_cast<int>(min.y); y < static_cast<int>(max.y); ++y) {
    for (int x = static_cast<int>(min.x); x < static_cast<int>(max.x); ++x) {
      const auto* p = &shot.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) +
                                  static_cast<std::size_t>(x)) *
                                 4];
      colours.insert(p[0] | p[1] << 8 | p[2] << 16);
    }
  }
  return colours;
}

// An open combo box over a dialog's labels, as the model export's texture choice lies over the rows below
// it: in either theme the list's empty part is its background colour alone, nothing of the labels under it.
TEST(GuiSetupWindow, AnOpenListHidesTheLabelsUnderItInEveryTheme) {
  app::shell::WindowOptions options;
  options.width = 640;
  options.height = 480;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  app::gui_setup::GuiOptions styles;
  styles.dark_style = app::gui_setup::dark_style();
  styles.light_style = app::gui_setup::light_style();
  for (const auto& [theme, name] :
       {std::pair{app::gui_setup::Theme::Dark, "dark"}, {app::gui_setup::Theme::Light, "light"}}) {
    app::gui_setup::apply_style(styles, theme);
    app::shell::Screenshot shot;
    ImVec2 list_min;
    ImVec2 list_max;
    // Frame 0 creates the dialog, frame 1 opens the list, and the frames after it let the list
    // take its size before frame 4 is captured.
    for (int frame = 0; frame < 5; ++frame) {
      (*window)->frame(
          [&] {
            ImGui::SetNextWindowPos(ImVec2(40, 40));
            ImGui::SetNextWindowSize(ImVec2(560, 400));
            ImGui::Begin("Export", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::SetNextItemWidth(480);
            // As a click on the box opens it, once the dialog is there.
            if (frame == 1) ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, ImGui::GetID("##resolution")));
            if (ImGui::BeginCombo("##resolution", "Full")) {
              // No item is marked as selected, so no row is painted in the selection colour, which
              // would add a second colour to the check below.
              for (const char* item : {"Full", "2048", "1024", "512"}) ImGui::Selectable(item, false);
              // Between BeginCombo and EndCombo the current window is the list's own; after
              // EndCombo these calls would measure the dialog instead.
              list_min = ImGui::GetWindowPos();
              list_max = ImVec2(list_min.x + ImGui::GetWindowWidth(), list_min.y + ImGui::GetWindowHeight());
              ImGui::EndCombo();
            }
            for (int line = 0; line < 16; ++line) {
              ImGui::TextUnformatted("Texture resolution   Level of detail   Camouflage   Hull   Armor   Textures");
            }
            ImGui::End();
          },
          frame == 4 ? &shot : nullptr);
    }
    // If the list never opened, both corners are still (0, 0) and the height is 0, which stops
    // here before the colours are read.
    ASSERT_GT(list_max.y - list_min.y, 40.0F) << name << ": the list is open";
    // Right of the items' texts and inside the border.
    const auto under =
        colours_in(shot, ImVec2(list_min.x + 120, list_min.y + 4), ImVec2(list_max.x - 8, list_max.y - 4));
    // Exactly one colour also rules out an empty rectangle, which would give 0. For a list 480
    // wide the strip checked is 480 - 120 - 8 = 352 pixels wide.
    EXPECT_EQ(under.size(), 1U) << name << ": the labels show through the list";
    std::string error;
    ASSERT_TRUE(app::shell::save_png(
        shot, qh_test_paths::binary_dir() / ("quillhaven-open-list-" + std::string(name) + ".png"), error))
        << error;
  }
}

// The frame logic builds the shared GPU objects once, and only where a GPU context can make them.
TEST(GuiSetupWindow, ViewportRendererIsBuiltOnceWhenAGpuContextExists) {
  app::shell::App app;
  int builds = 0;
  // No window or back end is involved here, so the test itself supplies what NewFrame requires: a
  // context, a display size and a built font atlas.
  ImGui::CreateContext();
  ImGui::GetIO().DisplaySize = ImVec2(800, 600);
  unsigned char* pixels = nullptr;
  int w = 0;
  int h = 0;
  // Called for its side effect of building the atlas; the pixels themselves are not used.
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  for (int frame = 0; frame < 2; ++frame) {
    ImGui::NewFrame();
    app.frame_logic({});
    ImGui::EndFrame();
  }
  EXPECT_EQ(app.state->viewport_3d_renderer, nullptr) << "no GPU context, nothing built";
  // Counts its calls, so that a second build would show even though the stored renderer would look
  // the same.
  app.build_viewport_3d_renderer = [&] {
    ++builds;
    return std::make_shared<viewport_3d::Viewport3dRenderer>();
  };
  // Runs outside NewFrame and EndFrame with the builder already set, so a count of 0 means the
  // frame was skipped, not that nothing could be built.
  app.frame_logic({true});
  EXPECT_EQ(builds, 0) << "minimised frames run nothing";
  // The first of these frames builds the renderer; the other two find it in the state and leave
  // the count at 1.
  for (int frame = 0; frame < 3; ++frame) {
    ImGui::NewFrame();
    app.frame_logic({});
    ImGui::EndFrame();
  }
  EXPECT_EQ(builds, 1);
  EXPECT_NE(app.state->viewport_3d_renderer, nullptr);
  // The app was declared earlier and is destroyed when the test returns, so its destructor runs
  // with no ImGui context.
  ImGui::DestroyContext();
}

}  // namespace
