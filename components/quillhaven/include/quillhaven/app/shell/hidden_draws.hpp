#pragma once
// What a frame paints over anyway need not be shaded. ImGui draws back to front, and each window paints its
// background opaque over what lies under it; a software renderer shades every one of those layers, pixel by
// pixel. The commands drawn before an opaque rectangle are clipped to what it leaves visible, which changes
// no pixel of the frame.

#include "quillhaven/app/shell/frame_damage.hpp"
#include "quillhaven/app/textures/texture_changes.hpp"

#include <imgui.h>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quillhaven::app::shell {

// For the time of one render: the clip rectangles of `frame`'s commands narrowed to the pixels that no later
// opaque rectangle covers, a command cut into up to a few disjoint pieces, one wholly covered skipped. An opaque
// rectangle is a filled convex shape of one colour with full alpha, sampled from `white_uv` of `white_texture`
// (the font atlas' white pixel), or an image quad of full alpha over a texture `textures` knows to be opaque.
// With `redrawn`, only those pixels of the frame are drawn at all (the rest of the framebuffer keeps the frame
// before). Commands with a callback are left as they are. The draw data comes back as it was
// when this goes, so what reads it after the render (screenshots, the input script) sees ImGui's own.
//
// The frame's first rectangle, when it is opaque, on whole pixels and nothing was drawn before it (the main
// window's background), is left out of the render: `first_fills` give its pixels and colour to clear instead,
// which costs next to nothing (within `redrawn`, in as many pieces).
class HiddenDrawClip {
 public:
  // Pixels of the framebuffer in OpenGL's terms (from the bottom left), and the colour to clear them to.
  struct Fill {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    ImU32 colour = 0;
  };

  HiddenDrawClip(ImDrawData& frame, ImTextureID white_texture, ImVec2 white_uv,
                 std::optional<std::span<const PixelRect>> redrawn = std::nullopt,
                 const textures::TextureChanges* textures = nullptr);
  ~HiddenDrawClip();
  HiddenDrawClip(const HiddenDrawClip&) = delete;
  HiddenDrawClip& operator=(const HiddenDrawClip&) = delete;

  [[nodiscard]] const std::vector<Fill>& first_fills() const { return fills_; }

 private:
  void take_first_fill(ImDrawData& frame, ImTextureID white_texture, ImVec2 white_uv, int width, int height,
                       const std::vector<PixelRect>& drawn);
  // Keeps the list's commands as ImGui left them, once, before the first change.
  void keep(ImDrawList* list);

  // Each narrowed list's own commands, given back at the end.
  std::vector<std::pair<ImDrawList*, ImVector<ImDrawCmd>>> kept_;
  std::vector<Fill> fills_;
};

}  // namespace quillhaven::app::shell
