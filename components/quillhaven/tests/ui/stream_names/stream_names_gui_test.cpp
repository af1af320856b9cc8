// A player's possible stream names in a real window (under Xvfb in CTest) with the program's fonts: the icon
// from the icon font, its hover text, then the menu of logins a click opens; written as PNGs for a look by eye.
#include "krev_core/utf8.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/ui/stream_names/stream_names.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using task::twitch::StreamNameCandidate;

// One window runs through the whole path: idle, hover, press on the icon, menu, press on an entry.
// Each stage reuses what the last one left behind, so the order matters: the icon's centre comes
// from the idle frames and the entry's place from the menu frames.
TEST(PossibleStreamNamesOnScreen, IconHoverTextAndMenu) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 520;
  options.height = 240;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto& window = **opened;

  const std::vector<StreamNameCandidate> candidates{{"kestrel_live", {-1, 4}}, {"kestrelTV", {12}}};
  std::optional<ImVec2> icon;
  // Written only when the widget returns a login, so a pick survives the later frames that return
  // nothing.
  std::optional<std::string> picked;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(520, 240));
    ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("[SKUA] Kestrel");
    ImGui::SameLine();
    if (auto result = ui::stream_names::show_possible_stream_names(candidates)) picked = std::move(result);
    // The item rectangle belongs to the last item submitted, so it has to be read right after the
    // widget, before anything else is drawn.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    icon = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
    ImGui::End();
  };
  // The pointer of the next frames, in place of the window system's.
  ImVec2 pointer(500, 230);
  // The hook below captures this and the pointer by reference. Changing either local between two
  // frames is therefore all it takes to move or press the mouse.
  bool pressed = false;
  window.set_frame_hooks(
      [&] {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = pressed;
      },
      nullptr);
  for (int i = 0; i < 3; ++i) window.frame(draw);
  std::string glyph;
  // The glyph constant is a code point, while drawn text is looked up as UTF-8, hence the
  // conversion.
  krev_core::append_utf8(glyph, ui::stream_names::POSSIBLE_STREAM_NAMES_GLYPH);
  EXPECT_TRUE(qh_test::drawn_text_start(glyph)) << "the icon font draws the glyph";
  ASSERT_TRUE(icon);

  pointer = *icon;
  app::shell::Screenshot hovered;
  // Only the third frame is captured; the first two give the hover text time to appear.
  for (int i = 0; i < 3; ++i) window.frame(draw, i == 2 ? &hovered : nullptr);
  EXPECT_TRUE(qh_test::drawn_text_start("Possible stream name: kestrelTV"));
  EXPECT_TRUE(qh_test::drawn_text_start("Click to copy"));
  EXPECT_GT(qh_test::distinct_colours(hovered), 8u) << "the picture looks blank";

  pressed = true;
  window.frame(draw);
  pressed = false;
  // The release comes in the next frame with the pointer already back in the corner, so the menu
  // has to open from the press on the icon alone.
  pointer = ImVec2(500, 230);
  app::shell::Screenshot menu;
  for (int i = 0; i < 3; ++i) window.frame(draw, i == 2 ? &menu : nullptr);
  const auto entry = qh_test::drawn_text_centre("kestrel_live");
  ASSERT_TRUE(entry) << "the menu lists the logins";
  EXPECT_FALSE(picked);

  pointer = *entry;
  // One frame with the button up lets the entry become hovered before the press and the release
  // land on it.
  window.frame(draw);
  pressed = true;
  window.frame(draw);
  pressed = false;
  window.frame(draw);
  EXPECT_EQ(picked, "kestrel_live");

  std::string error;
  // The pictures are saved last, so an ASSERT that fails earlier ends the test without writing
  // them.
  EXPECT_TRUE(
      app::shell::save_png(hovered, qh_test_paths::binary_dir() / "quillhaven-ui-stream-names-hover.png", error))
      << error;
  EXPECT_TRUE(app::shell::save_png(menu, qh_test_paths::binary_dir() / "quillhaven-ui-stream-names-menu.png", error))
      << error;
}

}  // namespace
