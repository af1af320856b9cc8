// Icon textures on a real OpenGL context (under Xvfb in CTest): the uploaded bytes read back unchanged,
// the sampler state, and ship icons with their gold outlines drawn in a window, written as a PNG.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/textures/gl_textures.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::textures;

// A ship seen from above: a pointed hull with a bridge, in the class colour, on transparency.
RgbaImage ship_icon(std::uint32_t side, std::array<std::uint8_t, 3> colour) {
  // The buffer starts zeroed, so every pixel the loops skip stays fully transparent.
  // std::size_t{side} widens the product before it can wrap in 32 bits.
  RgbaImage icon{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0)};
  const float mid = static_cast<float>(side) / 2.0F;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const float along = static_cast<float>(x) / static_cast<float>(side);
      // The hull keeps a half width of 18% of the side up to 70% of its length, then narrows in a
      // straight line to the bow. For side 48 that is 8.64 pixels up to x = 33; at x = 40, along
      // is 0.833 and the half width is 8.64 * 0.167 / 0.3, about 4.8.
      const float half_beam = along < 0.7F ? side * 0.18F : side * 0.18F * (1.0F - along) / 0.3F;
      // Adding 0.5 measures from the pixel's centre, which keeps the hull symmetric: rows 23 and
      // 24 of 48 both lie 0.5 from the middle.
      if (std::fabs(static_cast<float>(y) + 0.5F - mid) > half_beam) continue;
      auto* p = &icon.data[(std::size_t{y} * side + x) * 4];
      const bool bridge = along > 0.35F && along < 0.5F && std::fabs(static_cast<float>(y) + 0.5F - mid) < side * 0.08F;
      p[0] = bridge ? 240 : colour[0];
      p[1] = bridge ? 240 : colour[1];
      p[2] = bridge ? 240 : colour[2];
      p[3] = 255;
    }
  }
  return icon;
}

TEST(RendererTexturesOnScreen, UploadsReadBackAndShipsDrawWithOutlines) {
  app::shell::WindowOptions options;
  options.width = 640;
  options.height = 360;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto window = std::move(*opened);

  // Locals are destroyed in reverse order, so the texture handles go first, then the uploader,
  // then the window with its context. Keep the declarations in this order.
  GlTextureUploader uploader;
  BuildIconSets sets;
  auto ships = std::make_shared<TextureIconSet>();
  (*ships)["destroyer"] = ship_icon(48, {80, 200, 120});
  (*ships)["cruiser"] = ship_icon(56, {90, 150, 240});
  (*ships)["battleship"] = ship_icon(64, {230, 90, 80});
  sets.ships = ships;
  const RendererIconTextures textures = build_icon_textures(uploader, sets);
  // These stop the test early, because the at() lookups below throw on a missing name.
  ASSERT_EQ(textures.ships.size(), 3U);
  ASSERT_EQ(textures.ship_outlines.size(), 3U);

  // One real upload, read back byte for byte, with the sampler state of every icon texture.
  const Texture& destroyer = textures.ships.at("destroyer");
  // The texture id is pointer-sized and carries the GL name as its value, so the cast through an
  // integer gets the name back.
  const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(destroyer->id()));
  glBindTexture(GL_TEXTURE_2D, name);
  // glGetTexImage isn't told the size of the buffer, so the 48 here must match the destroyer's
  // side above; a smaller buffer would be overrun.
  std::vector<std::uint8_t> back(48 * 48 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, ships->at("destroyer").data);
  GLint filter = 0;
  GLint wrap = 0;
  // Both queries read the texture currently bound, so they must come before the unbind below.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  // GL's own defaults are a mipmapped minifying filter and GL_REPEAT, so these two checks fail if
  // the upload leaves either one unset.
  EXPECT_EQ(filter, GL_LINEAR);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  app::shell::Screenshot shot;
  for (int i = 0; i < 3; ++i) {
    window->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(20, 20));
          ImGui::SetNextWindowSize(ImVec2(600, 320));
          ImGui::Begin("Ship icons");
          for (const char* ship : {"destroyer", "cruiser", "battleship"}) {
            const Texture& icon = textures.ships.at(ship);
            const Texture& ring = textures.ship_outlines.at(ship);
            const float scale = 2.0F;
            // The corner is taken before Image, which moves the cursor past the ring.
            const ImVec2 corner = ImGui::GetCursorScreenPos();
            ImGui::Image(ring->id(), ImVec2(ring->width() * scale, ring->height() * scale));
            // The ring has a margin of 2 texels on each side, so the icon starts 2 texels in. At
            // scale 2 the destroyer's ring is 52 * 2 = 104 units wide and its icon spans 4 to 100.
            // Drawing through the draw list leaves the layout cursor alone, so the label still
            // follows the ring.
            ImGui::GetWindowDrawList()->AddImage(
                icon->id(), ImVec2(corner.x + 2 * scale, corner.y + 2 * scale),
                ImVec2(corner.x + (2 + icon->width()) * scale, corner.y + (2 + icon->height()) * scale));
            ImGui::SameLine();
            ImGui::TextUnformatted(ship);
            ImGui::SameLine();
          }
          ImGui::End();
        },
        i == 2 ? &shot : nullptr);
    uploader.release_unused();
  }
  EXPECT_GT(qh_test::distinct_colours(shot), 20U) << "the icons look blank";
  // Some pixel of the picture is the outline's gold.
  bool gold = false;
  for (std::size_t i = 0; i + 3 < shot.rgba.size() && !gold; i += 4) {
    // Gold of 255, 215, 0 at alpha 230 blends to at least 230 red and 194 green, and the
    // background adds at most 25 to each channel, so it stays within these limits. The hull
    // colours fail them: the battleship's green is only 90, and the other two have too little red.
    gold = shot.rgba[i] > 200 && shot.rgba[i + 1] > 150 && shot.rgba[i + 1] < 220 && shot.rgba[i + 2] < 60;
  }
  EXPECT_TRUE(gold);
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-replay-textures.png", error))
      << error;
}

}  // namespace
