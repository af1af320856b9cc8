#pragma once
// The program's texture uploads on its OpenGL 3 context.

#include "quillhaven/app/textures/texture_changes.hpp"
#include "quillhaven/app/textures/textures.hpp"

#include <memory>
#include <optional>

namespace quillhaven::app::textures {

// Uploads on the current GL context. A texture whose last handle goes on another thread is deleted at the
// next `upload` or `release_unused` on the GUI thread, which owns the context. Uploads, updates and deletions
// are reported to `changes` when given (the window's, so that it redraws what they show).
class GlTextureUploader final : public TextureUploader {
 public:
  explicit GlTextureUploader(std::shared_ptr<TextureChanges> changes = nullptr);
  ~GlTextureUploader() override;
  GlTextureUploader(const GlTextureUploader&) = delete;
  GlTextureUploader& operator=(const GlTextureUploader&) = delete;

  Texture upload(std::string_view name, const RgbaImage& image) override;
  bool update(const GpuTexture& texture, const RgbaImage& image) override;
  // Deletes the textures released since the last call; call once a frame on the GUI thread.
  void release_unused();

  struct Released;

 private:
  std::shared_ptr<TextureChanges> changes_;
  std::shared_ptr<Released> released_;
  std::optional<bool> debug_labels_;  // asked of the context on the first upload
};

}  // namespace quillhaven::app::textures
