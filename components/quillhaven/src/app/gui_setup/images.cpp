/*
 * Turns picture bytes or a file into RGBA pixels by trying a list of decoders in order.
 * install_image_loaders must run first: it fills that list and allows file access. load_uri reads
 * the file and passes its bytes to load_bytes, so both entry points share the same decoders.
 */
#include "quillhaven/app/gui_setup/images.hpp"

#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/assets/image.hpp"

#include <filesystem>
#include <fstream>

namespace quillhaven::app::gui_setup {

namespace {

// Searches only the first 1024 bytes, which leaves room for an XML declaration or a comment before
// the tag without scanning a whole large file.
bool looks_like_svg(std::span<const std::uint8_t> bytes) {
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 1024));
  return head.find("<svg") != std::string_view::npos;
}

}  // namespace

// The first decoder to return a picture wins. One that returns nothing just passes the bytes on,
// so the caller sees a single general error, not each decoder's reason.
std::expected<RgbaImage, std::string> ImageLoaders::load_bytes(std::span<const std::uint8_t> bytes,
                                                               std::uint32_t svg_side) const {
  for (const Entry& entry : decoders) {
    if (auto image = entry.decode(bytes, svg_side)) return std::move(*image);
  }
  return std::unexpected(std::string("not a picture in a known format"));
}

std::expected<RgbaImage, std::string> ImageLoaders::load_uri(std::string_view uri, std::uint32_t svg_side) const {
  constexpr std::string_view kFileScheme = "file://";
  if (!files) return std::unexpected(std::string("no loader for files"));
  const std::filesystem::path path(uri.starts_with(kFileScheme) ? uri.substr(kFileScheme.size()) : uri);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected("cannot read the picture: " + ec.message());
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxImageFileBytes) return std::unexpected(std::string("the picture file is too large"));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  // Fails when the file cannot be opened, and also when it has shrunk since its size was taken,
  // because a short read sets the stream's fail state.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::unexpected(std::string("cannot read the picture"));
  }
  return load_bytes(bytes, svg_side);
}

void install_image_loaders(ImageLoaders& loaders) {
  loaders.files = true;
  // Clearing first means a second call does not list the decoders twice.
  loaders.decoders.clear();
  loaders.decoders.push_back({"image", [](std::span<const std::uint8_t> bytes, std::uint32_t) {
                                return krev_minimap_renderer::assets::decode_image(bytes);
                              }});
  // Bytes without an svg tag never reach the rasteriser. Only this decoder uses the requested
  // side; the one above ignores it.
  loaders.decoders.push_back({"svg", [](std::span<const std::uint8_t> bytes, std::uint32_t side) {
                                if (!looks_like_svg(bytes)) return std::optional<RgbaImage>();
                                return krev_minimap_renderer::assets::rasterize_svg_icon(bytes, side);
                              }});
}

}  // namespace quillhaven::app::gui_setup
