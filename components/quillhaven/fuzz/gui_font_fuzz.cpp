// libFuzzer target: a game font as the interface installs it, its glyphs asked and the font atlas built
// with it. An input that starts as a font file does not (a font, a collection or a face of either) is a
// face index in its first byte and the font after it.
#include "quillhaven/app/gui_setup/atlas.hpp"
#include "quillhaven/app/gui_setup/fonts.hpp"

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

bool starts_as_font(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::array<std::uint8_t, 4>, 4> kTags = {
      {{0x00, 0x01, 0x00, 0x00}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}}};
  if (bytes.size() < 4) return false;
  for (const auto& tag : kTags) {
    if (std::memcmp(bytes.data(), tag.data(), tag.size()) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillhaven::app::gui_setup;
  const std::span<const std::uint8_t> input(data, size);
  const bool whole = starts_as_font(input);
  if (!whole && size < 2) return 0;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(input.begin() + (whole ? 0 : 1), input.end());
  const FontData font{bytes, *bytes, whole ? 0 : data[0]};
  for (char32_t code_point : {U'A', U'\u0416', U'\u4E2D', U'\uE83E', U'\U0001F600'})
    (void)font_has_glyph(font, code_point);

  // The game's font in front of the built-in one, as the game-font family has it.
  AppliedFonts applied;
  applied.definitions.font_data.emplace("game", font);
  applied.definitions.font_data.emplace(std::string(kDefaultFontName), FontData{});
  applied.definitions.proportional = {"game"};
  applied.definitions.families.emplace(std::string(kGameFontFamily),
                                       std::vector<std::string>{"game", std::string(kDefaultFontName)});
  ImFontAtlas atlas;
  if (!apply_font_definitions(applied, atlas)) std::abort();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr || atlas.Fonts.Size != 2) std::abort();
  for (ImFont* family : atlas.Fonts) {
    if (family->FindGlyph(U'A') == nullptr) std::abort();
  }
  return 0;
}
