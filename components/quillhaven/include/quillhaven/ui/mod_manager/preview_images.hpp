#pragma once
// The mod details pane's preview images: fetched off the GUI thread from http(s) addresses only, their
// size checked from the header before any pixel is decoded, and kept as textures for the run.

#include "quillhaven/ui/mod_manager/preview_decode.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::mod_manager {

// A texture the GUI can draw, with its size in pixels.
struct PreviewTexture {
  std::uintptr_t id = 0;
  int width = 0;
  int height = 0;
};

class PreviewImageCache {
 public:
  // Gets at most `max_bytes` from a web address; runs on a background thread.
  using Fetch = std::function<std::expected<std::string, std::string>(const std::string& url, std::size_t max_bytes)>;
  // Makes a texture of a decoded image on the GUI thread; none when it cannot.
  using Upload = std::function<std::optional<PreviewTexture>(const DecodedImage& image)>;

  PreviewImageCache(Fetch fetch, Upload upload, ImageLimits limits = {});

  // Draws the image of `url` scaled into the space given (at most 512 by 512 points), starting its fetch on
  // first use. Nothing is fetched for an address that is not http(s); a failed image draws nothing.
  void draw(std::string_view url, float max_width, float max_height);

  enum class Status : std::uint8_t { Refused, Loading, Ready, Failed };
  Status status(std::string_view url) const;

 private:
  struct Slot;
  Fetch fetch_;
  Upload upload_;
  ImageLimits limits_;
  std::map<std::string, std::shared_ptr<Slot>, std::less<>> slots_;
};

// The GL texture maker of the program's window; none without a current GL context.
std::optional<PreviewTexture> upload_gl_texture(const DecodedImage& image);
// Fetches over HTTP(S) with the program's client, a 2xx answer of at most `max_bytes` only.
PreviewImageCache::Fetch web_image_fetch();

}  // namespace quillhaven::ui::mod_manager
