// The start-up cost of the GUI context: the font atlas built from the catalogues' glyphs, and mapping one
// fallback font.

#include "quillhaven/app/gui_setup/gui_context.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

namespace {

using namespace quillhaven::app::gui_setup;

// Everything set_up_gui_context does: map the fonts, gather the glyph ranges, build the atlas.
void BM_FontAtlasFromCatalogues(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  int width = 0;
  int height = 0;
  int glyphs = 0;
  for (auto _ : state) {
    ImFontAtlas atlas;
    GuiContext gui;
    benchmark::DoNotOptimize(set_up_gui_context(gui, atlas));
    width = atlas.TexWidth;
    height = atlas.TexHeight;
    glyphs = 0;
    for (const ImFont* font : atlas.Fonts) glyphs += font->Glyphs.Size;
  }
  state.counters["tex_width"] = width;
  state.counters["tex_height"] = height;
  state.counters["glyphs"] = glyphs;
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_FontAtlasFromCatalogues)->Unit(benchmark::kMillisecond);

void BM_MapFallbackFont(benchmark::State& state) {
  const std::vector<SystemFont> table = {{"sys_cjk_sc", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"}};
  for (auto _ : state) {
    FontDefinitions definitions;
    add_system_fonts(definitions, table);
    benchmark::DoNotOptimize(definitions.font_data.size());
  }
}
BENCHMARK(BM_MapFallbackFont)->Unit(benchmark::kMicrosecond);

}  // namespace
