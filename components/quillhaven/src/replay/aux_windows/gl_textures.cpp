#include "quillhaven/replay/aux_windows/gl_textures.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <cstdint>
#include <map>

namespace quillhaven::replay::aux_windows {
namespace {

// The largest side a text viewer uploads; a bigger picture is refused before it reaches the GPU.
constexpr std::uint32_t kMaxSide = 8192;

class GlImageTextures final : public ImageTextures {
 public:
  explicit GlImageTextures(app::gui_setup::ImageLoaders loaders) : loaders_(std::move(loaders)) {}
  ~GlImageTextures() override {
    for (auto& [uri, shown] : cache_) release(shown);
  }
  GlImageTextures(const GlImageTextures&) = delete;
  GlImageTextures& operator=(const GlImageTextures&) = delete;

  std::expected<ShownImage, std::string> image(const std::string& uri, std::span<const std::uint8_t> bytes) override {
    if (const auto found = cache_.find(uri); found != cache_.end()) return found->second;
    auto result = upload(bytes);
    cache_.emplace(uri, result);
    return result;
  }
  void forget(const std::string& uri) override {
    const auto found = cache_.find(uri);
    if (found == cache_.end()) return;
    release(found->second);
    cache_.erase(found);
  }

 private:
  std::expected<ShownImage, std::string> upload(std::span<const std::uint8_t> bytes) const {
    auto decoded = loaders_.load_bytes(bytes, 512);
    if (!decoded) return std::unexpected(decoded.error());
    if (decoded->width == 0 || decoded->height == 0 || decoded->width > kMaxSide || decoded->height > kMaxSide ||
        decoded->data.size() < std::size_t{decoded->width} * decoded->height * 4) {
      return std::unexpected(std::string("unsupported picture size"));
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(decoded->width), static_cast<GLsizei>(decoded->height),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, decoded->data.data());
    return ShownImage{reinterpret_cast<void*>(static_cast<std::uintptr_t>(texture)), static_cast<int>(decoded->width),
                      static_cast<int>(decoded->height)};
  }
  static void release(const std::expected<ShownImage, std::string>& shown) {
    if (!shown) return;
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(shown->texture));
    glDeleteTextures(1, &texture);
  }

  app::gui_setup::ImageLoaders loaders_;
  std::map<std::string, std::expected<ShownImage, std::string>> cache_;
};

}  // namespace

std::shared_ptr<ImageTextures> gl_image_textures(app::gui_setup::ImageLoaders loaders) {
  return std::make_shared<GlImageTextures>(std::move(loaders));
}

}  // namespace quillhaven::replay::aux_windows
