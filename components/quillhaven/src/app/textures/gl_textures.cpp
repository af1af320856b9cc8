/*
 * Uploads RGBA images as OpenGL textures and deletes them later at a point where GL calls are
 * possible. Handles do not delete their texture themselves: their release callback puts the GL
 * name in a shared queue, which is emptied on the next upload, on an explicit release or when the
 * uploader is destroyed. These calls and updates therefore need the GL context to be current.
 * Uploads, updates and deletions are also reported to the change record, keyed by the GL name held
 * as a pointer.
 */
#include "quillhaven/app/textures/gl_textures.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::app::textures {

// Shared by the uploader, which owns it, and the release callbacks, which hold weak references.
// The mutex guards the names; the change record is set once in the constructor.
struct GlTextureUploader::Released {
  std::mutex mutex;
  std::vector<GLuint> names;
  std::shared_ptr<TextureChanges> changes;
};

namespace {

void delete_all(GlTextureUploader::Released& released) {
  std::vector<GLuint> names;
  {
    // The names are swapped out under the lock and deleted after it, so a handle being released
    // does not wait for GL.
    std::lock_guard lock(released.mutex);
    names.swap(released.names);
  }
  if (names.empty()) return;
  glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
  if (released.changes) {
    // GL may hand out a deleted name again, so its record must go before the next texture is
    // generated. Otherwise this call would erase the record of the new texture.
    for (const GLuint name : names) released.changes->released(reinterpret_cast<const void*>(std::uintptr_t{name}));
  }
}

bool opaque(const RgbaImage& image) {
  // Alpha is the fourth byte of each pixel, so the indexes run 3, 7, 11 and so on; one value below
  // 255 settles it.
  for (std::size_t i = 3; i < image.data.size(); i += 4) {
    if (image.data[i] != 255) return false;
  }
  return true;
}

bool has_debug_labels() {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension != nullptr && std::string_view(extension) == "GL_KHR_debug") return true;
  }
  return false;
}

}  // namespace

GlTextureUploader::GlTextureUploader(std::shared_ptr<TextureChanges> changes)
    : changes_(std::move(changes)), released_(std::make_shared<Released>()) {
  released_->changes = changes_;
}

GlTextureUploader::~GlTextureUploader() { delete_all(*released_); }

void GlTextureUploader::release_unused() { delete_all(*released_); }

Texture GlTextureUploader::upload(std::string_view name, const RgbaImage& image) {
  // Frees the queued textures before new memory is asked for.
  delete_all(*released_);
  if (!uploadable(image)) return nullptr;
  // Starting at 0 means that a query which writes nothing leads to a refusal.
  GLint max_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  if (max_side <= 0 || image.width > static_cast<std::uint32_t>(max_side) ||
      image.height > static_cast<std::uint32_t>(max_side)) {
    return nullptr;
  }
  // The caller's 2D binding is remembered and put back after the upload, so drawing code around
  // this call keeps its texture.
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return nullptr;
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Just level 0 is filled, so sampling is kept from looking for mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, image.data.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (changes_) changes_->uploaded(reinterpret_cast<const void*>(std::uintptr_t{texture}), opaque(image));
  // The debug name shows in GL debuggers where the driver has labels.
  if (!debug_labels_) debug_labels_ = has_debug_labels();
  if (*debug_labels_) {
    glObjectLabel(GL_TEXTURE, texture, static_cast<GLsizei>(name.size()), name.data());
  }
  // A strong reference would let a handle keep the queue alive after the uploader. With a weak
  // one, a late release finds no queue and does nothing.
  std::weak_ptr<Released> released = released_;
  return std::make_shared<const GpuTexture>(reinterpret_cast<void*>(static_cast<std::uintptr_t>(texture)), image.width,
                                            image.height, [released, texture] {
                                              if (auto queue = released.lock()) {
                                                std::lock_guard lock(queue->mutex);
                                                queue->names.push_back(texture);
                                              }
                                            });
}

bool GlTextureUploader::update(const GpuTexture& texture, const RgbaImage& image) {
  // The pixels are replaced in place, so the storage size must match exactly. False tells the
  // caller that nothing was changed.
  if (!uploadable(image) || image.width != texture.width() || image.height != texture.height()) return false;
  const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture.id()));
  if (name == 0) return false;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                  GL_RGBA, GL_UNSIGNED_BYTE, image.data.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  // The id stays the same, so this report is what gives the new content a new generation.
  if (changes_) changes_->uploaded(texture.id(), opaque(image));
  return true;
}

}  // namespace quillhaven::app::textures
