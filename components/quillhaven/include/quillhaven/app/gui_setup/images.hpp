#pragma once
// The GUI's image loaders: "file://" addresses (or plain paths) read from disk, then PNG decoding or SVG
// rasterising chosen by content.

#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::gui_setup {

using krev_minimap_renderer::RgbaImage;

// Files larger than this are no pictures the GUI shows.
inline constexpr std::uintmax_t kMaxImageFileBytes = 64u << 20;

struct ImageLoaders {
  using Decoder = std::function<std::optional<RgbaImage>(std::span<const std::uint8_t>, std::uint32_t svg_side)>;
  struct Entry {
    std::string name;
    Decoder decode;
  };
  bool files = false;  // "file://" addresses
  std::vector<Entry> decoders;

  // The picture at `uri`; an SVG is fitted into svg_side x svg_side.
  [[nodiscard]] std::expected<RgbaImage, std::string> load_uri(std::string_view uri, std::uint32_t svg_side) const;
  [[nodiscard]] std::expected<RgbaImage, std::string> load_bytes(std::span<const std::uint8_t> bytes,
                                                                 std::uint32_t svg_side) const;
};

// Files, raster images and SVG.
void install_image_loaders(ImageLoaders& loaders);

}  // namespace quillhaven::app::gui_setup
