// Query bar tokens in a real window (under Xvfb in CTest), written as a PNG for a look by eye: a row of
// chips and text tokens with a parse error underlined, in the dark and the light theme, with one segment
// under the pointer.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/ui/search/query_tokens/query_tokens.hpp"

#include "../../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::search::query_tokens;

// The program's painter with the pointer held over one spot: the window system moves the real one.
class PointerAt final : public QueryPainter {
 public:
  PointerAt(ImDrawList& list, Vec2 at) : inner_(list), at_(at) {}
  void fill_rect(const Rect& r, Rgba c, float rounding, Corners corners) override {
    inner_.fill_rect(r, c, rounding, corners);
  }
  void outline_rect(const Rect& r, Rgba c, float rounding, float width) override {
    inner_.outline_rect(r, c, rounding, width);
  }
  void line(Vec2 from, Vec2 to, Rgba c, float width) override { inner_.line(from, to, c, width); }
  void text(Vec2 position, const Galley& galley, Rgba c) override { inner_.text(position, galley, c); }
  Rect clip() const override { return inner_.clip(); }
  std::optional<Vec2> pointer() const override { return at_; }
  const QueryTheme& theme() const override { return inner_.theme(); }

 private:
  DrawListPainter inner_;
  Vec2 at_;
};

void token_row(const char* name, float top) {
  ImGui::SetNextWindowPos(ImVec2(20, top));
  ImGui::SetNextWindowSize(ImVec2(760, 110));
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
  const float y = top + 40.0F;
  PointerAt painter(*ImGui::GetWindowDrawList(), {140, y + 12});  // over the first chip's last segment
  const ChipStyle style{28.0F, 4.0F};
  const std::vector<Galley> chip{lay_out("Map"), lay_out("is"), lay_out("Ocean")};
  const std::vector<Galley> connector{lay_out("AND")};
  const std::vector<Galley> negation{lay_out("NOT")};
  const std::vector<Galley> single{lay_out("Tier 10")};
  paint_query_token(painter, {{40, y}, {240, y + 24}}, chip, kChipKind, 0, style);
  paint_query_token(painter, {{200, y}, {250, y + 24}}, connector, 1, 0, style);
  paint_query_token(painter, {{250, y}, {300, y + 24}}, negation, kAccentKind, 1, style);
  paint_query_token(painter, {{300, y}, {420, y + 24}}, single, kChipKind, 2, style);
  paint_query_token(painter, {{430, y}, {480, y + 24}}, connector, 1, 1, style);
  paint_query_token(painter, {{480, y}, {680, y + 24}}, chip, kChipKind, 1, style);
  const std::string typed = "ship = \"Yam";
  const Galley text = lay_out(typed);
  painter.text({46, y + 36}, text, plain_text_colour(painter.theme().dark));
  paint_query_error_underline(painter, {46, y + 36}, text, typed, {7, typed.size()});
  ImGui::End();
}

TEST(QueryTokensOnScreen, ChipsTextsAndAnErrorInBothThemes) {
  app::shell::WindowOptions options;
  options.width = 800;
  options.height = 280;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);
  app::shell::Screenshot shot;
  for (int i = 0; i < 3; ++i) {
    screen->frame(
        [&] {
          ImGui::StyleColorsDark();
          token_row("dark", 10);
          ImGui::StyleColorsLight();
          token_row("light", 140);
          ImGui::StyleColorsDark();
        },
        i == 2 ? &shot : nullptr);
  }
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-search-query-tokens.png", error))
      << error;
}

}  // namespace
