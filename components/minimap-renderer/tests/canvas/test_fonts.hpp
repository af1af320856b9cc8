#pragma once
// Fonts from Debian packages the project installs: DejaVu Sans (Latin, no Hangul) and WenQuanYi
// Micro Hei (Latin and Hangul).

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "krev_minimap_renderer/canvas/fonts.hpp"

namespace canvas_test {

inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

inline std::vector<std::uint8_t> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A game build as a map from path to bytes.
inline krev_minimap_renderer::GameFileReader build_of(std::map<std::string, std::vector<std::uint8_t>> files) {
  return [files = std::move(files)](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

inline krev_minimap_renderer::FontSet dejavu_set() {
  auto set = krev_minimap_renderer::load_game_fonts(build_of({{"gui/fonts/Tessaline.ttf", file_bytes(kDejaVu)}}));
  return std::move(*set);
}

}  // namespace canvas_test
