/*
 * Records, under a mutex, a generation and an opacity flag for each live texture id.
 */
#include "quillhaven/app/textures/texture_changes.hpp"

namespace quillhaven::app::textures {

void TextureChanges::uploaded(const void* id, bool opaque) {
  std::lock_guard lock(mutex_);
  // A second upload to the same id replaces its entry with a higher generation, which reveals
  // changed content.
  pictures_[id] = Picture{next_generation_++, opaque};
}

void TextureChanges::released(const void* id) {
  std::lock_guard lock(mutex_);
  pictures_.erase(id);
}

std::optional<TextureChanges::Picture> TextureChanges::find(const void* id) const {
  std::lock_guard lock(mutex_);
  const auto found = pictures_.find(id);
  if (found == pictures_.end()) return std::nullopt;
  return found->second;
}

}  // namespace quillhaven::app::textures
